// The match flow between a game server and a client in memory: what a
// received message that does not fit is refused for (and that it changes
// nothing but is still released), the snapshot of a rearranged hand, who
// plays first from match to match, and whole matches checked card by card.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../engine/HandText.h"
#include "MatchPair.h"

namespace gin {
namespace {

using test::MatchPair;
using test::PairSide;
using test::StateText;

NetFrame Bare(std::uint8_t kind) {
    NetFrame f;
    ComposeBare(f, kind);
    return f;
}

// A discard or knock message of the sender's hand as it is.
NetFrame HandMove(std::uint8_t kind, std::uint8_t slot, const GameState& sender) {
    NetFrame f;
    ComposeHandMove(f, kind, slot, sender);
    return f;
}

// The two sides after the first deal; the server plays first when asked.
void DealFirstHand(MatchPair& pair, bool serverFirst) {
    pair.server.game.nextMatchFirst = serverFirst ? 0 : 1;
    pair.Start();
}

struct RefusalCase {
    const char* what;
    bool serverFirst;
    // Brings the two sides to the position (frames already delivered).
    std::function<void(MatchPair&)> setup;
    // Which side receives the message, and the message.
    bool toServer;
    std::function<NetFrame(MatchPair&)> message;
    Refusal why;
};

// The server's first move: the upcard, delivered.
void ServerTookUpcard(MatchPair& p) {
    ASSERT_TRUE(p.server.flow.TakeUpcard());
    p.Deliver();
}

// A copy of the opponent that has drawn from the stock, for messages that
// name eleven cards: the receiver's copy is moved on with a sound take.
void OpponentDrew(MatchPair& p, PairSide& opponent) {
    ASSERT_TRUE(opponent.flow.TakeFromStock());
    p.Deliver();
}

const RefusalCase kRefusals[] = {
    {"a deal sent to the game server", true, [](MatchPair&) {}, true,
     [](MatchPair& p) {
         NetFrame f;
         ComposeDeal(f, p.server.game);
         return f;
     },
     Refusal::WrongSide},
    {"a name sent to a client", true, [](MatchPair&) {}, false,
     [](MatchPair&) {
         NetFrame f;
         ComposePlayerName(f, "Mallory");
         return f;
     },
     Refusal::WrongSide},
    {"a new match sent to a client", true, [](MatchPair&) {}, false,
     [](MatchPair&) { return Bare(MSG_NEW_MATCH); }, Refusal::WrongSide},
    {"a request for the match's state sent to a client", true, [](MatchPair&) {}, false,
     [](MatchPair&) { return Bare(MSG_STATE_REQUEST); }, Refusal::WrongSide},
    {"the match's state sent to the game server", true, [](MatchPair&) {}, true,
     [](MatchPair& p) {
         NetFrame f;
         ComposeMatchState(f, p.server.flow.DescribeState());
         return f;
     },
     Refusal::WrongSide},
    {"the match's state that was not asked for", true, [](MatchPair&) {}, false,
     [](MatchPair& p) {
         NetFrame f;
         ComposeMatchState(f, p.server.flow.DescribeState());
         return f;
     },
     Refusal::NotExpected},
    {"the match's state with a card twice", true,
     [](MatchPair& p) {
         // Asked, but the answer is forged below.
         p.client.flow.RequestResumeState();
         p.client.sent.pop_back();
         p.server.inbox.clear();
     },
     false,
     [](MatchPair& p) {
         MatchStateMessage m = p.server.flow.DescribeState();
         m.discard[0] = m.hand[0];
         NetFrame f;
         ComposeMatchState(f, m);
         return f;
     },
     Refusal::Unreadable},
    {"a second name in the middle of a hand", true, [](MatchPair&) {}, true,
     [](MatchPair&) {
         NetFrame f;
         ComposePlayerName(f, "Mallory");
         return f;
     },
     Refusal::NotExpected},
    {"a new match in the middle of a hand", true, [](MatchPair&) {}, true,
     [](MatchPair&) { return Bare(MSG_NEW_MATCH); }, Refusal::NotExpected},
    {"a second deal in the middle of a hand", true, [](MatchPair&) {}, false,
     [](MatchPair& p) {
         NetFrame f;
         ComposeDeal(f, p.server.game);
         return f;
     },
     Refusal::NotExpected},
    {"a take during the receiver's own first offer", false, [](MatchPair&) {}, false,
     [](MatchPair&) { return Bare(MSG_TOOK_UPCARD); }, Refusal::NotExpected},
    {"a take from the stock on the first offer", true, [](MatchPair&) {}, false,
     [](MatchPair&) { return Bare(MSG_TOOK_STOCK); }, Refusal::NotExpected},
    {"a pass from the player who does not play first", false, [](MatchPair&) {}, false,
     [](MatchPair&) { return Bare(MSG_PASS); }, Refusal::NotExpected},
    {"a pass again without a first pass", true, [](MatchPair&) {}, false,
     [](MatchPair&) { return Bare(MSG_PASS_AGAIN); }, Refusal::NotExpected},
    {"a second pass from the first player", true,
     [](MatchPair& p) {
         ASSERT_TRUE(p.server.flow.Pass());
         p.Deliver();
     },
     false, [](MatchPair&) { return Bare(MSG_PASS); }, Refusal::NotExpected},
    {"the upcard after both passed", true,
     [](MatchPair& p) {
         ASSERT_TRUE(p.server.flow.Pass());
         p.Deliver();
         ASSERT_TRUE(p.client.flow.Pass());
         p.Deliver();
     },
     false, [](MatchPair&) { return Bare(MSG_TOOK_UPCARD); }, Refusal::NotExpected},
    {"a second take in one turn", true,
     [](MatchPair& p) {
         ASSERT_TRUE(p.server.flow.TakeUpcard());
         p.Deliver();
     },
     false, [](MatchPair&) { return Bare(MSG_TOOK_STOCK); }, Refusal::NotExpected},
    {"a take from an empty discard pile", true,
     [](MatchPair& p) {
         ASSERT_TRUE(p.server.flow.Pass());
         p.Deliver();
         ASSERT_TRUE(p.client.flow.Pass());
         p.Deliver();
         OpponentDrew(p, p.server);
         ASSERT_TRUE(p.server.flow.Discard(0));
         p.Deliver();
         // The client's copy has lost its discard pile (as a peer that
         // counted differently would have it); the server draws again.
         ASSERT_TRUE(p.client.flow.TakeUpcard());
         ASSERT_TRUE(p.client.flow.Discard(10 - 1));
         p.server.inbox.clear();
         p.client.game.discardPile.clear();
         p.client.game.piles[PILE_UPCARD].present = FLAG_NO;
         p.client.game.SetTurnPhase(PhaseOpponent);
     },
     false, [](MatchPair&) { return Bare(MSG_TOOK_UPCARD); }, Refusal::EmptyPile},
    {"a discard before the draw", true, [](MatchPair&) {}, false,
     [](MatchPair& p) { return HandMove(MSG_DISCARD, 3, p.server.game); }, Refusal::NotExpected},
    {"a discard of slot 11", true, ServerTookUpcard, false,
     [](MatchPair& p) {
         NetFrame f = HandMove(MSG_DISCARD, 3, p.server.game);
         f[1] = 11;
         return f;
     },
     Refusal::Unreadable},
    {"a snapshot with a card of the receiver's own hand", true, ServerTookUpcard, false,
     [](MatchPair& p) {
         NetFrame f = HandMove(MSG_DISCARD, 3, p.server.game);
         f[2 + 4] = p.client.game.players[0].slots[0].card;
         return f;
     },
     Refusal::NotTheHand},
    {"a snapshot with a card twice", true, ServerTookUpcard, false,
     [](MatchPair& p) {
         NetFrame f = HandMove(MSG_DISCARD, 3, p.server.game);
         f[2 + 4] = f[2 + 5];
         return f;
     },
     Refusal::NotTheHand},
    {"a discard of the upcard just taken", true, ServerTookUpcard, false,
     [](MatchPair& p) { return HandMove(MSG_DISCARD, 10, p.server.game); }, Refusal::UpcardTaken},
    {"a knock with the upcard just taken", true, ServerTookUpcard, false,
     [](MatchPair& p) { return HandMove(MSG_KNOCK, 10, p.server.game); }, Refusal::UpcardTaken},
    {"a knock above the maximum", true,
     [](MatchPair& p) {
         OpponentDrew(p, p.server);  // after two passes, below
     },
     false,
     [](MatchPair& p) {
         // Ten cards of no meld: far above 10 points whatever is laid down.
         test::SetHand(p.server.game, 0, "AS 3S 5S 7C 9C JC KD 2D 8D 6H QH");
         for (int i = 0; i < kHandSlots; ++i)
             p.client.game.players[1].slots[i].card = p.server.game.players[0].slots[i].card;
         return HandMove(MSG_KNOCK, 10, p.server.game);
     },
     Refusal::KnockTooHigh},
    {"a deal that names a card twice", true,
     [](MatchPair& p) {
         // The hand ends with the server's knock of a made-up gin.
         ASSERT_TRUE(p.server.flow.TakeUpcard());
         p.Deliver();
         test::SetHand(p.server.game, 0, "AS 2S 3S 4S 5C 6C 7C 9D 9H 9S KD");
         for (int i = 0; i < kHandSlots; ++i)
             p.client.game.players[1].slots[i].card = p.server.game.players[0].slots[i].card;
         p.server.game.upcardTaken = 0;
         ASSERT_TRUE(p.server.flow.Knock(10));
         p.server.inbox.clear();
         p.client.inbox.pop_back();  // the next deal is the test's own
         p.Deliver();
     },
     false,
     [](MatchPair& p) {
         NetFrame f;
         ComposeDeal(f, p.server.game);
         f[8] = f[7];
         return f;
     },
     Refusal::Unreadable},
};

TEST(MatchFlowRefusal, MessagesThatDoNotFitChangeNothingAndAreReleased) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        MatchPair p;
        DealFirstHand(p, c.serverFirst);
        if (std::string(c.what) == "a knock above the maximum") {
            // The server plays first: both pass, then the server draws.
            ASSERT_TRUE(p.server.flow.Pass());
            p.Deliver();
            ASSERT_TRUE(p.client.flow.Pass());
            p.Deliver();
        }
        c.setup(p);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(p.server.inbox.empty() && p.client.inbox.empty());
        PairSide& receiver = c.toServer ? p.server : p.client;
        const NetFrame message = c.message(p);
        const std::string before = StateText(receiver.game);
        const int released = receiver.Released();
        const std::size_t sent = receiver.sent.size();

        EXPECT_FALSE(receiver.Receive(message));
        ASSERT_EQ(receiver.refusals.size(), 1u);
        EXPECT_EQ(receiver.refusals[0], c.why) << RefusalText(receiver.refusals[0]);
        EXPECT_EQ(receiver.flow.RefusedCount(), 1u);
        EXPECT_EQ(StateText(receiver.game), before);
        EXPECT_EQ(receiver.sent.size(), sent);  // nothing answered
        EXPECT_EQ(receiver.Released(), released + 1);
        EXPECT_EQ(receiver.flow.GateOwed(), 0);
        EXPECT_FALSE(receiver.flow.Busy());
    }
}

// Kinds without an action, and chat, are no refusals and are released too.
TEST(MatchFlowRefusal, KeepAliveChatAndUnknownKindsAreReleasedWithoutEffect) {
    MatchPair p;
    DealFirstHand(p, true);
    const std::string before = StateText(p.client.game);
    NetFrame chat;
    chat.SetKind(FRAME_CHAT);
    chat.WriteText(kPayloadBegin, "Anna: \r\nhi\r\n");
    for (const NetFrame& f : {Bare(FRAME_KEEPALIVE), Bare(77), chat}) EXPECT_TRUE(p.client.Receive(f));
    EXPECT_EQ(StateText(p.client.game), before);
    EXPECT_EQ(p.client.flow.RefusedCount(), 0u);
    EXPECT_EQ(p.client.Released(), p.client.received);
}

// The state request and its answer belong to links that agreed to resume;
// between others they are kinds without an action, as for a peer of the
// original rules: no answer, no refusal, nothing changed, released once.
TEST(MatchFlow, StateMessagesOnlyWhereResumeWasAgreed) {
    for (bool agreed : {true, false}) {
        SCOPED_TRACE(agreed ? "agreed" : "not agreed");
        MatchPair p;
        p.server.resumeAgreed = p.client.resumeAgreed = agreed;
        DealFirstHand(p, true);
        const std::string serverBefore = StateText(p.server.game);
        const std::string clientBefore = StateText(p.client.game);
        const size_t serverSent = p.server.sent.size();
        EXPECT_TRUE(p.server.Receive(Bare(MSG_STATE_REQUEST)));
        EXPECT_EQ(p.server.sent.size(), serverSent + (agreed ? 1 : 0));
        if (agreed) {
            EXPECT_EQ(p.server.sent.back(), MSG_MATCH_STATE);
        }
        p.client.inbox.clear();
        // An answer the client never asked for.
        NetFrame state;
        ComposeMatchState(state, p.server.flow.DescribeState());
        EXPECT_EQ(p.client.Receive(state), !agreed);
        EXPECT_EQ(p.client.flow.RefusedCount(), agreed ? 1u : 0u);
        EXPECT_EQ(p.server.flow.RefusedCount(), 0u);
        EXPECT_EQ(StateText(p.server.game), serverBefore);
        EXPECT_EQ(StateText(p.client.game), clientBefore);
        EXPECT_EQ(p.server.Released(), p.server.received);
        EXPECT_EQ(p.client.Released(), p.client.received);
    }
}

// A client back after a lost link asks for the server's copy and compares
// it with its own: at every point of whole matches they agree, unless the
// client's copy was spoiled, and then it takes the server's.
TEST(MatchFlow, TheServersCopyAfterAResumeAgreesOrIsTaken) {
    MatchPair p;
    p.server.PlayByStrategy();
    p.client.PlayByStrategy();
    p.server.newMatch = [&p] { return p.server.winners.size() < 3; };
    std::uint64_t frames = 0;
    std::uint64_t asked = 0;
    p.match.Start();
    p.Deliver([&](PairSide& receiver, const NetFrame&) {
        // Asked at many points: in the upcard offer, between a take and its
        // discard, at a hand's end and at the match's.
        if (&receiver == &p.client && ++frames % 3 == 0) {
            ASSERT_TRUE(p.client.flow.RequestResumeState());
            ++asked;
        }
    });
    const MatchFlow::ResumeChecks& checks = p.client.flow.StateChecks();
    EXPECT_EQ(p.server.winners.size(), 3u);
    EXPECT_GT(checks.agreed, 20u) << checks.skipped << " skipped of " << asked;
    // Most answers find the point they describe among the kept ones.
    EXPECT_LT(checks.skipped * 4, asked);
    EXPECT_EQ(checks.differed, 0u);
    EXPECT_EQ(checks.agreed + checks.skipped, asked);
    EXPECT_EQ(p.client.refusals.size() + p.server.refusals.size(), 0u);

    // A spoiled copy: another score, and a card of the own hand changed
    // places with one of the stock.
    MatchPair q;
    DealFirstHand(q, true);
    ServerTookUpcard(q);
    q.client.game.players[1].score = 55;
    std::swap(q.client.game.players[0].slots[3].card, q.client.game.stock.back());
    ASSERT_TRUE(q.client.flow.RequestResumeState());
    q.Deliver();
    EXPECT_EQ(q.client.flow.StateChecks().differed, 1u);
    MatchStateMessage taken = q.client.flow.DescribeState();
    EXPECT_EQ(taken, q.server.flow.DescribeState());
}

// A pass again that comes before any deal: no hand, no turn.
TEST(MatchFlowRefusal, NothingIsPlayedBeforeTheFirstDeal) {
    MatchPair p;
    p.client.flow.SetPlayer(&p.client.strategy);
    for (std::uint8_t kind : {MSG_PASS_AGAIN, MSG_PASS, MSG_TOOK_STOCK, MSG_TOOK_UPCARD}) {
        EXPECT_FALSE(p.client.Receive(Bare(kind))) << int(kind);
    }
    EXPECT_TRUE(p.client.sent.empty());
    EXPECT_TRUE(p.client.game.stock.empty());
    EXPECT_EQ(p.client.Released(), 4);
}

// The receiver's copy of the opponent's hand follows the sender's own
// arrangement: after a rearrangement the discard is the card the sender had
// in that slot. Both ways: the server's discard reaches the client, the
// client's the server.
TEST(MatchFlow, DiscardOfARearrangedHandFollowsTheSnapshot) {
    for (GameFlavor clientFlavor : {GameFlavor::Bot, GameFlavor::Client}) {
        MatchPair p(clientFlavor);
        DealFirstHand(p, true);
        PairSide* sides[2] = {&p.server, &p.client};
        ASSERT_TRUE(p.server.flow.Pass());
        p.Deliver();
        ASSERT_TRUE(p.client.flow.Pass());
        p.Deliver();
        for (int turn = 0; turn < 4; ++turn) {
            PairSide& sender = *sides[turn % 2];
            PairSide& receiver = *sides[1 - turn % 2];
            SCOPED_TRACE(turn);
            ASSERT_TRUE(sender.flow.TakeFromStock());
            p.Deliver();
            // The first card to the far right, the drawn one to the front.
            GameState& g = sender.game;
            g.players[0].slots[0].raised = FLAG_YES;
            g.MoveCardInHand(0, 10);
            g.players[0].slots[10].raised = FLAG_YES;
            g.MoveCardInHand(10, 0);
            const CardCode going = g.players[0].slots[3].card;
            ASSERT_TRUE(sender.flow.Discard(3));
            p.Deliver();
            EXPECT_EQ(receiver.game.discardPile.back(), going);
            EXPECT_EQ(test::HandText(receiver.game, 1), test::HandText(sender.game, 0));
            EXPECT_EQ(receiver.game.stock, sender.game.stock);
            EXPECT_EQ(receiver.flow.RefusedCount(), 0u);
        }
    }
}

// The two copies of a match agree: the same cards in each hand (the
// receiver's copy of the opponent), the same stock and discard pile, the
// same scores seen from each side.
void ExpectMirrored(const GameState& server, const GameState& client) {
    for (int p = 0; p < 2; ++p) {
        std::vector<CardCode> a, b;
        for (const HandSlot& s : server.players[p].slots)
            if (s.present == FLAG_YES) a.push_back(s.card);
        for (const HandSlot& s : client.players[1 - p].slots)
            if (s.present == FLAG_YES) b.push_back(s.card);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "hand of " << (p == 0 ? "the server" : "the client");
        EXPECT_EQ(server.players[p].score, client.players[1 - p].score);
    }
    EXPECT_EQ(server.stock, client.stock);
    EXPECT_EQ(server.discardPile, client.discardPile);
}

// Whole matches played by the strategy on both sides, each copy checked
// after every message: the server's player plays first in the first hand of
// the first match, the client's in the second, and so on, whoever won the
// last hand before; within a match the loser of a hand plays first.
TEST(MatchFlow, FirstPlayerAlternatesFromMatchToMatch) {
    MatchPair p;
    p.server.flow.SetPlayer(&p.server.strategy);
    p.client.flow.SetPlayer(&p.client.strategy);
    int matches = 0;
    p.server.newMatch = [&] { return ++matches < 4; };
    p.server.seed = 5;
    int deals = 0;
    auto check = [&](PairSide& receiver, const NetFrame& f) {
        EXPECT_TRUE(CardsEachOnce(receiver.game));
        if (&receiver == &p.client && f.Kind() == MSG_DEAL) {
            ++deals;
            EXPECT_EQ(p.client.game.nextHandFirst, 1 - p.server.game.nextHandFirst);
        }
        if (p.server.inbox.empty() && p.client.inbox.empty()) ExpectMirrored(p.server.game, p.client.game);
    };
    p.server.flow.ChooseVariation();
    ComposePlayerName(p.client.out, "Boris");
    p.client.Send();
    p.Deliver(check);

    ASSERT_EQ(p.server.winners.size(), 4u);
    ASSERT_EQ(p.server.matchEnds.size(), 4u);
    EXPECT_EQ(deals, int(p.server.firstPlayers.size()));
    EXPECT_EQ(p.server.firstPlayers[0], 0);
    for (std::size_t m = 1; m < 4; ++m) {
        ASSERT_LT(p.server.matchEnds[m - 1], p.server.firstPlayers.size());
        EXPECT_EQ(p.server.firstPlayers[p.server.matchEnds[m - 1]], m % 2) << "match " << m;
    }
    EXPECT_EQ(p.server.flow.RefusedCount(), 0u);
    EXPECT_EQ(p.client.flow.RefusedCount(), 0u);
    EXPECT_EQ(p.client.Released(), p.client.received);
    EXPECT_EQ(p.server.Released(), p.server.received);
    // Each side counted the other's wins as its own losses.
    EXPECT_EQ(p.server.game.players[0].gamesWon, p.client.game.players[1].gamesWon);
    EXPECT_EQ(p.server.game.players[1].gamesWon, p.client.game.players[0].gamesWon);
}

// The observer is often the object that holds the flow as a member and is
// only partly built while the flow's constructor runs: the constructor must
// not ask it anything.
TEST(MatchFlow, ConstructorLeavesTheObserverAlone) {
    struct Counting : MatchObserver {
        NetFrame out;
        mutable int asked = 0;
        NetFrame& Outgoing() override { return out; }
        void Send() override {}
        bool Presents() const override {
            ++asked;
            return true;
        }
    } observer;
    DeckTable table;
    GameState game(GameFlavor::Client, table);
    MatchFlow flow(game, MatchSide::Server, observer);
    EXPECT_EQ(observer.asked, 0);
}

// Why a local move is refused, phase by phase; a move is allowed exactly when
// Check says None, and Play refuses what Check refuses without a change.
TEST(MatchFlow, CheckGivesTheReasonOfARefusal) {
    struct Quiet : MatchObserver {
        NetFrame out;
        int sent = 0;
        NetFrame& Outgoing() override { return out; }
        void Send() override { ++sent; }
    } observer;
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    MatchFlow flow(g, MatchSide::Client, observer);
    test::SetHand(g, 0, "AS 2S 3S 4C 5C 6C 7D 8D KH QC 9D");  // eleven cards: 9D drawn into slot 10
    g.stock = test::Cards("2D 3D 4D");
    g.discardPile = test::Cards("5H");
    g.piles[PILE_UPCARD] = {FLAG_YES, ParseCard("5H"), FLAG_NO};
    g.upcardTaken = ParseCard("9D");
    g.maxKnock = 10;
    using R = LocalRefusal;
    struct Row {
        std::uint8_t phase;
        Move move;
        R why;
    };
    const Row rows[] = {
        {PhaseIdle, Move::TakeStock(), R::NotPlaying},
        {PhaseMoving, Move::Discard(0), R::NotPlaying},
        {PhaseOpponent, Move::TakeUpcard(), R::OpponentsTurn},
        {PhaseDiscard, Move::TakeStock(), R::CardInHand},
        {PhaseDiscard, Move::TakeUpcard(), R::CardInHand},
        {PhaseUpcardFirst, Move::TakeStock(), R::UpcardOffered},
        {PhaseUpcardSecond, Move::TakeStock(), R::UpcardOffered},
        {PhaseStockOnly, Move::TakeUpcard(), R::BothPassed},
        {PhaseDraw, Move::Pass(), R::NoOffer},
        {PhaseDraw, Move::Discard(0), R::DrawFirst},
        {PhaseUpcardFirst, Move::Knock(0), R::DrawFirst},
        {PhaseDiscard, Move::Discard(kNoSlot), R::NoCard},
        {PhaseDiscard, Move::Knock(11), R::NoCard},
        {PhaseDiscard, Move::Discard(10), R::UpcardTaken},
        {PhaseDiscard, Move::Knock(0), R::KnockTooHigh},  // the ace goes: 2S 3S KH QC keep 25
        {PhaseDiscard, Move::Knock(8), R::None},          // the king goes: QC keeps 10
        {PhaseDiscard, Move::Discard(9), R::None},
        {PhaseDraw, Move::TakeStock(), R::None},
        {PhaseDraw, Move::TakeUpcard(), R::None},
        {PhaseStockOnly, Move::TakeStock(), R::None},
        {PhaseUpcardSecond, Move::TakeUpcard(), R::None},
        {PhaseUpcardFirst, Move::Pass(), R::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << int(r.phase) << " move " << int(r.move.kind) << " slot " << int(r.move.slot));
        g.SetTurnPhase(r.phase);
        EXPECT_EQ(flow.Check(r.move), r.why);
        if (r.why == R::None || r.move.kind == MoveKind::Pass) continue;
        const std::string before = StateText(g);
        EXPECT_FALSE(flow.Play(r.move));
        EXPECT_EQ(StateText(g), before);
        EXPECT_EQ(observer.sent, 0);
    }
    // A knock reports the points it would keep, allowed or not.
    g.SetTurnPhase(PhaseDiscard);
    test::SetHand(g, 0, "AS 2S 3S 4C 5C 6C 7D 8D 9D KH 2H");
    std::uint8_t points = 0;
    EXPECT_TRUE(flow.MayKnock(9, &points));
    EXPECT_EQ(points, 2);
    EXPECT_FALSE(flow.MayKnock(0, &points));  // 2S 3S 2H KH
    EXPECT_EQ(points, 17);
}

// A side that shows a table (its observer Presents) plays the deal in
// PhaseMoving, so that no input gets in, and marks the pile of a take for a
// step and then the card it brought; a side without a table marks nothing.
TEST(MatchFlow, PresentingSideMarksItsMoves) {
    for (bool shows : {true, false}) {
        SCOPED_TRACE(shows);
        struct Recorder : MatchObserver {
            NetFrame out;
            bool shows = false;
            const GameState* g = nullptr;
            std::vector<std::string> steps;  // phase, then the stock's mark and slot 10's
            NetFrame& Outgoing() override { return out; }
            void Send() override {}
            bool Presents() const override { return shows; }
            void Step(bool) override {
                steps.push_back(std::to_string(g->GetPhase()) + " " +
                                std::to_string(int{g->PileMark(PILE_STOCK) == FLAG_YES}) +
                                std::to_string(int{g->HandSlotRaised(0, 10) == FLAG_YES}));
            }
        } recorder;
        DeckTable table;
        GameState dealer(GameFlavor::Client, table);
        dealer.ShuffleWithSeed(5);
        NetFrame deal;
        ComposeDeal(deal, dealer);
        GameState g(shows ? GameFlavor::Client : GameFlavor::Bot, table);
        recorder.shows = shows;
        recorder.g = &g;
        MatchFlow flow(g, MatchSide::Client, recorder);
        ASSERT_TRUE(flow.Receive(deal));
        ASSERT_EQ(recorder.steps.size(), 22u);  // twenty hand cards, the upcard, the stock
        for (const std::string& step : recorder.steps) EXPECT_EQ(step, shows ? "7 00" : "0 00");
        recorder.steps.clear();
        g.SetTurnPhase(PhaseDraw);
        ASSERT_TRUE(flow.TakeFromStock());
        EXPECT_EQ(recorder.steps, shows ? (std::vector<std::string>{"7 10", "7 01", "7 00"})
                                        : (std::vector<std::string>{"7 00", "7 01", "7 01"}));
    }
}

}  // namespace
}  // namespace gin
