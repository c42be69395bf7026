// The meld finder, the overlap resolvers and the evaluation of a hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <random>

#include "HandText.h"
#include "cards/GameState.h"
#include "rules/HandOutcome.h"
#include "rules/Melds.h"

namespace gin {
namespace {

using test::Cards;
using test::SetHand;

class Meld : public testing::Test {
  protected:
    DeckTable table;
    GameState g{GameFlavor::Bot, table};

    int Evaluate(const std::string& hand) {
        SetHand(g, 0, hand);
        return g.EvaluateHand(0, kNoSlot);
    }
    // The found melds as text: "S:0,1,2 R:3,4,5".
    std::string Found(const std::string& hand) {
        SetHand(g, 0, hand);
        const MeldList found = FindMelds(HandValueOf(g.players[0]));
        std::string out;
        for (const MeldRecord& m : found.melds) {
            if (m.kind == MELD_NONE) break;
            if (!out.empty()) out += ' ';
            out += m.kind == MELD_SET ? "S:" : "R:";
            for (int k = 0; k < m.count; ++k) out += (k ? "," : "") + std::to_string(m.slots[k]);
        }
        return out;
    }
};

TEST_F(Meld, FinderListsSetsThenRunsInScanOrder) {
    struct Row {
        const char* hand;
        const char* found;
    };
    const Row rows[] = {
        {"AH 2H 3H 9C 7D 5S JS KD QC 8H", "R:0,1,2"},
        {"QH KH AH 9C 7D 5S JS 4D 2C 8S", ""},  // the ace is low only
        {"7S 7C 7D 7H 2S 4D 9C JH KS QD", "S:0,1,2,3"},
        {"9S AS 8S 3S 2S 7S KH QD JC 5H", "R:1,4,3 R:5,2,0"},  // two spade runs, ranks ascending
        {"2S 3S 4S 5S 6S 7S 8S 9S KH QD", "R:0,1,2,3,4,5,6,7"},
        // Runs by suit in the order spades, diamonds, clubs, hearts.
        {"4H 5H 6H 9D TD JD 2C 3C 4C KS", "R:3,4,5 R:6,7,8 R:0,1,2"},
        // Sets first, by rank from the ace up, slots ascending.
        {"KH 5S KC 7S KS 6S 2D AD 3D AH", "S:0,2,4 R:1,5,3 R:7,6,8"},
        {"KH AC KC 7S KS AS 2D AD 3D 9C", "S:1,5,7 S:0,2,4 R:7,6,8"},
    };
    for (const Row& r : rows) EXPECT_EQ(Found(r.hand), r.found) << r.hand;
}

TEST_F(Meld, SimpleCounts) {
    struct Row {
        const char* hand;
        int unmatched;
    };
    const Row rows[] = {
        {"AS 2S 3S 4H 5H 6H 7D 8D 9D TD", 0},                // gin
        {"QH KH AH 2C 3C 4C 7S 7D 7H 9C", 10 + 10 + 1 + 9},  // Q-K-A is no run: the ace counts 1
        {"AS 3C 5D 7H 9S JC KD 2H 4S 6C", 1 + 3 + 5 + 7 + 9 + 10 + 10 + 2 + 4 + 6},
        {"7S 7C 7D 7H 2S 4D 9C JH KS QD", 2 + 4 + 9 + 30},
    };
    for (const Row& r : rows) EXPECT_EQ(Evaluate(r.hand), r.unmatched) << r.hand;
}

// The overlap cases: melded cards plus fillers that form nothing and add
// their points unchanged.
TEST_F(Meld, Overlaps) {
    struct Row {
        const char* melded;
        const char* fillers;
        int meldedUnmatched;
        const char* why;
    };
    const Row rows[] = {
        {"4S 5S 6S 7S 7H 7D", "KC JC 9C 2H", 0, "end of a four-card run: keep both"},
        {"5S 6S 7S 7H 7D", "KC JC 9C 2H KD", 11, "run 18 < set 21: the run is dropped"},
        {"3S 4S 5S 4H 4D", "KC JC 9C 7H KD", 8, "equal points: the set is dropped"},
        {"3S 4S 5S 6S 7S 4H 4D", "KC JC 9C", 3, "shortened to five to seven"},
        {"2S 3S 4S 5S 6S 7S 4H 4D", "KC JC", 8, "six-card run outweighs the set"},
        {"2S 3S 4S 5S 6S 7S 8S 4H 4D", "KC", 5, "seven-card run shortened to five to eight"},
        {"5S 6S 7S 7H 8H 9H 7D", "KC JC 2D", 7, "two runs share the set: drop the set"},
        {"3S 4S 5S 6S 7S 4H 4D 6H 6D", "KC", 15, "two sets on one run, no two-position trim"},
        {"7S 7H 7D 7C 5S 6S 8H 9H", "KC JD", 11, "set of four kept with the heart run"},
        // Further rows of the resolver tables.
        {"3S 4S 5S 6S 4H 4D", "KC JC 9C 2H", 8, "four-card run, inner card: drop the lighter"},
        {"2S 3S 4S 5S 6S 7S 8S 5H 5D", "KC", 0, "seven-card run split in the middle: keep both"},
        {"2S 3S 4S 5S 6S 7S 8S 9S 6H 6D", "", 0, "eight-card run split at position 4"},
        {"2S 3S 4S 5S 6S 7S 6H 6D", "KC JC", 7, "six-card run shortened to two to five"},
        {"2S 3S 4S 5S 6S 5H 5D", "KC JC 9C", 6, "five-card run shortened to two to four"},
        {"2S 3S 4S 5S 6S 7S 8S 7H 7D", "KC", 8, "seven-card run shortened to two to six"},
        {"2S 3S 4S 5S 6S 7S 8S 9S 8H 8D", "", 9, "eight-card run shortened to two to seven"},
        {"3S 4S 5S 6S 7S 3H 3D 4H 4D", "KC", 0, "two sets on one run: trim positions 0 and 1"},
        {"3S 4S 5S 3H 4H 5H 3D 4D", "KC JC", 7, "two runs, two sets: keep the runs"},
        {"4S 5S 6S 7S 7H 7D 7C", "KC JC 9C", 0, "set of four: keep both"},
    };
    for (const Row& r : rows) {
        const std::string hand = std::string(r.melded) + " " + r.fillers;
        ASSERT_EQ(Cards(hand).size(), 10u) << hand;
        int fillerPoints = 0;
        for (CardCode c : Cards(r.fillers)) fillerPoints += table.PointsOf(c);
        EXPECT_EQ(Evaluate(hand), r.meldedUnmatched + fillerPoints) << r.why << ": " << hand;
    }
}

TEST_F(Meld, ThreeRunsAndThreeSetsCountEachCardOnce) {
    // Keeping all six melds would cover all ten cards; the best legal
    // arrangement (three runs) leaves the ace of clubs.
    EXPECT_EQ(Evaluate("AD 3D 3S 2D AS AC 2S 4H 2H 3H"), 1);
    EXPECT_EQ(Evaluate("AS 2S 3S AH 2H 3H AD 2D 3D KC"), 10);
}

TEST_F(Meld, HandsThatNoDealGivesAreCountedSlotBySlot) {
    // A card held twice (as a hostile peer could claim) is counted per slot:
    // three slots of the seven of spades are a set of three.
    EXPECT_EQ(Found("7S 7S 7S 2C 4D 9H JC KD QH 5C"), "S:0,1,2");
    EXPECT_EQ(Evaluate("7S 7S 7S 2C 4D 9H JC KD QH 5C"), 2 + 4 + 9 + 10 + 10 + 10 + 5);
    // Runs take the first slot of a card that appears twice.
    EXPECT_EQ(Found("4H 2H 3H 2H KS QD JC 9S 7D 5C"), "R:1,2,0");
}

TEST_F(Meld, ExchangeSlot) {
    // Eleven cards: A-2-3 of spades, three kings, 7-8-9 of hearts, the queen of
    // diamonds in slot 3 and the four of clubs in slot 10.
    SetHand(g, 0, "AS 2S 3S QD KS KH KD 7H 8H 9H 4C");
    EXPECT_EQ(g.EvaluateHand(0, 10), 10) << "slot 10 ignored";
    EXPECT_EQ(g.EvaluateHand(0, 3), 4) << "slot 3 replaced by slot 10";
    EXPECT_EQ(g.EvaluateHand(0, kNoSlot), 10);
    EXPECT_EQ(test::HandText(g, 0), "AS 2S 3S QD KS KH KD 7H 8H 9H 4C") << "hand unchanged";
}

// An independent reference: the least unmatched points over all collections
// of disjoint legal melds, found by brute force over the cards themselves.
int MinimumDeadwood(const std::vector<CardCode>& hand) {
    std::vector<unsigned> melds;
    const int n = static_cast<int>(hand.size());
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        if (std::popcount(mask) < 3) continue;
        std::array<int, 16> ranks{}, suits{};
        int count = 0;
        for (int i = 0; i < n; ++i)
            if (mask & (1u << i)) {
                ranks[count] = kCardValues[hand[i]].rank;
                suits[count++] = kCardValues[hand[i]].suit;
            }
        const bool sameRank =
            std::all_of(ranks.begin(), ranks.begin() + count, [&](int r) { return r == ranks[0]; });
        bool run = std::all_of(suits.begin(), suits.begin() + count, [&](int s) { return s == suits[0]; });
        std::sort(ranks.begin(), ranks.begin() + count);
        for (int k = 1; run && k < count; ++k) run = ranks[k] == ranks[k - 1] + 1;
        if (sameRank || run) melds.push_back(mask);
    }
    int total = 0;
    for (CardCode c : hand) total += kCardValues[c].points;
    // Every collection is reached once: the lowest card not yet decided
    // either stays unmatched or starts one of the melds whose lowest card it
    // is.
    std::vector<std::vector<std::pair<unsigned, int>>> startingAt(n);
    for (unsigned m : melds) {
        int pts = 0;
        for (int i = 0; i < n; ++i)
            if (m & (1u << i)) pts += kCardValues[hand[i]].points;
        startingAt[std::countr_zero(m)].push_back({m, pts});
    }
    int best = total;
    std::function<void(int, unsigned, int)> search = [&](int card, unsigned used, int left) {
        while (card < n && (used & (1u << card))) ++card;
        if (card == n) {
            best = std::min(best, left);
            return;
        }
        search(card + 1, used, left);
        for (const auto& [m, pts] : startingAt[card])
            if (!(m & used)) search(card + 1, used | m, left - pts);
    };
    search(0, 0, total);
    return best;
}

TEST_F(Meld, NeverBelowTheBestArrangementAndExactWithoutOverlap) {
    // Random hands, and hands crowded around few ranks so that sets and runs
    // overlap often.
    std::mt19937 rng(7);
    int overlapping = 0, above = 0;
    for (int round = 0; round < 6000; ++round) {
        std::vector<CardCode> pool;
        if (round % 2 == 0) {
            for (CardCode c = 1; c <= 52; ++c) pool.push_back(c);
        } else {
            const int low = 1 + static_cast<int>(rng() % 9);
            for (int rank = low; rank < low + 5; ++rank)
                for (int s = 0; s < 4; ++s) pool.push_back(MakeCard(rank, s));
        }
        std::shuffle(pool.begin(), pool.end(), rng);
        pool.resize(10);
        for (int i = 0; i < kHandSlots; ++i) {
            g.players[0].slots[i].present = i < 10 ? FLAG_YES : FLAG_NO;
            g.players[0].slots[i].card = i < 10 ? pool[i] : kNoCard;
        }
        const int engine = g.EvaluateHand(0, kNoSlot);
        const int best = MinimumDeadwood(pool);
        const MeldList found = FindMelds(HandValueOf(g.players[0]));
        ASSERT_GE(engine, best) << "a card counted in two melds";
        if (found.runCount == 0 || found.setCount == 0) {
            ASSERT_EQ(engine, best) << "no overlap: the count is exact";
        } else {
            ++overlapping;
            above += engine > best;
        }
    }
    EXPECT_GT(overlapping, 1000);
    EXPECT_GT(above, 0) << "the fixed procedure does over-count some hands";
}

// The hand end frames the melds of the count's own arrangement: the cards
// left outside the frames add up to the count under them, every frame is a
// set or a run, and no card stands in two frames.
TEST_F(Meld, GroupHandFramesTheArrangementThatWasCounted) {
    std::mt19937 rng(17);
    std::vector<CardCode> deck;
    for (CardCode c = 1; c <= 52; ++c) deck.push_back(c);
    int disagreeing = 0;
    for (int round = 0; round < 200000; ++round) {
        // Random hands, and every fourth from five neighbouring ranks, where
        // sets and runs cross.
        std::vector<CardCode> pool = deck;
        if (round % 4 == 3) {
            pool.clear();
            const int low = 1 + static_cast<int>(rng() % 9);
            for (int rank = low; rank < low + 5; ++rank)
                for (int s = 0; s < 4; ++s) pool.push_back(MakeCard(rank, s));
        }
        std::shuffle(pool.begin(), pool.end(), rng);
        for (int i = 0; i < kHandSlots; ++i) {
            g.players[0].slots[i].present = i < 10 ? FLAG_YES : FLAG_NO;
            g.players[0].slots[i].card = i < 10 ? pool[i] : kNoCard;
        }
        const std::vector<CardCode>& hand = pool;
        const HandGrouping grouping = GroupHand(g, 0);
        ASSERT_EQ(grouping.points, g.EvaluateHand(0, kNoSlot));
        int unmatched = 0;
        for (int s : grouping.unmatched) unmatched += kCardValues[hand[s]].points;
        std::uint16_t seen = 0;
        for (const std::vector<int>& meld : grouping.melds) {
            ASSERT_GE(meld.size(), 3u);
            bool sameRank = true, run = true;
            for (std::size_t k = 0; k < meld.size(); ++k) {
                ASSERT_FALSE(seen >> meld[k] & 1) << "a card in two frames";
                seen |= static_cast<std::uint16_t>(1u << meld[k]);
                const CardValues& v = kCardValues[hand[meld[k]]];
                const CardValues& first = kCardValues[hand[meld[0]]];
                sameRank = sameRank && v.rank == first.rank;
                run = run && v.suit == first.suit && v.rank == first.rank + static_cast<int>(k);
            }
            ASSERT_TRUE(sameRank || run) << test::HandText(g, 0);
        }
        ASSERT_EQ(
            seen & 0x3FF &
                [&] {
                    std::uint16_t m = 0;
                    for (int s : grouping.unmatched) m |= static_cast<std::uint16_t>(1u << s);
                    return m;
                }(),
            0);
        disagreeing += unmatched != grouping.points;
    }
    EXPECT_EQ(disagreeing, 0);
}

}  // namespace
}  // namespace gin
