// Scoring a knocked hand and the end of a match.
#include <gtest/gtest.h>

#include "HandText.h"
#include "cards/GameState.h"

namespace gin {
namespace {

using test::SetHand;

// Hands with known unmatched points; the two columns never share a card.
constexpr const char* kGin0 = "AS 2S 3S 4S 5H 6H 7H 8H 9H TH";
constexpr const char* kGin1 = "AC 2C 3C 4C 5D 6D 7D 8D 9D TD";
// The 2H pairs with the 2S only, and two of a rank are no set, so it stays loose. The next three
// hands swap just this tenth card.
constexpr const char* kTwo0 = "AS 2S 3S 5H 6H 7H 9H TH JH 2H";
constexpr const char* kFive0 = "AS 2S 3S 5H 6H 7H 9H TH JH 5S";
constexpr const char* kSeven0 = "AS 2S 3S 5H 6H 7H 9H TH JH 7S";
constexpr const char* kEight0 = "AS 2S 3S 5H 6H 7H 9H TH JH 8S";
constexpr const char* kThree1 = "AC 2C 3C 5D 6D 7D 8D 9D TD 3H";
constexpr const char* kFive1 = "AC 2C 3C 5D 6D 7D 8D 9D TD 5C";
constexpr const char* kTwelve1 = "AC 2C 3C 5D 6D 7D 8D 9D KC 2D";
// Loose cards: KC 10 + 4H 4 + 2D 2 + AD 1 = 17.
constexpr const char* kSeventeen1 = "AC 2C 3C 5D 6D 7D KC 4H 2D AD";

class Score : public testing::Test {
  protected:
    // Must stay declared before g, whose initializer uses it: members are built in declaration
    // order.
    DeckTable table;
    GameState g{GameFlavor::Client, table};

    // Deals the two hands, checks their counts, and knocks with `knocker`.
    std::uint8_t Knock(int knocker, const char* hand0, const char* hand1, int u0, int u1,
                       bool server = true) {
        SetHand(g, 0, hand0);
        SetHand(g, 1, hand1);
        // These checks are EXPECT and not ASSERT because a fatal gtest assertion cannot be used in
        // a function that returns a value.
        EXPECT_EQ(g.EvaluateHand(0, kNoSlot), u0) << hand0;
        EXPECT_EQ(g.EvaluateHand(1, kNoSlot), u1) << hand1;
        // The flag says whether player 0 knocked. The result is kMatchGoesOn, or the number of the
        // player who has won the match.
        return g.ScoreHand(knocker == 0 ? FLAG_YES : FLAG_NO, server);
    }
};

TEST_F(Score, WorkedHandsFromEitherSeat) {
    struct Row {
        const char* knockerHand;  // the left column's hands are for player 0
        const char* defenderHand;
        int knockerPoints, defenderPoints;
        bool knockerWins;
        int added;
    };
    // Gin adds 25 to the defender's points (25 + 17 = 42), and a plain win adds the difference (12
    // - 7 = 5). A defender with fewer points gets 25 plus the difference (25 + 5 = 30). The
    // defender also wins a tie, which is worth 0 at 5 against 5 but 25 when both hold gin.
    const Row rows[] = {
        {kGin0, kSeventeen1, 0, 17, true, 42}, {kSeven0, kTwelve1, 7, 12, true, 5},
        {kEight0, kThree1, 8, 3, false, 30},   {kFive0, kFive1, 5, 5, false, 0},
        {kGin0, kGin1, 0, 0, false, 25},
    };
    for (int knocker : {0, 1}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "knocker " << knocker << ": " << r.knockerHand);
            // Without this the scores and hands won would add up over the rows, and the checks for
            // exactly r.added and one hand won would fail from the second row on.
            g.ClearMatchScores();
            const int winner = r.knockerWins ? knocker : 1 - knocker;
            // With player 1 knocking, the hands change seats too, so the same row must give the
            // mirrored result.
            const char* hand0 = knocker == 0 ? r.knockerHand : r.defenderHand;
            const char* hand1 = knocker == 0 ? r.defenderHand : r.knockerHand;
            const int u0 = knocker == 0 ? r.knockerPoints : r.defenderPoints;
            const int u1 = knocker == 0 ? r.defenderPoints : r.knockerPoints;
            EXPECT_EQ(Knock(knocker, hand0, hand1, u0, u1), kMatchGoesOn);
            EXPECT_EQ(g.players[winner].score, r.added);
            EXPECT_EQ(g.players[1 - winner].score, 0);
            EXPECT_EQ(g.players[winner].handsWon, 1);
            EXPECT_EQ(g.players[1 - winner].handsWon, 0);
            EXPECT_EQ(g.nextHandFirst, 1 - winner) << "the loser plays first next";
            EXPECT_EQ(g.players[0].history.back(), std::to_string(g.players[0].score));
        }
    }
}

TEST_F(Score, MatchEndsWithBonuses) {
    g.players[0].score = 90;
    g.players[0].handsWon = 3;
    g.players[1].score = 40;
    g.players[1].handsWon = 2;
    g.players[0].history = {"20", "50", "90"};
    g.players[1].history = {"0", "40", "40"};
    EXPECT_EQ(Knock(0, kTwo0, kSeventeen1, 2, 17), 0);
    // The hand adds 17 - 2 = 15 to 90. Reaching 100 then brings 100 for the match and 25 for each
    // hand won, this one included: 105 + 100 + 100 = 305.
    EXPECT_EQ(g.players[0].score, 105 + 100 + 4 * 25);
    EXPECT_EQ(g.players[1].score, 40 + 2 * 25);
    EXPECT_EQ(g.players[0].history.back(), "305");
    EXPECT_EQ(g.players[1].history.back(), "90");
    // The closing hand adds a single history entry that already holds the bonuses, so three
    // entries become four.
    EXPECT_EQ(g.players[0].history.size(), 4u);
}

TEST_F(Score, ReachingPlayToExactlyEndsTheMatch) {
    g.players[1].score = 58;  // player 1 knocks gin against 17: 58 + 42 = 100
    EXPECT_EQ(Knock(1, "AS 2S 3S 5H 6H 7H KS 4D 2H AH", kGin1, 17, 0), 1);
    EXPECT_EQ(g.players[1].score, 100 + 100 + 25);

    g.ClearMatchScores();
    // The same hand again, now short of the target: the score stays at a bare 100, without match
    // or hand bonuses.
    g.playTo = 150;
    g.players[1].score = 58;
    EXPECT_EQ(Knock(1, "AS 2S 3S 5H 6H 7H KS 4D 2H AH", kGin1, 17, 0), kMatchGoesOn);
    EXPECT_EQ(g.players[1].score, 100);
}

TEST_F(Score, OnlyTheServerCarriesTheLoserForward) {
    g.nextHandFirst = 0;
    Knock(1, kEight0, kGin1, 8, 0, /*server=*/false);
    EXPECT_EQ(g.nextHandFirst, 0);
    Knock(1, kEight0, kGin1, 8, 0, /*server=*/true);
    EXPECT_EQ(g.nextHandFirst, 0);
    // Scores are not cleared between these calls. Player 1 goes through 33, 66 and 91, still below
    // 100, so no match ends on the way.
    Knock(0, kGin0, kGin1, 0, 0, /*server=*/true);
    EXPECT_EQ(g.nextHandFirst, 0) << "player 1 won the tie, so player 0 starts";
    // Now player 0 is the defender and wins the tie, which makes player 1 the loser who starts.
    Knock(1, kGin0, kGin1, 0, 0, /*server=*/true);
    EXPECT_EQ(g.nextHandFirst, 1);
}

TEST_F(Score, ARaisedCardPlaysNoPart) {
    SetHand(g, 0, kSeven0);
    SetHand(g, 1, kTwelve1);
    // Set after SetHand, which lowers every slot. This is the 6H in the middle of a run: if it
    // were left out, 5H and 7H would be loose too, and player 0 would count 7 + 5 + 7 = 19 and
    // lose to 12.
    g.players[0].slots[4].raised = FLAG_YES;
    g.ScoreHand(FLAG_NO, false);
    EXPECT_EQ(g.players[0].score, 25 + 5) << "player 1 knocked with 12 against 7: undercut";
}

}  // namespace
}  // namespace gin
