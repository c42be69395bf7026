// The HTTP dispatcher path in simulation: requests, answers, probes and the
// retry loop.

#include <gtest/gtest.h>

#include <deque>

#include "tests/net/SimSides.h"

namespace gin::test {
namespace {

// Drives the lookup behind CONNECT_LOOKUP without real HTTP: the fixture's handler takes replies
// from a queue and records each URL with its simulated time. A reply naming a server leads to a
// probe; a busy answer or 15 seconds of silence brings the next request, with the reason as mode
// and the id of the previous reply, while an admission leads on to the join. The reply Server ends
// the search by making this side the server. Replies must be queued before Connect, because the
// first request goes out inside that call.
constexpr const char* kBase = "http://lobby.example/gin";
constexpr const char* kSelf = "10.0.0.2";

// A side that looks up through a scripted dispatcher.
struct Dispatcher : ::testing::Test {
    sim::SimWorld world{9};
    Side self{world, kSelf};
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> requests;
    std::vector<uint64_t> requestTimes;

    void SetUp() override {
        world.SetDefaultLink(Instant());
        self.endpoint.http.SetHandler([this](const std::string& url) -> std::optional<std::string> {
            requests.push_back(url);
            requestTimes.push_back(world.NowMs());
            // The report of a session's end is recorded like the others but takes no reply from
            // the queue.
            if (url.find("/end.asp?") != std::string::npos) return "OK";
            // An exhausted queue acts as a failed request, which ends the search.
            if (answers.empty()) return std::nullopt;
            auto a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    // The id goes in as given, so a caller must pass it already escaped. It is empty for the first
    // request, when no reply has named a session yet.
    std::string Start(const std::string& mode, const std::string& id = "") const {
        return std::string(kBase) + "/start.asp?type=9&port=" + std::to_string(self.link.LocalPort()) +
               "&mode=" + mode + "&ID=" + id;
    }
};

TEST_F(Dispatcher, ServerAnswerMakesThisSideTheServer) {
    answers = {"Server/ignored/9/9"};
    ASSERT_TRUE(self.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType));
    EXPECT_TRUE(self.link.UsingDispatcher());
    EXPECT_EQ(self.events, std::vector<NotifyCode>{NOTIFY_SERVING});
    EXPECT_EQ(self.link.GetRole(), ROLE_SERVER);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], Start("WANT_CONNECT"));
    // The parts after Server in the reply are not used: the port is this side's own, not 9.
    EXPECT_EQ(self.link.ServerPort(), self.link.LocalPort());

    // Its client joins on the free port; its quit ends the dispatcher session.
    Side client{world, "10.0.0.3", NetPorts{self.link.LocalPort(), 8100}};
    // The client was given this side's local port as its server port, so its join goes where this
    // side listens.
    ASSERT_TRUE(client.link.Connect(1, kSelf, CONNECT_JOIN, kGameType));
    world.RunFor(10);
    EXPECT_EQ(self.Count(NOTIFY_CLIENT_JOINED), 1u);
    client.link.Leave();
    world.RunFor(1000);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1],
              std::string(kBase) + "/end.asp?port=" + std::to_string(self.link.LocalPort()) + "&mode=Server");
    EXPECT_EQ(self.Count(NOTIFY_CLOSED), 1u);
}

// The match is exact, so even a lower-case server is refused. A refused reply and a failed request
// end alike: Connect returns false after one request, with no role and no notification.
TEST_F(Dispatcher, AnythingElseIsNoAnswer) {
    for (std::optional<std::string> answer :
         {std::optional<std::string>("server"), std::optional<std::string>(""),
          std::optional<std::string>("<html>404"), std::optional<std::string>()}) {
        Side side{world, "10.0.0.3"};
        side.endpoint.http.SetHandler([answer](const std::string&) { return answer; });
        EXPECT_FALSE(side.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType));
        EXPECT_EQ(side.link.GetRole(), ROLE_NONE);
        EXPECT_TRUE(side.events.empty());
        EXPECT_EQ(side.endpoint.http.Requests().size(), 1u);
    }
}

TEST_F(Dispatcher, BusyThenSilentThenAdmitted) {
    RawPeer busy{world, "10.0.0.5", 4000};
    RawPeer silent{world, "10.0.0.6", 4001};
    Side admitting{world, "10.0.0.7", NetPorts{4002, 8100}};
    ASSERT_TRUE(admitting.link.Connect(1, "", CONNECT_SERVE, kGameType));
    busy.onReceive = [&](const RawPeer::Got& g) {
        EXPECT_EQ(g.frame.Kind(), FRAME_PROBE);
        NetFrame f;
        f.SetKind(FRAME_BUSY);
        // Sent back to the prober with a delay of 2000 ms, which puts the second request at 2000.
        world.Inject(g.from, g.port, "10.0.0.5", 4000, {f.Raw().begin(), f.Raw().end()}, 2000);
    };
    answers = {"Client/ 10.0.0.5/ 4000/ 77", "Client/10.0.0.6/4001/78", "Client/10.0.0.7/4002/79"};
    uint64_t t0 = world.NowMs();
    ASSERT_TRUE(self.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType));
    // The spaces after the slashes in the first reply are trimmed from address, port and id.
    EXPECT_EQ(self.link.ServerAddress(), "10.0.0.5");
    EXPECT_EQ(self.link.SessionId(), "77");
    world.RunFor(60000);

    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], Start("SERVER_BUSY", "77"));
    EXPECT_EQ(requestTimes[1] - t0, 2000u);  // at once on the busy answer
    // The first probe's timer also covers the second probe, which has waited
    // only 13 seconds when the next request goes out.
    EXPECT_EQ(requests[2], Start("SERVER_NORESPONSE", "78"));
    EXPECT_EQ(requestTimes[2] - t0, 15000u);
    // Probed once, at 2000. The third reply then arrives at 15000 and its server admits this side,
    // so the loop stops there.
    EXPECT_EQ(silent.Of(FRAME_PROBE).size(), 1u);
    EXPECT_EQ(self.events, std::vector<NotifyCode>{NOTIFY_CONNECTED});
    EXPECT_EQ(self.link.PeerAddress(0), "10.0.0.7");
    EXPECT_EQ(self.link.PeerPort(0), 4002);
    EXPECT_EQ(admitting.events, (std::vector<NotifyCode>{NOTIFY_SERVING, NOTIFY_CLIENT_JOINED}));

    // A client found through the dispatcher reports its end as a client.
    self.link.Leave();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3],
              std::string(kBase) + "/end.asp?port=" + std::to_string(self.link.LocalPort()) + "&mode=Client");
}

// With no answer at all, a probe's timer is what asks again: probes at 0 and 15000 give requests
// at 15000 and 30000, and the third reply makes this side the server.
TEST_F(Dispatcher, SilentServersLoopEveryProbeTimeout) {
    RawPeer silent{world, "10.0.0.6", 4001};
    answers = {"Client/10.0.0.6/4001/1", "Client/10.0.0.6/4001/2", "Server"};
    ASSERT_TRUE(self.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType));
    world.RunFor(100000);
    EXPECT_EQ(requestTimes, (std::vector<uint64_t>{0, 15000, 30000}));
    EXPECT_EQ(requests[1], Start("SERVER_NORESPONSE", "1"));
    EXPECT_EQ(requests[2], Start("SERVER_NORESPONSE", "2"));
    EXPECT_EQ(self.link.GetRole(), ROLE_SERVER);
    EXPECT_EQ(silent.Of(FRAME_PROBE).size(), 2u);
}

TEST_F(Dispatcher, AProbeTimerLeftOverAfterARoleAsksNothing) {
    RawPeer busy{world, "10.0.0.5", 4000};
    RawPeer silent{world, "10.0.0.6", 4001};
    busy.onReceive = [&](const RawPeer::Got& g) {
        NetFrame f;
        f.SetKind(FRAME_BUSY);
        world.Inject(g.from, g.port, "10.0.0.5", 4000, {f.Raw().begin(), f.Raw().end()}, 2000);
    };
    // Busy at 2 s, a second probe, the first timer at 15 s makes us a server;
    // the second probe's timer at 17 s must not start a new search.
    answers = {"Client/10.0.0.5/4000/1", "Client/10.0.0.6/4001/2", "Server", "Client/10.0.0.6/4001/3"};
    ASSERT_TRUE(self.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType));
    world.RunFor(60000);
    // The fourth reply is there to be taken by mistake: a search started by the timer at 17 s
    // would add a fourth time here.
    EXPECT_EQ(requestTimes, (std::vector<uint64_t>{0, 2000, 15000}));
    EXPECT_EQ(self.events, std::vector<NotifyCode>{NOTIFY_SERVING});
}

struct DispatcherProbe : Dispatcher {
    RawPeer server{world, "10.0.0.5", 4000};
    uint16_t port = 0;
    // A failed ASSERT in here leaves Begin but not the test that called it. On success the probe
    // has been seen and cleared, so server.got holds later frames alone.
    void Begin() {
        world.AddAlias("10.0.0.5", "10.0.0.55");
        ASSERT_TRUE(self.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType));
        port = self.link.LocalPort();
        world.RunFor(0);
        ASSERT_EQ(server.Of(FRAME_PROBE).size(), 1u);
        server.got.clear();
    }
    // Forges the source address and port, which lets a test answer the probe from places where no
    // socket exists.
    void Inject(uint8_t kind, const char* from, uint16_t fromPort) {
        NetFrame f;
        f.SetKind(kind);
        world.Inject(kSelf, port, from, fromPort, {f.Raw().begin(), f.Raw().end()});
        world.RunFor(1);
    }
};

// The first two answers come from ports that were not probed and are ignored. The busy answer from
// port 4000 uses the probe up and causes request two, which fails because the reply queue is
// empty. With no probe open, the further busy answer asks nothing and the admission sends no join.
TEST_F(DispatcherProbe, OneAnswerPerProbeFromItsPort) {
    answers = {"Client/10.0.0.5/4000/1"};
    Begin();
    Inject(FRAME_BUSY, "10.0.0.5", 4999);  // wrong port
    Inject(FRAME_ADMIT, "10.0.0.9", 9);
    EXPECT_EQ(requests.size(), 1u);
    Inject(FRAME_BUSY, "10.0.0.5", 4000);  // the next request gets no answer
    Inject(FRAME_BUSY, "10.0.0.5", 4000);  // a second answer to the one probe
    Inject(FRAME_ADMIT, "10.0.0.5", 4000);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(server.got.empty());
    EXPECT_EQ(self.link.PeerPort(0), 0);
}

TEST_F(DispatcherProbe, AdmitAndAcceptanceMayComeFromAnotherAddress) {
    answers = {"Client/10.0.0.5/4000/1"};
    Begin();
    Inject(FRAME_ADMIT, "10.0.0.55", 4000);
    ASSERT_EQ(server.Of(FRAME_JOIN).size(), 1u);
    EXPECT_EQ(server.got[0].frame.Get(1), kGameType);
    EXPECT_EQ(self.link.PeerAddress(0), "10.0.0.5");
    Inject(FRAME_JOIN, "10.0.0.55", 4000);
    EXPECT_EQ(self.link.GetRole(), ROLE_CLIENT);
    EXPECT_EQ(self.link.PeerAddress(0), "10.0.0.55");
    EXPECT_EQ(self.events, std::vector<NotifyCode>{NOTIFY_CONNECTED});
    world.RunFor(30000);  // the probe timer finds the probe answered
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(Dispatcher, AnswerValuesCannotAddQueryKeys) {
    RawPeer server{world, "10.0.0.5", 4000};
    answers = {"Client/10.0.0.5/4000/7&mode=Server#", "Server"};
    ASSERT_TRUE(self.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType));
    world.RunFor(15000);
    ASSERT_EQ(requests.size(), 2u);
    // The id comes from the reply and is escaped before it is sent back: & becomes %26, = becomes
    // %3D and # becomes %23. Left as they were, they would add a second mode key and start a
    // fragment.
    EXPECT_EQ(requests[1], Start("SERVER_NORESPONSE", "7%26mode%3DServer%23"));
}

TEST_F(Dispatcher, UnsendableProbeOrOverlongRequestFails) {
    // Port 0, a host that does not resolve and a reply without an address: in each case no probe
    // can go out, and Connect says so at once instead of waiting for a timer.
    for (const char* answer : {"Client/10.0.0.5/0/1", "Client/no.such.host/4000/1", "Client"}) {
        Side side{world, "10.0.0.3"};
        side.endpoint.http.SetHandler(
            [answer](const std::string&) { return std::optional<std::string>(answer); });
        EXPECT_FALSE(side.link.Connect(1, kBase, CONNECT_LOOKUP, kGameType)) << answer;
    }
    Side side{world, "10.0.0.3"};
    EXPECT_FALSE(side.link.Connect(1, "http://" + std::string(3000, 'a'), CONNECT_LOOKUP, kGameType));
    // The overlong URL is refused before the HTTP layer sees it, so no request is recorded.
    EXPECT_TRUE(side.endpoint.http.Requests().empty());
}

}  // namespace
}  // namespace gin::test
