// The mask counter the expert's search uses must give EvaluateHand's count
// for every hand, in whatever slot order the hand lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "HandText.h"
#include "cards/GameState.h"
#include "rules/HandCount.h"

namespace gin {
namespace {

HandMask MaskOf(const std::vector<CardCode>& cards) {
    HandMask m = 0;
    for (CardCode c : cards) m |= MaskOfCard(c);
    return m;
}

void Load(GameState& g, const std::vector<CardCode>& cards) {
    for (int i = 0; i < kHandSlots; ++i) {
        HandSlot& s = g.players[0].slots[i];
        s.present = i < 10 ? FLAG_YES : FLAG_NO;
        s.card = i < 10 ? cards[i] : kNoCard;
    }
}

// Hands rich in shared cards: a run of three to eight cards and one or two
// sets through it, filled up at random.
std::vector<CardCode> OverlapHand(std::mt19937& rng) {
    std::vector<CardCode> h;
    bool used[53] = {};
    auto add = [&](CardCode c) {
        if (!used[c] && h.size() < 10) {
            used[c] = true;
            h.push_back(c);
        }
    };
    const int suit = static_cast<int>(rng() % 4);
    const int length = 3 + static_cast<int>(rng() % 6);
    const int low = 1 + static_cast<int>(rng() % (14 - length));
    for (int r = low; r < low + length; ++r) add(MakeCard(r, suit));
    const int sets = 1 + static_cast<int>(rng() % 2);
    for (int k = 0; k < sets; ++k) {
        const int shared = low + static_cast<int>(rng() % length);
        const int extra = 2 + static_cast<int>(rng() % 2);
        for (int s = 0, n = 0; s < 4 && n < extra; ++s)
            if (s != suit) add(MakeCard(shared, s)), ++n;
    }
    if (rng() % 2) {  // a second run beside a set
        const int suit2 = static_cast<int>(rng() % 4);
        const int low2 = 1 + static_cast<int>(rng() % 11);
        for (int r = low2; r < low2 + 3; ++r) add(MakeCard(r, suit2));
    }
    while (h.size() < 10) add(static_cast<CardCode>(1 + rng() % 52));
    return h;
}

TEST(HandCount, EqualsEvaluateHandOnSeededHands) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    std::mt19937 rng(20261218);
    std::vector<CardCode> deck;
    for (CardCode c = 1; c <= 52; ++c) deck.push_back(c);
    int overlapping = 0;
    for (int i = 0; i < 400000; ++i) {
        std::vector<CardCode> hand;
        if (i % 2) {
            hand = OverlapHand(rng);
        } else {
            std::shuffle(deck.begin(), deck.end(), rng);
            hand.assign(deck.begin(), deck.begin() + 10);
        }
        std::shuffle(hand.begin(), hand.end(), rng);  // the count must not depend on the slot order
        Load(g, hand);
        const std::uint8_t want = g.EvaluateHand(0, kNoSlot);
        const HandMask mask = MaskOf(hand);
        const MeldMasks melds = FindMeldMasks(mask);
        if (melds.sets & melds.runs) ++overlapping;
        ASSERT_EQ(UnmatchedPoints(mask), want) << test::HandText(g, 0);
        ASSERT_EQ(UnmatchedPointsByEngine(mask), want) << test::HandText(g, 0);
    }
    EXPECT_GT(overlapping, 50000);  // the shared-card path is well covered
}

TEST(HandCount, CardBitsAndPoints) {
    for (CardCode c = 1; c <= 52; ++c) {
        EXPECT_EQ(kCardOfBit[kBitOfCard[c]], c);
        EXPECT_EQ(PointsOfMask(MaskOfCard(c)), kCardValues[c].points);
        EXPECT_EQ(RankOfBit(kBitOfCard[c]), kCardValues[c].rank);
    }
    EXPECT_EQ(std::popcount(kAllCards), 52);
    EXPECT_EQ(PointsOfMask(kAllCards), 4u * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 40));
    // The worked hands of the rules, counted from masks.
    const struct {
        const char* hand;
        int points;
    } rows[] = {
        {"4S 5S 6S 7S 7H 7D 2C 3C 9D KH", 2 + 3 + 9 + 10},
        {"5S 6S 7S 7H 7D 2C 3C 9D KH QH", 11 + 2 + 3 + 9 + 20},
        {"3S 4S 5S 6S 7S 4H 4D KC KD KH", 3},
        {"2S 3S 4S 5S 6S 7S 4H 4D KC KH", 8 + 20},
    };
    for (const auto& r : rows) EXPECT_EQ(UnmatchedPoints(MaskOf(test::Cards(r.hand))), r.points) << r.hand;
}

}  // namespace
}  // namespace gin
