// The game message codec: layouts byte by byte, the round trip of a deal
// between a server and a client state, and the refusal of malformed input.
#include <gtest/gtest.h>

#include <numeric>

#include "../engine/HandText.h"
#include "net/GameCodec.h"

namespace gin {
namespace {

// A frame with one value in each byte, so a test can tell bytes the codec wrote, zeros included,
// from bytes it left alone.
NetFrame Filled(std::uint8_t value) {
    NetFrame f;
    f.Raw().fill(value);
    return f;
}

// The name has bytes 1 to 19, yet at most fifteen characters are written and the rest is zeroed.
// The alphabet is therefore cut after O, the fifteenth letter.
TEST(Codec, PlayerNameOfFifteenCharactersTravelsWhole) {
    NetFrame f = Filled(0xAA);
    ComposePlayerName(f, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(f[0], MSG_PLAYER_NAME);
    EXPECT_EQ(f[15], 'O');
    for (std::size_t i = 16; i < 20; ++i) EXPECT_EQ(f[i], 0) << i;
    EXPECT_EQ(f[20], 0xAA);  // nothing written beyond the layout
    EXPECT_EQ(ReadPlayerName(f), "ABCDEFGHIJKLMNO");
    ComposePlayerName(f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(ReadPlayerName(f), "ABCDEFGHIJKLMNO");
}

// Without a terminator each reader stops at the end of its own field: bytes 1 to 19 for a name, 1
// to 345 for chat. ReadChat does not look at the kind, which is still that of a name here.
TEST(Codec, NameOrChatWithoutNulIsCutAtTheLayoutEnd) {
    NetFrame f = Filled('x');
    f[0] = MSG_PLAYER_NAME;
    EXPECT_EQ(ReadPlayerName(f), std::string(19, 'x'));
    EXPECT_EQ(ReadChat(f), std::string(345, 'x'));
}

TEST(Codec, LongestChatLineReadsWhole) {
    // Laid out as NetLink's SendChat lays it out: the text from byte 1.
    const std::string line = std::string(15, 'n') + ": \r\n" + std::string(320, 't') + "\r\n";
    // 15 for the name, 4 for the separator, 320 for the text and 2 for the line end make 341.
    // Starting at byte 1, the last character falls on byte 341 and the terminator on 342.
    ASSERT_EQ(line.size(), 341u);
    NetFrame f = Filled(0xAA);
    f.Clear();
    f.SetKind(FRAME_CHAT);
    ASSERT_TRUE(f.WriteText(kPayloadBegin, line));
    EXPECT_EQ(f[341], '\n');
    EXPECT_EQ(f[342], 0);
    EXPECT_EQ(ReadChat(f), line);
    // A text too long for the frame is cut to 344 characters, which keeps byte 345 for the
    // terminator.
    f.WriteText(kPayloadBegin, std::string(400, 'z'));
    EXPECT_EQ(ReadChat(f).size(), 344u);
    EXPECT_EQ(f[345], 0);
}

// Two states stand for the two ends of a link, each counting itself as player 0. The fixed shuffle
// seed makes the deck the same for each test.
struct DealFixture : ::testing::Test {
    DeckTable table;
    GameState server{GameFlavor::Client, table};
    GameState client{GameFlavor::Bot, table};
    NetFrame frame = Filled(0xAA);

    void SetUp() override {
        server.players[0].name = "ServerPlayer123";
        server.maxKnock = 0;
        server.playTo = 300;
        server.ShuffleWithSeed(7);
    }
};

TEST_F(DealFixture, DealLayoutSwapsTheGroupsOfTenAndCarriesTheOptions) {
    server.nextHandFirst = 0;  // the server plays first
    ComposeDeal(frame, server);
    EXPECT_EQ(frame[0], MSG_DEAL);
    EXPECT_EQ(frame[1], 1);
    EXPECT_EQ(frame[2], 0);
    // The target is sent with its low byte first: 300 is 44 in byte 3 and 1 in byte 4, since 44 +
    // 256 = 300.
    EXPECT_EQ(frame[3] | frame[4] << 8 | frame[5] << 16 | frame[6] << 24, 300);
    // The receiver's ten come first because it deals itself the first ten places of its deck. The
    // 52 cards fill bytes 7 to 58, and those from place 20 on are not moved.
    EXPECT_EQ(frame[7], server.deck[10].card);
    EXPECT_EQ(frame[17], server.deck[0].card);
    EXPECT_EQ(frame[27], server.deck[20].card);
    EXPECT_EQ(frame[58], server.deck[51].card);
    // The fifteenth character of the name is at byte 74, so the name begins at byte 60. Its field
    // ends at 79, and byte 80 is untouched.
    EXPECT_EQ(frame[74], '3');
    EXPECT_EQ(frame[75], 0);
    EXPECT_EQ(frame[80], 0xAA);

    DealMessage deal;
    ASSERT_TRUE(ReadDeal(frame, deal));
    client.ResetHand();
    // The received deck must be in place before DealHand, which hands out the cards in deck order.
    ApplyDeal(client, deal);
    client.DealHand();
    server.ResetHand();
    server.DealHand();
    // The first player's number is flipped on the way: the sender's 0 is the receiver's 1.
    EXPECT_EQ(client.nextHandFirst, 1);  // the sender plays first
    EXPECT_EQ(client.maxKnock, 0);
    EXPECT_EQ(client.playTo, 300);
    EXPECT_EQ(client.players[1].name, "ServerPlayer123");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(client.deck[i].card, server.deck[10 + i].card);
        EXPECT_EQ(client.deck[10 + i].card, server.deck[i].card);
        EXPECT_EQ(client.players[0].slots[i].card, server.players[1].slots[i].card);
        EXPECT_EQ(client.players[1].slots[i].card, server.players[0].slots[i].card);
    }
    // The part after the two hands is equal on both sides, which is why stock and discard pile
    // agree without any swapping.
    for (int i = 20; i < 52; ++i) EXPECT_EQ(client.deck[i].card, server.deck[i].card);
    EXPECT_EQ(client.stock, server.stock);
    EXPECT_EQ(client.discardPile, server.discardPile);

    server.nextHandFirst = 1;
    ComposeDeal(frame, server);
    ASSERT_TRUE(ReadDeal(frame, deal));
    EXPECT_EQ(deal.firstPlayer, 0);  // the receiver plays first
}

TEST_F(DealFixture, MalformedDealsAreRefused) {
    ComposeDeal(frame, server);
    DealMessage deal;
    ASSERT_TRUE(ReadDeal(frame, deal));
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"who plays first 2", 1, 2},
        {"card code 53", 30, 53},
        {"card code 0", 7, 0},
        {"a card twice", 8, 0},  // value filled in below
    };
    for (Case c : cases) {
        NetFrame bad = frame;
        // The duplicate depends on the shuffled deck, so it is taken from byte 7 here instead of
        // the table. Each case alters a fresh copy of the good deal, so exactly one thing is wrong
        // at a time.
        bad[c.at] = std::string(c.what) == "a card twice" ? frame[7] : c.value;
        EXPECT_FALSE(ReadDeal(bad, deal)) << c.what;
    }
}

TEST(Codec, HandMoveCarriesSlotAndSnapshotBeforeTheMove) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    test::SetHand(g, 0, "AS 2S 3S 4C 5C 6C 7D 8D 9D TH JH");
    g.players[0].slots[10].present = FLAG_NO;  // an empty slot gives 0 whatever its card byte
    NetFrame f = Filled(0xAA);
    ComposeHandMove(f, MSG_DISCARD, 4, g);
    EXPECT_EQ(f[0], MSG_DISCARD);
    EXPECT_EQ(f[1], 4);
    // Slot n of the snapshot lies at byte 2 + n: slot 0 at byte 2, slot 9 at byte 11 and slot 10
    // at byte 12, where the message ends.
    EXPECT_EQ(f[2], ParseCard("AS"));
    EXPECT_EQ(f[11], ParseCard("TH"));
    EXPECT_EQ(f[12], 0);
    EXPECT_EQ(f[13], 0xAA);
    HandMoveMessage m;
    ASSERT_TRUE(ReadHandMove(f, m));
    EXPECT_EQ(m.slot, 4);
    EXPECT_EQ(m.snapshot, SnapshotOf(g, 0));

    NetFrame bad = f;
    bad[1] = 11;
    EXPECT_FALSE(ReadHandMove(bad, m)) << "slot 11";
    bad = f;
    // Slot 10 is empty in this hand and is still accepted. The reader checks the range of the
    // number, not whether a card lies there.
    bad[1] = 10;
    EXPECT_TRUE(ReadHandMove(bad, m)) << "slot 10";
    bad = f;
    bad[12] = 53;
    EXPECT_FALSE(ReadHandMove(bad, m)) << "card 53 in the snapshot";
}

TEST(Codec, SnapshotReplacesOnlyCardCodesOfTheOpponent) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    test::SetHand(g, 1, "AS 2S 3S 4C 5C 6C 7D 8D 9D TH");
    g.players[1].slots[2].raised = FLAG_YES;
    HandSnapshot s{};
    // Gives codes 1 to 11 in slot order, then empties the last entry to match the ten cards held.
    std::iota(s.begin(), s.end(), CardCode{1});
    s[10] = 0;
    ApplySnapshot(g, s);
    EXPECT_EQ(g.players[1].slots[0].card, 1);
    EXPECT_EQ(g.players[1].slots[9].card, 10);
    // The player's flags are local and must survive, since the snapshot carries card codes and
    // nothing else.
    EXPECT_EQ(g.players[1].slots[2].raised, FLAG_YES);
    EXPECT_EQ(g.players[1].slots[10].present, FLAG_NO);
}

TEST(Codec, SnapshotMustRearrangeTheCardsHeld) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    test::SetHand(g, 1, "AS 2S 3S 4C 5C 6C 7D 8D 9D TH JH");  // eleven: just drawn
    const HandSnapshot held = SnapshotOf(g, 1);
    HandSnapshot rearranged = held;
    // The first and last cards trade places. A player may sort the hand before moving, so another
    // order of the same eleven cards has to be accepted.
    std::swap(rearranged[0], rearranged[10]);
    EXPECT_TRUE(SnapshotFitsHand(g, held));
    EXPECT_TRUE(SnapshotFitsHand(g, rearranged));
    struct Case {
        const char* what;
        std::size_t slot;
        CardCode card;
    };
    const Case cases[] = {
        {"a card the hand does not hold", 3, ParseCard("KS")},
        {"a card twice", 3, ParseCard("AS")},
        {"an occupied slot sent empty", 10, kNoCard},
    };
    for (const Case& c : cases) {
        HandSnapshot bad = held;
        // One entry changes per case. Putting the ace of spades in slot 3, for instance, repeats
        // slot 0 and loses the four of clubs, though each code is valid by itself.
        bad[c.slot] = c.card;
        EXPECT_FALSE(SnapshotFitsHand(g, bad)) << c.what;
    }
    // The old snapshot still names the jack of hearts in slot 10, which is now vacant.
    g.players[1].slots[10].present = FLAG_NO;
    EXPECT_FALSE(SnapshotFitsHand(g, held)) << "a card in an empty slot";
}

}  // namespace
}  // namespace gin
