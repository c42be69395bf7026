// Keep-alives find a silent peer within the times both programs promise.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

constexpr const char* kServer = "10.0.0.1";
constexpr const char* kClient = "10.0.0.2";

struct Pair {
    sim::SimWorld world;
    Side server{world, kServer};
    Side client{world, kClient};
    explicit Pair(uint64_t seed) : world(seed) {
        world.SetDefaultLink(Instant());
        server.link.Connect(1, "", CONNECT_SERVE, kGameType);
        client.link.Connect(1, kServer, CONNECT_JOIN, kGameType);
        world.RunFor(10);
    }
    // The programs' keep-alive: every `interval` ms a keep-alive frame.
    void KeepAlive(Side& side, uint32_t interval) {
        world.Start(interval, true, [&side](TimerId) { side.Send(FRAME_KEEPALIVE); });
    }
    void Silence() {
        sim::LinkParams dead = Instant();
        dead.loss = 1.0;
        world.SetLink(kServer, kClient, dead);
        world.SetLink(kClient, kServer, dead);
    }
};

TEST(Liveness, SilentPeerIsFoundWithinThePromisedTime) {
    struct Case {
        const char* who;
        uint32_t keepAlive, limit, interval;
        uint64_t earliest, latest;
    };
    for (const Case& c : {Case{"gin, autocheck 15 s", 15000, 5, 10000, 50000, 65000},
                          Case{"autoplayer", 10000, 3, 10000, 30000, 40000}}) {
        uint64_t shortest = UINT64_MAX, longest = 0;
        // The peer falls silent at every phase of the keep-alive period.
        for (uint32_t phase = 0; phase < c.keepAlive; phase += 1000) {
            Pair p(phase + 1);
            ASSERT_EQ(p.client.link.GetRole(), ROLE_CLIENT);
            p.server.link.SetAttemptLimit(c.limit);
            p.server.link.SetResendInterval(c.interval);
            p.KeepAlive(p.server, c.keepAlive);
            p.KeepAlive(p.client, c.keepAlive);
            p.world.RunFor(3 * c.keepAlive + phase);
            ASSERT_EQ(p.server.Count(NOTIFY_CLOSED), 0u);
            uint64_t silentAt = p.world.NowMs();
            p.Silence();
            ASSERT_TRUE(p.world.RunUntil([&] { return p.server.Count(NOTIFY_CLOSED) > 0; }, 200000)) << c.who;
            uint64_t took = p.server.times.back() - silentAt;
            shortest = std::min(shortest, took);
            longest = std::max(longest, took);
        }
        EXPECT_GE(shortest, c.earliest) << c.who;
        EXPECT_LE(longest, c.latest) << c.who;
        EXPECT_GT(longest, c.latest - 1000) << c.who;  // the bound is reached, not just respected
    }
}

TEST(Liveness, WithoutKeepAliveAnIdleLinkIsNeverLost) {
    Pair p(3);
    p.Silence();
    p.world.RunFor(3600 * 1000);
    EXPECT_EQ(p.server.Count(NOTIFY_CLOSED), 0u);
    EXPECT_EQ(p.client.Count(NOTIFY_CLOSED), 0u);
    EXPECT_EQ(p.world.RunningTimers(), 0u);  // and nothing ticks meanwhile
}

TEST(Liveness, KeepAliveQueuesBehindAnUnacknowledgedMessage) {
    Pair p(4);
    sim::LinkParams slow = Instant();
    slow.delayMs = 3000;  // the client's acknowledgements take 3 s
    p.world.SetLink(kClient, kServer, slow);
    p.server.Send(6);
    p.world.RunFor(100);
    p.server.Send(FRAME_KEEPALIVE);
    EXPECT_EQ(p.server.link.SendQueueSize(1), 2u);
    p.world.RunFor(2000);
    ASSERT_EQ(p.client.frames.size(), 1u);
    EXPECT_EQ(p.client.frames[0].Kind(), 6);
    EXPECT_EQ(p.client.link.ExpectedReceive(0), 1u);  // the keep-alive has not gone out
    p.world.RunFor(2000);
    ASSERT_EQ(p.client.frames.size(), 2u);
    EXPECT_EQ(p.client.frames[1].Kind(), FRAME_KEEPALIVE);
    EXPECT_EQ(p.client.link.ExpectedReceive(0), 2u);
    EXPECT_EQ(p.client.link.NextDelivery(), 2u);
}

}  // namespace
}  // namespace gin::test
