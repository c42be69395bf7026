// Shuffling, dealing, the moves of a turn and the refill of the stock.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "HandText.h"
#include "cards/GameState.h"

namespace gin {
namespace {

using test::Cards;
using test::HandText;
using test::SetHand;

// Deck entry i holds card i + 1, so positions are easy to read back.
void IdentityDeck(GameState& g) {
    for (int i = 0; i < kCardCount; ++i) g.deck[i] = DeckEntry{0, static_cast<CardCode>(i + 1)};
}

// Checks that each of the 52 cards is in exactly one place and that the
// upcard pile shows the top of the discard pile.
void ExpectEveryCardOnce(const GameState& g) {
    int seen[53] = {};
    for (const PlayerRecord& pl : g.players)
        for (const HandSlot& s : pl.slots)
            if (s.present == FLAG_YES) ++seen[s.card];
    for (CardCode c : g.stock) ++seen[c];
    for (CardCode c : g.discardPile) ++seen[c];
    if (g.piles[PILE_KNOCK].present == FLAG_YES) ++seen[g.piles[PILE_KNOCK].card];
    ASSERT_EQ(seen[0], 0) << "an empty code in a hand or pile";
    for (int c = 1; c <= 52; ++c) ASSERT_EQ(seen[c], 1) << "card " << c;
    if (!g.discardPile.empty()) {
        ASSERT_EQ(g.piles[PILE_UPCARD].present, FLAG_YES);
        ASSERT_EQ(g.piles[PILE_UPCARD].card, g.discardPile.back());
    } else {
        ASSERT_EQ(g.piles[PILE_UPCARD].present, FLAG_NO);
    }
}

TEST(Shuffle, SameSeedSameDeckAndAPermutation) {
    DeckTable table;
    GameState a(GameFlavor::Client, table), b(GameFlavor::Client, table);
    a.ShuffleWithSeed(1234);
    b.ShuffleWithSeed(1234);
    bool seen[53] = {};
    for (int i = 0; i < kCardCount; ++i) {
        EXPECT_EQ(a.deck[i].card, b.deck[i].card);
        ASSERT_GE(a.deck[i].card, 1);
        ASSERT_LE(a.deck[i].card, 52);
        EXPECT_FALSE(seen[a.deck[i].card]);
        seen[a.deck[i].card] = true;
        if (i > 0) {
            EXPECT_LE(a.deck[i - 1].sortKey, a.deck[i].sortKey) << "sorted by key";
        }
    }
    b.ShuffleWithSeed(1235);
    EXPECT_FALSE(std::equal(std::begin(a.deck), std::end(a.deck), std::begin(b.deck),
                            [](const DeckEntry& x, const DeckEntry& y) { return x.card == y.card; }));
}

TEST(Shuffle, EqualKeysEndInRandomOrder) {
    // With 8-bit keys ties are common. If they kept the card order, the lower
    // card of a tied pair would almost always come first.
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    int tiedPairs = 0, ascending = 0;
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        g.ShuffleWithSeed(seed);
        for (int i = 1; i < kCardCount; ++i) {
            if (g.deck[i - 1].sortKey != g.deck[i].sortKey) continue;
            ++tiedPairs;
            ascending += g.deck[i - 1].card < g.deck[i].card;
        }
    }
    ASSERT_GT(tiedPairs, 5000);
    const double share = double(ascending) / tiedPairs;
    EXPECT_GT(share, 0.45);
    EXPECT_LT(share, 0.55);
}

TEST(Shuffle, EveryCardReachesEveryPositionEvenly) {
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    constexpr int kDeals = 52 * 400;
    int count[52] = {};  // where card 1 ends up
    for (int seed = 0; seed < kDeals; ++seed) {
        g.ShuffleWithSeed(static_cast<std::uint32_t>(seed) * 2654435761u);
        for (int i = 0; i < kCardCount; ++i)
            if (g.deck[i].card == 1) ++count[i];
    }
    double chi2 = 0;
    for (int c : count) chi2 += (c - 400.0) * (c - 400.0) / 400.0;
    EXPECT_LT(chi2, 90.0) << "51 degrees of freedom; 90 is far in the tail";
}

TEST(Deal, LayoutAndWhoPlaysFirst) {
    for (std::uint8_t first : {0, 1}) {
        SCOPED_TRACE(int(first));
        DeckTable table;
        GameState g(GameFlavor::Client, table);
        IdentityDeck(g);
        g.nextHandFirst = first;
        g.ResetHand();
        EXPECT_EQ(g.GetPhase(), PhaseIdle);  // the record's own: the flow shows a deal in PhaseMoving
        EXPECT_EQ(g.dealTurn, first);
        g.DealNextCard();
        // The first card goes to slot 0 of the player who plays first.
        EXPECT_EQ(g.players[first].slots[0].present, FLAG_YES);
        EXPECT_EQ(g.players[1 - first].slots[0].present, FLAG_NO);
        g.DealNextCard();
        EXPECT_EQ(g.players[1 - first].slots[0].present, FLAG_YES);
        EXPECT_EQ(g.dealRound, 1);
        g.DealHand();
        EXPECT_EQ(g.dealtCount, 20);
        EXPECT_EQ(g.dealTurn, first);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(g.players[0].slots[i].card, i + 1);
            EXPECT_EQ(g.players[1].slots[i].card, 11 + i);
        }
        EXPECT_EQ(g.players[0].slots[10].present, FLAG_NO);
        ASSERT_EQ(g.discardPile, std::vector<CardCode>{21});
        EXPECT_EQ(g.piles[PILE_UPCARD].card, 21);
        ASSERT_EQ(g.stock.size(), 31u);
        EXPECT_EQ(g.stock.front(), 22);
        EXPECT_EQ(g.stock.back(), 52);
        EXPECT_EQ(g.PileState(PILE_STOCK), FLAG_YES);
        ExpectEveryCardOnce(g);
    }
}

TEST(Deal, BotResetLeavesThePhase) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    g.SetTurnPhase(PhaseDraw);
    g.ResetHand();
    EXPECT_EQ(g.GetPhase(), PhaseDraw);
}

// A hand in the middle of play: the stock holds `stockSize` cards and the
// discard pile the rest of the 32.
void MidHand(GameState& g, int stockSize) {
    IdentityDeck(g);
    g.ResetHand();
    g.DealHand();
    // Move cards from the stock to the discard pile as the turns would.
    while (static_cast<int>(g.stock.size()) > stockSize) {
        g.discardPile.push_back(g.stock.front());
        g.stock.erase(g.stock.begin());
    }
    g.piles[PILE_UPCARD].card = g.discardPile.back();
}

TEST(Moves, RefillWhenTheStockIsDownToTwo) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    MidHand(g, 2);
    ASSERT_EQ(g.discardPile.size(), 30u);
    const std::vector<CardCode> oldest(g.discardPile.begin(), g.discardPile.begin() + 20);
    const CardCode top = g.discardPile.back();
    const CardCode drawn = g.stock.front();
    const CardCode last = g.stock.back();
    g.TakeFromStock(0);
    EXPECT_EQ(g.players[0].slots[10].card, drawn);
    EXPECT_EQ(g.players[0].slots[10].raised, FLAG_YES);
    ASSERT_EQ(g.stock.size(), 21u);
    EXPECT_EQ(g.stock.front(), last);
    EXPECT_TRUE(std::equal(oldest.begin(), oldest.end(), g.stock.begin() + 1))
        << "oldest first, at the bottom";
    EXPECT_EQ(g.discardPile.size(), 10u);
    EXPECT_EQ(g.discardPile.back(), top);
    ExpectEveryCardOnce(g);

    MidHand(g, 3);
    g.TakeFromStock(1);
    EXPECT_EQ(g.stock.size(), 2u);
    EXPECT_EQ(g.discardPile.size(), 29u);
}

TEST(Moves, ARefillThatEmptiesTheDiscardPileClearsTheUpcard) {
    // Not reachable from a deal (the pile holds 30 cards when the stock is down
    // to two), but the upcard must never show a card that is back in the stock.
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    MidHand(g, 2);
    g.discardPile.resize(15);
    g.piles[PILE_UPCARD].card = g.discardPile.back();
    g.TakeFromStock(0);
    EXPECT_TRUE(g.discardPile.empty());
    EXPECT_EQ(g.PileState(PILE_UPCARD), FLAG_NO);
    EXPECT_EQ(g.stock.size(), 16u);
}

// The marks of a table are the match flow's (MatchFlow.PresentingSideMarksItsMoves):
// the moves themselves leave the piles unmarked and raise only what they lay down.
TEST(Moves, TakesLeaveThePileMarksToTheFlow) {
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    MidHand(g, 20);
    g.TakeFromStock(0);
    EXPECT_EQ(g.PileMark(PILE_STOCK), FLAG_NO);
    g.Discard(0, 10);  // the drawn card, raised, goes straight back
    EXPECT_EQ(g.PileMark(PILE_UPCARD), FLAG_YES);
    EXPECT_EQ(g.players[0].slots[10].present, FLAG_NO);
    EXPECT_EQ(g.players[0].slots[10].raised, FLAG_NO);
    EXPECT_EQ(g.players[0].slots[10].card, kNoCard);
}

TEST(Moves, TakeUpcardToTheLastCard) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    IdentityDeck(g);
    g.ResetHand();
    g.DealHand();
    g.TakeUpcard(1);
    EXPECT_EQ(g.players[1].slots[10].card, 21);
    EXPECT_TRUE(g.discardPile.empty());
    EXPECT_EQ(g.PileState(PILE_UPCARD), FLAG_NO);
    g.Discard(1, 3);
    g.CompactHand(1);
    g.TakeFromStock(0);
    g.Discard(0, 0);
    g.CompactHand(0);
    g.TakeUpcard(1);  // takes card 1; card 14 is the new top
    EXPECT_EQ(g.players[1].slots[10].card, 1);
    EXPECT_EQ(g.piles[PILE_UPCARD].card, 14);
    EXPECT_EQ(g.PileState(PILE_UPCARD), FLAG_YES);
}

TEST(Moves, DiscardAndCompact) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    SetHand(g, 0, "AS 2S 3S 4S 5S 6S 7S 8S 9S TS JS");
    g.Discard(0, 3);
    g.CompactHand(0);
    EXPECT_EQ(HandText(g, 0), "AS 2S 3S 5S 6S 7S 8S 9S TS JS");
    EXPECT_EQ(g.players[0].slots[10].present, FLAG_NO);
    EXPECT_EQ(g.discardPile.back(), ParseCard("4S"));
    g.LayKnockCard(0, 9);
    g.CompactHand(0);
    EXPECT_EQ(g.piles[PILE_KNOCK].card, ParseCard("JS"));
    EXPECT_EQ(g.piles[PILE_KNOCK].present, FLAG_YES);
    EXPECT_EQ(HandText(g, 0), "AS 2S 3S 5S 6S 7S 8S 9S TS");
}

// Plays seeded random hands move by move as both sides would, with random
// legal choices, and checks the card invariant after every single step.
TEST(Moves, RandomHandsKeepEveryCardInOnePlace) {
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    std::mt19937 rng(42);
    int knocks = 0, refills = 0;
    for (int hand = 0; hand < 3000; ++hand) {
        g.ShuffleWithSeed(static_cast<std::uint32_t>(hand));
        g.nextHandFirst = static_cast<std::uint8_t>(hand & 1);
        g.maxKnock = (hand % 3 == 0) ? 0 : 10;
        g.ResetHand();
        while (g.dealtCount < 20) g.DealNextCard();
        g.DealUpcard();
        g.DealStock();
        ASSERT_NO_FATAL_FAILURE(ExpectEveryCardOnce(g));
        int player = g.dealTurn;
        for (int turn = 0; turn < 400; ++turn) {
            const bool upcardOffer = turn < 2;
            const bool takeUpcard = !g.discardPile.empty() && rng() % 3 == 0;
            if (upcardOffer && !takeUpcard) {  // a pass
                player = 1 - player;
                continue;
            }
            g.upcardTaken = 0;
            if (takeUpcard && !(turn == 2)) {
                g.upcardTaken = g.piles[PILE_UPCARD].card;
                g.TakeUpcard(player);
            } else {
                const std::size_t before = g.stock.size();
                g.TakeFromStock(player);
                if (before == 2) ++refills;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectEveryCardOnce(g));
            // Choose a slot other than the card just taken from the pile.
            int slot;
            do slot = static_cast<int>(rng() % 11);
            while (g.players[player].slots[slot].card == g.upcardTaken);
            if (g.EvaluateHand(player, static_cast<std::uint8_t>(slot)) <= g.maxKnock) {
                g.LayKnockCard(player, slot);
                g.CompactHand(player);
                ASSERT_NO_FATAL_FAILURE(ExpectEveryCardOnce(g));
                g.ScoreHand(player == 0 ? FLAG_YES : FLAG_NO, true);
                ++knocks;
                break;
            }
            g.Discard(player, slot);
            g.CompactHand(player);
            ASSERT_NO_FATAL_FAILURE(ExpectEveryCardOnce(g));
            ASSERT_EQ(g.stock.size() + g.discardPile.size(), 32u);
            ASSERT_EQ(g.players[player].slots[10].present, FLAG_NO);
            player = 1 - player;
        }
        if (g.players[0].score >= g.playTo || g.players[1].score >= g.playTo) g.ClearMatchScores();
    }
    EXPECT_GT(knocks, 100);
    EXPECT_GT(refills, 100);
}

}  // namespace
}  // namespace gin
