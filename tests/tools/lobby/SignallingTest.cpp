// Meeting across routers through the lobby: the seats of a pairing and what
// they exchange, invite codes, IPv6 entries, the proof a waiting server must
// give before it is offered, the limit per address prefix, TURN credentials,
// and the refusals of bad input. The rules run on both stores (a redis-server
// of the test's own).

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <sys/stat.h>
#include <atomic>
#include <ctime>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "net/Signalling.h"
#include "tests/tools/lobby/LobbyTestSupport.h"
#include "tests/tools/lobby/StoreTestSupport.h"
#include "tools/lobby/Invite.h"
#include "tools/lobby/LobbyCore.h"
#include "tools/lobby/RedisStore.h"
#include "tools/lobby/Signalling.h"
#include "tools/lobby/TurnCredentials.h"

namespace gin::test {
namespace {

using namespace gin::lobby;

std::string UniquePrefix() {
    return NewPrefix("sig");
}

// A Redis store stands for one lobby; stores of one prefix share one list.
std::unique_ptr<PairingStore> MakeStore(const std::string& kind, PairingRules rules = {},
                                        const std::string& prefix = UniquePrefix()) {
    std::unique_ptr<PairingStore> store = OpenStore(kind, 1800, prefix);
    store->SetRules(rules);
    return store;
}

// A description of one host candidate at `address`, as the clients send it.
std::string Desc(const std::string& address = "192.0.2.7", const std::string& ufrag = "abcd") {
    return gin::Base64UrlEncode("a=ice-ufrag:" + ufrag + "\na=ice-pwd:" + std::string(22, 'p') +
                                "\na=candidate:1 1 UDP 2013266431 " + address + " 51234 typ host\n");
}

struct Core {
    explicit Core(PairingStore& s) : store(s) {}
    PairingStore& store;
    InviteBudget invites;
    IceConfig ice;
    bool mayHold = false;
    HttpAnswer Get(const std::string& target, const std::string& remote) {
        DispatchContext c;
        c.ice = &ice;
        c.invites = &invites;
        c.mayHold = mayHold;
        return Answer("GET", target, remote, c);
    }
    HttpAnswer Answer(const std::string& method, const std::string& target, const std::string& remote,
                      const DispatchContext& c = {}) {
        std::promise<HttpAnswer> answer;
        auto future = answer.get_future();
        Dispatch(
            store, method, target, remote, [&answer](HttpAnswer a) { answer.set_value(std::move(a)); }, c);
        return future.get();
    }
    std::string Start(const std::string& remote, int port, const std::string& extra = "&ice=1") {
        return Get("/start.asp?type=9&port=" + std::to_string(port) + "&mode=WANT_CONNECT&ID=" + extra,
                   remote)
            .body;
    }
};

std::string TokenOf(const std::string& answer) {
    auto parsed = gin::ParseStartAnswer(answer);
    return parsed.ice ? parsed.token : "";
}

struct Stores : ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(Both, Stores, ::testing::Values("memory", "redis"));

TEST_P(Stores, TwoSeatsExchangeTheirDescriptionsAndNothingElse) {
    auto store = MakeStore(GetParam());
    Core core(*store);
    std::string server = core.Start("10.0.0.1", 5000);
    std::string s = TokenOf(server);
    ASSERT_FALSE(s.empty()) << server;
    EXPECT_EQ(server, "Server/ice/" + s);
    EXPECT_EQ(core.Get("/ice/peer?token=" + s, "10.0.0.1").body, "Wait");  // nobody paired yet
    EXPECT_EQ(core.Get("/lobby/ice/offer?token=" + s + "&desc=" + Desc(), "10.0.0.1").body, "OK");
    EXPECT_EQ(core.Get("/ice/offer?token=" + s + "&desc=" + Desc(), "10.0.0.1").status, 409);

    std::string client = core.Start("10.0.1.2", 6000);
    std::string c = TokenOf(client);
    ASSERT_FALSE(c.empty()) << client;
    EXPECT_NE(c, s);
    EXPECT_EQ(client.substr(0, client.find("/ice/")), gin::ParseStartAnswer(client).plainLine);
    EXPECT_EQ(gin::ParseStartAnswer(client).plainLine.substr(0, 23), "Client/10.0.0.1/5000/1");

    // Each seat reads the other's description only.
    EXPECT_EQ(core.Get("/ice/peer?token=" + c, "10.0.1.2").body, "Peer desc=" + Desc());
    EXPECT_EQ(core.Get("/ice/peer?token=" + s, "10.0.0.1").body, "Wait");
    std::string clientDesc = Desc("198.51.100.9", "wxyz");
    EXPECT_EQ(core.Get("/ice/offer?token=" + c + "&desc=" + clientDesc, "10.0.1.2").body, "OK");
    EXPECT_EQ(core.Get("/ice/peer?token=" + s, "10.0.0.1").body, "Peer desc=" + clientDesc);

    // A token of no seat, or of another pairing, reads nothing here.
    std::string other = TokenOf(core.Start("10.0.2.3", 7000));
    EXPECT_EQ(core.Get("/ice/peer?token=" + other, "10.0.2.3").body, "Wait");
    EXPECT_EQ(core.Get("/ice/peer?token=" + gin::lobby::NewToken(), "10.0.0.1").status, 403);

    // The config names the seat's credentials; the seat that ends leaves the
    // other one a Gone.
    EXPECT_EQ(core.Get("/ice/config?token=" + c, "10.0.1.2").body, "Ice");
    EXPECT_EQ(core.Get("/ice/end?token=" + c, "10.0.1.2").body, "OK");
    HttpAnswer gone = core.Get("/ice/peer?token=" + s, "10.0.0.1");
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.body, "Gone");
}

// Asked with "servers=1", a pairing with the ability carries what
// /ice/config would answer that seat; without it, or without the ability,
// the answer is what it always was.
TEST_P(Stores, APairingAskedWithServersCarriesThem) {
    auto store = MakeStore(GetParam());
    Core core(*store);
    core.ice.stun = "[2001:db8::5]:3478";
    core.ice.turn = "203.0.113.5:3478";
    core.ice.turnSecret = "north-wind";
    core.ice.wallClock = [] { return int64_t(1766127600); };
    for (const std::string& remote : {std::string("10.0.0.1"), std::string("10.0.1.2")}) {
        SCOPED_TRACE(remote);
        const std::string line = core.Start(remote, 5000, "&ice=1&servers=1");
        gin::StartAnswer answer = gin::ParseStartAnswer(line);
        ASSERT_TRUE(answer.ice) << line;
        ASSERT_TRUE(answer.servers) << line;
        EXPECT_EQ(line.substr(line.find(' ') + 1),
                  core.Get("/ice/config?token=" + answer.token, remote).body);
        EXPECT_EQ(answer.servers->user.substr(answer.servers->user.find(':')),
                  remote == "10.0.0.1" ? ":1s" : ":1c");
        EXPECT_EQ(answer.servers->expires, uint64_t(1766127600 + core.ice.turnCredentialSeconds));
    }
    EXPECT_EQ(core.Start("10.0.2.3", 5000, "&ice=1").find(' '), std::string::npos);
    // (The waiting entry of ice=1 is offered only to seekers with it.)
    EXPECT_EQ(core.Start("10.0.3.4", 5000, "&servers=1"), "Server");
    EXPECT_EQ(core.Start("10.0.4.5", 5000, "&servers=1"), "Client/10.0.3.4/5000/3");
}

TEST_P(Stores, AbilitiesMeetOnlyWhereBothSidesCanReadTheAnswer) {
    auto store = MakeStore(GetParam());
    Core core(*store);
    // An IPv6 server waits; a seeker of the specified protocol never sees it
    // and waits itself, a seeker that can do ICE is sent to it.
    EXPECT_EQ(core.Start("2001:db8::5", 5000, ""), "Server");
    EXPECT_EQ(core.Start("10.0.0.2", 5001, ""), "Server");
    EXPECT_EQ(core.Get("/end.asp?port=5001&mode=Server", "10.0.0.2").body, "OK");
    std::string client = core.Start("2001:db8::9", 5002);
    EXPECT_EQ(gin::ParseStartAnswer(client).plainLine, "Client/2001:db8::5/5000/1") << client;
    EXPECT_FALSE(gin::ParseStartAnswer(client).ice);  // that server cannot do ICE

    // A server that can do ICE waits for a seeker that can; an IPv4-mapped
    // source is written as the IPv4 address.
    std::string server = core.Start("::ffff:192.0.2.1", 5003);
    EXPECT_EQ(core.Start("10.0.0.4", 5004, ""), "Server");
    EXPECT_EQ(core.Get("/end.asp?port=5004&mode=Server", "10.0.0.4").body, "OK");
    EXPECT_EQ(server.substr(0, 11), "Server/ice/");
    auto joined = gin::ParseStartAnswer(core.Start("10.0.0.5", 5005));
    EXPECT_EQ(joined.plainLine, "Client/192.0.2.1/5003/3");
    EXPECT_TRUE(joined.ice);
}

TEST_P(Stores, AnInviteCodePairsExactlyItsTwoSides) {
    auto store = MakeStore(GetParam());
    Core core(*store);
    std::string server = core.Start("10.0.0.1", 5000, "&ice=1&invite=new");
    auto parsed = gin::ParseStartAnswer(server);
    ASSERT_TRUE(parsed.ice) << server;
    const std::string code = parsed.inviteCode;
    ASSERT_EQ(lobby::NormalizeInviteCode(code), code);
    // Strangers never meet it: they wait themselves.
    EXPECT_EQ(TokenOf(core.Start("10.0.1.1", 5001)).empty(), false);
    EXPECT_EQ(core.Start("10.0.1.1", 5001).substr(0, 10), "Server/ice");
    EXPECT_EQ(core.Get("/end.asp?port=5001&mode=Server", "10.0.1.1").body, "OK");
    // A wrong code is told so and changes nothing.
    HttpAnswer wrong =
        core.Get("/start.asp?type=9&port=6000&mode=WANT_CONNECT&ID=&ice=1&invite=ZZZ-ZZZ", "10.0.2.2");
    EXPECT_EQ(wrong.status, 404);
    EXPECT_EQ(wrong.body, "Invite unknown");
    EXPECT_EQ(
        core.Get("/start.asp?type=9&port=6000&mode=WANT_CONNECT&ID=&ice=1&invite=O0I-1L0", "10.0.2.2").body,
        "Invite unknown");
    // The friend types it in lower case without the dash.
    std::string typed;
    for (char c : code)
        if (c != '-') typed += char(std::tolower(static_cast<unsigned char>(c)));
    std::string client = core.Start("10.0.2.2", 6000, "&ice=1&invite=" + typed);
    EXPECT_EQ(gin::ParseStartAnswer(client).plainLine, "Client/10.0.0.1/5000/1") << client;
    EXPECT_TRUE(gin::ParseStartAnswer(client).ice);
    // Used once: gone.
    EXPECT_EQ(core.Start("10.0.3.3", 7000, "&ice=1&invite=" + code), "Invite unknown");
}

TEST_P(Stores, UnprovenServersAreNotOfferedAndEachPrefixHoldsFew) {
    PairingRules rules;
    rules.verify = true;
    rules.maxWaitingPerPrefix = 2;
    auto store = MakeStore(GetParam(), rules);
    Core core(*store);
    EXPECT_EQ(core.Start("10.0.0.1", 5000, ""), "Server");
    // Not proven yet: a seeker that cannot be held waits itself...
    EXPECT_EQ(core.Start("10.0.1.1", 5001, ""), "Server");
    // ...one that can be held is asked to come again.
    core.mayHold = true;
    HttpAnswer held = core.Get("/start.asp?type=9&port=5002&mode=WANT_CONNECT&ID=", "10.0.2.1");
    EXPECT_GT(held.againMs, 0);
    core.mayHold = false;
    // The lobby's probe was answered: the first is offered.
    std::promise<bool> verified;
    store->Verify("10.0.0.1", 5000, "1", [&](bool ok) { verified.set_value(ok); });
    EXPECT_TRUE(verified.get_future().get());
    EXPECT_EQ(core.Start("10.0.2.1", 5002, ""), "Client/10.0.0.1/5000/1");
    // A server that can do ICE proves itself by offering over its own connection.
    std::string s = TokenOf(core.Start("10.0.3.1", 5003));
    EXPECT_EQ(core.Start("10.0.4.1", 5004).substr(0, 6), "Server");
    EXPECT_EQ(core.Get("/ice/offer?token=" + s + "&desc=" + Desc(), "10.0.3.1").body, "OK");
    EXPECT_EQ(gin::ParseStartAnswer(core.Start("10.0.5.1", 5005)).plainLine, "Client/10.0.3.1/5003/3");
    // Two entries of one /24 wait at most; another /24 is not held back.
    EXPECT_EQ(core.Start("10.9.9.1", 6000, "&invite=new").substr(0, 7), "Server/");
    EXPECT_EQ(core.Start("10.9.9.2", 6001, ""), "Server");
    HttpAnswer full = core.Get("/start.asp?type=9&port=6002&mode=WANT_CONNECT&ID=", "10.9.9.3");
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(core.Start("10.9.8.1", 6003, ""), "Server");
}

TEST_P(Stores, ASessionExpiresAndIsNotReplayedAfterwards) {
    PairingRules rules;
    rules.session = std::chrono::seconds(1);
    auto store = MakeStore(GetParam(), rules);
    Core core(*store);
    std::string s = TokenOf(core.Start("10.0.0.1", 5000));
    std::string c = TokenOf(core.Start("10.0.1.1", 5001));
    ASSERT_FALSE(c.empty());
    ASSERT_EQ(core.Get("/ice/offer?token=" + c + "&desc=" + Desc(), "10.0.1.1").body, "OK");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    HttpAnswer peer;
    do {
        peer = core.Get("/ice/peer?token=" + s, "10.0.0.1");
        if (peer.status != 200) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(peer.status, 410);
    EXPECT_EQ(core.Get("/ice/offer?token=" + s + "&desc=" + Desc(), "10.0.0.1").status, 403);
    EXPECT_EQ(core.Get("/ice/config?token=" + c, "10.0.1.1").status, 403);
}

// Every refusal is a clear 4xx and changes nothing: the seats still work
// after each.
TEST_P(Stores, BadInputIsRefusedAndChangesNothing) {
    auto store = MakeStore(GetParam());
    Core core(*store);
    std::string s = TokenOf(core.Start("10.0.0.1", 5000));
    std::string c = TokenOf(core.Start("10.0.1.1", 5001));
    ASSERT_FALSE(c.empty());
    auto candidates = [](int n, const std::string& address) {
        std::string text = "a=ice-ufrag:abcd\na=ice-pwd:" + std::string(22, 'p') + "\n";
        for (int i = 0; i < n; ++i)
            text += "a=candidate:" + std::to_string(i) + " 1 UDP 1 " + address + " 9 typ host\n";
        return gin::Base64UrlEncode(text);
    };
    struct Case {
        std::string target;
        int status;
    } cases[] = {
        {"/ice/offer?token=" + c + "&desc=" + candidates(33, "192.0.2.1"), 413},
        {"/ice/offer?token=" + c + "&desc=" + std::string(6000, 'A'), 413},
        {"/ice/offer?token=" + c + "&desc=" + gin::Base64UrlEncode(std::string(5000, 'a')), 413},
        {"/ice/offer?token=" + c + "&desc=not*base64", 400},
        {"/ice/offer?token=" + c + "&desc=", 400},
        {"/ice/offer?token=" + c + "&desc=" + gin::Base64UrlEncode("a=ice-ufrag:abcd\n"), 400},
        {"/ice/offer?token=" + c + "&desc=" + candidates(1, "0.0.0.0"), 400},
        {"/ice/offer?token=" + c + "&desc=" + candidates(1, "224.0.0.251"), 400},
        {"/ice/offer?token=" + c + "&desc=" + candidates(1, "255.255.255.255"), 400},
        {"/ice/offer?token=" + c + "&desc=" + candidates(1, "ff02::1"), 400},
        {"/ice/offer?token=" + c + "&desc=" + candidates(1, "::"), 400},
        {"/ice/offer?token=" + c + "&desc=" + candidates(1, "127.0.0.1"), 400},  // not listening on loopback
        {"/ice/offer?token=" + c + "&desc=" + candidates(1, "example.org"), 400},
        {"/ice/offer?token=" + c.substr(0, 31) + "&desc=" + Desc(), 400},
        {"/ice/offer?token=" + c + "0&desc=" + Desc(), 400},
        {"/ice/offer?desc=" + Desc(), 400},
        {"/ice/peer?token=" + std::string(32, 'G'), 400},
        {"/ice/offer?token=" + NewToken() + "&desc=" + Desc(), 403},
        {"/ice/end?token=" + NewToken(), 403},
        {"/ice/config?token=" + NewToken(), 403},
        {"/ice/nothing?token=" + c, 404},
        {"/start.asp?type=9&port=5009&mode=WANT_CONNECT&ID=&ice=2", 200},  // "Error", as any bad start
    };
    for (const auto& k : cases) {
        HttpAnswer a = core.Get(k.target, "10.0.1.1");
        EXPECT_EQ(a.status, k.status) << k.target.substr(0, 80) << " -> " << a.body;
    }
    EXPECT_EQ(core.Answer("POST", "/ice/peer?token=" + c, "10.0.1.1").status, 405);
    // Nothing changed: the client has not offered, the server can read nothing,
    // both seats still work.
    EXPECT_EQ(core.Get("/ice/peer?token=" + s, "10.0.0.1").body, "Wait");
    EXPECT_EQ(core.Get("/ice/offer?token=" + c + "&desc=" + Desc(), "10.0.1.1").body, "OK");
    EXPECT_EQ(core.Get("/ice/peer?token=" + s, "10.0.0.1").body, "Peer desc=" + Desc());
}

// A server that lost its client waits under a lock for it alone: the first
// wait holds the lock, a later one (from a new address too) must show the
// next element of its chain, the client finds it with the key whose SHA-256
// is the lock, once. Strangers who read the server's requests can neither
// take the lock nor find the server; seekers of the start page never meet it.
struct Rejoiner {
    std::string key = gin::lobby::SeatKey(gin::lobby::NewToken());
    std::string lock = gin::lobby::SeatKey(key);
    std::vector<std::string> chain;  // chain[n]: shown with the nth wait
    Rejoiner() {
        std::string element = gin::lobby::SeatKey(gin::lobby::NewToken());
        chain.assign(16, "");
        for (int n = 15; n >= 1; --n) chain[size_t(n)] = element = gin::lobby::SeatKey(element);
    }
    std::string Wait(int n, int grace = 60, const std::string& extra = "") const {
        return "/rejoin.asp?type=9&port=5000&lock=" + lock + "&proof=" + chain[size_t(n)] +
               "&grace=" + std::to_string(grace) + extra;
    }
    std::string Seek(const std::string& k, const std::string& extra = "") const {
        return "/rejoin.asp?type=9&port=6100&key=" + k + extra;
    }
};

TEST_P(Stores, AServerWaitsForItsOneReturningClient) {
    auto store = MakeStore(GetParam());
    Core core(*store);
    Rejoiner r;
    EXPECT_EQ(core.Get(r.Wait(1), "10.0.0.1").body, "Server");
    // A stranger who read that request: the same proof, an own one, its image.
    for (const std::string& forged : {r.Wait(1), r.Wait(1).substr(0, r.Wait(1).find("&proof=")) +
                                                     "&proof=" + gin::lobby::SeatKey("mine") + "&grace=60"}) {
        HttpAnswer a = core.Get(forged, "10.9.9.9");
        EXPECT_EQ(a.status, 403) << a.body;
    }
    EXPECT_EQ(core.Get(r.Seek(r.lock), "10.9.9.9").body, "Rejoin unknown");  // the lock opens nothing
    EXPECT_EQ(core.Get(r.Seek(gin::lobby::SeatKey("guess")), "10.9.9.9").body, "Rejoin unknown");
    // Seekers of the start page never meet it, with or without ICE.
    EXPECT_EQ(core.Start("10.0.1.1", 5001, ""), "Server");
    EXPECT_EQ(core.Get("/end.asp?port=5001&mode=Server", "10.0.1.1").body, "OK");
    const std::string iceSeeker = core.Start("10.0.1.2", 5002);
    EXPECT_EQ(iceSeeker.substr(0, 11), "Server/ice/") << iceSeeker;
    // The server's address changed (its answer to the second wait was lost:
    // it shows the third element); the old wait gives way.
    EXPECT_EQ(core.Get(r.Wait(3), "10.0.5.5").body, "Server");
    EXPECT_EQ(core.Get(r.Wait(3), "10.9.9.9").status, 403);  // a replay
    HttpAnswer found = core.Get(r.Seek(r.key), "10.0.2.2");
    EXPECT_EQ(found.body.substr(0, 21), "Client/10.0.5.5/5000/") << found.body;
    EXPECT_EQ(core.Get(r.Seek(r.key), "10.0.2.2").body, "Rejoin unknown");  // used
    // Waiting again, and with ICE: both get seats of one session.
    std::string server = core.Get(r.Wait(4, 60, "&ice=1"), "10.0.5.5").body;
    std::string client = core.Get(r.Seek(r.key, "&ice=1"), "10.0.2.2").body;
    ASSERT_FALSE(TokenOf(server).empty()) << server;
    ASSERT_FALSE(TokenOf(client).empty()) << client;
    EXPECT_EQ(core.Get("/ice/offer?token=" + TokenOf(client) + "&desc=" + Desc(), "10.0.2.2").body, "OK");
    EXPECT_EQ(core.Get("/ice/peer?token=" + TokenOf(server), "10.0.5.5").body, "Peer desc=" + Desc());
    // A short wait ends by itself.
    EXPECT_EQ(core.Get(r.Wait(5, 1), "10.0.5.5").body, "Server");
    const auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(1300))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(core.Get(r.Seek(r.key), "10.0.2.2").body, "Rejoin unknown");
}

TEST_P(Stores, BadRejoinRequestsAreRefusedAndChangeNothing) {
    auto store = MakeStore(GetParam());
    Core core(*store);
    Rejoiner r;
    const std::string lock = "&lock=" + r.lock, proof = "&proof=" + r.chain[1];
    const std::string base = "/rejoin.asp?type=9&port=5000";
    const std::string cases[] = {
        base + lock + proof,                                      // no grace
        base + lock + proof + "&grace=0",                         // none
        base + lock + proof + "&grace=3601",                      // too long
        base + "&lock=" + r.lock.substr(1) + proof + "&grace=9",  // 63 digits
        base + "&lock=" + std::string(64, 'A') + proof + "&grace=9",
        base + lock + "&grace=9",                       // no proof
        base + lock + proof + "&grace=9&key=" + r.key,  // both sides at once
        base + "&key=" + r.key.substr(0, 40),
        base + "&key=" + r.key + "&ice=2",
        "/rejoin.asp?type=9&port=0&key=" + r.key,
        "/rejoin.asp?type=300&port=5000&key=" + r.key,
        base,
    };
    for (const auto& target : cases) {
        HttpAnswer a = core.Get(target, "10.0.0.1");
        EXPECT_EQ(a.status, 400) << target << " -> " << a.body;
    }
    EXPECT_EQ(core.Answer("POST", r.Wait(1), "10.0.0.1").status, 405);
    // Nothing was held or entered: the first real wait takes the lock.
    EXPECT_EQ(core.Get(r.Wait(2), "10.0.0.1").body, "Server");
    EXPECT_EQ(gin::ParseStartAnswer(core.Get(r.Seek(r.key), "10.0.2.2").body).plainLine.substr(0, 21),
              "Client/10.0.0.1/5000/");
    // Lookups are budgeted per address prefix.
    InviteBudget budget(3, std::chrono::seconds(60));
    DispatchContext c;
    c.rejoins = &budget;
    int limited = 0;
    for (int i = 0; i < 5; ++i) limited += core.Answer("GET", r.Seek(r.key), "10.0.7.7", c).status == 429;
    EXPECT_EQ(limited, 2);
}

// Two lobbies on one Redis: a seat held on one is woken when its peer
// offers or leaves through the other, without waiting for its next poll.
// The memory store of a single lobby wakes them the same way.
void SeatIsWokenWhenItsPeerChanges(PairingStore* one, PairingStore* two) {
    Core a(*one), b(*two);
    std::string s = TokenOf(a.Start("10.0.0.1", 5000));
    ASSERT_FALSE(s.empty());
    ASSERT_EQ(a.Get("/ice/offer?token=" + s + "&desc=" + Desc(), "10.0.0.1").body, "OK");
    std::string c = TokenOf(b.Start("10.0.1.1", 5001));
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(b.Get("/ice/peer?token=" + c, "10.0.1.1").body, "Peer desc=" + Desc());

    struct Woken {
        std::promise<void> promise;
        std::future<void> future = promise.get_future();
        std::atomic<int> calls{0};
        std::function<void()> Wake() {
            return [this] {
                if (calls++ == 0) promise.set_value();
            };
        }
        bool Within(int ms) {
            return future.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
        }
    };
    auto since = std::chrono::steady_clock::now();
    auto until = since + std::chrono::seconds(30);
    Woken offered, stranger;
    one->WatchSeat(SeatKey(s), since, until, offered.Wake());
    one->WatchSeat(SeatKey(NewToken()), since, until, stranger.Wake());
    // The watches are taken in order with what the store is asked next.
    EXPECT_EQ(a.Get("/ice/peer?token=" + s, "10.0.0.1").body, "Wait");
    const std::string clientDesc = Desc("198.51.100.9", "wxyz");
    ASSERT_EQ(b.Get("/ice/offer?token=" + c + "&desc=" + clientDesc, "10.0.1.1").body, "OK");
    ASSERT_TRUE(offered.Within(10000)) << "not woken";
    EXPECT_EQ(a.Get("/ice/peer?token=" + s, "10.0.0.1").body, "Peer desc=" + clientDesc);
    // A watch that comes after the change (its request asked before it) is
    // woken at once; each is woken once.
    Woken late;
    one->WatchSeat(SeatKey(s), since, until, late.Wake());
    EXPECT_TRUE(late.Within(10000));
    Woken left;
    one->WatchSeat(SeatKey(s), std::chrono::steady_clock::now() + std::chrono::seconds(1), until,
                   left.Wake());
    EXPECT_EQ(b.Get("/ice/end?token=" + c, "10.0.1.1").body, "OK");
    ASSERT_TRUE(left.Within(10000)) << "not woken when the peer left";
    EXPECT_EQ(a.Get("/ice/peer?token=" + s, "10.0.0.1").status, 410);
    EXPECT_EQ(offered.calls, 1);
    EXPECT_EQ(stranger.calls, 0);
}

TEST(RedisStores, ASeatIsWokenWhenItsPeerChangesThroughAnotherLobby) {
    const std::string prefix = UniquePrefix();
    auto one = MakeStore("redis", {}, prefix);
    auto two = MakeStore("redis", {}, prefix);
    SeatIsWokenWhenItsPeerChanges(one.get(), two.get());
}

TEST(MemoryStores, ASeatIsWokenWhenItsPeerChanges) {
    auto store = MakeStore("memory");
    SeatIsWokenWhenItsPeerChanges(store.get(), store.get());
}

// Lobbies that share a Redis share the budget of invite codes: an address
// prefix that spreads its guesses over several lobbies gets no more tries.
TEST(RedisStores, InviteTriesAreCountedAcrossLobbies) {
    PairingRules rules;
    rules.inviteBurst = 10;
    const std::string prefix = UniquePrefix();
    auto one = MakeStore("redis", rules, prefix);
    auto two = MakeStore("redis", rules, prefix);
    Core a(*one), b(*two);
    std::string server = a.Start("10.0.0.1", 5000, "&ice=1&invite=new");
    const std::string code = gin::ParseStartAnswer(server).inviteCode;
    ASSERT_FALSE(code.empty()) << server;
    int unknown = 0, limited = 0;
    for (int i = 0; i < 14; ++i) {
        Core& core = i % 2 ? b : a;
        HttpAnswer r = core.Get("/start.asp?type=9&port=6000&mode=WANT_CONNECT&ID=&ice=1&invite=ZZZ-ZZ" +
                                    std::string(1, "23456789ABCDEF"[i]),
                                "10.0.3." + std::to_string(1 + i));
        unknown += r.status == 404 && r.body == "Invite unknown";
        limited += r.status == 429 && r.body == "Invite limit";
    }
    EXPECT_EQ(unknown, 10);  // each lobby saw only seven: its own budget alone would allow them all
    EXPECT_EQ(limited, 4);
    // The right code from the same /24 is refused too; another /24 still meets its friend.
    EXPECT_EQ(b.Start("10.0.3.99", 6001, "&ice=1&invite=" + code), "Invite limit");
    EXPECT_EQ(gin::ParseStartAnswer(b.Start("10.0.4.1", 6002, "&ice=1&invite=" + code)).plainLine,
              "Client/10.0.0.1/5000/1");
}

// Everything the Redis store writes expires, so that what players leave
// behind cannot grow without bound: after seats, descriptions, codes and
// their tries, proofs and prefix limits, every key under the prefix has a
// time to live but the counter of session ids.
TEST(RedisStores, EveryKeyExpires) {
    PairingRules rules;
    rules.verify = true;
    rules.maxWaitingPerPrefix = 4;
    rules.inviteBurst = 10;
    const std::string prefix = UniquePrefix();
    auto store = MakeStore("redis", rules, prefix);
    Core core(*store);
    core.mayHold = true;
    std::string s = TokenOf(core.Start("10.0.0.1", 5000));
    ASSERT_EQ(core.Get("/ice/offer?token=" + s + "&desc=" + Desc(), "10.0.0.1").body, "OK");
    std::string c = TokenOf(core.Start("10.0.1.1", 5001));
    ASSERT_FALSE(c.empty());
    ASSERT_EQ(core.Get("/ice/offer?token=" + c + "&desc=" + Desc("198.51.100.9"), "10.0.1.1").body, "OK");
    EXPECT_EQ(core.Get("/ice/config?token=" + c, "10.0.1.1").body, "Ice");
    auto code = gin::ParseStartAnswer(core.Start("10.0.2.1", 5002, "&ice=1&invite=new")).inviteCode;
    EXPECT_EQ(core.Start("10.0.3.1", 5003, "&ice=1&invite=ZZZ-ZZZ"), "Invite unknown");
    EXPECT_EQ(core.Start("2001:db8::7", 5006, ""), "Server");  // unproven, and stays so
    HttpAnswer unproven = core.Get("/start.asp?type=9&port=5004&mode=WANT_CONNECT&ID=", "10.0.3.2");
    ASSERT_TRUE(unproven.probe) << unproven.body;
    EXPECT_GT(core.Get("/start.asp?type=9&port=5005&mode=WANT_CONNECT&ID=", "10.0.4.1").againMs, 0);
    std::promise<bool> verified;
    store->Verify("10.0.3.2", 5004, unproven.probe->id, [&](bool ok) { verified.set_value(ok); });
    EXPECT_TRUE(verified.get_future().get());
    EXPECT_EQ(core.Get("/end.asp?port=5001&mode=Client", "10.0.1.1").body, "OK");
    EXPECT_EQ(core.Get("/ice/end?token=" + s, "10.0.0.1").body, "OK");
    ASSERT_FALSE(code.empty());
    // A server waiting for its client to come back holds its lock.
    const std::string lock = SeatKey("key"), proof = SeatKey("proof");
    EXPECT_EQ(
        core.Get("/rejoin.asp?type=9&port=5007&lock=" + lock + "&proof=" + proof + "&grace=60", "10.0.5.1")
            .body,
        "Server");

    redisContext* r = redisConnect("127.0.0.1", SharedRedis().Port());
    ASSERT_TRUE(r && !r->err);
    std::set<std::string> keys;
    std::string cursor = "0";
    do {
        auto* reply = static_cast<redisReply*>(
            redisCommand(r, "SCAN %s MATCH %b* COUNT 1000", cursor.c_str(), prefix.data(), prefix.size()));
        ASSERT_TRUE(reply && reply->type == REDIS_REPLY_ARRAY && reply->elements == 2);
        cursor = reply->element[0]->str;
        for (size_t i = 0; i < reply->element[1]->elements; ++i)
            keys.insert(reply->element[1]->element[i]->str);
        freeReplyObject(reply);
    } while (cursor != "0");
    std::set<char> kinds;
    for (const auto& key : keys) {
        if (key == prefix + "id") continue;
        kinds.insert(key[prefix.size()]);
        auto* reply = static_cast<redisReply*>(redisCommand(r, "PTTL %s", key.c_str()));
        ASSERT_TRUE(reply && reply->type == REDIS_REPLY_INTEGER);
        EXPECT_GT(reply->integer, 0) << key << " has no time to live";
        freeReplyObject(reply);
    }
    // Every kind of key was made: entries, lists, codes, prefixes, budgets,
    // sessions, seats, the seats of a side, call records, locks.
    EXPECT_EQ(std::string(kinds.begin(), kinds.end()), "abcjpqrstux");
    redisFree(r);
}

TEST(InviteCodes, FormAndBudget) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string code = NewInviteCode();
        ASSERT_EQ(code.size(), 7u);
        EXPECT_EQ(code[3], '-');
        EXPECT_EQ(lobby::NormalizeInviteCode(code), code);
        seen.insert(code);
    }
    EXPECT_GT(seen.size(), 195u);
    EXPECT_EQ(lobby::NormalizeInviteCode(" k7x2qf "), "K7X-2QF");
    EXPECT_EQ(lobby::NormalizeInviteCode("K7X-2QO"), "");  // O is not in the alphabet
    EXPECT_EQ(lobby::NormalizeInviteCode("K7X-2Q"), "");
    // Ten tries per prefix, then one a minute; another /24 has its own.
    InviteBudget budget;
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(budget.Take("10.0.0." + std::to_string(i), t));
    EXPECT_FALSE(budget.Take("10.0.0.200", t));
    EXPECT_TRUE(budget.Take("10.0.1.1", t));
    EXPECT_FALSE(budget.Take("10.0.0.1", t + std::chrono::seconds(59)));
    EXPECT_TRUE(budget.Take("10.0.0.1", t + std::chrono::seconds(61)));
    EXPECT_TRUE(budget.Take("2001:db8:0:1::1", t));
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(budget.Take("2001:db8:0:1::" + std::to_string(i + 2), t));
    EXPECT_FALSE(budget.Take("2001:db8:0:1:ffff::1", t));  // the same /64
}

TEST(TurnCredentials, CoturnsTimeLimitedScheme) {
    // base64(HMAC-SHA1("north-wind", "1766131200:7s")), as coturn computes it.
    TurnCredential c = MakeTurnCredential("north-wind", "7s", 1766131200);
    EXPECT_EQ(c.user, "1766131200:7s");
    EXPECT_EQ(c.password, "dn9jXOO5BlVg/LHWwbVgo1RR03k=");
    // The config answer carries them percent-encoded, and the secret nowhere.
    MemoryStore store;
    Core core(store);
    core.ice.stun = "[2001:db8::5]:3478";
    core.ice.turn = "203.0.113.5:3478";
    core.ice.turnSecret = "north-wind";
    core.ice.turnCredentialSeconds = 3600;
    core.ice.wallClock = [] { return int64_t(1766127600); };
    std::string s = TokenOf(core.Start("10.0.0.1", 5000));
    HttpAnswer a = core.Get("/ice/config?token=" + s, "10.0.0.1");
    auto config = gin::ParseIceConfig(a.body);
    ASSERT_TRUE(config) << a.body;
    EXPECT_EQ(gin::FormatHostPort(*config->stun), "[2001:db8::5]:3478");
    EXPECT_EQ(gin::FormatHostPort(*config->turn), "203.0.113.5:3478");
    EXPECT_EQ(config->user, "1766131200:1s");
    EXPECT_EQ(config->pass, MakeTurnCredential("north-wind", "1s", 1766131200).password);
    EXPECT_EQ(config->expires, 1766131200u);
    EXPECT_EQ(a.body.find("north-wind"), std::string::npos);
    EXPECT_TRUE(a.log.empty());
}

TEST(TurnCredentials, SecretFileMustBeKeptFromOtherUsers) {
    char pattern[] = "/tmp/gin-secret-XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    std::string path = dir + "/secret";
    { std::ofstream(path) << "north-wind\n"; }
    std::string secret, error;
    ::chmod(path.c_str(), 0644);
    EXPECT_FALSE(ReadSecretFile(path, secret, error));
    EXPECT_EQ(error.find("north"), std::string::npos);
    ::chmod(path.c_str(), 0640);
    EXPECT_TRUE(ReadSecretFile(path, secret, error)) << error;
    EXPECT_EQ(secret, "north-wind");
    std::filesystem::create_symlink(path, dir + "/link");
    EXPECT_FALSE(ReadSecretFile(dir + "/link", secret, error));
    std::filesystem::remove_all(dir);
}

// --- The real program --------------------------------------------------------

// A game server's UDP socket as far as the lobby's probe sees it: it answers
// every FRAME_ECHO, as NetLink does.
class EchoServer {
  public:
    explicit EchoServer(const std::string& address, bool answers = true) : answers_(answers) {
        fd_ = BoundSocket(SOCK_DGRAM, port_, address);
        thread_ = std::thread([this] {
            uint8_t frame[351];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                ssize_t got =
                    ::recvfrom(fd_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got == 350 && frame[0] != 245) {
                    std::lock_guard lock(mutex_);
                    if (other_.empty()) other_.assign(frame, frame + 350);
                }
                if (got != 350 || frame[0] != 245 || !answers_) continue;
                ++echoes_;
                ::sendto(fd_, frame, 350, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
            }
        });
    }
    ~EchoServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }
    int Echoes() const { return echoes_; }
    // Sends a matchmaker lookup from this socket; the first other frame
    // that comes back, within `ms`.
    std::vector<uint8_t> Lookup(uint16_t lobbyPort, int ms) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(lobbyPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        uint8_t frame[350] = {250, 9};
        ::sendto(fd_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(mutex_);
                if (!other_.empty()) return other_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

  private:
    bool answers_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<uint8_t> other_;
    std::atomic<bool> stop_{false};
    std::atomic<int> echoes_{0};
    std::thread thread_;
};

std::string Get(uint16_t httpPort, const std::string& target, const std::string& source, int ms = 5000) {
    return FirstLine(HttpRequest(httpPort, "GET", target, source, ms));
}
std::string StartTarget(uint16_t port, const std::string& extra = "") {
    return "/start.asp?type=9&port=" + std::to_string(port) + "&mode=WANT_CONNECT&ID=" + extra;
}
std::string EndTarget(uint16_t port) {
    return "/end.asp?port=" + std::to_string(port) + "&mode=Server";
}

TEST(LobbyProgram, OnlyAServerThatAnswersTheProbeIsOffered) {
    LobbyProcess lobby;
    ASSERT_TRUE(lobby.Start(GIN_LOBBY_PROGRAM, {})) << lobby.process.Output();
    // A source that claims a port nobody listens on waits, never offered.
    uint16_t silent = FreeUdpPort();
    EXPECT_EQ(Get(lobby.httpPort, StartTarget(silent), "127.0.0.2"), "Server");
    EchoServer honest("127.0.0.3");
    EXPECT_EQ(Get(lobby.httpPort, StartTarget(honest.Port()), "127.0.0.3"), "Server");
    // The seeker is sent to the honest one (held the moment its probe takes).
    std::string answer = Get(lobby.httpPort, StartTarget(FreeUdpPort()), "127.0.1.1");
    EXPECT_EQ(answer.substr(0, 17 + std::to_string(honest.Port()).size()),
              "Client/127.0.0.3/" + std::to_string(honest.Port()))
        << answer;
    EXPECT_GE(honest.Echoes(), 1);
    // The silent one is still not offered: the next seeker waits itself.
    EXPECT_EQ(Get(lobby.httpPort, StartTarget(FreeUdpPort()), "127.0.2.1"), "Server");
}

// A lookup is answered only once its source has answered the lobby's echo:
// a forged source cannot take a waiting server off the list.
TEST(LobbyProgram, AMatchmakerLookupIsAnsweredOnlyWhereItsSourceReceives) {
    LobbyProcess lobby;
    ASSERT_TRUE(lobby.Start(GIN_LOBBY_PROGRAM, {})) << lobby.process.Output();
    EchoServer server("127.0.0.3");
    EXPECT_EQ(Get(lobby.httpPort, StartTarget(server.Port()), "127.0.0.3"), "Server");
    EchoServer forged("127.0.5.1", false);
    EXPECT_TRUE(forged.Lookup(lobby.udpPort, 4000).empty());  // past the probe's 3 s
    EchoServer seeker("127.0.6.1");
    std::vector<uint8_t> reply = seeker.Lookup(lobby.udpPort, 5000);
    ASSERT_EQ(reply.size(), 350u);
    EXPECT_EQ(reply[0], 254);  // FRAME_REDIRECT to the server the forged lookup did not take
    EXPECT_EQ(reply[1] | reply[2] << 8, server.Port());
    EXPECT_STREQ(reinterpret_cast<const char*>(&reply[5]), "127.0.0.3");
}

TEST(LobbyProgram, TheLongPollAnswersWhenTheOtherSeatOffers) {
    LobbyProcess lobby;
    ASSERT_TRUE(lobby.Start(GIN_LOBBY_PROGRAM, {})) << lobby.process.Output();
    std::string s = TokenOf(Get(lobby.httpPort, StartTarget(5000, "&ice=1"), "127.0.0.2"));
    ASSERT_FALSE(s.empty());
    ASSERT_EQ(Get(lobby.httpPort, "/ice/offer?token=" + s + "&desc=" + Desc(), "127.0.0.2"), "OK");
    std::string c = TokenOf(Get(lobby.httpPort, StartTarget(5001, "&ice=1"), "127.0.1.2"));
    ASSERT_FALSE(c.empty());
    // The server's poll waits while the client gathers, and ends with its offer.
    std::promise<std::string> polled;
    auto started = std::chrono::steady_clock::now();
    std::thread poll(
        [&] { polled.set_value(Get(lobby.httpPort, "/ice/peer?token=" + s, "127.0.0.2", 30000)); });
    auto future = polled.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    const std::string clientDesc = Desc("198.51.100.9", "wxyz");
    EXPECT_EQ(Get(lobby.httpPort, "/ice/offer?token=" + c + "&desc=" + clientDesc, "127.0.1.2"), "OK");
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), "Peer desc=" + clientDesc);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    poll.join();
    // The tokens are in no log line.
    EXPECT_EQ(lobby.process.Output().find(s), std::string::npos);
    EXPECT_EQ(lobby.process.Output().find(c), std::string::npos);
}

TEST(LobbyProgram, GuessedInviteCodesAreCutOff) {
    LobbyProcess lobby;
    ASSERT_TRUE(lobby.Start(GIN_LOBBY_PROGRAM, {})) << lobby.process.Output();
    int unknown = 0, limited = 0;
    for (int i = 0; i < 14; ++i) {
        HttpReply r =
            HttpRequest(lobby.httpPort, "GET",
                        StartTarget(6000, "&ice=1&invite=ZZZ-ZZ" + std::string(1, "23456789ABCDEF"[i])),
                        "127.0.3." + std::to_string(1 + i));
        unknown += r.status == 404 && FirstLine(r) == "Invite unknown";
        limited += r.status == 429 && FirstLine(r) == "Invite limit";
    }
    EXPECT_EQ(unknown, 10);  // one /24: ten tries, then one a minute
    EXPECT_EQ(limited, 4);
    EXPECT_EQ(FirstLine(HttpRequest(lobby.httpPort, "GET", StartTarget(6000, "&ice=1&invite=ZZZ-ZZZ"),
                                    "127.0.4.1")),
              "Invite unknown");
}

// Two lobby programs on one redis-server of the test's own, as a service
// behind a load balancer runs them: a player may reach either.
struct TwoLobbies {
    RedisServer redis;
    LobbyProcess one, two;
    bool Start(std::vector<std::string> options = {}) {
        if (!redis.Start()) return false;
        options.insert(options.begin(), {"--redis", redis.Url()});
        return one.Start(GIN_LOBBY_PROGRAM, options) && two.Start(GIN_LOBBY_PROGRAM, options);
    }
};

TEST(LobbiesOnOneRedis, PairAnIceHostAndSeekerAcrossThem) {
    TwoLobbies lobbies;
    ASSERT_TRUE(lobbies.Start()) << lobbies.one.process.Output() << lobbies.two.process.Output();
    const uint16_t one = lobbies.one.httpPort, two = lobbies.two.httpPort;
    std::string server = Get(one, StartTarget(5000, "&ice=1"), "127.0.0.2");
    std::string s = TokenOf(server);
    ASSERT_FALSE(s.empty()) << server;
    // The server polls on its lobby before anyone is paired with it.
    auto future =
        std::async(std::launch::async, [&] { return Get(one, "/ice/peer?token=" + s, "127.0.0.2", 30000); });
    ASSERT_EQ(Get(one, "/ice/offer?token=" + s + "&desc=" + Desc(), "127.0.0.2"), "OK");
    // Its offer proved it: a seeker on the other lobby is sent to it.
    std::string client = Get(two, StartTarget(5001, "&ice=1"), "127.0.1.2");
    auto joined = gin::ParseStartAnswer(client);
    EXPECT_EQ(joined.plainLine, "Client/127.0.0.2/5000/1") << client;
    std::string c = TokenOf(client);
    ASSERT_FALSE(c.empty()) << client;
    EXPECT_EQ(Get(two, "/ice/peer?token=" + c, "127.0.1.2"), "Peer desc=" + Desc());
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    const std::string clientDesc = Desc("198.51.100.9", "wxyz");
    EXPECT_EQ(Get(two, "/ice/offer?token=" + c + "&desc=" + clientDesc, "127.0.1.2"), "OK");
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get(), "Peer desc=" + clientDesc);
    // The client leaves through its lobby, which answers before the seats
    // have ended; the server hears it on its own lobby a moment later.
    EXPECT_EQ(Get(two, "/end.asp?port=5001&mode=Client", "127.0.1.2"), "OK");
    int status = 0;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         (status = HttpRequest(one, "GET", "/ice/peer?token=" + s, "127.0.0.2", 5000).status) == 200 &&
         std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(status, 410);
    for (auto* lobby : {&lobbies.one, &lobbies.two}) {
        EXPECT_EQ(lobby->process.Output().find(s), std::string::npos);
        EXPECT_EQ(lobby->process.Output().find(c), std::string::npos);
    }
}

TEST(LobbiesOnOneRedis, AnInviteCodeMadeOnOneIsUsedOnTheOther) {
    TwoLobbies lobbies;
    ASSERT_TRUE(lobbies.Start()) << lobbies.one.process.Output();
    const uint16_t one = lobbies.one.httpPort, two = lobbies.two.httpPort;
    auto server = gin::ParseStartAnswer(Get(one, StartTarget(5000, "&ice=1&invite=new"), "127.0.0.2"));
    ASSERT_FALSE(server.inviteCode.empty());
    // A stranger on the other lobby never meets it.
    EXPECT_EQ(Get(two, StartTarget(5005, "&ice=1"), "127.0.5.5").substr(0, 11), "Server/ice/");
    std::string client = Get(two, StartTarget(5001, "&ice=1&invite=" + server.inviteCode), "127.0.1.2");
    EXPECT_EQ(gin::ParseStartAnswer(client).plainLine, "Client/127.0.0.2/5000/1") << client;
    // Used once, on either lobby.
    EXPECT_EQ(Get(one, StartTarget(5002, "&ice=1&invite=" + server.inviteCode), "127.0.2.2"),
              "Invite unknown");
    EXPECT_EQ(Get(two, StartTarget(5003, "&ice=1&invite=" + server.inviteCode), "127.0.3.2"),
              "Invite unknown");
}

// The proof is asked of a waiting server by the lobby it came to, and counts
// on every lobby; the limit of waiting entries per prefix too.
TEST(LobbiesOnOneRedis, OnlyProvenServersAreOfferedAndEachPrefixHoldsFew) {
    TwoLobbies lobbies;
    ASSERT_TRUE(lobbies.Start({"--max-waiting-per-prefix", "2"})) << lobbies.one.process.Output();
    const uint16_t one = lobbies.one.httpPort, two = lobbies.two.httpPort;
    // A source that claims a port where nothing receives waits, never offered.
    EXPECT_EQ(Get(one, StartTarget(FreeUdpPort()), "127.0.0.2"), "Server");
    EchoServer honest("127.0.0.3");
    EXPECT_EQ(Get(two, StartTarget(honest.Port()), "127.0.0.3"), "Server");
    std::string answer = Get(one, StartTarget(FreeUdpPort()), "127.0.1.1");
    EXPECT_EQ(answer.substr(0, 17 + std::to_string(honest.Port()).size()),
              "Client/127.0.0.3/" + std::to_string(honest.Port()))
        << answer;
    EXPECT_GE(honest.Echoes(), 1);
    EXPECT_EQ(Get(two, StartTarget(FreeUdpPort()), "127.0.2.1"), "Server");
    // 127.0.0.0/24 holds the silent server; one more may wait there, on either lobby.
    EXPECT_EQ(Get(two, StartTarget(7001), "127.0.0.4"), "Server");
    HttpReply full = HttpRequest(one, "GET", StartTarget(7002), "127.0.0.5");
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(FirstLine(full), "Too Many Requests");
    EXPECT_EQ(Get(one, EndTarget(7001), "127.0.0.4"), "OK");
    EXPECT_EQ(Get(one, StartTarget(7002), "127.0.0.5"), "Server");
}

// A real coturn on loopback accepts the credentials the lobby hands out and
// refuses an expired one.
TEST(LobbyProgram, CoturnAcceptsTheLobbysTurnCredentials) {
    if (::access("/usr/bin/turnserver", X_OK) != 0 || ::access("/usr/bin/turnutils_uclient", X_OK) != 0)
        GTEST_SKIP() << "coturn is not installed";
    char pattern[] = "/tmp/gin-turn-XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    const std::string secret = "a-secret-" + NewToken();
    {
        std::ofstream(dir + "/secret") << secret << "\n";
        ::chmod((dir + "/secret").c_str(), 0600);
    }
    uint16_t turnPort = FreeUdpPort();
    int low = 50000 + (::getpid() % 150) * 100;
    {
        std::ofstream conf(dir + "/turnserver.conf");
        conf << "listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\nlistening-port=" << turnPort
             << "\nmin-port=" << low << "\nmax-port=" << low + 99
             << "\nuse-auth-secret\nstatic-auth-secret=" << secret
             << "\nrealm=gin.test\nno-tls\nno-dtls\nno-cli\nfingerprint\nallow-loopback-peers\nlog-file="
                "stdout\n"
                "simple-log\npidfile="
             << dir << "/turnserver.pid\nuserdb=" << dir << "/turndb.sqlite\n";
    }
    ChildProcess turn;
    ASSERT_TRUE(turn.Spawn({"/usr/bin/turnserver", "-c", dir + "/turnserver.conf"}));
    ASSERT_TRUE(turn.WaitForLine("Total General servers", 10000)) << turn.Output();

    LobbyProcess lobby;
    const std::string where = "127.0.0.1:" + std::to_string(turnPort);
    ASSERT_TRUE(lobby.Start(GIN_LOBBY_PROGRAM,
                            {"--stun", where, "--turn", where, "--turn-secret-file", dir + "/secret"}))
        << lobby.process.Output();
    std::string s = TokenOf(Get(lobby.httpPort, StartTarget(5000, "&ice=1"), "127.0.0.2"));
    auto config = gin::ParseIceConfig(Get(lobby.httpPort, "/ice/config?token=" + s, "127.0.0.2"));
    ASSERT_TRUE(config && config->turn);
    EXPECT_EQ(gin::FormatHostPort(*config->turn), where);
    auto allocate = [&](const std::string& user, const std::string& pass) {
        ChildProcess client;
        if (!client.Spawn({"/usr/bin/turnutils_uclient", "-y", "-c", "-n", "2", "-m", "1", "-p",
                           std::to_string(turnPort), "-u", user, "-w", pass, "127.0.0.1"}))
            return -2;
        return client.Wait(20000);
    };
    EXPECT_EQ(allocate(config->user, config->pass), 0);
    TurnCredential expired = MakeTurnCredential(secret, "1s", int64_t(std::time(nullptr)) - 10);
    EXPECT_NE(allocate(expired.user, expired.password), 0);
    EXPECT_NE(allocate(config->user, MakeTurnCredential("another", "1s", int64_t(config->expires)).password),
              0);
    // The secret is in no answer and no log line of the lobby.
    EXPECT_EQ(lobby.process.Output().find(secret), std::string::npos);
    turn.Stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gin::test
