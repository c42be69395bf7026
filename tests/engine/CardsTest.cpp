// The deck table, card notation and the game state's table operations.
#include <gtest/gtest.h>

#include "HandText.h"
#include "cards/CardText.h"
#include "cards/DeckTable.h"
#include "cards/GameState.h"

namespace gin {
namespace {

using test::HandText;
using test::SetHand;

// Pins down the numbers and notation that the other engine tests build on: card codes with their
// suit, rank, points and picture, the two-letter names, and the basic operations of GameState. The
// card tests go from code to name and back, first on chosen rows and then over all 52 codes. The
// state tests lay a hand out with SetHand, change slots directly or through a method, and read
// back the marks or the hand as text.
TEST(DeckTable, TellingRows) {
    struct Row {
        CardCode code;
        const char* name;
        int suit, rank, points, resource;
    };
    // Codes go by rank from two up to ace, with spades, clubs, diamonds and hearts within a rank;
    // resources go by suit from the ace. The jack of clubs is code 9 * 4 + 2 = 38 but resource 11,
    // and the king of hearts is code 48 and resource 26 + 13 = 39.
    const Row rows[] = {
        {0, "--", 0, 0, 0, 0},      {1, "2S", 10, 2, 2, 41},    {2, "2C", 50, 2, 2, 2},
        {3, "2D", 30, 2, 2, 15},    {4, "2H", 70, 2, 2, 28},    {33, "TS", 10, 10, 10, 49},
        {37, "JS", 10, 11, 10, 50}, {45, "KS", 10, 13, 10, 52}, {48, "KH", 70, 13, 10, 39},
        {49, "AS", 10, 1, 1, 40},   {50, "AC", 50, 1, 1, 1},    {51, "AD", 30, 1, 1, 14},
        {52, "AH", 70, 1, 1, 27},   {38, "JC", 50, 11, 10, 11},
    };
    DeckTable table;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(table.SuitOf(r.code), r.suit);
        EXPECT_EQ(table.RankOf(r.code), r.rank);
        EXPECT_EQ(table.PointsOf(r.code), r.points);
        EXPECT_EQ(DeckTable::FaceResourceOf(r.code), r.resource);
        EXPECT_EQ(CardName(r.code), r.name);
    }
}

TEST(DeckTable, EveryCodeIsOneDistinctCard) {
    DeckTable table;
    // Indexed by rank directly, so row 0 stays unused.
    bool seen[14][4] = {};
    const int suitOrder[4] = {10, 50, 30, 70};
    for (CardCode c = 1; c <= 52; ++c) {
        const int rank = table.RankOf(c);
        // These two stop the test on failure, because rank is used as an index into seen below.
        ASSERT_GE(rank, 1);
        ASSERT_LE(rank, 13);
        const int s = SuitPositionOf(c);
        EXPECT_EQ(table.SuitOf(c), suitOrder[s]) << int(c);
        EXPECT_FALSE(seen[rank][s]) << int(c);
        seen[rank][s] = true;
        EXPECT_EQ(table.PointsOf(c), rank >= 10 ? 10 : rank);
        EXPECT_EQ(MakeCard(rank, s), c);
        EXPECT_EQ(ParseCard(CardName(c)), c);
    }
    // Bytes past the table read as "no card" instead of running off its end.
    EXPECT_EQ(table.PointsOf(200), 0);
}

TEST(CardText, ParsesCaseInsensitiveAndRejectsJunk) {
    EXPECT_EQ(ParseCard("as"), 49);
    EXPECT_EQ(ParseCard("tD"), MakeCard(10, kDiamonds));
    // A ten is written T, so "10S" is refused for its length, and "1S" is no ace.
    for (const char* bad : {"", "A", "1S", "AX", "ASS", "10S"}) EXPECT_EQ(ParseCard(bad), kNoCard) << bad;
}

TEST(GameState, ClientConstruction) {
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    EXPECT_EQ(g.PileState(PILE_STOCK), FLAG_YES);
    EXPECT_EQ(g.PileState(PILE_UPCARD), FLAG_NO);
    EXPECT_EQ(g.players[0].faceUp, FLAG_YES);
    EXPECT_EQ(g.players[1].faceUp, FLAG_NO);
    EXPECT_EQ(g.maxKnock, 10);
    EXPECT_EQ(g.playTo, 100);
    EXPECT_EQ(g.GetPhase(), PhaseIdle);

    GameState bot(GameFlavor::Bot, table);
    EXPECT_EQ(bot.players[0].name, "Tavrik");
}

TEST(GameState, TurnPhaseSetsTurnMarks) {
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    struct Row {
        std::uint8_t phase;
        std::int32_t mark0, mark1;
    };
    // One state runs through all rows, so each also shows that the marks of the phase before are
    // cleared: PhaseDiscard has to take back the mark PhaseOpponent gave to player 1.
    for (const Row& r : {Row{PhaseIdle, FLAG_NO, FLAG_NO}, Row{PhaseOpponent, FLAG_NO, FLAG_YES},
                         Row{PhaseDiscard, FLAG_YES, FLAG_NO}, Row{PhaseUpcardFirst, FLAG_YES, FLAG_NO},
                         Row{PhaseDraw, FLAG_YES, FLAG_NO}, Row{PhaseMoving, FLAG_NO, FLAG_NO}}) {
        g.SetTurnPhase(r.phase);
        EXPECT_EQ(g.GetPhase(), r.phase);
        EXPECT_EQ(g.players[0].turnMark, r.mark0) << int(r.phase);
        EXPECT_EQ(g.players[1].turnMark, r.mark1) << int(r.phase);
    }
}

TEST(GameState, FirstRaisedSlotIsTheSelection) {
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    // Eleven cards fill every slot, as after a draw.
    SetHand(g, 0, "AS 2S 3S 4S 5S 6S 7S 8S 9S TS JS");
    g.players[0].slots[7].raised = FLAG_YES;
    g.players[0].slots[4].raised = FLAG_YES;
    EXPECT_EQ(g.FirstRaisedSlot(), 4);  // the lowest raised slot
    g.players[0].slots[4].raised = FLAG_NO;
    // Slot 7 is still raised here; only its missing card keeps it from being found.
    g.players[0].slots[7].present = FLAG_NO;  // an empty slot's mark does not count
    EXPECT_EQ(g.FirstRaisedSlot(), kNoSlot);
}

TEST(GameState, MoveCardInHand) {
    struct Row {
        int from, to;
        const char* after;
    };
    // The moved card lands just behind the card that lay in slot `to`. From 7 to 2, the 8S comes
    // after the 3S and so ends in slot 3; from 2 to 7, the gap it leaves shifts the others down
    // and the 3S ends in slot 7 itself. From 9 to 0 it therefore reaches slot 1, not slot 0.
    const Row rows[] = {
        {7, 2, "AS 2S 3S 8S 4S 5S 6S 7S 9S TS"}, {2, 7, "AS 2S 4S 5S 6S 7S 8S 3S 9S TS"},
        {9, 0, "AS TS 2S 3S 4S 5S 6S 7S 8S 9S"}, {0, 9, "2S 3S 4S 5S 6S 7S 8S 9S TS AS"},
        {4, 4, "AS 2S 3S 4S 5S 6S 7S 8S 9S TS"},
    };
    DeckTable table;
    GameState g(GameFlavor::Client, table);
    for (const Row& r : rows) {
        SetHand(g, 0, "AS 2S 3S 4S 5S 6S 7S 8S 9S TS");
        // Raised in every row, so the move from 4 to 4 shows that the card comes down even when
        // the order stays the same.
        g.players[0].slots[r.from].raised = FLAG_YES;
        g.MoveCardInHand(r.from, r.to);
        EXPECT_EQ(HandText(g, 0), r.after) << r.from << "->" << r.to;
        EXPECT_EQ(g.FirstRaisedSlot(), kNoSlot) << "the moved card comes down";
    }
}

}  // namespace
}  // namespace gin
