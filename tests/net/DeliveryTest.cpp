// Reliable delivery in simulation: repetition and loss, stop-and-wait,
// acknowledgements, the delivery gate, and what a hostile peer can do.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

// Tests the link one end at a time: two fixtures set a real Side against a RawPeer whose frames
// and acknowledgements the test writes itself, and the closing test joins two real Sides. The
// clock of the SimWorld moves as a test runs it, so exact millisecond times can be compared. A
// frame the Side sends waits in its slot's queue until its number is acknowledged; a frame it
// accepts is acknowledged, queued, and handed to the application when the delivery number lets it
// through. SetUp completes the join and clears what the raw peer received.
constexpr const char* kServer = "10.0.0.1";
constexpr const char* kClient = "10.0.0.2";

// A game server whose client is a raw socket that acknowledges nothing
// unless told to.
struct ServerWithRawClient : ::testing::Test {
    // Declared before the two ends because members are built in order and destroyed in reverse:
    // both are built from the world, so it has to exist first and go last.
    sim::SimWorld world{7};
    Side server{world, kServer};
    RawPeer client{world, kClient};

    void SetUp() override {
        world.SetDefaultLink(Instant());
        ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
        client.SendKind(FRAME_JOIN, kServer, 8000, kGameType);
        // Lets the join be handled. Test bodies therefore begin at t = 1, which shows in the
        // absolute times some of them expect.
        world.RunFor(1);
        ASSERT_EQ(server.Count(NOTIFY_CLIENT_JOINED), 1u);
        client.got.clear();
    }
    // Arrival times at the raw peer. They match the sending times because the link has no delay,
    // and a repetition makes an entry of its own.
    std::vector<uint64_t> Transmissions(uint8_t kind) const {
        std::vector<uint64_t> t;
        for (const auto& g : client.Of(kind)) t.push_back(g.time);
        return t;
    }
    // RunFor(0) handles what is due now without moving the clock, so a frame released by this
    // acknowledgement is already in client.got on return.
    void Ack(uint32_t n) {
        NetFrame ack;
        ack.SetKind(FRAME_ACK);
        ack.SetU32(1, n);
        client.Send(ack, kServer, 8000);
        world.RunFor(0);
    }
};

TEST_F(ServerWithRawClient, SilentPeerIsLostAfterLimitTimesInterval) {
    struct Case {
        uint32_t limit, interval;
        std::vector<uint64_t> sends;
        uint64_t lostAt;
    };
    for (const Case& c :
         {Case{5, 10000, {0, 10000, 20000, 30000, 40000}, 50000}, Case{2, 5000, {0, 5000}, 10000}}) {
        std::vector<uint64_t> hookTimes;
        server.link.SetAttemptLimit(c.limit);
        server.link.SetResendInterval(c.interval);
        server.link.SetLostLinkHook([&] {
            hookTimes.push_back(world.NowMs());
            EXPECT_EQ(server.Count(NOTIFY_CLOSED), 0u);  // the hook comes first
        });
        client.got.clear();
        server.events.clear();
        uint64_t t0 = world.NowMs();
        server.Send(1);
        world.RunFor(c.lostAt + 100000);
        std::vector<uint64_t> sends;
        for (uint64_t t : Transmissions(1))
            if (t < t0 + c.lostAt) sends.push_back(t - t0);
        EXPECT_EQ(sends, c.sends);
        // Giving up, it tells the peer at once: the frame and a quit after it.
        ASSERT_FALSE(client.Of(FRAME_QUIT).empty());
        EXPECT_EQ(client.Of(FRAME_QUIT).front().time - t0, c.lostAt);
        EXPECT_EQ(client.Of(FRAME_QUIT).front().frame.Sequence(), server.link.NextSend(1));
        EXPECT_TRUE(server.link.LinkLost());
        ASSERT_EQ(hookTimes.size(), 1u);
        EXPECT_EQ(hookTimes[0] - t0, c.lostAt);
        ASSERT_EQ(server.Count(NOTIFY_CLOSED), 1u);
        EXPECT_EQ(server.times.back() - t0, c.lostAt);
        // Lost: the frame stays queued and nothing runs for the slot.
        EXPECT_EQ(server.link.SendQueueSize(1), 1u);
        // A late acknowledgement still releases the queue.
        Ack(server.link.NextSend(1) - 1);
        EXPECT_EQ(server.link.SendQueueSize(1), 0u);
    }
}

TEST_F(ServerWithRawClient, IntervalIsReadAtStartAndLimitAtExpiry) {
    server.link.SetResendInterval(10000);
    server.link.SetAttemptLimit(5);
    server.Send(1);
    world.RunFor(5000);
    server.link.SetResendInterval(2000);  // the running timer keeps 10000
    world.RunFor(6000);                   // t = 11000, two transmissions so far
    server.link.SetAttemptLimit(3);
    world.RunFor(60000);
    ASSERT_EQ(server.Count(NOTIFY_CLOSED), 1u);
    EXPECT_EQ(server.times.back(), 14001u);
    std::vector<uint64_t> sends = Transmissions(1);
    sends.erase(std::remove(sends.begin(), sends.end(), 14001u), sends.end());  // the goodbye
    EXPECT_EQ(sends, (std::vector<uint64_t>{1, 10001, 12001}));
}

// Only transmissions without a word from the peer count towards the
// attempt limit: one datagram from the peer's own address and port, of any
// kind, shows that it is there and starts the count again.
TEST_F(ServerWithRawClient, AnyDatagramFromThePeerPutsOffTheLoss) {
    struct Case {
        const char* what;
        uint8_t kind;  // sent by the client 45 s after the frame; 0: nothing
        bool fromOtherPort;
        uint64_t lostAt;
    };
    for (const Case& c :
         {Case{"silence", 0, false, 50000},
          Case{"an acknowledgement of another frame", FRAME_ACK, false, 100000},
          Case{"an echo request", FRAME_ECHO, false, 100000}, Case{"a frame of its own", 7, false, 100000},
          Case{"a datagram from another port of its host", FRAME_ACK, true, 50000}}) {
        sim::SimWorld w{3};
        w.SetDefaultLink(Instant());
        Side s{w, kServer};
        RawPeer peer{w, kClient};
        RawPeer otherPort{w, kClient};
        ASSERT_TRUE(s.link.Connect(1, "", CONNECT_SERVE, kGameType));
        peer.SendKind(FRAME_JOIN, kServer, 8000, kGameType);
        w.RunFor(1);
        ASSERT_EQ(s.Count(NOTIFY_CLIENT_JOINED), 1u);
        s.link.SetAttemptLimit(5);
        s.link.SetResendInterval(10000);
        const uint64_t t0 = w.NowMs();
        s.Send(1);
        w.RunFor(45000);
        if (c.kind != 0) {
            NetFrame f;
            f.SetKind(c.kind);
            f.SetU32(1, 77);  // an acknowledgement of nothing in flight
            f.SetSequence(5);
            (c.fromOtherPort ? otherPort : peer).Send(f, kServer, 8000);
        }
        ASSERT_TRUE(w.RunUntil([&] { return s.Count(NOTIFY_CLOSED) > 0; }, 200000)) << c.what;
        EXPECT_EQ(s.times.back() - t0, c.lostAt) << c.what;
        EXPECT_TRUE(s.link.LinkLost()) << c.what;
    }
}

TEST_F(ServerWithRawClient, StopAndWaitSendsOneFrameAtATime) {
    server.link.SetResendInterval(10000);
    for (uint8_t k = 1; k <= 3; ++k) server.Send(k);
    world.RunFor(0);
    ASSERT_EQ(client.got.size(), 1u);
    EXPECT_EQ(client.got[0].frame.Kind(), 1);
    EXPECT_EQ(client.got[0].frame.Sequence(), 0u);
    world.RunFor(10000);  // a repetition of the head is all that goes
    EXPECT_EQ(client.got.size(), 2u);
    EXPECT_EQ(server.link.Attempts(1), 2u);

    // Acknowledging the head removes it and sends the next frame in the same instant, with the
    // attempt count starting again at 1.
    Ack(0);
    ASSERT_EQ(client.got.size(), 3u);
    EXPECT_EQ(client.got[2].frame.Kind(), 2);
    EXPECT_EQ(client.got[2].frame.Sequence(), 1u);
    EXPECT_EQ(server.link.Attempts(1), 1u);

    // Stale and wrong acknowledgements change nothing.
    Ack(0);
    Ack(7);
    // Frame 1 is now the head with frame 2 behind it. Number 0 is already released and 7 was not
    // sent, so neither may release the head or trigger a transmission.
    EXPECT_EQ(server.link.SendQueueSize(1), 2u);
    EXPECT_EQ(client.got.size(), 3u);
    // The repetition timer restarted with the new head.
    world.RunFor(9999);
    EXPECT_EQ(client.got.size(), 3u);
    world.RunFor(1);
    EXPECT_EQ(client.got.size(), 4u);

    // Number 1 lets the third frame out, the fifth arrival in all, and number 2 empties the queue.
    // The long run then shows that no timer is left to repeat a frame or close the link.
    Ack(1);
    Ack(2);
    EXPECT_EQ(server.link.SendQueueSize(1), 0u);
    EXPECT_EQ(server.link.Attempts(1), 0u);
    world.RunFor(100000);
    EXPECT_EQ(client.got.size(), 5u);
    EXPECT_EQ(server.Count(NOTIFY_CLOSED), 0u);
}

TEST_F(ServerWithRawClient, SequenceNumberOverwritesWhatTheCallerLeft) {
    server.link.Outgoing().SetKind(5);
    server.link.Outgoing().SetU32(346, 0xDEADBEEF);
    server.link.SendReliable(1);
    world.RunFor(0);
    ASSERT_EQ(client.got.size(), 1u);
    EXPECT_EQ(client.got[0].frame.Sequence(), 0u);
    EXPECT_FALSE(server.link.SendReliable(2));  // no such slot
}

// The text starts at byte 1, so 344 characters fill bytes 1 to 344, byte 345 is the terminator and
// the sequence number starts at 346; the other 56 characters are dropped. The 0x77 fill makes a
// terminator or number that was not written show up.
TEST_F(ServerWithRawClient, ChatIsClearedTerminatedAndCut) {
    server.link.Outgoing().Raw().fill(0x77);
    EXPECT_TRUE(server.link.SendChat(std::string(400, 'c')));
    world.RunFor(0);
    ASSERT_EQ(client.got.size(), 1u);
    const NetFrame& f = client.got[0].frame;
    EXPECT_EQ(f.Kind(), FRAME_CHAT);
    EXPECT_EQ(f.ReadText(1), std::string(344, 'c'));
    EXPECT_EQ(f.Get(345), 0);
    EXPECT_EQ(f.Sequence(), 0u);
}

// A client whose game server is a raw socket, to feed it frames.
struct ClientWithRawServer : ::testing::Test {
    sim::SimWorld world{11};
    RawPeer server{world, kServer, 8000};
    Side client{world, kClient};
    uint16_t clientPort = 0;

    void SetUp() override {
        world.SetDefaultLink(Instant());
        ASSERT_TRUE(client.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
        world.RunFor(0);
        ASSERT_EQ(server.Of(FRAME_JOIN).size(), 1u);
        // The client's port is read from its join rather than assumed. Sending FRAME_JOIN back to
        // that port is what gives the client its role.
        clientPort = server.got[0].port;
        server.SendKind(FRAME_JOIN, kClient, clientPort);
        world.RunFor(0);
        ASSERT_EQ(client.link.GetRole(), ROLE_CLIENT);
        server.got.clear();
    }
    // The caller picks the sequence number, so frames can be repeated or skipped at will, and the
    // tag in byte 1 tells them apart after delivery. The acknowledgement is back on return, but
    // delivery to the application may still wait for a poll.
    void Feed(uint8_t kind, uint32_t seq, uint8_t tag = 0) {
        NetFrame f;
        f.SetKind(kind);
        f.Set(1, tag);
        f.SetSequence(seq);
        server.Send(f, kClient, clientPort);
        world.RunFor(0);
    }
    std::vector<uint32_t> Acks() const {
        std::vector<uint32_t> a;
        for (const auto& g : server.Of(FRAME_ACK)) a.push_back(g.frame.GetU32(1));
        return a;
    }
    std::vector<uint8_t> DeliveredTags() const {
        std::vector<uint8_t> t;
        for (const NetFrame& f : client.frames) t.push_back(f.Get(1));
        return t;
    }
};

TEST_F(ClientWithRawServer, DuplicatesAndEarlyFramesAreDeliveredOnceInOrder) {
    Feed(1, 0, 10);
    Feed(1, 0, 10);  // its acknowledgement was lost
    Feed(1, 2, 12);  // ahead of a lost one
    EXPECT_EQ(client.link.ExpectedReceive(0), 1u);
    Feed(1, 1, 11);
    Feed(1, 2, 12);
    Feed(1, 1, 11);
    world.RunFor(1000);
    // A repetition is acknowledged twice: the first acknowledgement was lost.
    EXPECT_EQ(Acks(), (std::vector<uint32_t>{0, 0, 0, 1, 2, 1, 1}));
    EXPECT_EQ(DeliveredTags(), (std::vector<uint8_t>{10, 11, 12}));
    EXPECT_EQ(client.link.ExpectedReceive(0), 3u);
    EXPECT_EQ(client.link.NextDelivery(), 3u);
}

// The acknowledgement needs a frame of its own: Outgoing belongs to whatever the application is
// composing when a frame happens to arrive.
TEST_F(ClientWithRawServer, AcknowledgementsLeaveTheOutgoingFrameAlone) {
    client.link.Outgoing().Raw().fill(0x77);  // a message half composed
    Feed(1, 0);
    ASSERT_EQ(Acks(), std::vector<uint32_t>{0});
    const NetFrame ack = server.Of(FRAME_ACK)[0].frame;
    // Bytes 0 to 4 hold the kind and the acknowledged number; the rest must be zero and not the
    // 0x77 pattern.
    for (size_t i = 5; i < kFrameSize; ++i) ASSERT_EQ(ack.Get(i), 0) << i;
    for (size_t i = 0; i < kFrameSize; ++i) ASSERT_EQ(client.link.Outgoing().Get(i), 0x77) << i;
}

TEST_F(ClientWithRawServer, KindsAndTheirNotifications) {
    // Keep-alive, chat, game messages and unknown kinds come as frames; quit as closed.
    const uint8_t kinds[] = {FRAME_KEEPALIVE, 100, 1, 9, FRAME_CHAT, 0, FRAME_QUIT};
    uint32_t seq = 0;
    for (uint8_t k : kinds) Feed(k, seq++);
    world.RunFor(2000);
    EXPECT_EQ(client.events,
              (std::vector<NotifyCode>{NOTIFY_CONNECTED, NOTIFY_FRAME, NOTIFY_FRAME, NOTIFY_FRAME,
                                       NOTIFY_FRAME, NOTIFY_FRAME, NOTIFY_FRAME, NOTIFY_CLOSED}));
    // The quit frame is recorded here too, which makes seven frames against six NOTIFY_FRAME
    // events.
    ASSERT_EQ(client.frames.size(), 7u);
    EXPECT_EQ(client.frames.back().Kind(), FRAME_QUIT);
    EXPECT_EQ(Acks().size(), 7u);
}

// Whatever follows an accepted quit is acknowledged, so that its sender
// stops, but never queued: the quit is the last frame of a session.
TEST_F(ClientWithRawServer, NothingIsQueuedAfterAQuit) {
    client.autoAdvance = false;
    Feed(FRAME_QUIT, 0);
    Feed(FRAME_QUIT, 1);
    Feed(1, 2);
    world.RunFor(1000);
    EXPECT_EQ(client.Count(NOTIFY_CLOSED), 1u);
    EXPECT_EQ(client.link.DeliveryQueueSize(), 0u);
    EXPECT_EQ(Acks(), (std::vector<uint32_t>{0, 1, 1, 2, 2}));
}

TEST_F(ClientWithRawServer, GateHoldsUntilTheApplicationMovesTheNumber) {
    // From here the test moves the delivery number itself. Frame 1 is accepted and acknowledged as
    // usual but stays queued behind the gate.
    client.autoAdvance = false;
    Feed(1, 0, 10);
    Feed(1, 1, 11);
    world.RunFor(100);
    ASSERT_EQ(DeliveredTags(), (std::vector<uint8_t>{10}));
    // Done with frame 0, but hold for a sequence of our own.
    client.link.AdvanceDelivery();
    client.link.HoldDelivery();
    // The advance and the hold cancel out, so one more AdvanceDelivery is owed before frame 1 may
    // come, however long the wait.
    world.RunFor(5000);
    EXPECT_EQ(DeliveredTags().size(), 1u);
    EXPECT_EQ(client.link.DeliveryQueueSize(), 1u);
    uint64_t released = world.NowMs();
    client.link.AdvanceDelivery();
    ASSERT_TRUE(world.RunUntil([&] { return client.frames.size() == 2; }, 1000));
    // Opening the gate delivers nothing by itself; the next poll finds it open, hence a bound and
    // not an exact time.
    EXPECT_LE(world.NowMs() - released, 100u);
    EXPECT_EQ(DeliveredTags(), (std::vector<uint8_t>{10, 11}));
    // Every poll timer stops once the queue is empty.
    world.RunFor(500);
    EXPECT_EQ(client.link.PollTimerCount(), 0u);
}

TEST_F(ClientWithRawServer, NestedWaitDuringHandlingDeliversOnlyWhatTheGateLets) {
    client.autoAdvance = false;
    bool nested = false;
    std::vector<uint8_t> seenInside;
    client.onNotify = [&](NotifyCode code) {
        // The second frame's notification arrives inside the first one's handler; the flag makes
        // that inner call return at once instead of waiting and advancing again.
        if (code != NOTIFY_FRAME || nested) return;
        nested = true;
        // Wait while the number still points at this frame: nothing else comes.
        world.PumpWait(1000);
        seenInside.push_back(uint8_t(client.frames.size()));
        client.link.AdvanceDelivery();
        world.PumpWait(1000);  // now the next one may come, inside the wait
        seenInside.push_back(uint8_t(client.frames.size()));
        nested = false;
    };
    Feed(1, 0, 10);
    Feed(1, 1, 11);
    // Feed lets no time pass, so both frames are queued before the handler first runs. Otherwise
    // the second wait would find nothing to deliver and count 1 again.
    world.RunFor(3000);
    EXPECT_EQ(seenInside, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(DeliveredTags(), (std::vector<uint8_t>{10, 11}));
}

TEST_F(ClientWithRawServer, OnlyWholeFramesFromThePeerCount) {
    NetFrame f;
    f.SetKind(1);
    f.SetSequence(0);
    std::vector<uint8_t> bytes(f.Raw().begin(), f.Raw().end());
    // Too short, too long, a failed read, and a stranger: none is acknowledged.
    world.Inject(kClient, clientPort, kServer, 8000, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    auto longer = bytes;
    longer.push_back(0);
    world.Inject(kClient, clientPort, kServer, 8000, longer);
    world.InjectReadError(kClient, clientPort);
    // Address and port must both match the peer: this datagram has the right address with the
    // wrong port, the next one the reverse.
    world.Inject(kClient, clientPort, kServer, 8001, bytes);
    world.Inject(kClient, clientPort, "10.0.0.66", 8000, bytes);
    world.RunFor(1000);
    EXPECT_TRUE(server.got.empty());
    EXPECT_EQ(client.link.ExpectedReceive(0), 0u);
    EXPECT_TRUE(client.frames.empty());

    // A failed read right after a good datagram does not process that one again.
    world.Inject(kClient, clientPort, kServer, 8000, bytes);
    world.InjectReadError(kClient, clientPort);
    world.RunFor(1000);
    // Processing the datagram twice would show as a second acknowledgement of 0, since a duplicate
    // is acknowledged again.
    EXPECT_EQ(Acks(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(client.frames.size(), 1u);
}

TEST_F(ClientWithRawServer, DeliveryQueueAndPollTimersAreCapped) {
    client.autoAdvance = false;
    client.link.SetNextDelivery(1000);  // the application never takes frame 0
    for (uint32_t n = 0; n < 100; ++n) Feed(1, n);
    EXPECT_EQ(client.link.DeliveryQueueSize(), kDeliveryQueueCap);
    // A full queue treats a further frame as if it had not arrived: no acknowledgement, and the
    // expected number stays at the cap, so the peer has to repeat it.
    EXPECT_EQ(client.link.ExpectedReceive(0), kDeliveryQueueCap);
    EXPECT_EQ(Acks().size(), kDeliveryQueueCap);
    EXPECT_LE(client.link.PollTimerCount(), kMaxPollTimers);
    world.RunFor(10000);
    EXPECT_LE(client.link.PollTimerCount(), kMaxPollTimers);

    // Once the application takes them, the queue drains and the frames
    // beyond the cap are accepted when they come again.
    client.autoAdvance = true;
    client.link.SetNextDelivery(0);
    ASSERT_TRUE(world.RunUntil([&] { return client.link.DeliveryQueueSize() == 0; }, 60000));
    server.got.clear();
    for (uint32_t n = kDeliveryQueueCap; n < 100; ++n) Feed(1, n);
    world.RunFor(10000);
    EXPECT_EQ(client.frames.size(), 100u);
    EXPECT_EQ(Acks().size(), 100u - kDeliveryQueueCap);
    world.RunFor(1000);
    EXPECT_EQ(client.link.PollTimerCount(), 0u);
}

// Each sender counts from 0: the server's three frames take 0 to 2 while the client's frame is
// also 0. The server knows the client as slot 1, the client knows the server as slot 0.
TEST(Delivery, DirectionsAreNumberedIndependently) {
    sim::SimWorld world{3};
    Side server{world, kServer};
    Side client{world, kClient};
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    ASSERT_TRUE(client.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
    world.RunFor(100);
    ASSERT_EQ(client.link.GetRole(), ROLE_CLIENT);
    for (int i = 0; i < 3; ++i) server.Send(1, uint8_t(i));
    client.Send(2, 50);
    world.RunFor(2000);
    EXPECT_EQ(server.link.NextSend(1), 3u);
    EXPECT_EQ(client.link.NextSend(0), 1u);
    ASSERT_EQ(client.frames.size(), 3u);
    ASSERT_EQ(server.frames.size(), 1u);
    EXPECT_EQ(server.frames[0].Sequence(), 0u);
    EXPECT_EQ(client.frames[2].Sequence(), 2u);
    EXPECT_EQ(server.link.ExpectedReceive(1), 1u);
    EXPECT_EQ(client.link.ExpectedReceive(0), 3u);
}

}  // namespace
}  // namespace gin::test
