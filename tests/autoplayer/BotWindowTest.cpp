// The computer opponent's message handling against a scripted game server,
// in virtual time over the simulated network.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../engine/HandText.h"
#include "autoplayer/BotWindow.h"
#include "platform/sim/SimWorld.h"

namespace gin {
namespace {

using sim::SimEndpoint;
using sim::SimWorld;

// The king's 10 points are all that stays unmatched; with the 5H in its place the count is 5,
// inside the maxKnock of 10 that Deal sets.
constexpr const char* kThreeRunsAndKing = "AS 2S 3S 4C 5C 6C 7D 8D 9D KH";
constexpr const char* kNoMelds = "AS 3S 5S 7C 9C JC KD 2D 8D 6H";        // a queen does not help it
// Shares no card with the two hands above or with the upcards 5H and QH, as Deal needs.
constexpr const char* kServerLowHand = "AH 2H 3H 4D 5D 6D 7S 8S 9S 2C";  // 2 unmatched points

// `at` is the virtual time at which the frame reached the server, so it includes the time on the
// network.
struct Arrival {
    std::uint64_t at;
    NetFrame frame;
};

std::vector<CardCode> Sorted(std::vector<CardCode> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Sorted, so that two records holding the same cards in different slots compare equal.
std::vector<CardCode> HandSet(const GameState& g, int player) {
    std::vector<CardCode> out;
    for (const HandSlot& s : g.players[player].slots)
        if (s.present == FLAG_YES) out.push_back(s.card);
    return Sorted(out);
}

// The two records number the players the other way round: in `bot` the computer is player 0 and
// the server player 1, in `mirror` the server is 0 and the computer 1. Comparisons therefore cross
// the indices. `window` is declared last because it works on the link, the world and the record
// above it, and so is destroyed before them.
struct BotWindowTest : ::testing::Test {
    SimWorld world{11};
    SimEndpoint serverHost{world, "10.0.0.1"};
    SimEndpoint botHost{world, "10.0.0.2"};
    NetLink server{serverHost.platform};
    NetLink botLink{botHost.platform};
    DeckTable table;
    BotGameState bot{table};
    GameState mirror{GameFlavor::Client, table};  // the scripted server's own copy
    std::vector<Arrival> got;                     // what reaches the server, keep-alives apart
    int keepAlives = 0;
    bool closed = false;
    BotEnd end = BotEnd::LinkEnded;
    std::unique_ptr<BotWindow> window;

    // The notification is set before the server connects, so that no frame can arrive uncounted.
    void SetUp() override {
        server.SetNotify([this](NotifyCode code) {
            if (code != NOTIFY_FRAME) return;
            if (server.Incoming().Kind() == FRAME_KEEPALIVE)
                ++keepAlives;
            else
                got.push_back({world.NowMs(), server.Incoming()});
            // Each frame is released once, keep-alives too, and only after it has been copied into
            // `got`.
            server.AdvanceDelivery();
        });
        ASSERT_TRUE(server.Connect(1, "", CONNECT_SERVE, kGameType));
        botLink.SetAttemptLimit(kBotAttemptLimit);
        botLink.SetResendInterval(kBotResendIntervalMs);
        window = std::make_unique<BotWindow>(botLink, world, world, bot, [this](BotEnd e) {
            closed = true;
            end = e;
        });
        window->SetServer("10.0.0.1", kJoinModeWord);
        window->Create();
        // Ends as soon as the computer's name arrives. got[0] is therefore the name, and the tests
        // look at what follows from index 1.
        world.RunUntil([this] { return !got.empty(); }, 1000);
        mirror.players[0].name = "Host";
    }

    std::vector<std::uint8_t> KindsFrom(std::size_t first) const {
        std::vector<std::uint8_t> kinds;
        for (std::size_t i = first; i < got.size(); ++i) kinds.push_back(got[i].frame[0]);
        return kinds;
    }

    // Deals on the scripted server: its own ten, the computer's ten, the upcard.
    void Deal(const char* serverHand, const char* botHand, const char* upcard, bool serverFirst,
              std::int32_t playTo = 100) {
        std::vector<CardCode> order = test::Cards(serverHand);
        for (CardCode c : test::Cards(botHand)) order.push_back(c);
        order.push_back(ParseCard(upcard));
        // The remaining cards follow by ascending code, so the deck is complete and the stock is
        // the same in each run. The 21 cards named must differ: one repeated card would make the
        // list one longer than the deck, and the copy below would lose its last card.
        for (CardCode c = 1; c <= kCardCount; ++c)
            if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
        for (int i = 0; i < kCardCount; ++i) mirror.deck[i].card = order[i];
        mirror.nextHandFirst = serverFirst ? 0 : 1;
        mirror.maxKnock = 10;
        mirror.playTo = playTo;
        mirror.ResetHand();
        // The message is composed between ResetHand and DealHand. The mirror deals for itself
        // afterwards, to stand where the computer stands once it has read the message.
        ComposeDeal(server.Outgoing(), mirror);
        server.SendReliable(1);
        mirror.DealHand();
    }

    void SendBare(std::uint8_t kind) {
        ComposeBare(server.Outgoing(), kind);
        server.SendReliable(1);
    }
};

TEST_F(BotWindowTest, IntroducesItselfAndKeepsTheLinkAlive) {
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].frame[0], MSG_PLAYER_NAME);
    EXPECT_EQ(ReadPlayerName(got[0].frame), "Tavrik");
    EXPECT_EQ(window->Connected(), FLAG_YES);
    world.RunFor(25000);
    EXPECT_EQ(keepAlives, 2);
    EXPECT_FALSE(closed);
}

TEST_F(BotWindowTest, PlaysFirstTakesTheUpcardAndKnocksWhenTheMatchGoesOn) {
    // Slots keep the order of the text, so the king, the tenth card, lies in slot 9 and the upcard
    // goes to slot 10. Taking the 5H and laying the king brings the unmatched points from 10 down
    // to 5.
    Deal(kServerLowHand, kThreeRunsAndKing, "5H", false);
    world.RunFor(500);
    ASSERT_EQ(KindsFrom(1), (std::vector<std::uint8_t>{MSG_TOOK_UPCARD, MSG_KNOCK}));
    HandMoveMessage knock;
    ASSERT_TRUE(ReadHandMove(got[2].frame, knock));
    EXPECT_EQ(knock.slot, 9);  // the king goes; the upcard taken stays
    EXPECT_EQ(CardName(knock.snapshot[10]), "5H");
    // Scored as the server scores it: 5 against 2 is an undercut for the server.
    mirror.TakeUpcard(1);
    ApplySnapshot(mirror, knock.snapshot);
    mirror.LayKnockCard(1, 9);
    // The rules engine's count reads slots 0..9 while the 5H was taken into slot 10, so the hand
    // is compacted before it is scored.
    mirror.CompactHand(1);
    EXPECT_EQ(mirror.ScoreHand(FLAG_NO, true), kMatchGoesOn);
    EXPECT_EQ(bot.players[0].score, mirror.players[1].score);
    EXPECT_EQ(bot.players[1].score, mirror.players[0].score);
    // Without this, two records that had both scored nothing would pass the comparisons above.
    EXPECT_GT(bot.players[1].score, 0);
    // Waits for the next deal with an empty table.
    EXPECT_EQ(bot.players[0].slots[0].present, FLAG_NO);
    EXPECT_TRUE(bot.stock.empty());
}

TEST_F(BotWindowTest, OwnKnockThatEndsTheMatchAsksForANewOne) {
    // The same hand as in the test before, but played to 5: the undercut now ends the match. The
    // computer has to clear its own record as well as send the request, which the checks on score,
    // history and hands won confirm.
    Deal(kServerLowHand, kThreeRunsAndKing, "5H", false, 5);
    world.RunFor(500);
    EXPECT_EQ(KindsFrom(1), (std::vector<std::uint8_t>{MSG_TOOK_UPCARD, MSG_KNOCK, MSG_NEW_MATCH}));
    EXPECT_EQ(bot.players[0].score, 0);
    EXPECT_EQ(bot.players[1].score, 0);
    EXPECT_TRUE(bot.players[0].history.empty());
    EXPECT_EQ(bot.players[1].handsWon, 0);
}

TEST_F(BotWindowTest, WaitsWhenTheServerPlaysFirstAndPassesAgainAfterAPause) {
    Deal(kServerLowHand, kNoMelds, "QH", true);
    // The wait outlasts the pause before a pass, which the next test sees end within 1500 ms.
    // Silence here means the computer is waiting for the server's move, not that it is still
    // pausing.
    world.RunFor(3000);
    EXPECT_EQ(got.size(), 1u);  // nothing but the name
    // The server is player 1 in the computer's record, so 1 says that the server plays first.
    EXPECT_EQ(bot.nextHandFirst, 1);
    const std::uint64_t sent = world.NowMs();
    SendBare(MSG_PASS);
    world.RunFor(3000);
    ASSERT_EQ(KindsFrom(1), std::vector<std::uint8_t>{MSG_PASS_AGAIN});
    // A lower bound only, because the arrival time also holds the way of both messages over the
    // network.
    EXPECT_GE(got[1].at, sent + kPassPauseMs);

    // The server draws and discards the drawn card; the computer takes its turn.
    SendBare(MSG_TOOK_STOCK);
    // The mirror draws before the message is composed and discards after it, so the message is
    // made while slot 10 still holds the drawn card it names.
    mirror.TakeFromStock(0);
    ComposeHandMove(server.Outgoing(), MSG_DISCARD, 10, mirror);
    server.SendReliable(1);
    mirror.Discard(0, 10);
    mirror.CompactHand(0);
    world.RunFor(500);
    const std::vector<std::uint8_t> turn = KindsFrom(2);
    ASSERT_EQ(turn.size(), 2u);
    // Which pile it draws from and whether it then knocks is left to the strategy; the test fixes
    // only that a turn is one draw followed by one closing move.
    EXPECT_TRUE(turn[0] == MSG_TOOK_STOCK || turn[0] == MSG_TOOK_UPCARD);
    EXPECT_TRUE(turn[1] == MSG_DISCARD || turn[1] == MSG_KNOCK);
    // The server threw the card it had drawn, so its hand is the one dealt, and the computer must
    // have followed both moves to agree.
    EXPECT_EQ(HandSet(bot, 1), HandSet(mirror, 0));
}

TEST_F(BotWindowTest, PassesFirstThenDrawsFromTheStockAfterTheSecondPass) {
    Deal(kServerLowHand, kNoMelds, "QH", false);
    world.RunFor(500);
    EXPECT_EQ(got.size(), 1u);  // still pausing before the pass
    world.RunFor(1000);
    ASSERT_EQ(KindsFrom(1), std::vector<std::uint8_t>{MSG_PASS});
    SendBare(MSG_PASS_AGAIN);
    world.RunFor(500);
    // With the upcard refused by both players the turn is the computer's again. The draw and the
    // discard both arrive within 500 ms, without another pause like the one before its pass.
    ASSERT_EQ(KindsFrom(2).size(), 2u);
    EXPECT_EQ(got[2].frame[0], MSG_TOOK_STOCK);
    EXPECT_EQ(got[3].frame[0], MSG_DISCARD);
    EXPECT_EQ(bot.discardPile.size(), 2u);  // the refused upcard and the discard on it
}

TEST_F(BotWindowTest, ServerKnockScoresTheHandAndEndsTheMatch) {
    for (std::int32_t playTo : {100, 5}) {
        SCOPED_TRACE(playTo);
        // `got` keeps the frames of the earlier round, so each round looks only at what arrives
        // after this point.
        const std::size_t before = got.size();
        Deal(kServerLowHand, kThreeRunsAndKing, "QH", true, playTo);
        SendBare(MSG_TOOK_UPCARD);
        mirror.TakeUpcard(0);
        // Laying the two keeps the queen: three runs and 10 unmatched points, exactly the maxKnock
        // that Deal sets. The computer's king counts 10 as well.
        ComposeHandMove(server.Outgoing(), MSG_KNOCK, 9, mirror);  // the two of clubs
        server.SendReliable(1);
        mirror.LayKnockCard(0, 9);
        mirror.CompactHand(0);
        const std::uint8_t result = mirror.ScoreHand(FLAG_YES, true);
        // The deal, the taken upcard and the knock were all sent before the world runs, so the
        // computer has to work through them back to back.
        world.RunFor(500);
        // The branch follows the mirror's own result rather than `playTo`, so the test keeps to
        // whatever the scoring rules decide. The mirror's scores carry over from the first round
        // into the second.
        if (result == kMatchGoesOn) {
            EXPECT_EQ(KindsFrom(before).size(), 0u);
            EXPECT_EQ(bot.players[1].score, mirror.players[0].score);
            EXPECT_EQ(bot.players[1].history, mirror.players[0].history);
        } else {
            EXPECT_EQ(KindsFrom(before), std::vector<std::uint8_t>{MSG_NEW_MATCH});
            EXPECT_EQ(bot.players[1].score, 0);
        }
    }
}

TEST_F(BotWindowTest, AnswersEveryChatLineAfterHalfASecond) {
    const std::uint64_t sent = world.NowMs();
    server.SendChat("Host: \r\nhello\r\n");
    server.SendChat("Host: \r\nare you there?\r\n");
    world.RunFor(3000);
    ASSERT_EQ(KindsFrom(1), (std::vector<std::uint8_t>{FRAME_CHAT, FRAME_CHAT}));
    EXPECT_EQ(ReadChat(got[1].frame), "Tavrik:\r\nSorry, I can't talk with you now. Please check " +
                                          std::string(GIN_CONFIGURED_HOME_PAGE) +
                                          " for new intellectual computer opponent.\r\n");
    EXPECT_GE(got[1].at, sent + kChatReplyDelayMs);
    // The second wait runs inside the first, so both replies leave once it is over.
    EXPECT_GE(got[2].at, sent + kChatReplyDelayMs);
}

TEST_F(BotWindowTest, ChatDuringTheGameLetsTheNextMessageThrough) {
    // The chat's wait has released the delivery gate: the deal behind it is
    // played before the reply goes out.
    server.SendChat("Host: \r\nhi\r\n");
    Deal(kServerLowHand, kThreeRunsAndKing, "5H", false);
    world.RunFor(2000);
    EXPECT_EQ(KindsFrom(1), (std::vector<std::uint8_t>{MSG_TOOK_UPCARD, MSG_KNOCK, FRAME_CHAT}));
}

TEST_F(BotWindowTest, KeepAliveUnknownAndMalformedMessagesAreReleased) {
    SendBare(FRAME_KEEPALIVE);
    SendBare(77);
    // A deal that names a card twice is dropped and changes nothing.
    Deal(kServerLowHand, kThreeRunsAndKing, "5H", false);
    // Outgoing still holds the deal just sent. Byte 8 now repeats byte 7, so one card comes twice
    // and another is absent.
    NetFrame bad = server.Outgoing();
    bad[8] = bad[7];
    server.Outgoing() = bad;
    server.SendReliable(1);
    // A discard naming slot 12.
    ComposeHandMove(server.Outgoing(), MSG_DISCARD, 12, mirror);
    server.SendReliable(1);
    world.RunFor(1000);
    // The good deal was played; nothing followed from the two bad messages.
    EXPECT_EQ(KindsFrom(1), (std::vector<std::uint8_t>{MSG_TOOK_UPCARD, MSG_KNOCK}));
    // A message that was refused but not released would still be queued here and would block those
    // behind it.
    EXPECT_EQ(botLink.DeliveryQueueSize(), 0u);
    SendBare(FRAME_KEEPALIVE);
    // A second good deal shows that the refused messages did not stall the link. Index 3 skips the
    // name and the two moves of the first hand.
    Deal(kServerLowHand, kThreeRunsAndKing, "5H", false);
    world.RunFor(1000);
    EXPECT_EQ(KindsFrom(3), (std::vector<std::uint8_t>{MSG_TOOK_UPCARD, MSG_KNOCK}));
    EXPECT_FALSE(closed);
}

TEST_F(BotWindowTest, DiscardWithCardsTheHandDoesNotHoldIsDropped) {
    Deal(kServerLowHand, kNoMelds, "QH", true);
    SendBare(MSG_TOOK_UPCARD);
    mirror.TakeUpcard(0);
    ComposeHandMove(server.Outgoing(), MSG_DISCARD, 0, mirror);
    // The mirror does not play this discard, so the true frame can be kept and sent later
    // unchanged.
    NetFrame honest = server.Outgoing();
    NetFrame forged = honest;
    forged[3] = ParseCard("AS");  // a card of the computer's own hand
    server.Outgoing() = forged;
    server.SendReliable(1);
    world.RunFor(500);
    EXPECT_EQ(got.size(), 1u);             // no turn taken
    EXPECT_TRUE(bot.discardPile.empty());  // the upcard was taken, nothing discarded
    // The refused frame must have left the computer's record untouched, or the same discard with
    // the right cards would no longer fit. It is accepted, and the two messages are the computer's
    // draw and its closing move.
    server.Outgoing() = honest;
    server.SendReliable(1);
    world.RunFor(500);
    EXPECT_EQ(KindsFrom(1).size(), 2u);  // now it plays
}

TEST_F(BotWindowTest, ClosedLinkOrServingEndsTheProgram) {
    server.Leave();
    world.RunFor(500);
    EXPECT_TRUE(closed);
    EXPECT_EQ(end, BotEnd::LinkEnded);

    closed = false;
    BotGameState other(table);
    NetLink otherLink(botHost.platform);
    BotWindow second(otherLink, world, world, other, [this](BotEnd) { closed = true; });
    // The notification is handed over directly, to a window that was not created and a link that
    // was not connected, so nothing else can have closed it.
    second.OnNetNotify(NOTIFY_SERVING);
    EXPECT_TRUE(closed);
}

TEST(BotWindowStart, GivesUpWithoutAcceptanceOrWithAnotherModeWord) {
    struct Case {
        const char* mode;
        BotEnd end;
        bool sendsJoin;
    };
    for (Case c :
         {Case{"GameServer", BotEnd::NotAccepted, true}, Case{"gameserver", BotEnd::NoJoinMode, false}}) {
        SCOPED_TRACE(c.mode);
        SimWorld world(3);
        SimEndpoint host(world, "10.0.0.2");
        NetLink link(host.platform);
        DeckTable table;
        BotGameState state(table);
        bool closed = false;
        // Starts with a value that neither case expects, so a match below shows that the callback
        // wrote it.
        BotEnd end = BotEnd::LinkEnded;
        BotWindow window(link, world, world, state, [&](BotEnd e) {
            closed = true;
            end = e;
        });
        window.SetServer("10.0.0.9", c.mode);  // nobody serves there
        window.Create();
        // Stops one millisecond short of the join delay plus the timeout; the two milliseconds run
        // below cross that limit. A wrong mode word is not reported any sooner: it sends no
        // datagram but closes at the same moment as an unanswered join.
        world.RunFor(kJoinDelayMs + kJoinTimeoutMs - 1);
        EXPECT_FALSE(closed);
        EXPECT_EQ(world.DatagramsSent(), c.sendsJoin ? 1u : 0u);
        world.RunFor(2);
        EXPECT_TRUE(closed);
        EXPECT_EQ(end, c.end);
    }
}

TEST(BotCommandLine, PartsAreCutAtEachSlash) {
    struct Case {
        const char* line;
        const char* host;
        const char* mode;
        BotLevel level;
        bool levelKnown;
    };
    constexpr BotLevel kStd = BotLevel::Standard, kExp = BotLevel::Expert;
    // Text before the first slash is ignored, so "myhost/GameServer" gives GameServer as the host.
    // Blanks are skipped at the start of a part and kept at its end. The fourth part must then
    // match a level exactly: " expert" does, "Expert" and "expert " do not. An unknown level falls
    // back to Standard with levelKnown false, while an absent or empty one is Standard and known.
    // Anything after a fifth slash part begins, such as "more", has no effect.
    const Case cases[] = {
        {"/myhost/GameServer", "myhost", "GameServer", kStd, true},
        {"/  myhost/  GameServer/extra", "myhost", "GameServer", kStd, false},
        {"/my host /GameServer ", "my host ", "GameServer ", kStd, true},
        {"/myhost", "myhost", "", kStd, true},
        {"myhost/GameServer", "GameServer", "", kStd, true},
        {"myhost", "", "", kStd, true},
        {"//GameServer", "", "GameServer", kStd, true},
        // The fourth part: the level.
        {"/myhost/GameServer/expert", "myhost", "GameServer", kExp, true},
        {"/myhost/GameServer/ expert/more", "myhost", "GameServer", kExp, true},
        {"/myhost/GameServer/standard", "myhost", "GameServer", kStd, true},
        {"/myhost/GameServer/", "myhost", "GameServer", kStd, true},
        {"/myhost/GameServer/Expert", "myhost", "GameServer", kStd, false},
        {"/myhost/GameServer/expert ", "myhost", "GameServer", kStd, false},
        {"/myhost/GameServer/master", "myhost", "GameServer", kStd, false},
    };
    for (const Case& c : cases) {
        const BotCommandLine parsed = ParseBotCommandLine(c.line);
        EXPECT_EQ(parsed.host, c.host) << c.line;
        EXPECT_EQ(parsed.modeWord, c.mode) << c.line;
        EXPECT_EQ(parsed.level, c.level) << c.line;
        EXPECT_EQ(parsed.levelKnown, c.levelKnown) << c.line;
    }
}

}  // namespace
}  // namespace gin
