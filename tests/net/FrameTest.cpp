// The frame's accessors, the dispatcher answer parser and the port settings.

#include <gtest/gtest.h>

#include <cstdlib>

#include "net/NetLink.h"

namespace gin {
namespace {

// Exercises plain values and functions without a network: frames are written and read back, and
// tables of inputs are compared with the results expected. Refused writes must leave a frame as it
// was, and reads out of range must give zero or nothing. Only the port test touches state shared
// by the process, the environment, and it clears its two variables at the end.
TEST(NetFrame, NumbersAreLittleEndianAndBoundsChecked) {
    NetFrame f;
    EXPECT_TRUE(f.SetU32(1, 0x04030201u));
    EXPECT_EQ(f.Get(1), 1);
    EXPECT_EQ(f.Get(4), 4);
    EXPECT_EQ(f.GetU32(1), 0x04030201u);
    // The sequence fills the last four bytes, 346 to 349, lowest byte first.
    f.SetSequence(0xA1B2C3D4u);
    EXPECT_EQ(f.Get(346), 0xD4);
    EXPECT_EQ(f.Get(349), 0xA1);
    EXPECT_EQ(f.Sequence(), 0xA1B2C3D4u);

    // Kept to show that a refused write changes nothing at all, not even the bytes that would have
    // fitted: SetU32 at 347 could have filled 347 to 349.
    NetFrame before = f;
    EXPECT_FALSE(f.SetU32(347, 7));  // would end past byte 349
    EXPECT_FALSE(f.Set(350, 7));
    EXPECT_FALSE(f.Set(size_t(-1), 7));
    const uint8_t three[3] = {1, 2, 3};
    EXPECT_FALSE(f.Write(348, three));
    // Adding the length to this offset wraps round to 1, so a check on the sum alone would let it
    // through.
    EXPECT_FALSE(f.Write(size_t(-2), three));
    EXPECT_EQ(f, before);
    EXPECT_EQ(f.GetU32(347), 0u);
    EXPECT_EQ(f.Get(350), 0);
    EXPECT_TRUE(f.Read(349, 2).empty());
    // Three bytes from 347 end exactly at 349, the last one; two from 349 do not fit.
    EXPECT_EQ(f.Read(347, 3).size(), 3u);
    EXPECT_TRUE(f.Write(347, three));
}

TEST(NetFrame, TextEndsWithinThePayload) {
    struct Case {
        size_t offset;
        size_t length;
        bool whole;
        // Offset plus length for a text that fits, as 5 + 340 = 345; otherwise 345, where the cut
        // text ends.
        size_t nulAt;
    };
    // 344 characters from byte 1 fit with their NUL at byte 345; one more is cut.
    for (const Case& c : {Case{1, 344, true, 345}, Case{1, 345, false, 345}, Case{1, 1000, false, 345},
                          Case{5, 340, true, 345}, Case{5, 341, false, 345}, Case{1, 0, true, 1}}) {
        NetFrame f;
        // Set beforehand because the longest text puts its NUL right before these bytes; a write
        // one too long would show here.
        f.SetSequence(0x11223344u);
        EXPECT_EQ(f.WriteText(c.offset, std::string(c.length, 'x')), c.whole) << c.offset << "/" << c.length;
        EXPECT_EQ(f.Get(c.nulAt), 0);
        EXPECT_EQ(f.ReadText(c.offset).size(), c.nulAt - c.offset);
        EXPECT_EQ(f.Sequence(), 0x11223344u);
    }
    NetFrame f;
    // Byte 0 holds the kind and 346 starts the sequence, so text may begin at neither.
    EXPECT_FALSE(f.WriteText(0, "kind"));
    EXPECT_FALSE(f.WriteText(346, "seq"));
    // Text without a NUL stops at byte 345 when read.
    for (size_t i = 0; i < kFrameSize; ++i) f.Set(i, 'a');
    // Bytes 1 to 345 make 345 characters, one more than WriteText stores, since it keeps room for
    // the NUL.
    EXPECT_EQ(f.ReadText(1).size(), 345u);
    EXPECT_EQ(f.ReadText(346), "");
}

TEST(NetFrame, ReliableKinds) {
    // An int, since a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int kind = 0; kind < 256; ++kind) {
        bool reliable = !(kind == 245 || kind == 247 || kind == 248 || kind >= 251);
        EXPECT_EQ(IsReliableKind(uint8_t(kind)), reliable) << kind;
    }
}

TEST(DispatcherAnswer, Fields) {
    struct Case {
        const char* line;
        const char* first;
        const char* address;
        uint16_t port;
        const char* id;
    };
    // Missing fields come out empty or zero and extra ones are ignored. The port is read from its
    // leading digits, so "12x" gives 12 and "x12" gives 0; a number beyond 65535 gives 0 instead
    // of wrapping.
    for (const Case& c : {
             Case{"Client/ 10.0.0.5/ 4000/ 77", "Client", "10.0.0.5", 4000, "77"},
             Case{"Client/10.0.0.5/4000/77/extra/more", "Client", "10.0.0.5", 4000, "77"},
             Case{"Client/host", "Client", "host", 0, ""},
             Case{"Client", "Client", "", 0, ""},
             Case{"Client/a/x12/9", "Client", "a", 0, "9"},
             Case{"Client/a/12x/9", "Client", "a", 12, "9"},
             Case{"Client/a/65536/9", "Client", "a", 0, "9"},
             Case{"Client/a/99999999999999999999/9", "Client", "a", 0, "9"},
             Case{"Server/whatever", "Server", "whatever", 0, ""},
             Case{"server", "server", "", 0, ""},
             Case{"", "", "", 0, ""},
         }) {
        DispatcherAnswer a = ParseDispatcherAnswer(c.line);
        EXPECT_EQ(a.first, c.first) << c.line;
        EXPECT_EQ(a.serverAddress, c.address) << c.line;
        EXPECT_EQ(a.serverPort, c.port) << c.line;
        EXPECT_EQ(a.sessionId, c.id) << c.line;
    }
}

TEST(DispatcherAnswer, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(PercentEncode("Ab9-_.~"), "Ab9-_.~");
    EXPECT_EQ(PercentEncode("7&mode=Server#x y/%"), "7%26mode%3DServer%23x%20y%2F%25");
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once.
    EXPECT_EQ(PercentEncode(std::string("\0\xff", 2)), "%00%FF");
}

TEST(NetPorts, EnvironmentOverridesOnlyValidPorts) {
    struct Case {
        const char* game;
        const char* matchmaker;
        uint16_t wantGame;
        uint16_t wantMatchmaker;
    };
    // A value counts only as a whole: "12ab" falls back to 8000 here, whereas the dispatcher's
    // parser would take the 12. Unset, empty, zero and 65536 fall back too.
    for (const Case& c :
         {Case{nullptr, nullptr, 8000, 8100}, Case{"9000", "9100", 9000, 9100},
          Case{"0", "65536", 8000, 8100}, Case{"12ab", "", 8000, 8100}, Case{"65535", "1", 65535, 1}}) {
        if (c.game)
            setenv("GIN_GAME_PORT", c.game, 1);
        else
            unsetenv("GIN_GAME_PORT");
        if (c.matchmaker)
            setenv("GIN_MATCHMAKER_PORT", c.matchmaker, 1);
        else
            unsetenv("GIN_MATCHMAKER_PORT");
        NetPorts p = NetPorts::FromEnvironment();
        EXPECT_EQ(p.game, c.wantGame);
        EXPECT_EQ(p.matchmaker, c.wantMatchmaker);
    }
    // The environment outlives the test, so later ones in the same process would see these ports.
    unsetenv("GIN_GAME_PORT");
    unsetenv("GIN_MATCHMAKER_PORT");
}

}  // namespace
}  // namespace gin
