// Two NetLinks meet through a lobby of the signalling design (a test double
// of its HTTP answers on a thread of its own) with ICE on loopback, and every
// way a meeting can fail ends with its own reason within its deadline.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <functional>
#include <memory>

#include "net/NetLink.h"
#include "platform/qt/IceMeeting.h"
#include "platform/qt/QtPlatform.h"
#include "tests/net/FakeSignalLobby.h"
#include "tests/net/RealSides.h"

namespace gin::test {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    return PumpUntil(done, ms);
}

const std::string kToken = "0123456789abcdef0123456789abcdef";

// One program's platform and NetLink.
struct Side : Heard {
    Side() : link(platform.platform, NetPorts{0, 0}) {
        Listen(link);
        platform.meeting.SetFailureHandler([this] { ++failures; });
    }
    qt::QtPlatform platform;
    NetLink link;
    int failures = 0;
    MeetingFailure Failure() const { return platform.meeting.Failure().kind; }
};

void Play(Side& server, Side& client) {
    ASSERT_TRUE(WaitFor([&] { return client.link.GetRole() == ROLE_CLIENT; }))
        << int(client.Failure()) << " " << client.platform.meeting.Failure().detail;
    ASSERT_TRUE(WaitFor([&] { return server.link.PeerCount() == 2; }));
    ExchangeAndQuit(server, client, 15000);
}

TEST(IceMeeting, TwoSidesMeetThroughTheLobbyAndPlayOverTheAgentsPath) {
    ThreadedLobby lobby;
    Side server;
    Side client;
    ASSERT_TRUE(server.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(server.link.GetRole(), ROLE_SERVER);
    ASSERT_TRUE(client.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    Play(server, client);
    EXPECT_EQ(client.platform.meeting.Route(), "host");
    EXPECT_EQ(server.platform.meeting.Route(), "host");
    EXPECT_EQ(client.failures + server.failures, 0);
    // Both asked with the ability, both offered once.
    auto requests = lobby.Get<std::vector<std::string>>([](FakeSignalLobby& l) { return l.requests; });
    int withIce = 0;
    for (const std::string& r : requests)
        if (r.find("/start.asp?") == 0 && r.find("&ice=1") != std::string::npos) ++withIce;
    EXPECT_EQ(withIce, 2);
    EXPECT_EQ(lobby.Get<int>([](FakeSignalLobby& l) { return l.Offers(); }), 2);
}

// A third of the signalling answers are 503: the retries carry the meeting.
TEST(IceMeeting, LossySignallingStillMeets) {
    ThreadedLobby lobby([](FakeSignalLobby& l) { l.every503 = 3; });
    Side server;
    Side client;
    ASSERT_TRUE(server.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    ASSERT_TRUE(client.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    Play(server, client);
}

// Runs of refusals in a row: the client keeps asking, no more than a second
// apart, for as long as its wait for the server's description lasts. (That
// a waiting server's polls do the same matters only behind routers that
// filter, where the client's checks get through only once the server knows
// of it: the test bed's lossy cell.)
TEST(IceMeeting, RunsOfRefusalsStillMeet) {
    struct Run {
        const char* what;
        std::function<bool(const std::string&, int, int)> refuse;  // page, seat, refused so far
    };
    const Run runs[] = {
        // The client's: more tries than a fixed count of them allows, or
        // pauses that grow past its deadline.
        {"config",
         [](const std::string& page, int seat, int n) { return page == "config" && seat == 1 && n < 4; }},
        {"offer",
         [](const std::string& page, int seat, int n) { return page == "offer" && seat == 1 && n < 7; }},
        {"poll",
         [](const std::string& page, int seat, int n) { return page == "peer" && seat == 1 && n < 4; }},
    };
    // The client waits 8 s for the server's description here.
    setenv("GIN_ICE_PEER_MS", "8000", 1);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        ThreadedLobby lobby([&r](FakeSignalLobby& l) {
            l.refuse = [&l, &r](const std::string& page, int seat) {
                return r.refuse(page, seat, l.refused[page + " " + std::to_string(seat)]);
            };
        });
        Side server;
        Side client;
        ASSERT_TRUE(server.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
        ASSERT_TRUE(client.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
        Play(server, client);
        EXPECT_EQ(client.failures + server.failures, 0);
    }
    setenv("GIN_ICE_PEER_MS", "3000", 1);
}

// The path of a match made through the lobby goes dead both ways (a router
// on it restarted): both sides wait, the server waits for its client at the
// lobby, the client finds it there, a new meeting beside the old one finds a
// new path, and the session comes back over it: what was in flight arrives
// once, nothing is reported as a failed meeting, play goes on.
TEST(IceMeeting, AMatchComesBackOverANewMeetingThroughTheLobby) {
    ThreadedLobby lobby;
    Side server;
    Side client;
    for (NetLink* l : {&server.link, &client.link}) {
        l->SetResumeGrace(30000);
        l->SetResendInterval(300);
        l->SetAttemptLimit(3);
    }
    ASSERT_TRUE(server.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    ASSERT_TRUE(client.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    ASSERT_TRUE(
        WaitFor([&] { return client.link.GetRole() == ROLE_CLIENT && server.link.PeerCount() == 2; }));
    ASSERT_TRUE(client.link.ResumeAgreed() && server.link.ResumeAgreed());
    client.link.SendChat("before");
    ASSERT_TRUE(WaitFor([&] { return server.frames.size() == 1; }));
    const std::string seatBefore = server.link.PeerAddress(1) + ":" + std::to_string(server.link.PeerPort(1));

    server.platform.meeting.LosePathForTest();
    client.link.SendChat("while the path was dead");
    server.link.SendChat("also then");
    ASSERT_TRUE(WaitFor(
        [&] { return server.frames.size() == 2 && client.frames.size() == 1 && !client.link.Resuming(); },
        30000))
        << "client found " << client.link.RejoinStats().found << " of " << client.link.RejoinStats().lookups
        << ", server waited " << server.link.RejoinStats().waitsTaken;
    EXPECT_EQ(server.frames[1].ReadText(1), "while the path was dead");
    EXPECT_EQ(client.frames[0].ReadText(1), "also then");
    EXPECT_GE(server.link.RejoinStats().waitsTaken, 1u);
    EXPECT_GE(client.link.RejoinStats().found, 1u);
    EXPECT_EQ(server.link.ResumeStats().accepted, 1u);
    EXPECT_NE(server.link.PeerAddress(1) + ":" + std::to_string(server.link.PeerPort(1)), seatBefore);
    EXPECT_EQ(client.failures + server.failures, 0);
    EXPECT_EQ(server.Count(NOTIFY_CLOSED) + client.Count(NOTIFY_CLOSED), 0u);
    client.link.SendChat("after");
    ASSERT_TRUE(WaitFor([&] { return server.frames.size() == 3; }));
}

TEST(IceMeeting, InviteCodes) {
    ThreadedLobby lobby;
    Side host;
    host.platform.meeting.SetInvite("new");
    ASSERT_TRUE(host.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    const std::string code = host.platform.meeting.InviteCode();
    EXPECT_EQ(code, lobby.Get<std::string>([](FakeSignalLobby& l) { return l.LastCode(); }));
    ASSERT_FALSE(code.empty());

    // A stranger without a code is not given the host's game.
    Side stranger;
    ASSERT_TRUE(stranger.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(stranger.link.GetRole(), ROLE_SERVER);

    Side wrong;
    wrong.platform.meeting.SetInvite("ZZZ-999");
    EXPECT_FALSE(wrong.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(wrong.Failure(), MeetingFailure::InviteUnknown);

    Side notACode;
    notACode.platform.meeting.SetInvite("K7X&ice=0");
    EXPECT_FALSE(notACode.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(notACode.Failure(), MeetingFailure::InviteUnknown);

    // Typed in lower case without the dash.
    std::string typed;
    for (char c : code)
        if (c != '-') typed += char(std::tolower(static_cast<unsigned char>(c)));
    Side friendSide;
    friendSide.platform.meeting.SetInvite(typed);
    ASSERT_TRUE(friendSide.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    Play(host, friendSide);
}

// A lobby without the ability answers as before: the meeting is the
// specified probe and join, and an invite code is refused clearly.
TEST(IceMeeting, LobbyWithoutTheAbilityPairsAsBefore) {
    ThreadedLobby lobby([](FakeSignalLobby& l) { l.knowsIce = false; });
    Side server;
    Side client;
    ASSERT_TRUE(server.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    ASSERT_TRUE(client.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    Play(server, client);
    EXPECT_EQ(client.platform.meeting.Route(), "");
    EXPECT_EQ(lobby.Get<int>([](FakeSignalLobby& l) { return l.Offers(); }), 0);

    Side host;
    host.platform.meeting.SetInvite("new");
    EXPECT_FALSE(host.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
    EXPECT_EQ(host.Failure(), MeetingFailure::LobbyNoInvites);
}

// A waiting seat made by hand: it offers `desc` (or nothing) and may leave.
struct HandSeat {
    explicit HandSeat(ThreadedLobby& lobby) : base(lobby.Base()) {
        auto line = http.GetFirstLine(base + "/start.asp?type=9&port=9&mode=WANT_CONNECT&ID=&ice=1");
        StartAnswer answer = ParseStartAnswer(line.value_or(""));
        EXPECT_TRUE(answer.ice);
        token = answer.token;
    }
    void Offer(const std::string& text) {
        EXPECT_EQ(http.GetFirstLine(base + "/ice/offer?token=" + token + "&desc=" + Base64UrlEncode(text)),
                  "OK");
    }
    void End() { http.GetFirstLine(base + "/ice/end?token=" + token); }
    qt::CurlHttp http;
    std::string base;
    std::string token;
};

const std::string kDeadDescription =
    "a=ice-ufrag:dead\na=ice-pwd:0123456789abcdefghijkl\n"
    "a=candidate:1 1 UDP 2015363327 127.0.0.1 9 typ host\n";

struct Failing {
    std::function<void(FakeSignalLobby&)> setup;
    std::function<void(HandSeat&)> seat;
    MeetingFailure expected;
};

TEST(IceMeeting, EachFailureHasItsReasonWithinItsDeadline) {
    const Failing cases[] = {
        {{}, [](HandSeat& s) { s.End(); }, MeetingFailure::PeerLeft},
        {{}, [](HandSeat&) {}, MeetingFailure::PeerSilent},
        {{}, [](HandSeat& s) { s.Offer(kDeadDescription); }, MeetingFailure::NoPath},
        // Nothing listens at these ports on loopback.
        {[](FakeSignalLobby& l) { l.configLine = "Ice stun=127.0.0.1:9"; },
         [](HandSeat& s) { s.Offer(kDeadDescription); }, MeetingFailure::StunNoAnswer},
        {[](FakeSignalLobby& l) { l.configLine = "Ice turn=127.0.0.1:9 user=1:x pass=y"; },
         [](HandSeat& s) { s.Offer(kDeadDescription); }, MeetingFailure::TurnRefused},
        {[](FakeSignalLobby& l) { l.every503 = 1; }, [](HandSeat&) {}, MeetingFailure::LobbyRefused},
        // The server's description came, but the lobby never took the client's.
        {[](FakeSignalLobby& l) {
             l.refuse = [](const std::string& page, int seat) { return page == "offer" && seat == 1; };
         },
         [](HandSeat& s) { s.Offer(kDeadDescription); }, MeetingFailure::LobbyRefused},
    };
    for (const Failing& c : cases) {
        ThreadedLobby lobby(c.setup);
        HandSeat seat(lobby);
        c.seat(seat);
        Side client;
        ASSERT_TRUE(client.link.Connect(1, lobby.Base(), CONNECT_LOOKUP, kGameType));
        ASSERT_TRUE(WaitFor([&] { return client.failures > 0; })) << int(c.expected);
        EXPECT_EQ(client.Failure(), c.expected) << client.platform.meeting.Failure().detail;
        EXPECT_EQ(client.link.GetRole(), ROLE_NONE);
    }
}

// The lobby's address unreachable for the signalling once the pairing is
// made: the lobby goes away between the pairing and the first request.
TEST(IceMeeting, LobbyGoneAfterThePairingIsUnreachable) {
    auto lobby = std::make_unique<ThreadedLobby>();
    HandSeat seat(*lobby);
    seat.Offer(kDeadDescription);
    Side client;
    // The dispatcher's answer comes, then the lobby is gone.
    std::string base = lobby->Base();
    auto line = client.platform.meeting.GetFirstLine(base + "/start.asp?type=9&port=1&mode=WANT_CONNECT&ID=");
    ASSERT_TRUE(line);
    lobby.reset();
    ASSERT_TRUE(WaitFor([&] { return client.failures > 0; }));
    EXPECT_EQ(client.Failure(), MeetingFailure::LobbyUnreachable);
}

}  // namespace
}  // namespace gin::test

int main(int argc, char** argv) {
    // Loopback only, and short deadlines.
    setenv("GIN_ICE_ADDRESSES", "127.0.0.1", 1);
    setenv("GIN_ICE_CHECKS_MS", "2000", 1);
    setenv("GIN_ICE_PEER_MS", "3000", 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
