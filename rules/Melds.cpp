// Finding sets and runs in ten cards and counting what is left over.
#include <bit>
#include <cstdint>

#include "cards/GameState.h"

namespace gin {

namespace {

// Scan order of the suits in the run search: spades, diamonds, clubs, hearts.
constexpr int SuitScanIndex(std::uint8_t suitCode) {
    switch (suitCode) {
        case SUIT_SPADES: return 0;
        case SUIT_DIAMONDS: return 1;
        case SUIT_CLUBS: return 2;
        case SUIT_HEARTS: return 3;
        default: return -1;
    }
}

std::uint16_t SlotMask(const MeldRecord& m) {
    std::uint16_t mask = 0;
    for (int k = 0; k < m.count && k < 10; ++k) mask |= static_cast<std::uint16_t>(1u << (m.slots[k] & 15));
    return mask;
}

}  // namespace

void GameState::FindMelds(int player) {
    const HandSlot* slots = players[player].slots;
    std::uint16_t slotsOfRank[14] = {};  // bit i: slot i holds a card of that rank
    std::uint16_t ranksOfSuit[4] = {};   // bit r: the suit's card of rank r is present
    std::uint8_t suitCount[4] = {};
    std::uint8_t slotOf[4][14];          // first slot holding the suit's card of rank r
    for (int i = 0; i < kHandCards; ++i) {
        if (slots[i].present == FLAG_NO) continue;
        const CardValues& v = kCardValues[slots[i].card];
        if (v.rank == 0) continue;
        slotsOfRank[v.rank] |= static_cast<std::uint16_t>(1u << i);
        const int s = SuitScanIndex(v.suit);
        ++suitCount[s];
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << v.rank);
        if (!(ranksOfSuit[s] & bit)) {
            ranksOfSuit[s] |= bit;
            slotOf[s][v.rank] = static_cast<std::uint8_t>(i);
        }
    }

    int next = 0;
    for (int rank = 1; rank <= 13; ++rank) {
        std::uint16_t m = slotsOfRank[rank];
        const int n = std::popcount(m);
        if (n < 3 || next >= kMeldRecords) continue;
        MeldRecord& rec = meldList.melds[next++];
        rec.kind = MELD_SET;
        rec.count = static_cast<std::uint8_t>(n);
        for (int k = 0; m; ++k, m &= static_cast<std::uint16_t>(m - 1))
            rec.slots[k] = static_cast<std::uint8_t>(std::countr_zero(m));
    }

    for (int s = 0; s < 4; ++s) {
        if (suitCount[s] < 3) continue;
        // Each maximal stretch of consecutive ranks of three or more cards is a run.
        std::uint32_t m = ranksOfSuit[s];
        while (m) {
            const int low = std::countr_zero(m);
            const int len = std::countr_one(m >> low);
            m &= ~(((1u << len) - 1) << low);
            if (len < 3 || next >= kMeldRecords) continue;
            MeldRecord& rec = meldList.melds[next++];
            rec.kind = MELD_RUN;
            rec.count = static_cast<std::uint8_t>(len);
            for (int k = 0; k < len; ++k) rec.slots[k] = slotOf[s][low + k];
        }
    }
}

std::uint8_t GameState::SumUnmatched(int player) const {
    std::uint16_t matched = 0;
    for (const MeldRecord& m : meldList.melds)
        if (m.kind != MELD_NONE) matched |= SlotMask(m);
    const HandSlot* slots = players[player].slots;
    unsigned sum = 0;
    for (int i = 0; i < kHandCards; ++i)
        if (!(matched & (1u << i))) sum += kCardValues[slots[i].card].points;
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t GameState::MeldPoints(int player, const MeldRecord& meld) const {
    unsigned sum = 0;
    for (int k = 0; k < meld.count && k < 10; ++k)
        sum += kCardValues[players[player].slots[meld.slots[k]].card].points;
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t GameState::BestArrangement(int player) const {
    // Every legal meld of the hand lies inside a found meld: a set of four
    // gives itself and its four sets of three, a run every stretch of three or
    // more consecutive positions. Search the disjoint combinations of these.
    struct Candidate {
        std::uint16_t mask;
        std::uint8_t points;
    };
    Candidate cand[kMeldRecords * 36];
    int n = 0;
    const HandSlot* slots = players[player].slots;
    auto pointsOf = [&](std::uint16_t mask) {
        unsigned sum = 0;
        for (int i = 0; i < kHandCards; ++i)
            if (mask & (1u << i)) sum += kCardValues[slots[i].card].points;
        return static_cast<std::uint8_t>(sum);
    };
    for (const MeldRecord& m : meldList.melds) {
        if (m.kind == MELD_SET) {
            const std::uint16_t whole = SlotMask(m);
            cand[n++] = {whole, pointsOf(whole)};
            if (m.count == 4) {
                for (int k = 0; k < 4; ++k) {
                    const auto sub = static_cast<std::uint16_t>(whole & ~(1u << m.slots[k]));
                    cand[n++] = {sub, pointsOf(sub)};
                }
            }
        } else if (m.kind == MELD_RUN) {
            for (int a = 0; a < m.count; ++a) {
                std::uint16_t mask = 0;
                for (int b = a; b < m.count; ++b) {
                    mask |= static_cast<std::uint16_t>(1u << m.slots[b]);
                    if (b - a >= 2) cand[n++] = {mask, pointsOf(mask)};
                }
            }
        }
    }
    const std::uint8_t total = pointsOf(0x3FF);
    // Depth-first search for the heaviest set of pairwise disjoint candidates.
    unsigned best = 0;
    struct Frame {
        int next;
        std::uint16_t used;
        unsigned points;
    };
    Frame stack[kHandCards + 2];
    int depth = 0;
    stack[0] = {0, 0, 0};
    while (depth >= 0) {
        Frame& f = stack[depth];
        if (f.points > best) best = f.points;
        int i = f.next;
        while (i < n && (cand[i].mask & f.used)) ++i;
        if (i >= n) {
            --depth;
            continue;
        }
        f.next = i + 1;
        stack[depth + 1] = {i + 1, static_cast<std::uint16_t>(f.used | cand[i].mask), f.points + cand[i].points};
        ++depth;
    }
    return static_cast<std::uint8_t>(total - best);
}

std::uint8_t GameState::EvaluateHand(int player, std::uint8_t exchangeSlot) {
    for (MeldRecord& m : meldList.melds) m.kind = MELD_NONE;
    HandSlot* slots = players[player].slots;
    const bool exchange = exchangeSlot < kHandSlots;
    if (exchange) std::swap(slots[exchangeSlot].card, slots[10].card);

    FindMelds(player);

    MeldList& ml = meldList;
    ml.runCount = 0;
    ml.setCount = 0;
    for (int i = 0; i < kMeldRecords; ++i) {
        const MeldRecord& m = ml.melds[i];
        if (m.kind == MELD_NONE) break;
        if (m.kind == MELD_RUN && ml.runCount < 3) ml.runIndex[ml.runCount++] = static_cast<std::uint8_t>(i);
        if (m.kind == MELD_SET && ml.setCount < 3) ml.setIndex[ml.setCount++] = static_cast<std::uint8_t>(i);
    }

    std::uint8_t result = 0;
    const int runs = ml.runCount;
    const int sets = ml.setCount;
    auto drop = [&](const std::uint8_t* index, int count) {
        for (int k = 0; k < count; ++k) ml.melds[index[k]].kind = MELD_NONE;
    };
    if (runs == 0 || sets == 0) {
        result = SumUnmatched(player);
    } else if (runs == 1 && sets == 1) {
        result = ResolveRunAndSet(player);
    } else if (runs == 2 && sets == 1) {
        result = ResolveTwoRunsOneSet(player);
    } else if (runs == 1 && sets == 2) {
        result = ResolveOneRunTwoSets(player);
    } else if (runs == 2 && sets == 2) {
        result = ResolveTwoRunsTwoSets(player);
    } else if (runs == 3 && sets < 3) {
        drop(ml.setIndex, sets);
        result = SumUnmatched(player);
    } else if (sets == 3 && runs < 3) {
        drop(ml.runIndex, runs);
        result = SumUnmatched(player);
    } else {
        // Three runs and three sets: keeping all six would count some cards in
        // two melds at once, so take the best arrangement that uses each card
        // only once.
        result = BestArrangement(player);
    }

    if (exchange) std::swap(slots[exchangeSlot].card, slots[10].card);
    return result;
}

}  // namespace gin
