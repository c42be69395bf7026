// The lobby program itself over loopback: its methods and limits, the ways an
// outsider could try to take it down (each followed by honest pairing), its
// UDP matchmaker, and several lobbies sharing one Redis, with one of them
// killed and Redis restarted.

#include <gtest/gtest.h>

#include <deque>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "tests/tools/lobby/HttpLoad.h"
#include "tests/tools/lobby/LobbyTestSupport.h"

namespace gin::test {
namespace {

#ifdef GIN_LOBBY_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string StartTarget(int port, const std::string& mode = "WANT_CONNECT", int type = 9) {
    return "/lobby/start.asp?type=" + std::to_string(type) + "&port=" + std::to_string(port) +
           "&mode=" + mode + "&ID=";
}
std::string EndTarget(int port) {
    return "/lobby/end.asp?port=" + std::to_string(port) + "&mode=Server";
}

// The seekers here are HTTP clients without a game server behind their port:
// the lobby offers them without its UDP probe and without a limit per prefix
// (SignallingTest has those).
struct Lobby {
    explicit Lobby(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--no-probe", "--max-waiting-per-prefix", "0"});
        ok = lobby.Start(GIN_LOBBY_PROGRAM, std::move(options));
        EXPECT_TRUE(ok) << lobby.process.Output();
    }
    std::string Get(const std::string& target, const std::string& source = "127.0.0.1") {
        return FirstLine(HttpRequest(lobby.httpPort, "GET", target, source));
    }
    // Two honest seekers still pair, and the pair leaves nobody waiting.
    void ExpectHonestPairing(int port) {
        EXPECT_EQ(Get(StartTarget(port)), "Server");
        std::string prefix = "Client/127.0.0.1/" + std::to_string(port) + "/";
        std::string answer = Get(StartTarget(port + 1));
        EXPECT_EQ(answer.substr(0, prefix.size()), prefix);
        EXPECT_GT(answer.size(), prefix.size());
        EXPECT_EQ(Get(EndTarget(port)), "OK");
    }
    // The session id the lobby gave to the server at `port` (from its log).
    std::string IdOf(int port) {
        auto line = lobby.process.WaitForLine("127.0.0.1:" + std::to_string(port) + " waits as server", 2000);
        if (!line) return "?";
        size_t at = line->find("(session ") + 9;
        return line->substr(at, line->find(',', at) - at);
    }
    long MemoryKiB(const char* field = "VmRSS") { return ProcessMemoryKiB(lobby.process.Pid(), field); }
    LobbyProcess lobby;
    bool ok = false;
};

// --- Methods and pages ---------------------------------------------------

TEST(LobbyService, MethodTableAndHeadNeverPairs) {
    Lobby l;
    ASSERT_TRUE(l.ok);
    struct Case {
        const char* method;
        std::string target;
        int status;
        const char* allow;
    };
    const std::vector<Case> cases{
        {"GET", "/health", 200, nullptr},
        {"HEAD", "/health", 200, nullptr},
        {"POST", "/health", 405, "GET, HEAD"},
        {"HEAD", StartTarget(4000), 405, "GET"},
        {"POST", StartTarget(4000), 405, "GET"},
        {"PUT", StartTarget(4000), 405, "GET"},
        {"DELETE", "/end.asp?port=4000&mode=Server", 405, "GET"},
        {"OPTIONS", "/start.asp", 405, "GET"},
        {"PATCH", "/x/y/end.asp", 405, "GET"},
        {"BREW", StartTarget(4000), 405, "GET"},
        {"GET", "/", 404, nullptr},
        {"GET", "/start.aspx", 404, nullptr},
        {"GET", "start.asp", 404, nullptr},
        {"GET", "/end.asp?port=x", 200, nullptr},
    };
    for (const auto& c : cases) {
        HttpReply r = HttpRequest(l.lobby.httpPort, c.method, c.target);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        if (c.allow) {
            EXPECT_NE(r.head.find(std::string("Allow: ") + c.allow), std::string::npos) << r.head;
        }
        if (std::string(c.method) == "HEAD") {
            EXPECT_EQ(r.body, "") << c.target;
        }
    }
    // None of the refused requests paired anybody: the first seeker waits.
    EXPECT_EQ(l.Get(StartTarget(4001)), "Server");
    EXPECT_EQ(FirstLine(HttpRequest(l.lobby.httpPort, "HEAD", StartTarget(4002))), "");
    EXPECT_EQ(l.Get(StartTarget(4003)), "Client/127.0.0.1/4001/" + l.IdOf(4001));
    EXPECT_EQ(l.Get("/end.asp?port=x"), "Error");
    EXPECT_EQ(l.Get("/health"), "OK");
}

// --- Limits ----------------------------------------------------------------

TEST(LobbyService, HeaderAndBodyLimits) {
    Lobby l;
    ASSERT_TRUE(l.ok);
    auto send = [&](const std::string& request) {
        int fd = ConnectTcp(l.lobby.httpPort);
        SendAll(fd, request);
        HttpReply r = ParseReply(ReadAll(fd));
        ::close(fd);
        return r.status;
    };
    std::string head = "GET " + StartTarget(4100) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    EXPECT_EQ(send(head + "X-Pad: " + std::string(7000, 'a') + "\r\n\r\n"), 200);  // within 8 KiB
    EXPECT_EQ(send(head + "X-Pad: " + std::string(9000, 'a') + "\r\n\r\n"), 431);
    EXPECT_EQ(send("GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n"), 431);  // the request line counts
    EXPECT_EQ(send(head + "Content-Length: 1024\r\n\r\n" + std::string(1024, 'b')), 200);
    EXPECT_EQ(send(head + "Content-Length: 1025\r\n\r\n" + std::string(1025, 'b')), 413);
    EXPECT_EQ(
        send(head + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'c') + "\r\n0\r\n\r\n"),
        413);
    EXPECT_EQ(send("NOT HTTP\r\n\r\n"), 400);
}

TEST(LobbyService, RequestBudgetPerAddress) {
    Lobby l({"--rate", "5", "--burst", "10"});
    ASSERT_TRUE(l.ok);
    LoadClient greedy{l.lobby.httpPort, "127.0.0.1", std::vector<std::string>(30, "/health")};
    auto t0 = std::chrono::steady_clock::now();
    auto answers = RunLoad({greedy})[0];
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    size_t ok =
        size_t(std::count_if(answers.begin(), answers.end(), [](auto& a) { return a.status == 200; }));
    size_t refused =
        size_t(std::count_if(answers.begin(), answers.end(), [](auto& a) { return a.status == 429; }));
    EXPECT_GE(ok, 10u);
    EXPECT_LE(ok, 11u + size_t(took * 5));  // the burst and what refilled meanwhile
    EXPECT_EQ(ok + refused, 30u);
    // Another address has its own budget; this one's comes back with time.
    EXPECT_EQ(l.Get("/health", "127.0.0.2"), "OK");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(l.Get("/health"), "OK");
}

TEST(LobbyService, ConnectionLimits) {
    Lobby l({"--max-connections-per-address", "3", "--max-connections-per-network", "5", "--max-connections",
             "8"});
    ASSERT_TRUE(l.ok);
    std::vector<int> held;
    // Held open after one answer each, so that the lobby surely counts them.
    auto hold = [&](const std::string& source) {
        int fd = ConnectTcp(l.lobby.httpPort, source);
        SendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(ParseReply(ReadResponse(fd)).status, 200);
        held.push_back(fd);
    };
    for (int i = 0; i < 3; ++i) hold("127.0.0.1");
    EXPECT_EQ(HttpRequest(l.lobby.httpPort, "GET", "/health", "127.0.0.1").status,
              503);  // 4th of one address
    for (int i = 0; i < 2; ++i) hold("127.0.0.2");
    EXPECT_EQ(HttpRequest(l.lobby.httpPort, "GET", "/health", "127.0.0.3").status,
              503);  // 6th of one network (127.0.0.0/24)
    for (int i = 0; i < 3; ++i) hold("127.0.1." + std::to_string(1 + i));
    // 8 held, the most in all: a new one is served, and the connection that
    // waited longest for its client was closed for it.
    EXPECT_EQ(HttpRequest(l.lobby.httpPort, "GET", "/health", "127.0.2.1").status, 200);
    EXPECT_TRUE(ClosedByPeer(held[0]));
    EXPECT_FALSE(ClosedByPeer(held[1], 100));
    for (int fd : held) ::close(fd);
    // Once the lobby has seen the closes, the first address is served again.
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((answer = l.Get("/health")) != "OK" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(answer, "OK");
}

// Each loop accepts on its own, and room is made by the connection that
// has waited longest on any of them, whichever loop the new one came to.
TEST(LobbyService, RoomIsMadeByTheOldestOfAllLoops) {
    Lobby l({"--threads", "4", "--max-connections", "8", "--max-connections-per-address", "100",
             "--max-connections-per-network", "100"});
    ASSERT_TRUE(l.ok);
    auto hold = [&] {
        int fd = ConnectTcp(l.lobby.httpPort, "127.0.1.1");
        SendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(ParseReply(ReadResponse(fd)).status, 200);
        return fd;
    };
    std::deque<int> held;
    for (int i = 0; i < 8; ++i) held.push_back(hold());
    // Each new one is served in the place of the oldest held, which is
    // closed; the next oldest stays.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        held.push_back(hold());
        EXPECT_TRUE(ClosedByPeer(held.front()));
        ::close(held.front());
        held.pop_front();
        EXPECT_FALSE(ClosedByPeer(held.front(), 20));
    }
    for (int fd : held) ::close(fd);
}

TEST(LobbyService, RequestAndIdleDeadlines) {
    Lobby l({"--request-timeout", "0.5", "--idle-timeout", "2.5"});
    ASSERT_TRUE(l.ok);
    // Half a request: closed at the request deadline.
    int partial = ConnectTcp(l.lobby.httpPort);
    SendAll(partial, "GET /health HTTP/1.1\r\n");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadAll(partial, 3000), "");
    double closedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(closedAfter, 0.3);
    EXPECT_LT(closedAfter, 2.5);
    ::close(partial);
    // A kept-alive connection is answered, waits up to the idle deadline
    // (longer than the request deadline), and is then closed.
    int kept = ConnectTcp(l.lobby.httpPort);
    SendAll(kept, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(ParseReply(ReadResponse(kept)).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the request deadline, not idle's
    SendAll(kept, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(ParseReply(ReadResponse(kept)).status, 200);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadAll(kept, 8000), "");
    closedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(closedAfter, 1.5);
    EXPECT_LT(closedAfter, 6);
    ::close(kept);
}

// --- Abuse, each followed by honest pairing ---------------------------------

TEST(LobbyAbuse, HeaderFloodAndHugeBodiesKeepMemorySmall) {
    Lobby l;
    ASSERT_TRUE(l.ok);
    // Four connections each try to send 200 MB of header fields, four a
    // 300 MB body announced by its length and four a chunked one; each is cut
    // off after a few KiB.
    std::vector<std::thread> attackers;
    std::atomic<size_t> accepted{0};
    for (int kind = 0; kind < 3; ++kind) {
        for (int i = 0; i < 4; ++i) {
            attackers.emplace_back([&, kind] {
                int fd = ConnectTcp(l.lobby.httpPort);
                std::string start = "GET " + StartTarget(4200) + " HTTP/1.1\r\nHost: x\r\n";
                if (kind == 1) start += "Content-Length: 300000000\r\n\r\n";
                if (kind == 2) start += "Transfer-Encoding: chunked\r\n\r\n10000000\r\n";
                SendAll(fd, start);
                std::string chunk =
                    kind == 0 ? "X-Flood: " + std::string(4000, 'h') + "\r\n" : std::string(65536, 'b');
                size_t sent = 0;
                while (sent < 200u * 1024 * 1024 && SendAll(fd, chunk)) sent += chunk.size();
                accepted += sent;
                ::close(fd);
            });
        }
    }
    for (auto& t : attackers) t.join();
    // What the kernel's buffers took before the lobby closed, not 200 MB.
    EXPECT_LT(accepted.load(), size_t(12) * 16 * 1024 * 1024);
    long peak = l.MemoryKiB("VmHWM");
    std::printf("lobby memory after header flood and huge bodies: peak %ld KiB\n", peak);
    if (!kSanitized) {
        EXPECT_LT(peak, 64 * 1024);
    }
    l.ExpectHonestPairing(4300);
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Loopback addresses of one /24 stand for clients of many networks here.
const std::vector<std::string> kManyNetworks{"--max-connections-per-network", "100000"};

TEST(LobbyAbuse, TricklingAndIdleConnectionsDoNotStopHonestClients) {
    Lobby l(kManyNetworks);
    ASSERT_TRUE(l.ok);
    // 200 connections that send a byte every 200 ms and 200 that send
    // nothing, from 20 addresses (20 of each per address, within the limits).
    std::vector<int> slow, idle;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(ConnectTcp(l.lobby.httpPort, SourceAddress(size_t(i), 20)));
        idle.push_back(ConnectTcp(l.lobby.httpPort, SourceAddress(size_t(i), 20)));
    }
    ASSERT_TRUE(std::none_of(slow.begin(), slow.end(), [](int fd) { return fd < 0; }));
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(1000, 's');
        for (size_t at = 0; !stop && at < request.size(); ++at) {
            for (int fd : slow) ::send(fd, &request[at], 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> ms;
    for (int i = 0; i < 100; ++i) {
        // Honest players, each from an address of its own.
        LoadClient honest{l.lobby.httpPort,
                          SourceAddress(size_t(i), 100, 100),
                          {StartTarget(5000 + 2 * i), EndTarget(5000 + 2 * i)}};
        auto answers = RunLoad({honest}, 5);
        for (auto& a : answers[0]) {
            EXPECT_EQ(a.status, 200);
            ms.push_back(a.ms);
        }
    }
    stop = true;
    trickle.join();
    double p99 = Percentile(ms, 0.99);
    std::printf("honest requests during 200 trickling and 200 idle connections: p50 %.2f ms, p99 %.2f ms\n",
                Percentile(ms, 0.5), p99);
    // The aim is well under 100 ms; the bound leaves room for a loaded machine.
    EXPECT_LT(p99, kSanitized ? 2000 : 1000);
    std::printf("lobby memory with them: %ld KiB\n", l.MemoryKiB());
    for (int fd : slow) ::close(fd);
    for (int fd : idle) ::close(fd);
    l.ExpectHonestPairing(4400);
}

TEST(LobbyAbuse, TwoThousandConcurrentRequestsAreAllAnswered) {
    Lobby l(kManyNetworks);
    ASSERT_TRUE(l.ok);
    std::vector<LoadClient> clients;
    for (int i = 0; i < 2000; ++i)
        clients.push_back({l.lobby.httpPort, SourceAddress(size_t(i), 100), {StartTarget(10000 + i)}});
    auto answers = RunLoad(clients, 60);
    std::map<std::string, int> firstWords;
    for (auto& a : answers) {
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].status, 200);
        firstWords[a[0].line.substr(0, a[0].line.find('/'))]++;
    }
    // One game type: every second seeker found the one waiting before it.
    EXPECT_EQ(firstWords["Server"], 1000);
    EXPECT_EQ(firstWords["Client"], 1000);
    std::printf("lobby memory after 2000 concurrent requests: peak %ld KiB\n", l.MemoryKiB("VmHWM"));
    l.ExpectHonestPairing(4500);
}

// Connections held up to the total limit from many addresses, each within
// its own limit, half of them idle after an answer and half with a request
// never completed: an honest client that sends its request at once is
// served every time, and each time one of the held connections, the one
// that waited longest, is closed for it.
TEST(LobbyAbuse, HeldConnectionsFromManyAddressesMakeRoomForHonestClients) {
    Lobby l({"--max-connections", "400", "--max-connections-per-network", "100000"});
    ASSERT_TRUE(l.ok);
    std::vector<int> held;
    for (int i = 0; i < 400; ++i) {
        int fd = ConnectTcp(l.lobby.httpPort, SourceAddress(size_t(i), 20));
        ASSERT_GE(fd, 0);
        if (i % 2 == 0) {
            SendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_EQ(ParseReply(ReadResponse(fd)).status, 200);
        } else {
            SendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n");
        }
        held.push_back(fd);
    }
    int served = 0;
    for (int i = 0; i < 30; ++i)
        served += HttpRequest(l.lobby.httpPort, "GET", "/health", "127.0.3.1").status == 200;
    EXPECT_EQ(served, 30);
    // The oldest held ones went first.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ReadAll(held[size_t(i)], 2000).find("HTTP/1.1 200"), std::string::npos);
    for (int fd : held) ::close(fd);
    l.ExpectHonestPairing(4600);
}

// --- UDP matchmaker -----------------------------------------------------------

struct UdpPeer {
    UdpPeer() { fd = BoundSocket(SOCK_DGRAM, port); }
    ~UdpPeer() { ::close(fd); }
    void Send(uint16_t to, const std::vector<uint8_t>& data) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Datagrams received within `ms`.
    std::vector<std::vector<uint8_t>> Receive(int ms) {
        std::vector<std::vector<uint8_t>> got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            std::vector<uint8_t> buf(1000);
            ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n > 0) got.emplace_back(buf.begin(), buf.begin() + n);
        }
        return got;
    }
    int fd;
    uint16_t port;
};

std::vector<uint8_t> Lookup(uint8_t type = 9, size_t size = 350, uint8_t kind = 250) {
    std::vector<uint8_t> d(size, 0);
    if (size > 0) d[0] = kind;
    if (size > 1) d[1] = type;
    return d;
}

TEST(LobbyService, MatchmakerDropsWhatIsNotALookupAndLimitsLookups) {
    Lobby l({"--rate", "1", "--burst", "5"});
    ASSERT_TRUE(l.ok);
    UdpPeer a, b;
    for (auto d : {Lookup(9, 349), Lookup(9, 351), Lookup(9, 0), Lookup(9, 350, 251), Lookup(9, 350, 255)})
        a.Send(l.lobby.udpPort, d);
    EXPECT_TRUE(a.Receive(200).empty());
    a.Send(l.lobby.udpPort, Lookup());
    auto got = a.Receive(200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 350u);
    EXPECT_EQ(got[0][0], 253);  // become the server
    b.Send(l.lobby.udpPort, Lookup());
    got = b.Receive(200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 254);  // redirect to a
    EXPECT_EQ(got[0][1] | got[0][2] << 8, a.port);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[0][5])), "127.0.0.1");
    // The two lookups and the two 350-byte frames of other kinds used four
    // of the address's 5 (one more each second); of 20 more at once only
    // the rest are answered.
    UdpPeer c;
    for (int i = 0; i < 20; ++i) c.Send(l.lobby.udpPort, Lookup(7));
    size_t answered = c.Receive(300).size();
    EXPECT_GE(answered, 1u);
    EXPECT_LE(answered, 4u);
    EXPECT_GE(l.lobby.process.CountLines("refused: too many lookups"), 1u);
}

// --- Redis ------------------------------------------------------------------

TEST(LobbyRedis, UnreachableAtStartIsAClearErrorAndExitCodeOne) {
    ChildProcess p;
    ASSERT_TRUE(p.Spawn({GIN_LOBBY_PROGRAM, "--http-port", "0", "--udp-port", "0", "--redis",
                         "redis://127.0.0.1:" + std::to_string(FreeTcpPort())}));
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Output().find("cannot use Redis at 127.0.0.1:"), std::string::npos) << p.Output();
    ChildProcess bad;
    ASSERT_TRUE(bad.Spawn({GIN_LOBBY_PROGRAM, "--redis", "127.0.0.1:6379"}));
    EXPECT_EQ(bad.Wait(), 1);
    EXPECT_NE(bad.Output().find("not a redis://"), std::string::npos) << bad.Output();
}

bool WaitForHealth(Lobby& l, const std::string& want, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (l.Get("/health") == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(LobbyRedis, LostThenBackWithoutPersistenceForgetsTheList) {
    RedisServer redis;
    ASSERT_TRUE(redis.Start());
    Lobby l({"--redis", redis.Url()});
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.Get(StartTarget(6000)), "Server");
    redis.Stop();
    // Clients see a failed dispatcher request, the matchmaker is silent.
    for (int i = 0; i < 5; ++i) {
        HttpReply r = HttpRequest(l.lobby.httpPort, "GET", StartTarget(6001 + i));
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(FirstLine(r), "Service Unavailable");
    }
    EXPECT_EQ(HttpRequest(l.lobby.httpPort, "GET", "/health").status, 503);
    UdpPeer u;
    u.Send(l.lobby.udpPort, Lookup());
    EXPECT_TRUE(u.Receive(200).empty());
    ASSERT_TRUE(redis.Restart());
    ASSERT_TRUE(WaitForHealth(l, "OK"));
    // The list went with Redis: the next seeker waits itself.
    EXPECT_EQ(l.Get(StartTarget(6010)), "Server");
    EXPECT_EQ(l.Get(EndTarget(6010)), "OK");
    EXPECT_EQ(l.lobby.process.CountLines("Redis lost"), 1u);
    EXPECT_EQ(l.lobby.process.CountLines("Redis reachable again"), 1u);
    l.ExpectHonestPairing(6020);
}

// While Redis stalls, nothing that needs no Redis waits for it, on one
// event-loop thread: each of these is answered while Redis is still stalled,
// the pairing with a 503 at its deadline; afterwards the server that waited
// is offered to the next seeker.
struct LobbyRedisStall : ::testing::TestWithParam<const char*> {};

TEST_P(LobbyRedisStall, OnlyPairingWaitsAndItsAnswerIsA503) {
    RedisServer redis;
    ASSERT_TRUE(redis.Start());
    Lobby l({"--redis", redis.Url(), "--redis-timeout", "0.5", "--threads", "1"});
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.Get(StartTarget(6200)), "Server");
    RedisStall stall(redis, GetParam());
    // A pairing first, so that a lobby that blocks on Redis is blocked.
    std::vector<LoadClient> seeker{{l.lobby.httpPort, "127.0.0.1", {StartTarget(6201)}}};
    std::vector<std::vector<LoadAnswer>> paired;
    std::thread pairing([&] { paired = RunLoad(seeker, 10); });
    struct Case {
        std::string target;
        std::vector<int> statuses;
    };
    for (const Case& c :
         {Case{"/health", {200, 503}}, Case{"/nothing", {404}}, Case{"/start.asp?type=x", {200}},
          Case{"/end.asp?port=6300", {200}}, Case{"/health", {200, 503}}}) {
        HttpReply r = HttpRequest(l.lobby.httpPort, "GET", c.target, "127.0.0.2", 2500);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), r.status), c.statuses.end())
            << c.target << " " << r.status;
        EXPECT_TRUE(stall.StillOn()) << c.target << " answered only once Redis was back";
    }
    pairing.join();
    ASSERT_EQ(paired[0].size(), 1u);
    EXPECT_EQ(paired[0][0].status, 503);
    EXPECT_TRUE(stall.StillOn()) << "the pairing was answered only once Redis was back";
    ASSERT_TRUE(stall.WaitUntilOver());
    ASSERT_TRUE(WaitForHealth(l, "OK"));
    // The late pairing was undone: the server is offered again (the undo
    // may still be on its way for a moment).
    std::string answer;
    for (int i = 0; i < 100 && (answer = l.Get(StartTarget(6202))) == "Server"; ++i) {
        EXPECT_EQ(l.Get(EndTarget(6202)), "OK");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(answer, "Client/127.0.0.1/6200/" + l.IdOf(6200));
    l.ExpectHonestPairing(6210);
}

INSTANTIATE_TEST_SUITE_P(Faults, LobbyRedisStall,
                         ::testing::Values("DEBUG SLEEP 3", "CLIENT PAUSE 3000 WRITE"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Sleep" : "Pause"); });

// After Redis went away, came back and stalled, the lobby still ends
// cleanly on SIGTERM: exit code 0 and, in a sanitizer build, no leak report.
TEST(LobbyRedis, EndsCleanlyAfterRedisFaults) {
    RedisServer redis;
    ASSERT_TRUE(redis.Start());
    Lobby l({"--redis", redis.Url(), "--redis-timeout", "0.5"});
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.Get(StartTarget(6400)), "Server");
    redis.Stop();
    EXPECT_EQ(HttpRequest(l.lobby.httpPort, "GET", StartTarget(6401)).status, 503);
    ASSERT_TRUE(redis.Restart());
    ASSERT_TRUE(WaitForHealth(l, "OK"));
    {
        RedisStall stall(redis, "DEBUG SLEEP 3");
        EXPECT_EQ(HttpRequest(l.lobby.httpPort, "GET", StartTarget(6402)).status, 503);
        // Ends while the stalled call is still awaited.
        l.lobby.process.Signal(SIGTERM);
        EXPECT_EQ(l.lobby.process.Wait(15000), 0) << l.lobby.process.Output();
    }
    EXPECT_EQ(l.lobby.process.Output().find("LeakSanitizer"), std::string::npos) << l.lobby.process.Output();
}

TEST(LobbyRedis, AppendOnlyRedisKeepsTheListOverARestart) {
    RedisServer redis(true);
    ASSERT_TRUE(redis.Start());
    Lobby l({"--redis", redis.Url()});
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.Get(StartTarget(6100)), "Server");
    std::string id = l.IdOf(6100);
    ASSERT_TRUE(redis.Restart());
    ASSERT_TRUE(WaitForHealth(l, "OK"));
    EXPECT_EQ(l.Get(StartTarget(6101)), "Client/127.0.0.1/6100/" + id);
}

// 1000 servers and 1000 seekers (every side asks the same way: whoever finds
// nobody waiting becomes the server) over three lobbies on one Redis, all at
// once; then as many again while one lobby is killed.
TEST(LobbyRedis, ThreeLobbiesOnOneRedisPairEverySeekerOnce) {
    RedisServer redis;
    ASSERT_TRUE(redis.Start());
    std::vector<std::unique_ptr<Lobby>> lobbies;
    for (int i = 0; i < 3; ++i) {
        lobbies.push_back(std::make_unique<Lobby>(
            std::vector<std::string>{"--redis", redis.Url(), "--max-connections-per-network", "100000"}));
        ASSERT_TRUE(lobbies.back()->ok);
    }
    // Busy and silent servers and the end of a session, each side at
    // another lobby.
    auto get = [&](int lobby, const std::string& target) { return lobbies[size_t(lobby)]->Get(target); };
    EXPECT_EQ(get(0, StartTarget(100)), "Server");
    EXPECT_EQ(get(1, StartTarget(101)), "Client/127.0.0.1/100/1");
    EXPECT_EQ(get(2, StartTarget(101, "SERVER_BUSY") + "1"), "Server");
    EXPECT_EQ(get(0, StartTarget(102)), "Client/127.0.0.1/101/2");
    EXPECT_EQ(get(1, StartTarget(102, "SERVER_NORESPONSE") + "2"), "Server");
    EXPECT_EQ(get(2, EndTarget(102)), "OK");
    EXPECT_EQ(get(0, StartTarget(103)), "Server");
    EXPECT_EQ(get(1, EndTarget(103)), "OK");

    struct Tally {
        std::map<int, std::string> last;  // port -> its last answer
        std::set<int> servers;            // ports told "Server"
        std::map<int, int> offered;       // server port -> times offered
        int unanswered = 0;
    } tally;
    auto round = [&](int firstPort, bool killOne) {
        std::vector<LoadClient> clients;
        for (int i = 0; i < 2000; ++i) {
            int lobby = i % 3;
            clients.push_back({lobbies[size_t(lobby)]->lobby.httpPort,
                               SourceAddress(size_t(i), 100),
                               {StartTarget(firstPort + i)}});
        }
        std::thread killer;
        if (killOne) {
            killer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                lobbies[0]->lobby.process.Signal(SIGKILL);
            });
        }
        auto answers = RunLoad(clients, 30);
        if (killer.joinable()) killer.join();
        // Who was not answered asks again at another lobby, as a client
        // behind a load balancer would.
        std::vector<LoadClient> retries;
        for (size_t i = 0; i < answers.size(); ++i) {
            if (answers[i][0].status == 200) continue;
            ++tally.unanswered;
            retries.push_back({lobbies[1 + i % 2]->lobby.httpPort, clients[i].source, clients[i].targets});
        }
        auto again = RunLoad(retries, 30);
        for (size_t i = 0, r = 0; i < answers.size(); ++i) {
            const LoadAnswer& a = answers[i][0].status == 200 ? answers[i][0] : again[r++][0];
            EXPECT_EQ(a.status, 200) << "port " << firstPort + int(i);
            tally.last[firstPort + int(i)] = a.line;
            if (a.line == "Server") tally.servers.insert(firstPort + int(i));
            if (a.line.rfind("Client/127.0.", 0) == 0) {
                int server = std::atoi(a.line.c_str() + a.line.find('/', 7) + 1);
                EXPECT_NE(server, firstPort + int(i));
                tally.offered[server]++;
            }
        }
    };
    round(20000, false);
    EXPECT_EQ(tally.unanswered, 0);
    EXPECT_EQ(tally.servers.size(), 1000u);
    EXPECT_EQ(tally.offered.size(), 1000u);
    round(30000, true);
    EXPECT_FALSE(lobbies[0]->lobby.process.Running());
    for (auto [server, times] : tally.offered) {
        EXPECT_EQ(times, 1) << "server " << server << " offered " << times << " times";
        EXPECT_TRUE(tally.servers.count(server)) << "offered " << server << " was never told to serve";
    }
    // Every server was offered or still waits; only an answer lost with the
    // killed lobby can leave one behind.
    size_t notOffered = 0;
    for (int s : tally.servers) notOffered += tally.offered.count(s) == 0;
    EXPECT_LE(notOffered, size_t(1 + tally.unanswered));
    EXPECT_LE(std::atoi(redis.Command("ZCARD gin:lobby:q:9").c_str() + 1), 1);
    std::printf("three lobbies: %zu servers, %zu offered, %d requests lost with the killed lobby\n",
                tally.servers.size(), tally.offered.size(), tally.unanswered);
    lobbies[1]->ExpectHonestPairing(40000);
}

}  // namespace
}  // namespace gin::test
