// Echo answers are limited per source and in all: probers at ordinary rates
// get every answer, a flood gets a trickle and cannot crowd out the others.

#include <gtest/gtest.h>

#include <string>

#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

// Queues echo datagrams into a simulated network and compares the answers that come back with the
// link's own counters. Each test first injects its whole load with arrival times spread over the
// future; nothing is handled until the world runs. The fixture starts a serving side on a link
// without delay, so timing comes from the injected schedule alone.
constexpr const char* kServer = "10.0.0.1";

std::vector<uint8_t> EchoBytes() {
    NetFrame echo;
    echo.SetKind(FRAME_ECHO);
    return {echo.Raw().begin(), echo.Raw().end()};
}

struct Served : ::testing::Test {
    sim::SimWorld world{9};
    Side server{world, kServer};
    void SetUp() override {
        world.SetDefaultLink(Instant());
        ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    }
    // `perSecond` echoes from (from, port), evenly spread over `seconds`.
    void Flood(const std::string& from, uint16_t port, uint32_t perSecond, uint32_t seconds) {
        // Widened to 64 bits before multiplying. The arrival time i * 1000 / perSecond is in whole
        // milliseconds, so at 20000 a second twenty echoes share each one; perSecond must not be
        // zero.
        const uint64_t total = uint64_t(perSecond) * seconds;
        for (uint64_t i = 0; i < total; ++i)
            world.Inject(kServer, 8000, from, port, EchoBytes(), uint32_t(i * 1000 / perSecond));
    }
};

TEST_F(Served, OneSourceIsAnsweredUpToItsRate) {
    struct Case {
        uint32_t perSecond, seconds;
        // The two slow cases stay within the rate, so both bounds equal the number sent, 1 * 60
        // and 20 * 10. At 1000 a second for 10 s the most is 20 + 10 * 20 + 1 = 221; at 200000 for
        // one second it is 20 + 20 + 1 = 41.
        uint64_t least, most;  // answers
    };
    // A source may use its burst of 20 and then 20 a second.
    for (const Case& c :
         {Case{1, 60, 60, 60}, Case{20, 10, 200, 200}, Case{1000, 10, 200, 221}, Case{200000, 1, 20, 41}}) {
        // A world and server per case, so that no rate starts with an allowance already used up by
        // the one before.
        sim::SimWorld w(c.perSecond);
        w.SetDefaultLink(Instant());
        Side s{w, kServer};
        ASSERT_TRUE(s.link.Connect(1, "", CONNECT_SERVE, kGameType));
        RawPeer prober{w, "10.0.0.50", 4000};
        const uint64_t total = uint64_t(c.perSecond) * c.seconds;
        for (uint64_t i = 0; i < total; ++i)
            w.Inject(kServer, 8000, prober.Address(), prober.Port(), EchoBytes(),
                     uint32_t(i * 1000 / c.perSecond));
        w.RunFor(uint64_t(c.seconds) * 1000 + 10);
        const uint64_t answers = prober.Of(FRAME_ECHO).size();
        EXPECT_GE(answers, c.least) << c.perSecond << "/s";
        EXPECT_LE(answers, c.most) << c.perSecond << "/s";
        EXPECT_EQ(s.link.EchoesAnswered(), answers);
        // An echo is counted once, either as answered or as dropped.
        EXPECT_EQ(s.link.EchoesAnswered() + s.link.EchoesDropped(), total);
        EXPECT_TRUE(s.events == std::vector<NotifyCode>{NOTIFY_SERVING});
    }
}

TEST_F(Served, AFloodDoesNotSilenceAnOrdinaryProber) {
    RawPeer prober{world, "10.0.0.50", 4000};
    Flood("10.0.0.66", 5000, 20000, 5);
    for (int i = 0; i < 10; ++i)
        world.Inject(kServer, 8000, prober.Address(), prober.Port(), EchoBytes(), i * 500);
    world.RunFor(5010);
    EXPECT_EQ(prober.Of(FRAME_ECHO).size(), 10u);
    // Ten for the prober, then the flooder's burst of 20 and 20 a second for 5 s: 130 of the
    // 100010 echoes sent.
    EXPECT_LE(server.link.EchoesAnswered(), 10u + 20 + 5 * 20);
}

TEST_F(Served, ManySourcesShareTheTotal) {
    // 2000 sources (as a spoofed flood looks), each well within its own rate.
    for (uint32_t s = 0; s < 2000; ++s)
        for (uint32_t i = 0; i < 10; ++i)
            world.Inject(kServer, 8000, "10.0." + std::to_string(1 + s / 250) + "." + std::to_string(s % 250),
                         uint16_t(2000 + s), EchoBytes(), i * 1000 + s % 1000);
    // Sampled every 10 ms, because the table may be at its largest well before the end.
    size_t largestTable = 0;
    for (int ms = 0; ms < 10010; ms += 10) {
        world.RunFor(10);
        largestTable = std::max(largestTable, server.link.EchoSourceCount());
    }
    EXPECT_GE(server.link.EchoesAnswered(), 2000u);
    // A shared burst of 200, then 200 a second for 10 s, with one to spare: 2201 of 20000.
    EXPECT_LE(server.link.EchoesAnswered(), 200u + 10 * 200 + 1);
    EXPECT_LE(largestTable, kMaxEchoSources);
    EXPECT_EQ(server.link.EchoesAnswered() + server.link.EchoesDropped(), 20000u);
}

TEST_F(Served, LimitsCanBeLifted) {
    server.link.SetEchoLimits(EchoLimits{0, 0});
    Flood("10.0.0.66", 5000, 1000, 2);
    world.RunFor(2010);
    EXPECT_EQ(server.link.EchoesAnswered(), 2000u);
    // With both limits at zero no source is remembered either.
    EXPECT_EQ(server.link.EchoSourceCount(), 0u);
}

}  // namespace
}  // namespace gin::test
