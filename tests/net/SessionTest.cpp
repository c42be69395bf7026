// Session set-up in simulation: direct join, matchmaker, probes, echo, leave.

#include <gtest/gtest.h>

#include <memory>

#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

// Sets up sessions between simulated links, and between links and bare peers that send single
// frames by hand. Time is simulated too: Connect settles some things at once, such as serving or a
// port already taken, while whatever crosses the network shows only after the world has run. The
// tests then compare role, notifications and peer slots on both sides, slot 0 standing for the
// server and slot 1 for its client. Many of them check silence, that is, that a frame of the wrong
// kind, source or moment changes nothing.
constexpr const char* kServer = "10.0.0.1";
constexpr const char* kClient = "10.0.0.2";
constexpr const char* kMatchmaker = "10.0.0.100";

TEST(Session, DirectJoinByHostName) {
    sim::SimWorld world;
    world.AddName("table.lan", kServer);
    Side server{world, kServer};
    Side client{world, kClient};
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    // Serving is reported before Connect returns.
    EXPECT_EQ(server.events, std::vector<NotifyCode>{NOTIFY_SERVING});
    EXPECT_EQ(server.link.GetRole(), ROLE_SERVER);
    EXPECT_EQ(server.link.LocalPort(), 8000);

    ASSERT_TRUE(client.link.Connect(1, "table.lan", CONNECT_JOIN, kGameType));
    // Until the acceptance arrives, slot 0 holds the name as it was typed; then the address the
    // acceptance came from replaces it.
    EXPECT_EQ(client.link.PeerAddress(0), "table.lan");
    world.RunFor(100);
    EXPECT_EQ(server.events, (std::vector<NotifyCode>{NOTIFY_SERVING, NOTIFY_CLIENT_JOINED}));
    EXPECT_EQ(client.events, std::vector<NotifyCode>{NOTIFY_CONNECTED});
    EXPECT_EQ(client.link.GetRole(), ROLE_CLIENT);
    EXPECT_EQ(client.link.PeerAddress(0), kServer);  // from the acceptance
    EXPECT_EQ(client.link.PeerPort(0), 8000);
    // The server counts itself, so one client makes two.
    EXPECT_EQ(server.link.PeerCount(), 2);
    EXPECT_EQ(server.link.AdmittedCount(), 2);
    EXPECT_EQ(server.link.PeerAddress(1), kClient);
    // The client binds a port of its own, and the server learns it from the join.
    EXPECT_EQ(server.link.PeerPort(1), client.link.LocalPort());

    // Frames flow both ways once joined.
    client.Send(1, 42);
    server.Send(2, 43);
    world.RunFor(1000);
    ASSERT_EQ(server.frames.size(), 1u);
    ASSERT_EQ(client.frames.size(), 1u);
    EXPECT_EQ(server.frames[0].Get(1), 42);
    EXPECT_EQ(client.frames[0].Get(1), 43);
}

// What went wrong while opening a session is kept for the application to
// tell; nothing of it travels.
TEST(Session, ReportsWhyASessionCouldNotStart) {
    sim::SimWorld world;
    world.AddName("table.lan", kServer);
    Side server{world, kServer};
    // Shares the first server's address on purpose: a port is taken per address, so the clash
    // needs both on one host.
    Side second{world, kServer};
    Side client{world, kClient};
    EXPECT_EQ(server.link.LastFailure().kind, LinkFailure::None);
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    EXPECT_EQ(server.link.LastFailure().kind, LinkFailure::None);

    // A second server on the same computer finds its port taken.
    EXPECT_FALSE(second.link.Connect(1, "", CONNECT_SERVE, kGameType));
    EXPECT_EQ(second.link.LastFailure().kind, LinkFailure::PortInUse);
    EXPECT_EQ(second.link.LastFailure().port, 8000);

    // A name nobody knows: the session starts and waits, the reason is kept.
    ASSERT_TRUE(client.link.Connect(1, "nosuchhost", CONNECT_JOIN, kGameType));
    // Connect returned true, so its result alone does not tell that the name was unknown;
    // LastFailure has to be asked as well.
    EXPECT_EQ(client.link.LastFailure().kind, LinkFailure::HostNotFound);
    EXPECT_EQ(client.link.LastFailure().host, "nosuchhost");
    EXPECT_EQ(client.link.LastFailure().port, 8000);
    // The same through the matchmaker, on its port.
    ASSERT_TRUE(client.link.Connect(1, "nosuchhost", CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(client.link.LastFailure().kind, LinkFailure::HostNotFound);
    EXPECT_EQ(client.link.LastFailure().port, 8100);

    // A known name: nothing failed; the client waits for that server.
    ASSERT_TRUE(client.link.Connect(1, "10.0.0.77", CONNECT_JOIN, kGameType));
    // Each Connect starts afresh, so the HostNotFound of the call before is gone.
    EXPECT_EQ(client.link.LastFailure().kind, LinkFailure::None);
    EXPECT_EQ(client.link.WaitingHost(), "10.0.0.77");
    EXPECT_EQ(client.link.WaitingPort(), 8000);

    // A dispatcher that does not answer, or answers something else.
    client.endpoint.http.SetError("connection refused");
    // The dispatcher is asked within Connect, so this failure shows in the return value, unlike an
    // unknown host for a join or a matchmaker.
    EXPECT_FALSE(client.link.Connect(1, "http://10.0.0.9:8080", CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(client.link.LastFailure().kind, LinkFailure::LobbyNoAnswer);
    // For a dispatcher the host is the whole URL as given, and the detail is the text of the HTTP
    // layer.
    EXPECT_EQ(client.link.LastFailure().host, "http://10.0.0.9:8080");
    EXPECT_EQ(client.link.LastFailure().detail, "connection refused");
    // A line arrives, but it begins with neither "Server" nor "Client". That is told apart from no
    // answer at all.
    client.endpoint.http.SetHandler([](const std::string&) { return std::string("Maintenance"); });
    EXPECT_FALSE(client.link.Connect(1, "http://10.0.0.9:8080", CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(client.link.LastFailure().kind, LinkFailure::LobbyBadAnswer);
    // A dispatcher naming a server: the client waits for that one.
    client.endpoint.http.SetHandler([](const std::string&) { return std::string("Client/10.0.0.5/8000/7"); });
    ASSERT_TRUE(client.link.Connect(1, "http://10.0.0.9:8080", CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(client.link.LastFailure().kind, LinkFailure::None);
    // Address and port are taken from the second and third fields of the answer; the dispatcher's
    // own address is no longer the one waited for.
    EXPECT_EQ(client.link.WaitingHost(), "10.0.0.5");
    EXPECT_EQ(client.link.WaitingPort(), 8000);
}

TEST(Session, ServerTakesOneClientOfItsGameType) {
    sim::SimWorld world;
    Side server{world, kServer};
    Side first{world, kClient};
    Side second{world, "10.0.0.3"};
    RawPeer other{world, "10.0.0.4"};
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    other.SendKind(FRAME_JOIN, kServer, 8000, 8);  // another game type
    world.RunFor(10);
    // A join for another game gets silence, not a refusal, and takes up no place: the right client
    // can still join below.
    EXPECT_TRUE(other.got.empty());
    EXPECT_EQ(server.link.PeerCount(), 1);

    ASSERT_TRUE(first.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
    // Lets the first join arrive before the second is sent, so that it is certain who gets the
    // place.
    world.RunFor(10);
    ASSERT_TRUE(second.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
    // Thirty simulated seconds leave time for a late answer to the second client to show.
    world.RunFor(30000);
    EXPECT_EQ(first.link.GetRole(), ROLE_CLIENT);
    EXPECT_EQ(second.link.GetRole(), ROLE_NONE);  // a full server does not answer
    EXPECT_TRUE(second.events.empty());
    EXPECT_EQ(server.Count(NOTIFY_CLIENT_JOINED), 1u);
    EXPECT_EQ(server.link.PeerCount(), 2);

    // A second acceptance reaching a connected client changes nothing.
    NetFrame join;
    // The same kind serves as request and as acceptance; coming from the server's address and
    // port, it reads as an acceptance here.
    join.SetKind(FRAME_JOIN);
    world.Inject(kClient, first.link.LocalPort(), kServer, 8000, {join.Raw().begin(), join.Raw().end()});
    world.RunFor(10);
    EXPECT_EQ(first.Count(NOTIFY_CONNECTED), 1u);
}

TEST(Session, ProbesAreAdmittedThenBusy) {
    sim::SimWorld world;
    Side server{world, kServer};
    RawPeer a{world, "10.0.0.5"};
    RawPeer b{world, "10.0.0.6"};
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    a.SendKind(FRAME_PROBE, kServer, 8000);
    // The first probe has to be handled before the second is sent, since the order decides who is
    // admitted.
    world.RunFor(10);
    b.SendKind(FRAME_PROBE, kServer, 8000);
    world.RunFor(10);
    ASSERT_EQ(a.got.size(), 1u);
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(a.got[0].frame.Kind(), FRAME_ADMIT);
    // One admission holds the only place, although the first prober has not joined yet.
    EXPECT_EQ(b.got[0].frame.Kind(), FRAME_BUSY);
    EXPECT_EQ(server.link.PeerCount(), 1);  // probers are not peers

    // After a client has joined every probe is refused.
    Side server2{world, "10.0.0.11"};
    Side client{world, kClient};
    ASSERT_TRUE(server2.link.Connect(1, "", CONNECT_SERVE, kGameType));
    ASSERT_TRUE(client.link.Connect(1, "10.0.0.11", CONNECT_JOIN, kGameType));
    world.RunFor(10);
    ASSERT_EQ(client.link.GetRole(), ROLE_CLIENT);
    // Received frames pile up in the peer, so the list is emptied for the next count to cover new
    // answers only.
    a.got.clear();
    a.SendKind(FRAME_PROBE, "10.0.0.11", 8000);
    world.RunFor(10);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].frame.Kind(), FRAME_BUSY);

    // A probe to a client is ignored.
    a.got.clear();
    a.SendKind(FRAME_PROBE, kClient, client.link.LocalPort());
    world.RunFor(10);
    // Only a server answers probes; a client does not even say that it is busy.
    EXPECT_TRUE(a.got.empty());
}

// Echo requests are answered to anyone by a server and by a side still
// looking for its game; a client that has joined hears its server only.
TEST(Session, EchoIsAnsweredToAnyoneInAnyRole) {
    sim::SimWorld world;
    Side server{world, kServer};
    Side client{world, kClient};
    Side waiting{world, "10.0.0.3"};
    RawPeer stranger{world, "10.0.0.77"};
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    ASSERT_TRUE(client.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
    ASSERT_TRUE(waiting.link.Connect(1, "10.0.0.99", CONNECT_JOIN, kGameType));  // nobody there
    world.RunFor(10);
    for (Side* side : {&server, &client, &waiting}) {
        auto events = side->events;
        stranger.got.clear();
        stranger.SendKind(FRAME_ECHO, side->endpoint.host.Address(), side->link.LocalPort());
        world.RunFor(1000);
        if (side == &client) {
            EXPECT_TRUE(stranger.got.empty());
            EXPECT_EQ(client.link.EchoesAnswered() + client.link.EchoesDropped(), 0u);
            continue;
        }
        ASSERT_EQ(stranger.got.size(), 1u);
        EXPECT_EQ(stranger.got[0].frame.Kind(), FRAME_ECHO);
        EXPECT_EQ(side->events, events);
        EXPECT_EQ(side->link.DeliveryQueueSize(), 0u);
        EXPECT_EQ(side->link.ExpectedReceive(0), 0u);
        EXPECT_EQ(side->link.ExpectedReceive(1), 0u);
    }
}

TEST(Session, AForgedEchoDoesNotStartAnEndlessExchange) {
    sim::SimWorld world;
    Side server{world, kServer};
    Side client{world, kClient};
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    ASSERT_TRUE(client.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
    world.RunFor(10);
    // Taken once the join is complete, so that its datagrams are not counted.
    uint64_t before = world.DatagramsSent();
    // An echo to the server that claims to come from its client.
    NetFrame echo;
    echo.SetKind(FRAME_ECHO);
    // The source is the client's real address and port, so the server's answer does reach the
    // client. If the client answered that in turn, the two would go on without end. The injected
    // datagram itself is not in the count of those sent.
    world.Inject(kServer, 8000, kClient, client.link.LocalPort(), {echo.Raw().begin(), echo.Raw().end()});
    world.RunFor(10000);
    EXPECT_EQ(world.DatagramsSent() - before, 1u);  // one answer, not answered again
    // Nothing is left to happen either, so the exchange has ended and is not merely slow.
    EXPECT_EQ(world.PendingEvents(), 0u);
}

// The test plays the matchmaker by hand: it reads the lookups that arrive and sends or injects the
// replies it chooses, so that wrong ones can be tried as well.
struct Matchmaking : ::testing::Test {
    sim::SimWorld world{5};
    RawPeer matchmaker{world, kMatchmaker, 8100};
    Side a{world, kServer};
    Side b{world, kClient};

    void SetUp() override {
        // Gives the matchmaker's host a second address, from which a reply can come.
        world.AddAlias(kMatchmaker, "10.0.0.101");
        world.AddName("lobby.lan", kMatchmaker);
    }
    // The port is a 32-bit number in bytes 1 to 4 and the address is text from byte 5. The
    // parameter is wider than a port so that tests can send 65536.
    NetFrame Redirect(uint32_t port, const std::string& address) {
        NetFrame f;
        f.SetKind(FRAME_REDIRECT);
        f.SetU32(1, port);
        f.WriteText(5, address);
        return f;
    }
};

TEST_F(Matchmaking, FirstWaitsAsServerAndSecondIsRedirected) {
    ASSERT_TRUE(a.link.Connect(1, "lobby.lan", CONNECT_LOOKUP, kGameType));
    world.RunFor(10);
    ASSERT_EQ(matchmaker.Of(FRAME_LOOKUP).size(), 1u);
    EXPECT_EQ(matchmaker.got[0].frame.Get(1), kGameType);
    // A copy, since the list grows with the second lookup and a reference into it could then
    // dangle.
    RawPeer::Got lookupA = matchmaker.got[0];
    matchmaker.SendKind(FRAME_BECOME_SERVER, lookupA.from, lookupA.port);
    world.RunFor(10);
    EXPECT_EQ(a.events, std::vector<NotifyCode>{NOTIFY_SERVING});
    EXPECT_EQ(a.link.GetRole(), ROLE_SERVER);

    ASSERT_TRUE(b.link.Connect(1, kMatchmaker, CONNECT_LOOKUP, kGameType));
    world.RunFor(10);
    ASSERT_EQ(matchmaker.Of(FRAME_LOOKUP).size(), 2u);
    RawPeer::Got lookupB = matchmaker.got[1];
    // The matchmaker answers from another of its addresses: still its port.
    world.Inject(lookupB.from, lookupB.port, "10.0.0.101", 8100, [&] {
        // Names the address and port the first lookup came from. This works only because the
        // waiting side goes on to serve on the very port it asked from.
        NetFrame r = Redirect(lookupA.port, lookupA.from);
        return std::vector<uint8_t>(r.Raw().begin(), r.Raw().end());
    }());
    world.RunFor(100);
    // The redirect alone makes the second side join; the application does not call Connect again.
    EXPECT_EQ(b.events, std::vector<NotifyCode>{NOTIFY_CONNECTED});
    EXPECT_EQ(a.events, (std::vector<NotifyCode>{NOTIFY_SERVING, NOTIFY_CLIENT_JOINED}));
    EXPECT_EQ(b.link.PeerAddress(0), kServer);
    EXPECT_EQ(b.link.PeerPort(0), a.link.LocalPort());
}

TEST_F(Matchmaking, AnswersOnlyFromTheMatchmakersPortAndOnlyWhenValid) {
    ASSERT_TRUE(a.link.Connect(1, kMatchmaker, CONNECT_LOOKUP, kGameType));
    // Stands where the redirects point. If one of the bad ones were followed, a join would turn up
    // here, so an empty list shows that it was ignored.
    RawPeer server{world, "10.0.0.50", 9000};
    RawPeer stray{world, "10.0.0.60", 8101};
    uint16_t port = a.link.LocalPort();
    // Runs the world after each frame, so that it has been handled before the next one or the next
    // check.
    auto inject = [&](const NetFrame& f, const std::string& from, uint16_t fromPort) {
        world.Inject(kServer, port, from, fromPort, {f.Raw().begin(), f.Raw().end()});
        world.RunFor(10);
    };
    NetFrame become;
    become.SetKind(FRAME_BECOME_SERVER);
    // Both kinds of answer come from port 8101, one off the matchmaker's, and must have no effect.
    // The address is not what counts, as the test before this one shows.
    inject(become, "10.0.0.60", 8101);
    inject(Redirect(9000, "10.0.0.50"), "10.0.0.60", 8101);
    // Nobody was asked to join yet, so no acceptance counts, even from the
    // matchmaker's port.
    NetFrame accept;
    accept.SetKind(FRAME_JOIN);
    inject(accept, kMatchmaker, 8100);
    EXPECT_EQ(a.link.GetRole(), ROLE_NONE);
    EXPECT_TRUE(server.got.empty());

    // Malformed redirects from the right port are ignored too.
    NetFrame noNul = Redirect(9000, "10.0.0.50");
    // Fills everything from byte 5 to the end, the sequence bytes included, so that no NUL is left
    // to end the address.
    for (size_t i = 5; i < kFrameSize; ++i) noNul.Set(i, '1');
    // From byte 5, 340 characters fit with their NUL at 345. That NUL is overwritten and one is
    // put at 346 instead, so a search through the whole frame would find an end that lies outside
    // the payload.
    NetFrame nulInSequence = Redirect(9000, std::string(341, '1'));
    nulInSequence.Set(345, '1');  // the text would end in the sequence bytes
    nulInSequence.Set(346, 0);
    for (const NetFrame& bad :
         {noNul, nulInSequence, Redirect(0, "10.0.0.50"), Redirect(65536, "10.0.0.50"), Redirect(9000, "")})
        inject(bad, kMatchmaker, 8100);
    EXPECT_TRUE(server.got.empty());
    // Slot 0 still names the matchmaker. Had port 65536 been cut to 16 bits, it would have become
    // 0.
    EXPECT_EQ(a.link.PeerPort(0), 8100);

    // The session has survived all the bad frames: a valid redirect is still followed, with a
    // single join.
    inject(Redirect(9000, "10.0.0.50"), kMatchmaker, 8100);
    ASSERT_EQ(server.got.size(), 1u);
    EXPECT_EQ(server.got[0].frame.Kind(), FRAME_JOIN);
    EXPECT_EQ(server.got[0].frame.Get(1), kGameType);
    // The redirected server accepts; a late BECOME_SERVER is then ignored.
    server.SendKind(FRAME_JOIN, kServer, port);
    world.RunFor(10);
    EXPECT_EQ(a.link.GetRole(), ROLE_CLIENT);
    // The frame comes from the right port, but the order to serve counts only while the side has
    // no role, so a delayed one cannot turn a client into a server.
    inject(become, kMatchmaker, 8100);
    EXPECT_EQ(a.link.GetRole(), ROLE_CLIENT);
    EXPECT_EQ(a.events, std::vector<NotifyCode>{NOTIFY_CONNECTED});
}

TEST_F(Matchmaking, DirectJoinIgnoresMatchmakerFrames) {
    RawPeer server{world, "10.0.0.50", 8000};
    ASSERT_TRUE(a.link.Connect(1, "10.0.0.50", CONNECT_JOIN, kGameType));
    NetFrame become;
    become.SetKind(FRAME_BECOME_SERVER);
    for (uint16_t fromPort : {uint16_t(8000), uint16_t(8100)}) {
        // This one leaves from port 8000, the server being joined; the injected one tries 8000 and
        // then the matchmaker's usual port as well.
        server.Send(become, kServer, a.link.LocalPort());
        world.Inject(kServer, a.link.LocalPort(), "10.0.0.50", fromPort,
                     {become.Raw().begin(), become.Raw().end()});
    }
    world.RunFor(10);
    // Only a lookup gives these frames a meaning; after a direct join not even the host that was
    // asked can make this side a server.
    EXPECT_EQ(a.link.GetRole(), ROLE_NONE);
}

TEST(Session, OnlyLowerCaseHttpSchemeMeansTheDispatcher) {
    sim::SimWorld world;
    // Upper case, another scheme, a missing colon and a bare name: all four are taken as host
    // names for the matchmaker.
    for (const char* address : {"HTTP://lobby/x", "https://lobby/x", "http//lobby", "lobby"}) {
        Side side{world, kClient};
        ASSERT_TRUE(side.link.Connect(1, address, CONNECT_LOOKUP, kGameType));
        EXPECT_FALSE(side.link.UsingDispatcher()) << address;
        EXPECT_TRUE(side.endpoint.http.Requests().empty()) << address;
        // The text is kept whole as a host name, with nothing cut off, and goes with the
        // matchmaker's port.
        EXPECT_EQ(side.link.PeerAddress(0), address);
        EXPECT_EQ(side.link.PeerPort(0), 8100);
    }
}

TEST(Session, LeaveSendsQuitAndTheOtherSideIsClosed) {
    // Run both ways, because the two sides address each other through different slots.
    for (bool clientLeaves : {true, false}) {
        sim::SimWorld world;
        Side server{world, kServer};
        Side client{world, kClient};
        ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
        ASSERT_TRUE(client.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
        world.RunFor(10);
        Side& leaver = clientLeaves ? client : server;
        Side& other = clientLeaves ? server : client;
        leaver.link.Leave();
        world.RunFor(1000);
        ASSERT_EQ(other.Count(NOTIFY_CLOSED), 1u);
        EXPECT_EQ(other.events.back(), NOTIFY_CLOSED);
        // The quit can still be read after the close, so the application can tell a player who
        // left from a link that was lost.
        EXPECT_EQ(other.link.Incoming().Kind(), FRAME_QUIT);
        // The side that leaves is not notified of its own leaving.
        EXPECT_EQ(leaver.Count(NOTIFY_CLOSED), 0u);
    }
}

// A side that leaves with a frame still unacknowledged, and ends at once:
// the frame and the quit go out at once, outside the stop-and-wait queue,
// so the other side has both within the path's delay instead of finding the
// link lost much later. Whether the frame or only its acknowledgement was
// lost, the frame is delivered once and the quit after it.
TEST(Session, LeavingWithAFrameInFlightTellsThePeerAtOnce) {
    for (bool ackLost : {false, true}) {
        sim::SimWorld world;
        world.SetDefaultLink(Instant());
        Side server{world, kServer};
        auto client = std::make_unique<Side>(world, kClient);
        ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
        ASSERT_TRUE(client->link.Connect(1, kServer, CONNECT_JOIN, kGameType));
        world.RunFor(10);
        sim::LinkParams dead = Instant();
        dead.loss = 1.0;
        world.SetLink(ackLost ? kServer : kClient, ackLost ? kClient : kServer, dead);
        client->Send(6, 42);
        client->Send(FRAME_CHAT);
        world.RunFor(1000);
        ASSERT_EQ(client->link.SendQueueSize(0), 2u);
        world.SetDefaultLink(Instant());
        world.SetLink(kServer, kClient, Instant());
        world.SetLink(kClient, kServer, Instant());
        const uint64_t leftAt = world.NowMs();
        client->link.Leave();
        client.reset();  // the program ends
        ASSERT_TRUE(world.RunUntil([&] { return server.Count(NOTIFY_CLOSED) > 0; }, 200000));
        EXPECT_LE(server.times.back() - leftAt, 200u) << ackLost;
        ASSERT_EQ(server.frames.size(), 3u) << ackLost;
        EXPECT_EQ(server.frames[0].Get(1), 42);
        EXPECT_EQ(server.frames[1].Kind(), FRAME_CHAT);
        EXPECT_EQ(server.frames[2].Kind(), FRAME_QUIT);
        EXPECT_FALSE(server.link.LinkLost());
    }
}

// Only one way of the path works: the side that cannot hear its peer gives
// up after its attempts and tells the peer at once, which otherwise, with
// nothing of its own to send, would never notice.
TEST(Session, ASideThatGivesUpTellsItsPeer) {
    sim::SimWorld world;
    world.SetDefaultLink(Instant());
    Side server{world, kServer};
    Side client{world, kClient};
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    ASSERT_TRUE(client.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
    world.RunFor(10);
    sim::LinkParams dead = Instant();
    dead.loss = 1.0;
    world.SetLink(kClient, kServer, dead);
    const uint64_t t0 = world.NowMs();
    server.Send(6);
    ASSERT_TRUE(world.RunUntil([&] { return client.Count(NOTIFY_CLOSED) > 0; }, 600000));
    EXPECT_EQ(server.Count(NOTIFY_CLOSED), 1u);
    EXPECT_TRUE(server.link.LinkLost());
    EXPECT_GE(client.times.back() - t0, 50000u);
    EXPECT_LE(client.times.back() - t0, 50000u + kDeliveryPollMs);
    EXPECT_EQ(client.link.Incoming().Kind(), FRAME_QUIT);
    EXPECT_FALSE(client.link.LinkLost());
}

TEST(Session, NothingIsSentWithoutASession) {
    sim::SimWorld world;
    // Takes the join but does not answer, so the client stays without a session.
    RawPeer server{world, kServer, 8000};
    Side client{world, kClient};
    ASSERT_TRUE(client.link.Connect(1, kServer, CONNECT_JOIN, kGameType));
    world.RunFor(10);
    // The join has arrived by now and is removed; whatever comes after it would be wrong.
    server.got.clear();
    // Refused at once and not queued for a later session.
    EXPECT_FALSE(client.link.SendChat("hello"));
    client.link.Leave();
    // Long enough for a delayed or repeated frame to show. After Leave there is neither a quit, as
    // nobody has joined, nor another join.
    world.RunFor(100000);
    EXPECT_TRUE(server.got.empty());
}

TEST(Session, ServeFailsWhenThePortIsTaken) {
    sim::SimWorld world;
    Side first{world, kServer};
    Side second{world, kServer};
    EXPECT_TRUE(first.link.Connect(1, "", CONNECT_SERVE, kGameType));
    EXPECT_FALSE(second.link.Connect(1, "", CONNECT_SERVE, kGameType));
    // A failed attempt leaves the link as it was: no role, and no notification of serving.
    EXPECT_EQ(second.link.GetRole(), ROLE_NONE);
    EXPECT_TRUE(second.events.empty());
    // Other ports come from the settings.
    Side third{world, kServer, NetPorts{8001, 8100}};
    // The same address with another port does not clash with the first server.
    EXPECT_TRUE(third.link.Connect(1, "", CONNECT_SERVE, kGameType));
    EXPECT_EQ(third.link.LocalPort(), 8001);
}

}  // namespace
}  // namespace gin::test
