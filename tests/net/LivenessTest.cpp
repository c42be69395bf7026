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

// The idle probe: a keep-alive to a peer silent for the probe's time, only
// while the application waits for it and nothing is in flight; anything
// heard from the peer puts the next probe off.
TEST(Liveness, IdleProbeAsksASilentPeerOnlyWhileAwaited) {
    Pair p(8);
    bool awaiting = false;
    p.server.link.SetIdleProbe(60000, [&] { return awaiting; });
    std::vector<uint64_t> probes;
    p.client.onNotify = [&](NotifyCode code) {
        if (code == NOTIFY_FRAME && p.client.link.Incoming().Kind() == FRAME_KEEPALIVE)
            probes.push_back(p.world.NowMs());
    };
    p.world.RunFor(300000);
    EXPECT_TRUE(probes.empty());  // not awaited: nothing

    awaiting = true;
    p.world.RunFor(300000);
    ASSERT_GE(probes.size(), 4u);
    for (size_t i = 1; i < probes.size(); ++i) EXPECT_EQ(probes[i] - probes[i - 1], 60000u);

    // A peer that speaks now and then is never probed.
    const TimerId talk = p.world.Start(30000, true, [&](TimerId) { p.client.Send(6); });
    p.world.RunFor(30001);
    probes.clear();
    p.world.RunFor(600000);
    EXPECT_TRUE(probes.empty());
    p.world.Kill(talk);

    // Nothing while a frame is in flight: a silent peer is found by the
    // attempts of that frame, not by more frames behind it.
    p.Silence();
    p.server.Send(6);
    const uint32_t queued = p.server.link.NextSend(1);
    ASSERT_TRUE(p.world.RunUntil([&] { return p.server.Count(NOTIFY_CLOSED) > 0; }, 200000));
    EXPECT_EQ(p.server.link.SendQueueSize(1), 1u);
    p.world.RunFor(600000);
    EXPECT_EQ(p.server.link.NextSend(1), queued);
}

TEST(Liveness, NoKeepAliveIsQueuedWhileAFrameWaits) {
    Pair p(4);
    sim::LinkParams slow = Instant();
    slow.delayMs = 3000;  // the client's acknowledgements take 3 s
    p.world.SetLink(kClient, kServer, slow);
    p.server.Send(6);
    p.world.RunFor(100);
    p.server.Send(FRAME_KEEPALIVE);  // in flight: the game message
    p.server.Send(7);
    p.server.Send(FRAME_KEEPALIVE);  // queued: the second one
    EXPECT_EQ(p.server.link.SendQueueSize(1), 2u);
    EXPECT_EQ(p.server.link.NextSend(1), 2u);  // the keep-alives took no number
    p.world.RunFor(10000);
    ASSERT_EQ(p.client.frames.size(), 2u);
    EXPECT_EQ(p.client.frames[0].Kind(), 6);
    EXPECT_EQ(p.client.frames[1].Kind(), 7);
    EXPECT_EQ(p.server.link.SendQueueSize(1), 0u);
    // Once nothing waits, a keep-alive goes out as before.
    p.server.Send(FRAME_KEEPALIVE);
    p.world.RunFor(4000);
    ASSERT_EQ(p.client.frames.size(), 3u);
    EXPECT_EQ(p.client.frames[2].Kind(), FRAME_KEEPALIVE);
    EXPECT_EQ(p.client.link.NextDelivery(), 3u);
}

TEST(Liveness, AnIdleLinkCarriesOneKeepAlivePerInterval) {
    Pair p(5);
    p.KeepAlive(p.server, 15000);
    p.KeepAlive(p.client, 10000);
    p.world.RunFor(600000 + 200);
    auto count = [](const Side& side) {
        size_t n = 0;
        for (const NetFrame& f : side.frames) n += f.Kind() == FRAME_KEEPALIVE;
        return n;
    };
    EXPECT_EQ(count(p.client), 40u);  // from the server, every 15 s
    EXPECT_EQ(count(p.server), 60u);  // from the client, every 10 s
}

// An hour of play at 30% loss each way, where a frame needs longer to get
// through than the keep-alive interval: the queues stay short, the game goes
// on, and a peer that is then gone is still found by the attempt limit.
TEST(Liveness, HeavyLossKeepsQueuesShortAndStillFindsAGonePeer) {
    constexpr uint32_t kLimit = 60, kInterval = 10000, kKeepAlive = 10000;
    Pair p(6);
    sim::LinkParams lossy;
    lossy.loss = 0.3;
    lossy.duplicate = 0.1;
    lossy.jitterMs = 200;
    p.world.SetDefaultLink(lossy);
    for (Side* s : {&p.server, &p.client}) {
        s->link.SetAttemptLimit(kLimit);
        s->link.SetResendInterval(kInterval);
        p.KeepAlive(*s, kKeepAlive);
    }
    // Each game message is answered by the other side's move.
    uint64_t moves = 0;
    for (Side* s : {&p.server, &p.client})
        s->onNotify = [s, &moves](NotifyCode code) {
            if (code == NOTIFY_FRAME && s->link.Incoming().Kind() == 6) {
                ++moves;
                s->Send(6);
            }
        };
    p.server.Send(6);
    p.world.RunFor(3600 * 1000);
    EXPECT_LE(p.server.link.LargestSendQueue(), 2u);
    EXPECT_LE(p.client.link.LargestSendQueue(), 2u);
    EXPECT_GT(moves, 100u);
    EXPECT_EQ(p.server.Count(NOTIFY_CLOSED) + p.client.Count(NOTIFY_CLOSED), 0u);

    // The client vanishes. The frame in flight, or the next keep-alive, is
    // repeated until the limit: the loss is reported attempt limit times
    // resend interval after its first transmission.
    const uint64_t goneAt = p.world.NowMs();
    const uint32_t alreadySent = p.server.link.Attempts(1);
    p.Silence();
    p.client.onNotify = nullptr;
    ASSERT_TRUE(
        p.world.RunUntil([&] { return p.server.Count(NOTIFY_CLOSED) > 0; }, 2ull * kLimit * kInterval));
    const uint64_t took = p.server.times.back() - goneAt;
    EXPECT_GT(took, uint64_t(kLimit - alreadySent) * kInterval);
    EXPECT_LE(took, uint64_t(kLimit) * kInterval + kKeepAlive);
}

}  // namespace
}  // namespace gin::test
