// The greedy move choice: which pile, which card, when to knock, when to pass.
#include <gtest/gtest.h>

#include <vector>

#include "../engine/HandText.h"
#include "autoplayer/Strategy.h"

namespace gin {
namespace {

// Records what the strategy sends and how long it pauses.
struct RecordingIo : BotIo {
    NetFrame frame;
    std::vector<std::uint8_t> sent;
    std::vector<std::uint32_t> waits;
    NetFrame& Outgoing() override { return frame; }
    void Send() override { sent.push_back(frame[0]); }
    void PumpWait(std::uint32_t ms) override { waits.push_back(ms); }
};

// The strategy with the match flow it plays through.
struct Player {
    explicit Player(BotGameState& g) : flow(g, MatchSide::Client, io), strategy(g, flow) {}
    RecordingIo io;
    MatchFlow flow;
    Strategy strategy;
};

struct Case {
    const char* what;
    std::uint8_t phase;
    const char* hand;   // slots 0..9
    const char* extra;  // phase 2: the drawn card in slot 10; else the upcard
    std::uint8_t maxKnock;
    std::uint8_t pile;  // expected decision
    bool cardGoes;
    std::uint8_t slot;      // checked when cardGoes
    std::uint8_t result;    // ChooseMove's answer
    std::uint8_t passKind;  // the pass it sent, 0 for none
};

// Three runs and a king of hearts: 10 unmatched points.
constexpr const char* kThreeRunsAndKing = "AS 2S 3S 4C 5C 6C 7D 8D 9D KH";

const Case kCases[] = {
    {"an upcard that lowers the count is taken", PhaseDraw, kThreeRunsAndKing, "5H", 10, PILE_UPCARD, false,
     0, kPlayMoveNext, 0},
    {"an upcard that only equals the count is refused for the stock", PhaseDraw, kThreeRunsAndKing, "QH", 10,
     PILE_STOCK, false, 0, kPlayMoveNext, 0},
    {"first offer refused: pass", PhaseUpcardFirst, kThreeRunsAndKing, "QH", 10, PILE_STOCK, false, 0,
     kPassSent, MSG_PASS},
    {"second offer refused: pass again", PhaseUpcardSecond, kThreeRunsAndKing, "QH", 10, PILE_STOCK, false, 0,
     kPassSent, MSG_PASS_AGAIN},
    {"second offer that helps is taken", PhaseUpcardSecond, kThreeRunsAndKing, "TD", 10, PILE_UPCARD, false,
     0, kPlayMoveNext, 0},
    {"both passed: the stock even when the upcard would help", PhaseStockOnly, kThreeRunsAndKing, "5H", 10,
     PILE_STOCK, false, 0, kPlayMoveNext, 0},
    {"equal discards: the lower slot goes", PhaseDiscard, "AS 2S 3S 4C 5C 6C 7D 8D KH KC", "QD", 10,
     PILE_UPCARD, true, 8, kPlayMoveNext, 0},
    {"the drawn card is kept although it fits nothing", PhaseDiscard, "AS 2S 3S 4C 5C 6C 7D 8D 9D 2H", "KH",
     0, PILE_UPCARD, true, 9, kPlayMoveNext, 0},
    {"exactly maxKnock after the discard: knock", PhaseDiscard, "AS 2S 3S 4C 5C 6C 7C AD 9H KD", "8C", 10,
     PILE_KNOCK, true, 9, kPlayMoveNext, 0},
    {"one above maxKnock: discard", PhaseDiscard, "AS 2S 3S 4C 5C 6C 7C AD TH KD", "8C", 10, PILE_UPCARD,
     true, 8, kPlayMoveNext, 0},
    {"gin-only variation: 10 points discard", PhaseDiscard, "AS 2S 3S 4C 5C 6C 7C AD 9H KD", "8C", 0,
     PILE_UPCARD, true, 9, kPlayMoveNext, 0},
    {"gin-only variation: gin knocks", PhaseDiscard, "AS 2S 3S 4C 5C 6C 7C 8D 8H KD", "8S", 0, PILE_KNOCK,
     true, 9, kPlayMoveNext, 0},
    {"any other phase chooses a discard", PhaseOpponent, "AS 2S 3S 4C 5C 6C 7C AD 9H KD", "8C", 10,
     PILE_KNOCK, true, 9, kPlayMoveNext, 0},
};

TEST(Strategy, ChooseMoveTable) {
    DeckTable table;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        BotGameState g(table);
        Player player(g);
        RecordingIo& io = player.io;
        Strategy& s = player.strategy;
        test::SetHand(g, 0, c.hand);
        g.maxKnock = c.maxKnock;
        g.phase = c.phase;
        if (c.phase == PhaseDiscard || c.phase == PhaseOpponent) {
            HandSlot& drawn = g.players[0].slots[10];
            drawn.present = FLAG_YES;
            drawn.card = ParseCard(c.extra);
        } else {
            g.piles[PILE_UPCARD].present = FLAG_YES;
            g.piles[PILE_UPCARD].card = ParseCard(c.extra);
            g.discardPile.push_back(ParseCard(c.extra));
        }
        const std::string before = test::HandText(g, 0);

        EXPECT_EQ(s.ChooseMove(), c.result);
        // The pile acted on and the card that goes, as a move: the stock
        // refused in an offer is the pass.
        const Move expected = c.cardGoes
                                  ? (c.pile == PILE_KNOCK ? Move::Knock(c.slot) : Move::Discard(c.slot))
                              : c.pile == PILE_UPCARD ? Move::TakeUpcard()
                              : c.passKind != 0       ? Move::Pass()
                                                      : Move::TakeStock();
        EXPECT_EQ(s.Decision(), expected);
        EXPECT_EQ(test::HandText(g, 0), before);  // the trials leave the hand as it was
        // A pass hands the turn over; any other choice only decides.
        EXPECT_EQ(g.phase, c.passKind != 0 ? std::uint8_t{PhaseOpponent} : c.phase);
        if (c.passKind != 0) {
            EXPECT_EQ(io.sent, std::vector<std::uint8_t>{c.passKind});
            EXPECT_EQ(io.waits, std::vector<std::uint32_t>{kPassPauseMs});
        } else {
            EXPECT_TRUE(io.sent.empty());
            EXPECT_TRUE(io.waits.empty());
        }
    }
}

TEST(Strategy, TrialTableHoldsEachExchange) {
    DeckTable table;
    BotGameState g(table);
    Player player(g);
    Strategy& s = player.strategy;
    test::SetHand(g, 0, kThreeRunsAndKing);
    g.phase = PhaseDraw;
    g.piles[PILE_UPCARD] = {FLAG_YES, ParseCard("5H"), FLAG_NO};
    s.ChooseMove();
    // Giving up the king for the five leaves 5; giving up a run card breaks a run.
    EXPECT_EQ(s.TrialTable()[9], 5);
    EXPECT_EQ(s.TrialTable()[0], 5 + 2 + 3 + 10);  // 2S 3S lose their run; the five and the king stay
    EXPECT_EQ(g.players[0].slots[10].present, FLAG_NO);
    EXPECT_EQ(g.players[0].slots[10].card, kNoCard);
}

// A whole turn from the stock: take, then the discard, each applied at once.
TEST(Strategy, TakeTurnDrawsThenDiscardsAndKeepsTheDrawnCard) {
    DeckTable table;
    BotGameState g(table);
    Player player(g);
    RecordingIo& io = player.io;
    Strategy& s = player.strategy;
    test::SetHand(g, 0, "AS 2S 3S 4C 5C 6C 7D 8D KH KC");
    g.stock = test::Cards("QD 2D 3D");
    g.discardPile = test::Cards("9H");
    g.piles[PILE_UPCARD] = {FLAG_YES, ParseCard("9H"), FLAG_NO};
    g.maxKnock = 10;
    g.phase = PhaseStockOnly;
    s.TakeTurn();
    EXPECT_EQ(io.sent, (std::vector<std::uint8_t>{MSG_TOOK_STOCK, MSG_DISCARD}));
    EXPECT_EQ(io.frame[1], 8);                     // the discarded slot
    EXPECT_EQ(io.frame[2 + 10], ParseCard("QD"));  // the snapshot still holds the drawn card
    EXPECT_EQ(test::HandText(g, 0), "AS 2S 3S 4C 5C 6C 7D 8D KC QD");
    EXPECT_EQ(g.discardPile.back(), ParseCard("KH"));
    EXPECT_EQ(g.phase, PhaseOpponent);  // the turn is over
    EXPECT_TRUE(io.waits.empty());
}

}  // namespace
}  // namespace gin
