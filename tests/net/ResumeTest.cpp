// Resume after a lost link, in simulation: what the join says, suspension
// and its deadline, a client that comes back from a new socket, and
// resume requests that must change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

constexpr const char* kServer = "10.0.0.1";
constexpr const char* kClient = "10.0.0.2";
constexpr const char* kStranger = "10.0.0.66";
constexpr uint32_t kGrace = 120000;

bool ZeroFrom(const NetFrame& frame, size_t begin) {
    return std::all_of(frame.Raw().begin() + begin, frame.Raw().end(), [](uint8_t b) { return b == 0; });
}

// A side that also records its suspensions and lost links.
struct ResumeSide : Side {
    using Side::Side;
    std::vector<bool> suspends;
    int lost = 0;
};

struct Pair {
    explicit Pair(uint32_t clientGrace, uint32_t serverGrace) {
        world.SetDefaultLink(Instant());
        server.link.SetResumeGrace(serverGrace);
        client.link.SetResumeGrace(clientGrace);
        for (ResumeSide* side : {&server, &client}) {
            side->link.SetSuspendHook([side](bool on) { side->suspends.push_back(on); });
            side->link.SetLostLinkHook([side] { ++side->lost; });
        }
        server.link.Connect(1, "", CONNECT_SERVE, kGameType);
        client.link.Connect(1, kServer, CONNECT_JOIN, kGameType);
        world.RunFor(10);
    }
    void Cut(bool cut) {
        sim::LinkParams p = Instant();
        if (cut) p.loss = 1.0;
        world.SetLink(kServer, kClient, p);
        world.SetLink(kClient, kServer, p);
    }
    sim::SimWorld world;
    ResumeSide server{world, kServer};
    ResumeSide client{world, kClient};
};

// A side that cannot resume, or whose peer cannot, puts nothing new on the
// wire, and a lost link ends its session exactly as before.
TEST(Resume, NothingNewOnTheWireUnlessBothCanResume) {
    struct Case {
        uint32_t clientGrace, serverGrace;
    };
    for (const Case c : {Case{0, 0}, Case{0, kGrace}, Case{kGrace, 0}, Case{kGrace, kGrace}}) {
        SCOPED_TRACE(testing::Message() << c.clientGrace << " " << c.serverGrace);
        const bool both = c.clientGrace > 0 && c.serverGrace > 0;
        {
            // The join request, as a scripted server sees it.
            sim::SimWorld world;
            RawPeer table{world, kServer, 8000};
            Side client{world, kClient};
            client.link.SetResumeGrace(c.clientGrace);
            client.link.Connect(1, kServer, CONNECT_JOIN, kGameType);
            world.RunFor(10);
            ASSERT_EQ(table.Of(FRAME_JOIN).size(), 1u);
            const NetFrame join = table.Of(FRAME_JOIN)[0].frame;
            EXPECT_EQ(join.Get(1), kGameType);
            EXPECT_EQ(ZeroFrom(join, 2), c.clientGrace == 0);
        }
        {
            // The acceptance, as a scripted client sees it.
            sim::SimWorld world;
            Side server{world, kServer};
            RawPeer client{world, kClient};
            server.link.SetResumeGrace(c.serverGrace);
            server.link.Connect(1, "", CONNECT_SERVE, kGameType);
            NetFrame join;
            join.SetKind(FRAME_JOIN);
            join.Set(1, kGameType);
            if (c.clientGrace > 0) join.Write(kJoinMarkOffset, kResumeMark);
            client.Send(join, kServer, 8000);
            world.RunFor(10);
            ASSERT_EQ(client.Of(FRAME_JOIN).size(), 1u);
            EXPECT_EQ(ZeroFrom(client.Of(FRAME_JOIN)[0].frame, 1), !both);
            EXPECT_EQ(server.link.ResumeAgreed(), both);
        }
        // A minute's cut: without the agreement the link is lost at 50 s as
        // always; with it the session waits and goes on.
        Pair p{c.clientGrace, c.serverGrace};
        EXPECT_EQ(p.client.link.ResumeAgreed(), both);
        EXPECT_EQ(p.server.link.ResumeAgreed(), both);
        p.Cut(true);
        const uint64_t start = p.world.NowMs();
        p.client.Send(1, 7);
        p.world.RunFor(50000 - 1);
        EXPECT_EQ(p.client.Count(NOTIFY_CLOSED), 0u);
        p.world.RunFor(1);
        EXPECT_EQ(p.client.Count(NOTIFY_CLOSED), both ? 0u : 1u);
        EXPECT_EQ(p.client.lost, both ? 0 : 1);
        EXPECT_EQ(p.client.link.Suspended(), both);
        if (both) {
            EXPECT_EQ(p.client.link.SuspendDeadlineMs(), start + 50000 + kGrace);
        }
        p.Cut(false);
        p.world.RunFor(20000);
        EXPECT_EQ(p.server.frames.size(), both ? 1u : 0u);
        EXPECT_EQ(p.client.Count(NOTIFY_CLOSED), both ? 0u : 1u);
    }
}

// Cuts of both directions while both sides have frames in flight and more
// queued: every frame arrives once and in order, and a cut beyond the grace
// time ends both sessions at the deadline as a lost link.
TEST(Resume, CutsShorterThanTheGraceLoseNothing) {
    struct Case {
        uint32_t cutMs;
        bool suspends;
        bool survives;
    };
    for (const Case c : {Case{5000, false, true}, Case{60000, true, true}, Case{150000, true, true},
                         Case{200000, true, false}}) {
        SCOPED_TRACE(c.cutMs);
        Pair p{kGrace, kGrace};
        const uint16_t oldPort = p.client.link.LocalPort();
        p.Cut(true);
        for (uint8_t i = 0; i < 3; ++i) {
            p.client.Send(10, i);
            p.server.Send(20, i);
        }
        p.world.RunFor(c.cutMs);
        p.Cut(false);
        p.world.RunFor(30000);
        EXPECT_EQ(!p.client.suspends.empty(), c.suspends);
        EXPECT_EQ(!p.server.suspends.empty(), c.suspends);
        if (c.survives) {
            ASSERT_EQ(p.server.frames.size(), 3u);
            ASSERT_EQ(p.client.frames.size(), 3u);
            for (uint8_t i = 0; i < 3; ++i) {
                EXPECT_EQ(p.server.frames[i].Kind(), 10);
                EXPECT_EQ(p.server.frames[i].Get(1), i);
                EXPECT_EQ(p.client.frames[i].Get(1), i);
            }
            EXPECT_EQ(p.client.Count(NOTIFY_CLOSED) + p.server.Count(NOTIFY_CLOSED), 0u);
            EXPECT_FALSE(p.client.link.Suspended());
            EXPECT_FALSE(p.server.link.Suspended());
            if (c.suspends) {
                EXPECT_EQ(p.client.suspends, (std::vector<bool>{true, false}));
                EXPECT_EQ(p.server.suspends, (std::vector<bool>{true, false}));
                // The client came back from a fresh socket and the server took it there.
                EXPECT_NE(p.client.link.LocalPort(), oldPort);
                EXPECT_EQ(p.server.link.PeerPort(1), p.client.link.LocalPort());
                EXPECT_EQ(p.server.link.ResumeStats().accepted, 1u);
                EXPECT_EQ(p.server.link.ResumeStats().Refused(), 0u);
            }
        } else {
            EXPECT_EQ(p.client.Count(NOTIFY_CLOSED), 1u);
            EXPECT_EQ(p.server.Count(NOTIFY_CLOSED), 1u);
            EXPECT_EQ(p.client.lost, 1);
            EXPECT_EQ(p.server.lost, 1);
            EXPECT_TRUE(p.client.link.LinkLost());
            EXPECT_EQ(p.client.suspends, std::vector<bool>{true});
            EXPECT_EQ(p.server.frames.size(), 0u);
        }
    }
}

TEST(Resume, GivingUpIsALostLink) {
    Pair p{kGrace, kGrace};
    p.Cut(true);
    p.client.Send(1, 1);
    p.world.RunFor(60000);
    ASSERT_TRUE(p.client.link.Suspended());
    p.client.link.GiveUp();
    EXPECT_EQ(p.client.lost, 1);
    EXPECT_EQ(p.client.Count(NOTIFY_CLOSED), 1u);
    EXPECT_TRUE(p.client.link.LinkLost());
    EXPECT_FALSE(p.client.link.Suspended());
    EXPECT_FALSE(p.client.link.Resuming());
    // Nothing more happens on this side: no second close at the deadline.
    p.world.RunFor(2 * kGrace);
    EXPECT_EQ(p.client.Count(NOTIFY_CLOSED), 1u);
}

// A scripted client that holds the seat's token, the server it joined, and
// a stranger elsewhere.
struct Seat {
    Seat() {
        world.SetDefaultLink(Instant());
        server.link.SetResumeGrace(kGrace);
        server.link.Connect(1, "", CONNECT_SERVE, kGameType);
        NetFrame join;
        join.SetKind(FRAME_JOIN);
        join.Set(1, kGameType);
        join.Write(kJoinMarkOffset, kResumeMark);
        client.Send(join, kServer, 8000);
        world.RunFor(10);
        const NetFrame accept = client.Of(FRAME_JOIN).at(0).frame;
        std::copy_n(accept.Raw().begin() + kAdmitTokenOffset, kResumeTokenSize, token.begin());
    }
    NetFrame Resume(uint32_t attempt, bool rightToken = true, uint32_t expect = 0) const {
        NetFrame f;
        f.SetKind(FRAME_RESUME);
        f.Write(kResumeTokenOffset, token);
        if (!rightToken) f.Set(kResumeTokenOffset + 15, uint8_t(token[15] ^ 1));
        f.SetU32(kResumeAttemptOffset, attempt);
        f.SetU32(kResumeExpectOffset, expect);
        return f;
    }
    sim::SimWorld world;
    Side server{world, kServer};
    RawPeer client{world, kClient};
    RawPeer moved{world, kClient};  // the same client from a fresh socket
    RawPeer stranger{world, kStranger};
    std::array<uint8_t, kResumeTokenSize> token{};
};

TEST(Resume, HostileRequestsAreRefusedAndChangeNothing) {
    Seat s;
    const ResumeCounters& stats = s.server.link.ResumeStats();
    auto seatIs = [&](const RawPeer& who) {
        return s.server.link.PeerAddress(1) == who.Address() && s.server.link.PeerPort(1) == who.Port();
    };
    ASSERT_TRUE(seatIs(s.client));

    // A stranger that guesses addresses but not the token.
    s.stranger.Send(s.Resume(1, false), kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.wrongToken, 1u);
    EXPECT_TRUE(seatIs(s.client));

    // The right token with a frame the server never sent: not this session.
    s.moved.Send(s.Resume(1, true, 1), kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.inconsistent, 1u);
    EXPECT_TRUE(seatIs(s.client));

    // The client from a fresh socket: taken, and answered there.
    const NetFrame first = s.Resume(1);
    s.moved.Send(first, kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.accepted, 1u);
    EXPECT_TRUE(seatIs(s.moved));
    ASSERT_EQ(s.moved.Of(FRAME_RESUMED).size(), 1u);
    EXPECT_EQ(s.moved.Of(FRAME_RESUMED)[0].frame.GetU32(kResumeAttemptOffset), 1u);
    // Its repetition (the answer was lost) is answered again, nothing else.
    s.moved.Send(first, kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.repeated, 1u);
    EXPECT_EQ(s.moved.Of(FRAME_RESUMED).size(), 2u);

    // The same request replayed from elsewhere, or an older attempt.
    s.stranger.Send(first, kServer, 8000);
    s.client.Send(first, kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.replayed, 2u);
    EXPECT_TRUE(seatIs(s.moved));

    // A flood of guesses from one address is cut to its budget; the seat
    // stays, and a later real request still gets through.
    for (int i = 0; i < 1000; ++i) s.stranger.Send(s.Resume(uint32_t(2 + i), false), kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.wrongToken + stats.dropped, 1001u);
    EXPECT_LE(stats.wrongToken, 1u + ResumeLimits{}.perSource);
    EXPECT_TRUE(seatIs(s.moved));
    EXPECT_TRUE(s.stranger.Of(FRAME_RESUMED).empty());
    s.world.RunFor(1000);
    s.client.Send(s.Resume(5), kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.accepted, 2u);
    EXPECT_TRUE(seatIs(s.client));

    // Once the match is over, even the right token is refused.
    s.server.link.Leave();
    s.moved.Send(s.Resume(6), kServer, 8000);
    s.world.RunFor(10);
    EXPECT_EQ(stats.finished, 1u);
    EXPECT_TRUE(seatIs(s.client));
    EXPECT_EQ(stats.accepted, 2u);
}

}  // namespace
}  // namespace gin::test
