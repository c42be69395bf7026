// Finding sets and runs in ten cards and counting what is left over.
#include "rules/Melds.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace gin {

namespace {

// Scan order of the suits in the run search: spades, diamonds, clubs, hearts.
// Suit codes 10, 30, 50, 70 map to 0..3 in that order.
constexpr int SuitScanIndex(std::uint8_t suitCode) {
    return (suitCode - SUIT_SPADES) / 20;
}
static_assert(SuitScanIndex(SUIT_SPADES) == 0 && SuitScanIndex(SUIT_DIAMONDS) == 1 &&
              SuitScanIndex(SUIT_CLUBS) == 2 && SuitScanIndex(SUIT_HEARTS) == 3);

// The hand slots a record lists, as a bit mask (a fixed ten-step loop the
// compiler unrolls; entries past the count add nothing).
std::uint32_t SlotMaskOf(const MeldRecord& m) {
    std::uint32_t mask = 0;
    for (int k = 0; k < 10; ++k) mask |= static_cast<std::uint32_t>(k < m.count) << (m.slots[k] & 15);
    return mask & 0x3FF;
}

}  // namespace

namespace {

// Bit of a card in a hand mask: 16 bits per suit in scan order, bit = rank
// (1..13). Anything that is not a card goes to bit 15, which no meld reads.
constexpr int kJunkBit = 15;
constexpr std::uint32_t kRankBits = 0x3FFE;
constexpr std::array<std::uint8_t, 256> MakeCardBits() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const CardValues& v = kCardValues[c];
        t[c] = static_cast<std::uint8_t>(v.rank == 0 ? kJunkBit : 16 * SuitScanIndex(v.suit) + v.rank);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kCardBit = MakeCardBits();

// The meld search slot by slot, for hands that hold a card twice or a slot
// marked present without a card: such hands cannot come from a deal, but are
// still counted exactly as the rules read.
int FindMeldsBySlots(const HandValue& h, MeldList& ml) {
    std::uint16_t slotsOfRank[14] = {};
    std::uint32_t ranksOfSuit[4] = {};
    std::uint8_t suitCount[4] = {};
    std::uint8_t slotOf[4][14];
    for (int i = kHandCards - 1; i >= 0; --i) {
        if (!(h.held >> i & 1)) continue;
        const CardValues& v = kCardValues[h.card[i]];
        if (v.rank == 0) continue;
        const int s = SuitScanIndex(v.suit);
        slotsOfRank[v.rank] |= static_cast<std::uint16_t>(1u << i);
        ++suitCount[s];
        ranksOfSuit[s] |= 1u << v.rank;
        slotOf[s][v.rank] = static_cast<std::uint8_t>(i);
    }
    int next = 0;
    for (int rank = 1; rank <= 13; ++rank) {
        int n = 0;
        for (std::uint16_t m = slotsOfRank[rank]; m; m &= static_cast<std::uint16_t>(m - 1)) ++n;
        if (n < 3 || next >= kMeldRecords) continue;
        MeldRecord& rec = ml.melds[next++];
        rec = MeldRecord{};
        rec.kind = MELD_SET;
        rec.count = static_cast<std::uint8_t>(n);
        int k = 0;
        for (std::uint16_t m = slotsOfRank[rank]; m; m &= static_cast<std::uint16_t>(m - 1))
            rec.slots[k++] = static_cast<std::uint8_t>(std::countr_zero(m));
    }
    for (int s = 0; s < 4; ++s) {
        if (suitCount[s] < 3) continue;
        std::uint32_t m = ranksOfSuit[s];
        while (m) {
            const int low = std::countr_zero(m);
            const int len = std::countr_one(m >> low);
            m &= ~(((1u << len) - 1) << low);
            if (len < 3 || next >= kMeldRecords) continue;
            MeldRecord& rec = ml.melds[next++];
            rec = MeldRecord{};
            rec.kind = MELD_RUN;
            rec.count = static_cast<std::uint8_t>(len);
            for (int k = 0; k < len; ++k) rec.slots[k] = slotOf[s][low + k];
        }
    }
    for (int k = next; k < kMeldRecords; ++k) ml.melds[k].kind = MELD_NONE;
    return next;
}

// The meld search over a 64-bit hand mask: sets and runs are read off the
// four 16-bit suit lanes with a handful of register operations, so the many
// hands without a meld cost one pass over the slots. Returns the number of
// records written; `total` receives the points of slots 0..9.
int FindMeldsFast(const HandValue& h, MeldList& ml, unsigned& total) {
    std::uint64_t hand = 0;
    std::uint64_t twice = 0;
    std::uint8_t slotOfBit[64];
    total = 0;
    for (int i = kHandCards - 1; i >= 0; --i) {  // downwards, so the first slot is written last
        const CardCode card = h.card[i];
        total += kCardValues[card].points;
        if (!(h.held >> i & 1)) continue;
        const int bit = kCardBit[card];
        const std::uint64_t m = std::uint64_t{1} << bit;
        twice |= hand & m;
        hand |= m;
        slotOfBit[bit] = static_cast<std::uint8_t>(i);
    }
    if (twice) return FindMeldsBySlots(h, ml);

    const std::uint32_t lane[4] = {static_cast<std::uint32_t>(hand) & kRankBits,
                                   static_cast<std::uint32_t>(hand >> 16) & kRankBits,
                                   static_cast<std::uint32_t>(hand >> 32) & kRankBits,
                                   static_cast<std::uint32_t>(hand >> 48) & kRankBits};
    int next = 0;
    // Ranks held in at least three suits, ascending.
    std::uint32_t setRanks =
        (lane[0] & lane[1] & (lane[2] | lane[3])) | (lane[2] & lane[3] & (lane[0] | lane[1]));
    while (setRanks) {
        const int rank = std::countr_zero(setRanks);
        setRanks &= setRanks - 1;
        std::uint16_t slotMask = 0;
        for (int s = 0; s < 4; ++s)
            if (lane[s] & (1u << rank))
                slotMask |= static_cast<std::uint16_t>(1u << slotOfBit[16 * s + rank]);
        MeldRecord& rec = ml.melds[next++];
        rec = MeldRecord{};
        rec.kind = MELD_SET;
        int k = 0;
        for (; slotMask; slotMask &= static_cast<std::uint16_t>(slotMask - 1))
            rec.slots[k++] = static_cast<std::uint8_t>(std::countr_zero(slotMask));
        rec.count = static_cast<std::uint8_t>(k);
    }
    for (int s = 0; s < 4; ++s) {
        std::uint32_t m = lane[s];
        // A stretch of three consecutive ranks exists only where these overlap.
        if ((m & (m >> 1) & (m >> 2)) == 0) continue;
        while (m) {  // each maximal stretch of three or more consecutive ranks is a run
            const int low = std::countr_zero(m);
            const int len = std::countr_one(m >> low);
            m &= ~(((1u << len) - 1) << low);
            if (len < 3) continue;
            MeldRecord& rec = ml.melds[next++];
            rec = MeldRecord{};
            rec.kind = MELD_RUN;
            rec.count = static_cast<std::uint8_t>(len);
            for (int k = 0; k < len; ++k) rec.slots[k] = slotOfBit[16 * s + low + k];
        }
    }
    for (int k = next; k < kMeldRecords; ++k) ml.melds[k].kind = MELD_NONE;
    return next;
}

// The first three runs and the first three sets of the records, in their order.
[[gnu::always_inline]] inline void Classify(MeldList& ml) {
    ml.runCount = 0;
    ml.setCount = 0;
    for (int i = 0; i < kMeldRecords; ++i) {
        const MeldRecord& m = ml.melds[i];
        if (m.kind == MELD_NONE) break;
        if (m.kind == MELD_RUN && ml.runCount < 3) ml.runIndex[ml.runCount++] = static_cast<std::uint8_t>(i);
        if (m.kind == MELD_SET && ml.setCount < 3) ml.setIndex[ml.setCount++] = static_cast<std::uint8_t>(i);
    }
}

[[gnu::always_inline]] inline std::uint16_t MatchedMask(const MeldRecord (&melds)[kMeldRecords]) {
    std::uint32_t matched = 0;
    for (const MeldRecord& m : melds)
        if (m.kind != MELD_NONE) matched |= SlotMaskOf(m);
    return static_cast<std::uint16_t>(matched);
}

std::uint8_t Kept(const HandValue& h, const MeldList& ml, MeldRecord* kept) {
    if (kept) std::copy(std::begin(ml.melds), std::end(ml.melds), kept);
    return SumUnmatched(h, ml.melds);
}

}  // namespace

MeldList FindMelds(const HandValue& hand) {
    MeldList ml{};
    unsigned total;
    FindMeldsFast(hand, ml, total);
    Classify(ml);
    return ml;
}

std::uint16_t MatchedSlots(const MeldRecord (&melds)[kMeldRecords]) {
    return MatchedMask(melds);
}

std::uint8_t SumUnmatched(const HandValue& h, const MeldRecord (&melds)[kMeldRecords]) {
    const std::uint32_t matched = MatchedMask(melds);
    unsigned sum = 0;
    for (int i = 0; i < kHandCards; ++i) {
        const unsigned keep = ((matched >> i) & 1u) - 1u;  // all ones when the slot is unmatched
        sum += kCardValues[h.card[i]].points & keep;
    }
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t BestArrangement(const HandValue& h, const MeldList& list, MeldRecord* kept) {
    // Every legal meld of the hand lies inside a found meld: a set of four
    // gives itself and its four sets of three, a run every stretch of three or
    // more consecutive positions. Search the disjoint combinations of these.
    struct Candidate {
        std::uint16_t mask;
        std::uint8_t points;
        std::uint8_t kind;
    };
    Candidate cand[kMeldRecords * 36];
    int n = 0;
    auto pointsOf = [&](std::uint16_t mask) {
        unsigned sum = 0;
        for (int i = 0; i < kHandCards; ++i)
            if (mask & (1u << i)) sum += kCardValues[h.card[i]].points;
        return static_cast<std::uint8_t>(sum);
    };
    for (const MeldRecord& m : list.melds) {
        if (m.kind == MELD_SET) {
            const auto whole = static_cast<std::uint16_t>(SlotMaskOf(m));
            cand[n++] = {whole, pointsOf(whole), MELD_SET};
            if (m.count == 4) {
                for (int k = 0; k < 4; ++k) {
                    const auto sub = static_cast<std::uint16_t>(whole & ~(1u << m.slots[k]));
                    cand[n++] = {sub, pointsOf(sub), MELD_SET};
                }
            }
        } else if (m.kind == MELD_RUN) {
            for (int a = 0; a < m.count; ++a) {
                std::uint16_t mask = 0;
                for (int b = a; b < m.count; ++b) {
                    mask |= static_cast<std::uint16_t>(1u << m.slots[b]);
                    if (b - a >= 2) cand[n++] = {mask, pointsOf(mask), MELD_RUN};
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
        int pick;  // the candidate that led here
    };
    Frame stack[kHandCards + 2];
    int bestPicks[kHandCards + 2];
    int bestDepth = 0;
    int depth = 0;
    stack[0] = {0, 0, 0, -1};
    while (depth >= 0) {
        Frame& f = stack[depth];
        if (f.points > best) {
            best = f.points;
            bestDepth = depth;
            for (int d = 1; d <= depth; ++d) bestPicks[d - 1] = stack[d].pick;
        }
        int i = f.next;
        while (i < n && (cand[i].mask & f.used)) ++i;
        if (i >= n) {
            --depth;
            continue;
        }
        f.next = i + 1;
        stack[depth + 1] = {i + 1, static_cast<std::uint16_t>(f.used | cand[i].mask),
                            f.points + cand[i].points, i};
        ++depth;
    }
    if (kept) {
        // Disjoint melds of at least three of ten cards: three at the most.
        for (int k = 0; k < kMeldRecords; ++k) kept[k] = MeldRecord{};
        for (int k = 0; k < bestDepth && k < kMeldRecords; ++k) {
            const Candidate& c = cand[bestPicks[k]];
            MeldRecord& rec = kept[k];
            rec.kind = c.kind;
            for (int i = 0; i < kHandCards; ++i)
                if (c.mask & (1u << i)) rec.slots[rec.count++] = static_cast<std::uint8_t>(i);
        }
    }
    return static_cast<std::uint8_t>(total - best);
}

std::uint8_t CountUnmatched(const HandValue& h, MeldRecord* kept) {
    MeldList ml;  // the finder writes every record
    unsigned total = 0;
    if (FindMeldsFast(h, ml, total) == 0) {
        // No meld: every card is unmatched.
        if (kept)
            for (int k = 0; k < kMeldRecords; ++k) kept[k].kind = MELD_NONE;
        return static_cast<std::uint8_t>(total);
    }
    Classify(ml);
    const int runs = ml.runCount;
    const int sets = ml.setCount;
    auto drop = [&](const std::uint8_t* index, int count) {
        for (int k = 0; k < count; ++k) ml.melds[index[k]].kind = MELD_NONE;
    };
    if (runs == 0 || sets == 0) return Kept(h, ml, kept);
    if (runs == 1 && sets == 1) return ResolveRunAndSet(h, ml, kept);
    if (runs == 2 && sets == 1) return ResolveTwoRunsOneSet(h, ml, kept);
    if (runs == 1 && sets == 2) return ResolveOneRunTwoSets(h, ml, kept);
    if (runs == 2 && sets == 2) return ResolveTwoRunsTwoSets(h, ml, kept);
    if (runs == 3 && sets < 3) {
        drop(ml.setIndex, sets);
        return Kept(h, ml, kept);
    }
    if (sets == 3 && runs < 3) {
        drop(ml.runIndex, runs);
        return Kept(h, ml, kept);
    }
    // Three runs and three sets: keeping all six would count some cards in
    // two melds at once, so take the best arrangement that uses each card
    // only once.
    return BestArrangement(h, ml, kept);
}

Evaluation Evaluate(const HandValue& h) {
    Evaluation e;
    e.points = CountUnmatched(h, e.kept);
    return e;
}

std::uint8_t GameState::EvaluateHand(int player, std::uint8_t exchangeSlot) const {
    return CountUnmatched(HandValueOf(players[player], exchangeSlot));
}

}  // namespace gin
