// Soak: two NetLinks exchange many reliable frames each way over a network
// that loses half the datagrams, duplicates some and reorders heavily. Every
// frame must arrive exactly once, in order, byte for byte.
//
//   net_soak [--frames N] [--seed S]     (default 100000 frames each way)

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

uint64_t gFrames = 100000;
uint64_t gSeed = 2026;

uint8_t ByteOf(uint64_t direction, uint64_t index, size_t at) {
    uint64_t z =
        direction * 0x9E3779B97F4A7C15ull ^ index * 0xBF58476D1CE4E5B9ull ^ at * 0x94D049BB133111EBull;
    z ^= z >> 29;
    z *= 0xBF58476D1CE4E5B9ull;
    return uint8_t(z >> 32);
}

// The frame number `index` of `direction`, as the sender composes it.
void Compose(NetFrame& f, uint64_t direction, uint64_t index) {
    f.SetKind(uint8_t(1 + index % 9));
    for (size_t i = 1; i < kPayloadEnd; ++i) f.Set(i, ByteOf(direction, index, i));
}

struct Stream {
    Side& from;
    Side& to;
    uint64_t direction;
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t faults = 0;
};

TEST(Soak, EveryFrameOnceInOrderOverABadNetwork) {
    sim::SimWorld world{gSeed};
    sim::LinkParams bad;
    bad.loss = 0.5;
    bad.duplicate = 0.1;
    bad.delayMs = 5;
    bad.jitterMs = 300;

    Side server{world, "10.0.0.1"};
    Side client{world, "10.0.0.2"};
    // The handshake is not repeated on loss; it runs on a clean network.
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    ASSERT_TRUE(client.link.Connect(1, "10.0.0.1", CONNECT_JOIN, kGameType));
    world.RunFor(100);
    ASSERT_EQ(client.link.GetRole(), ROLE_CLIENT);
    world.SetDefaultLink(bad);

    for (Side* s : {&server, &client}) {
        s->link.SetResendInterval(100);
        s->link.SetAttemptLimit(1000000);
    }
    Stream streams[2] = {{server, client, 1}, {client, server, 2}};
    for (Stream& st : streams) {
        Stream* sp = &st;
        st.to.onNotify = [sp](NotifyCode code) {
            if (code != NOTIFY_FRAME) {
                ++sp->faults;
                return;
            }
            NetFrame expected;
            Compose(expected, sp->direction, sp->received);
            expected.SetSequence(uint32_t(sp->received));
            if (!(sp->to.link.Incoming() == expected)) ++sp->faults;
            ++sp->received;
        };
    }
    // Each side keeps a few frames queued, as a busy program would.
    world.Start(20, true, [&](TimerId) {
        for (Stream& st : streams) {
            while (st.sent < gFrames &&
                   st.from.link.SendQueueSize(st.from.link.GetRole() == ROLE_SERVER ? 1 : 0) < 4) {
                Compose(st.from.link.Outgoing(), st.direction, st.sent++);
                st.from.link.SendReliable(st.from.link.GetRole() == ROLE_SERVER ? 1 : 0);
            }
        }
        // Delivered frames are not kept: the sides' own lists would grow.
        server.frames.clear();
        client.frames.clear();
    });
    bool done = world.RunUntil(
        [&] { return streams[0].received == gFrames && streams[1].received == gFrames; }, uint64_t(1) << 50);
    for (const Stream& st : streams) {
        EXPECT_EQ(st.received, gFrames) << "direction " << st.direction;
        EXPECT_EQ(st.faults, 0u) << "direction " << st.direction;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(server.Count(NOTIFY_CLOSED) + client.Count(NOTIFY_CLOSED), 0u);
    std::printf("soak: %llu frames each way, %llu datagrams sent, %llu dropped, %.1f h of network time\n",
                (unsigned long long)gFrames, (unsigned long long)world.DatagramsSent(),
                (unsigned long long)world.DatagramsDropped(), double(world.NowMs()) / 3.6e6);
}

}  // namespace
}  // namespace gin::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0)
            gin::test::gFrames = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0)
            gin::test::gSeed = std::strtoull(argv[++i], nullptr, 10);
    }
    return RUN_ALL_TESTS();
}
