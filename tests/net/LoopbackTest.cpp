// Real sockets on 127.0.0.1: direct join, the matchmaker and the dispatcher
// of the reference lobby, echo and quit. Every port is a free one.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "net/NetLink.h"
#include "net/Rejoin.h"
#include "platform/qt/QtPlatform.h"
#include "tests/net/FakeSignalLobby.h"
#include "tests/net/RealSides.h"
#include "tests/tools/lobby/LobbyTestSupport.h"
#include "tools/lobby/Lobby.h"

namespace gin::test {
namespace {

// Joins real links over loopback sockets, with both ends, the lobby and the waiting test in one
// process. They share a single event loop, and WaitFor pumps it until a condition holds, so what
// arrives later than the call that caused it is checked after such a wait. Every way of joining
// ends in the same exchange, a frame each way and then a quit. The platform is a local static so
// that it is built on first use, after main has created the application object that Qt needs.
qt::QtPlatform& Real() {
    static qt::QtPlatform platform;
    return platform;
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return PumpUntil(done, ms);
}

struct RealSide : Heard {
    explicit RealSide(NetPorts ports = {0, 0}) : link(Real().platform, ports) { Listen(link); }
    uint8_t Slot() const { return link.GetRole() == ROLE_SERVER ? 1 : 0; }
    NetLink link;
};

void ExchangeAndQuit(RealSide& server, RealSide& client) {
    test::ExchangeAndQuit(server, client, 5000);
}

// The sockets hold both families: a join to the IPv6 loopback address
// reaches a server that serves on all addresses, and an IPv4 join to the
// same server is still seen with its dotted address.
TEST(Loopback, DirectJoinOverIpv6AndIpv4OnOneServer) {
    RealSide server;
    ASSERT_TRUE(server.link.Connect(2, "", CONNECT_SERVE, kGameType));
    RealSide six{NetPorts{server.link.LocalPort(), 0}};
    ASSERT_TRUE(six.link.Connect(1, "::1", CONNECT_JOIN, kGameType));
    ASSERT_TRUE(WaitFor([&] { return six.link.GetRole() == ROLE_CLIENT; }));
    EXPECT_EQ(six.link.PeerAddress(0), "::1");
    EXPECT_EQ(server.link.PeerAddress(1), "::1");
    six.link.SendChat("over six");
    ASSERT_TRUE(WaitFor([&] { return server.frames.size() == 1; }));
    EXPECT_EQ(server.frames[0].ReadText(1), "over six");
    RealSide four{NetPorts{server.link.LocalPort(), 0}};
    ASSERT_TRUE(four.link.Connect(1, "127.0.0.1", CONNECT_JOIN, kGameType));
    ASSERT_TRUE(WaitFor([&] { return four.link.GetRole() == ROLE_CLIENT; }));
    EXPECT_EQ(server.link.PeerAddress(2), "127.0.0.1");
}

TEST(Loopback, DirectJoinByNameEchoAndQuit) {
    RealSide server;
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    ASSERT_NE(server.link.LocalPort(), 0);
    // A second server cannot take the same port.
    RealSide taken{NetPorts{server.link.LocalPort(), 0}};
    EXPECT_FALSE(taken.link.Connect(1, "", CONNECT_SERVE, kGameType));

    RealSide client{NetPorts{server.link.LocalPort(), 0}};
    ASSERT_TRUE(client.link.Connect(1, "localhost", CONNECT_JOIN, kGameType));
    ASSERT_TRUE(WaitFor([&] { return client.link.GetRole() == ROLE_CLIENT; }));
    EXPECT_EQ(server.events, (std::vector<NotifyCode>{NOTIFY_SERVING, NOTIFY_CLIENT_JOINED}));
    EXPECT_EQ(client.link.PeerAddress(0), "127.0.0.1");

    // Echo from a stranger to the server, answered to its own port.
    auto stranger = Real().sockets.CreateUdpSocket();
    ASSERT_TRUE(stranger->Bind(0));
    NetFrame echo;
    echo.SetKind(FRAME_ECHO);
    ASSERT_EQ(stranger->SendTo(echo.Raw().data(), kFrameSize, "127.0.0.1", server.link.LocalPort()), 350);
    ASSERT_TRUE(WaitFor([&] { return stranger->HasPending(); }));
    NetFrame answer;
    std::string from;
    uint16_t port = 0;
    EXPECT_EQ(stranger->ReceiveFrom(answer.Raw().data(), kFrameSize, from, port), 350);
    EXPECT_EQ(answer.Kind(), FRAME_ECHO);
    EXPECT_EQ(port, server.link.LocalPort());
    // Short datagrams are dropped without an answer.
    ASSERT_EQ(stranger->SendTo(echo.Raw().data(), 100, "127.0.0.1", server.link.LocalPort()), 100);
    Real().loop.PumpWait(100);
    EXPECT_FALSE(stranger->HasPending());
    // The client's socket is connected to its server: a stranger's datagrams
    // never reach it.
    ASSERT_EQ(stranger->SendTo(echo.Raw().data(), kFrameSize, "127.0.0.1", client.link.LocalPort()), 350);
    Real().loop.PumpWait(200);
    EXPECT_FALSE(stranger->HasPending());
    EXPECT_EQ(client.link.EchoesAnswered() + client.link.EchoesDropped(), 0u);

    ExchangeAndQuit(server, client);
}

// The socket's read path: the peer's datagram is read first even behind a
// queue of strangers' ones, and of the strangers only a budget per window
// is taken on (the rest are dropped unread).
TEST(Loopback, ThePeerGoesFirstAndStrangersHaveABudget) {
    auto own = Real().sockets.CreateUdpSocket();
    auto peer = Real().sockets.CreateUdpSocket();
    auto stranger = Real().sockets.CreateUdpSocket();
    ASSERT_TRUE(own->Bind(0) && peer->Bind(0) && stranger->Bind(0));
    own->SetPeer("127.0.0.1", peer->LocalPort());
    std::vector<std::pair<uint8_t, uint16_t>> got;  // kind and source port, in the order read
    own->SetReadyHandler([&] {
        NetFrame f;
        std::string from;
        uint16_t port = 0;
        while (own->HasPending())
            if (own->ReceiveFrom(f.Raw().data(), kFrameSize, from, port) == long(kFrameSize))
                got.emplace_back(f.Kind(), port);
    });
    NetFrame junk;
    junk.SetKind(FRAME_ECHO);
    NetFrame game;
    game.SetKind(6);
    for (int i = 0; i < 100; ++i)
        stranger->SendTo(junk.Raw().data(), kFrameSize, "127.0.0.1", own->LocalPort());
    peer->SendTo(game.Raw().data(), kFrameSize, "127.0.0.1", own->LocalPort());
    for (int i = 0; i < 100; ++i)
        stranger->SendTo(junk.Raw().data(), kFrameSize, "127.0.0.1", own->LocalPort());
    ASSERT_TRUE(WaitFor([&] { return got.size() >= 150; }));
    Real().loop.PumpWait(50);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), std::make_pair(uint8_t(6), peer->LocalPort()));
    // In a new window, 400 more at once from strangers: at most the budget.
    Real().loop.PumpWait(150);
    got.clear();
    for (int i = 0; i < 400; ++i)
        stranger->SendTo(junk.Raw().data(), kFrameSize, "127.0.0.1", own->LocalPort());
    ASSERT_TRUE(WaitFor([&] { return !got.empty(); }));
    Real().loop.PumpWait(20);
    EXPECT_LE(got.size(), 200u);
}

// A home router between a client and its server: each source of the
// client's gets a port of its own towards the server (so a fresh socket is
// a new address for the server), it can cut the path, and it keeps what it
// sees of resume requests.
struct Router {
    explicit Router(uint16_t serverPort) : serverPort_(serverPort), front(Real().sockets.CreateUdpSocket()) {
        front->Bind(0);
        front->SetReadyHandler([this] {
            NetFrame f;
            std::string from;
            uint16_t port = 0;
            while (front->HasPending()) {
                if (front->ReceiveFrom(f.Raw().data(), kFrameSize, from, port) != long(kFrameSize)) continue;
                if (f.Kind() == FRAME_RESUME) seenResumes.push_back(f);
                if (cut) continue;
                Outward(port).SendTo(f.Raw().data(), kFrameSize, "127.0.0.1", serverPort_);
            }
        });
    }
    uint16_t Port() const { return front->LocalPort(); }
    UdpSocket& Outward(uint16_t inner) {
        auto& out = mappings[inner];
        if (!out) {
            out = Real().sockets.CreateUdpSocket();
            out->Bind(0);
            UdpSocket* raw = out.get();
            out->SetReadyHandler([this, raw, inner] {
                NetFrame f;
                std::string from;
                uint16_t port = 0;
                while (raw->HasPending())
                    if (raw->ReceiveFrom(f.Raw().data(), kFrameSize, from, port) == long(kFrameSize) && !cut)
                        front->SendTo(f.Raw().data(), kFrameSize, "127.0.0.1", inner);
            });
        }
        return *out;
    }
    uint16_t serverPort_;
    std::unique_ptr<UdpSocket> front;
    std::map<uint16_t, std::unique_ptr<UdpSocket>> mappings;
    std::vector<NetFrame> seenResumes;
    bool cut = false;
};

// Real sockets: a cut path suspends both sides, the client comes back from
// a fresh socket (a new mapping of its router), and what was in flight
// arrives once. Then resume requests from elsewhere: a wrong token, the
// seen request replayed, a flood, and one after the match: refused,
// counted, the seat stays.
TEST(Loopback, AClientComesBackAtANewAddressAndStrangersCannotTakeItsSeat) {
    RealSide server;
    for (NetLink* link : {&server.link}) {
        link->SetResumeGrace(20000);
        link->SetResendInterval(200);
        link->SetAttemptLimit(3);
    }
    ASSERT_TRUE(server.link.Connect(1, "", CONNECT_SERVE, kGameType));
    Router router(server.link.LocalPort());
    RealSide client{NetPorts{router.Port(), 0}};
    client.link.SetResumeGrace(20000);
    client.link.SetResendInterval(200);
    client.link.SetAttemptLimit(3);
    ASSERT_TRUE(client.link.Connect(1, "127.0.0.1", CONNECT_JOIN, kGameType));
    ASSERT_TRUE(
        WaitFor([&] { return client.link.GetRole() == ROLE_CLIENT && server.link.PeerCount() == 2; }));
    ASSERT_TRUE(client.link.ResumeAgreed());
    ASSERT_TRUE(server.link.ResumeAgreed());
    const uint16_t seatBefore = server.link.PeerPort(1);
    const uint16_t clientPortBefore = client.link.LocalPort();

    router.cut = true;
    client.link.SendChat("sent in the cut");
    server.link.SendChat("also in the cut");
    ASSERT_TRUE(WaitFor([&] { return client.link.Suspended() && server.link.Suspended(); }));
    // The router comes back with new ports for everyone: only the client's
    // return to its seat brings the match back.
    router.mappings.clear();
    router.cut = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            return server.frames.size() == 1 && client.frames.size() == 1 && !client.link.Resuming() &&
                   server.link.ResumeStats().accepted == 1;
        },
        10000));
    EXPECT_EQ(server.frames[0].ReadText(1), "sent in the cut");
    EXPECT_EQ(client.frames[0].ReadText(1), "also in the cut");
    EXPECT_NE(client.link.LocalPort(), clientPortBefore);
    EXPECT_NE(server.link.PeerPort(1), seatBefore);
    EXPECT_EQ(server.link.ResumeStats().accepted, 1u);
    EXPECT_EQ(server.Count(NOTIFY_CLOSED) + client.Count(NOTIFY_CLOSED), 0u);
    ASSERT_FALSE(router.seenResumes.empty());
    const uint16_t seat = server.link.PeerPort(1);
    const ResumeCounters& stats = server.link.ResumeStats();

    auto stranger = Real().sockets.CreateUdpSocket();
    ASSERT_TRUE(stranger->Bind(0));
    auto sendToServer = [&](const NetFrame& f) {
        stranger->SendTo(f.Raw().data(), kFrameSize, "127.0.0.1", server.link.LocalPort());
    };
    NetFrame wrong = router.seenResumes.back();
    wrong[kResumeTokenOffset + 3] ^= 0x40;
    wrong.SetU32(kResumeAttemptOffset, wrong.GetU32(kResumeAttemptOffset) + 1);
    sendToServer(wrong);
    sendToServer(router.seenResumes.back());
    ASSERT_TRUE(WaitFor([&] { return stats.wrongToken == 1 && stats.replayed == 1; }));
    for (int i = 0; i < 1000; ++i) sendToServer(wrong);
    Real().loop.PumpWait(200);
    EXPECT_LE(stats.wrongToken, 1u + ResumeLimits{}.perSource);
    EXPECT_EQ(server.link.PeerPort(1), seat);
    // The chat still goes both ways at the seat.
    client.link.SendChat("still here");
    ASSERT_TRUE(WaitFor([&] { return server.frames.size() == 2; }));

    // After the match even a request with the right token and a new number.
    server.link.Leave();
    NetFrame late = router.seenResumes.back();
    late.SetU32(kResumeAttemptOffset, late.GetU32(kResumeAttemptOffset) + 5);
    Real().loop.PumpWait(1100);  // the stranger's budget refills
    sendToServer(late);
    ASSERT_TRUE(WaitFor([&] { return stats.finished == 1; }));
    EXPECT_EQ(server.link.PeerPort(1), seat);
    EXPECT_EQ(stats.accepted, 1u);
}

// The lobby with its waiting list in memory, or in a Redis of the test's own.
struct WithLobby : ::testing::TestWithParam<std::string> {
    // Declared before the lobby and therefore destroyed after it, so the store outlives the
    // service that uses it.
    RedisServer redis;
    lobby::Lobby service;
    void SetUp() override {
        lobby::Options options;
        // Port 0 asks for free ports; the tests learn them from HttpPort and UdpPort once the
        // lobby runs.
        options.httpPort = 0;
        options.udpPort = 0;
        if (GetParam() == "redis") {
            ASSERT_TRUE(redis.Start());
            options.redisUrl = redis.Url();
        }
        std::string error;
        ASSERT_TRUE(service.Start(options, error)) << error;
    }
};

TEST_P(WithLobby, MatchmakerPairsTwoSeekers) {
    NetPorts ports{0, service.UdpPort()};
    RealSide first{ports}, second{ports};
    ASSERT_TRUE(first.link.Connect(1, "127.0.0.1", CONNECT_LOOKUP, kGameType));
    ASSERT_TRUE(WaitFor([&] { return first.link.GetRole() == ROLE_SERVER; }));
    ASSERT_TRUE(WaitFor([&] { return first.link.EchoesAnswered() > 0; }));  // the lobby's probe
    ASSERT_TRUE(second.link.Connect(1, "127.0.0.1", CONNECT_LOOKUP, kGameType));
    ASSERT_TRUE(WaitFor([&] { return second.link.GetRole() == ROLE_CLIENT; }));
    EXPECT_EQ(first.events, (std::vector<NotifyCode>{NOTIFY_SERVING, NOTIFY_CLIENT_JOINED}));
    EXPECT_EQ(second.link.PeerPort(0), first.link.LocalPort());
    ExchangeAndQuit(first, second);
}

TEST_P(WithLobby, DispatcherPairsTwoSeekersThroughAProbe) {
    std::string base = "http://127.0.0.1:" + std::to_string(service.HttpPort()) + "/lobby";
    RealSide first, second;
    ASSERT_TRUE(first.link.Connect(1, base, CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(first.link.GetRole(), ROLE_SERVER);  // "Server" arrives within Connect
    // The lobby offers a server once it has answered the lobby's echo; both
    // sides share this thread, so the first answers before the second asks.
    ASSERT_TRUE(WaitFor([&] { return first.link.EchoesAnswered() > 0; }));
    ASSERT_TRUE(second.link.Connect(1, base, CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(second.link.ServerPort(), first.link.LocalPort());
    ASSERT_TRUE(WaitFor([&] { return second.link.GetRole() == ROLE_CLIENT; }));
    EXPECT_EQ(first.link.AdmittedCount(), 2);
    EXPECT_EQ(first.Count(NOTIFY_CLIENT_JOINED), 1u);
    ExchangeAndQuit(first, second);
    // Nobody waits any more: a third seeker is made a server.
    RealSide third;
    ASSERT_TRUE(third.link.Connect(1, base, CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(third.link.GetRole(), ROLE_SERVER);
}

TEST_P(WithLobby, DeadDispatcherIsNoAnswerSoon) {
    qt::CurlHttp http(500, 1000);
    // A port that refuses, and a page that is not an answer.
    EXPECT_FALSE(http.GetFirstLine("http://127.0.0.1:1/start.asp").has_value());
    EXPECT_EQ(http.LastError(), "connection refused");
    auto page = http.GetFirstLine("http://127.0.0.1:" + std::to_string(service.HttpPort()) + "/nothing");
    // No answer at all is fine, and so is a line that could not be taken for a pairing. With start
    // position 0, rfind only tests whether the line begins with "Client".
    EXPECT_TRUE(!page || (*page != "Server" && page->rfind("Client", 0) != 0));
}

// The game server's public side as its router gives it: one real socket,
// which the router's restart replaces with one on another port (the old
// one is closed, so what is sent to it is lost); the server's socket keeps
// its object and reports the port it has now, as a server behind a port
// forward names its public port.
struct MappedSocket : UdpSocket {
    MappedSocket() : inner(Real().sockets.CreateUdpSocket()) {}
    bool Bind(uint16_t port) override { return inner->Bind(port); }
    uint16_t LocalPort() const override { return inner->LocalPort(); }
    void SetReadyHandler(std::function<void()> h) override {
        ready = std::move(h);
        inner->SetReadyHandler(ready);
    }
    bool HasPending() const override { return inner->HasPending(); }
    long SendTo(const uint8_t* d, size_t n, const std::string& host, uint16_t port) override {
        return cut ? long(n) : inner->SendTo(d, n, host, port);
    }
    long ReceiveFrom(uint8_t* b, size_t c, std::string& from, uint16_t& port) override {
        const long n = inner->ReceiveFrom(b, c, from, port);
        return cut ? -1 : n;
    }
    bool cut = false;  // the cable: nothing in or out
    void Remap() {
        auto fresh = Real().sockets.CreateUdpSocket();
        fresh->Bind(0);
        fresh->SetReadyHandler(ready);
        inner = std::move(fresh);
    }
    std::unique_ptr<UdpSocket> inner;
    std::function<void()> ready;
};
struct MappedFactory : SocketFactory {
    std::unique_ptr<UdpSocket> CreateUdpSocket() override {
        auto s = std::make_unique<MappedSocket>();
        last = s.get();
        return s;
    }
    MappedSocket* last = nullptr;
};

// Two sides paired by the dispatcher, both able to come back, the server's
// public side behind a router that can restart.
struct LobbyMatch {
    explicit LobbyMatch(const std::string& base, uint32_t serverGrace = 20000, bool probed = true) {
        server.link.SetResumeGrace(serverGrace);
        client.link.SetResumeGrace(20000);
        for (NetLink* l : {&server.link, &client.link}) {
            l->SetResendInterval(200);
            l->SetAttemptLimit(3);
        }
        EXPECT_TRUE(server.link.Connect(1, base, CONNECT_LOOKUP, kGameType));
        if (probed) {
            EXPECT_TRUE(WaitFor([&] { return server.link.EchoesAnswered() > 0; }));  // the lobby's probe
        }
        EXPECT_TRUE(client.link.Connect(1, base, CONNECT_LOOKUP, kGameType));
        EXPECT_TRUE(
            WaitFor([&] { return client.link.GetRole() == ROLE_CLIENT && server.link.PeerCount() == 2; }));
        EXPECT_TRUE(client.link.ResumeAgreed() && server.link.ResumeAgreed());
    }
    MappedFactory router;
    struct Server : Heard {
        explicit Server(MappedFactory& f)
            : platform{Real().clock, Real().timers, f, Real().meeting, &Real().random}, link(platform) {
            Listen(link);
        }
        Platform platform;
        NetLink link;
    } server{router};
    RealSide client;
};

// The server's router restarts and its public port changes: only the lobby
// knows where the server is now. The client comes back there, what was in
// flight arrives once, and a stranger's lookups with a key of its own find
// nothing and change nothing.
TEST_P(WithLobby, AClientComesBackThroughTheLobbyAfterTheServersPortChanged) {
    const std::string base = "http://127.0.0.1:" + std::to_string(service.HttpPort()) + "/lobby";
    LobbyMatch m(base);
    ASSERT_NE(m.router.last, nullptr);
    const uint16_t before = m.server.link.LocalPort();
    m.router.last->Remap();
    ASSERT_NE(m.server.link.LocalPort(), before);
    m.client.link.SendChat("sent while the router restarted");
    m.server.link.SendChat("also then");
    qt::CurlHttp stranger(500, 2000);
    const std::string strangerKey =
        base + "/rejoin.asp?type=9&port=4000&key=" + Sha256Hex("a key of another match");
    int strangerLookups = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (strangerLookups < 20 && stranger.GetFirstLine(strangerKey) == "Rejoin unknown")
                ++strangerLookups;
            return m.server.frames.size() == 1 && m.client.frames.size() == 1 && !m.client.link.Resuming();
        },
        15000));
    EXPECT_GT(strangerLookups, 0);
    EXPECT_EQ(m.server.frames[0].ReadText(1), "sent while the router restarted");
    EXPECT_EQ(m.client.frames[0].ReadText(1), "also then");
    EXPECT_EQ(m.client.link.PeerPort(0), m.server.link.LocalPort());
    EXPECT_GE(m.server.link.RejoinStats().waitsTaken, 1u);
    EXPECT_GE(m.client.link.RejoinStats().found, 1u);
    EXPECT_EQ(m.client.link.RejoinStats().answered, 1u);
    EXPECT_EQ(m.server.link.ResumeStats().accepted, 1u);
    EXPECT_EQ(m.server.Count(NOTIFY_CLOSED) + m.client.Count(NOTIFY_CLOSED), 0u);
    // Play goes on at the new port.
    m.client.link.SendChat("still here");
    ASSERT_TRUE(WaitFor([&] { return m.server.frames.size() == 2; }));
}

// The server's wait at the lobby lasts as long as the server waits: a client
// that asks after that finds nothing and goes on trying the old address until
// its own time is up, as without the lobby.
TEST_P(WithLobby, AClientThatAsksAfterTheServersWaitEndedFindsNothing) {
    const std::string base = "http://127.0.0.1:" + std::to_string(service.HttpPort()) + "/lobby";
    LobbyMatch m(base, 2000);
    m.router.last->Remap();
    // Only the server has something in flight: it gives up after its grace.
    m.server.link.SendChat("lost");
    ASSERT_TRUE(WaitFor([&] { return m.server.Count(NOTIFY_CLOSED) == 1; }, 10000));
    EXPECT_GE(m.server.link.RejoinStats().waitsTaken, 1u);
    const auto waited = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() - waited > std::chrono::seconds(1); }));
    m.client.link.SendChat("too late");
    ASSERT_TRUE(WaitFor([&] { return m.client.link.RejoinStats().lookups >= 2; }, 10000));
    EXPECT_EQ(m.client.link.RejoinStats().found, 0u);
    EXPECT_TRUE(m.client.link.Resuming());
    EXPECT_EQ(m.client.Count(NOTIFY_CLOSED), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothStores, WithLobby, ::testing::Values("memory", "redis"));

// A lobby that has gone away (the requests block until they fail) is asked
// again only after a quiet while, not at every resume request.
TEST(LobbyGone, TheReturningClientAsksItSeldom) {
    lobby::Lobby service;
    lobby::Options options;
    options.httpPort = 0;
    options.udpPort = 0;
    std::string error;
    ASSERT_TRUE(service.Start(options, error)) << error;
    LobbyMatch m("http://127.0.0.1:" + std::to_string(service.HttpPort()));
    service.Stop();
    m.router.last->Remap();
    m.client.link.SendChat("to a server that moved");
    ASSERT_TRUE(WaitFor([&] { return m.client.link.Resuming(); }));
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        WaitFor([&] { return std::chrono::steady_clock::now() - since > std::chrono::seconds(7); }, 10000));
    // At the round's start, then not before kRejoinQuietMs (the round asks
    // the server every 2 s meanwhile).
    EXPECT_EQ(m.client.link.RejoinStats().lookups, 1u);
    EXPECT_GE(m.client.link.ResumeAttempts(), 1u);
}

// A lobby that does not know the requests is asked once by each side; the
// client then comes back to the server's address only, as before.
TEST(LobbyWithoutRejoin, EachSideAsksOnceAndTheClientComesBackDirectly) {
    ThreadedLobby lobby([](FakeSignalLobby& l) { l.knowsRejoin = false; });
    LobbyMatch m(lobby.Base(), 20000, false);
    m.router.last->cut = true;
    m.client.link.SendChat("in the cut");
    m.server.link.SendChat("also in the cut");
    // Each side has heard that the lobby cannot (a request without an
    // answer is asked again), and asks no more.
    ASSERT_TRUE(WaitFor(
        [&] {
            return m.client.link.Suspended() && m.server.link.Suspended() &&
                   m.server.link.RejoinStats().lobbyCannot && m.client.link.RejoinStats().lobbyCannot;
        },
        20000))
        << m.server.link.RejoinStats().waits << " waits, " << m.client.link.RejoinStats().lookups
        << " lookups";
    const uint64_t asked = m.server.link.RejoinStats().waits + m.client.link.RejoinStats().lookups;
    m.router.last->cut = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            return m.server.frames.size() == 1 && m.client.frames.size() == 1 && !m.client.link.Resuming();
        },
        10000));
    EXPECT_EQ(m.server.link.RejoinStats().waits + m.client.link.RejoinStats().lookups, asked);
    for (const RejoinCounters& r : {m.server.link.RejoinStats(), m.client.link.RejoinStats()}) {
        EXPECT_GE(r.waits + r.lookups, 1u);
        EXPECT_EQ(r.waitsTaken + r.found, 0u);
    }
    EXPECT_EQ(m.server.link.ResumeStats().accepted, 1u);
}

// A lobby that takes the requests to come back and never answers, as when
// this side's own network is what dropped: both sides ask it, and while the
// requests are out the event loop goes on (its timers fire, giving up takes
// effect at once). The links go while their requests are still out; the
// answers that come after (the lobby closes them) find nothing.
TEST(LobbySilent, TheEventLoopRunsWhileTheLobbyIsAsked) {
    auto lobby = std::make_unique<ThreadedLobby>([](FakeSignalLobby& l) { l.silentRejoin = true; });
    auto held = [&] {
        return lobby->Get<int>([](FakeSignalLobby& l) {
            int n = 0;
            for (const std::string& r : l.requests) n += r.rfind("/rejoin.asp?", 0) == 0;
            return n;
        });
    };
    {
        LobbyMatch m(lobby->Base(), 20000, false);
        m.router.last->cut = true;
        m.client.link.SendChat("in the cut");
        m.server.link.SendChat("also in the cut");
        ASSERT_TRUE(WaitFor([&] { return held() >= 2; }, 20000));
        EXPECT_TRUE(m.server.link.RejoinAsking());
        EXPECT_TRUE(m.client.link.RejoinAsking());
        bool fired = false;
        QTimer::singleShot(1, [&] { fired = true; });
        ASSERT_TRUE(WaitFor([&] { return fired; }, 4000));
        EXPECT_TRUE(m.client.link.RejoinAsking()) << "the loop waited for the lobby";
        m.client.link.GiveUp();
        EXPECT_TRUE(m.client.link.LinkLost());
        EXPECT_FALSE(m.client.link.RejoinAsking());
        EXPECT_EQ(m.client.Count(NOTIFY_CLOSED), 1u);
        EXPECT_FALSE(m.server.link.LinkLost());
        EXPECT_EQ(held(), 2);  // one request at a time each
    }
    // The lobby closes the requests it held: their answers reach links that
    // are gone.
    lobby.reset();
    EXPECT_TRUE(WaitFor([] { return Real().http.Pending() == 0; }, 10000));
}

// The handler is given address, game type, port, mode and session id. The waiting list carries
// over from call to call, so the order of these lines matters.
TEST(LobbyPairing, BusyAndSilentServersAreReplaced) {
    lobby::Lobby service;  // not started: only its answers are used
    EXPECT_EQ(service.HandleStart("10.0.0.1", "9", "5000", "WANT_CONNECT", ""), "Server");
    EXPECT_EQ(service.HandleStart("10.0.0.3", "8", "5002", "WANT_CONNECT", ""), "Server");  // other game
    EXPECT_EQ(service.HandleStart("10.0.0.2", "9", "5001", "WANT_CONNECT", ""), "Client/10.0.0.1/5000/1");
    // Offered servers are not offered twice: the one who found it busy waits.
    EXPECT_EQ(service.HandleStart("10.0.0.2", "9", "5001", "SERVER_BUSY", "1"), "Server");
    EXPECT_EQ(service.HandleStart("10.0.0.4", "9", "5003", "WANT_CONNECT", ""), "Client/10.0.0.2/5001/3");
    EXPECT_EQ(service.HandleStart("10.0.0.4", "9", "5003", "SERVER_NORESPONSE", "3"), "Server");
    // A server that ended is forgotten; the next seeker waits itself.
    EXPECT_EQ(service.HandleEnd("10.0.0.4", "5003", "Server"), "OK");
    EXPECT_EQ(service.HandleStart("10.0.0.5", "9", "5004", "WANT_CONNECT", ""), "Server");
    // A seeker asking again does not find itself.
    EXPECT_EQ(service.HandleStart("10.0.0.5", "9", "5004", "WANT_CONNECT", ""), "Server");
    // Bad requests.
    for (auto [type, port, mode] :
         {std::tuple{"x", "5000", "WANT_CONNECT"}, std::tuple{"9", "0", "WANT_CONNECT"},
          std::tuple{"9", "70000", "WANT_CONNECT"}, std::tuple{"9", "5000", "PLEASE"}})
        EXPECT_EQ(service.HandleStart("10.0.0.6", type, port, mode, ""), "Error");
}

}  // namespace
}  // namespace gin::test
