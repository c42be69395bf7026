// The lobby's signalling endpoints under load, beside plain pairing in the
// same run (loopback only; the lobby is a child process).
//
//   lobby_signal_bench [--quick]
//
// S sessions live at once: every server asks start.asp with ice=1 and an
// invite code and offers its description, then every client asks
// start.asp with ice=1 and its server's code,
// reads /ice/config, offers and reads the server's description, and the
// server reads the client's (no long poll waits: each side asks after the
// other has offered). 32 threads send the requests over kept-alive
// connections from one address per session. Plain pairing: the same number
// of start.asp/end.asp pairs without the additions.
//
// Woken polls: how soon a server's held /ice/peer answers once its client
// has offered (from the offer's answer to the poll's), in one lobby and, for
// Redis, with the poll on one lobby and the offer on another.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "net/Signalling.h"
#include "tests/tools/lobby/LobbyTestSupport.h"

using namespace gin::test;

namespace {

// One kept-alive connection from `source`.
class Connection {
  public:
    Connection(uint16_t port, std::string source) : port_(port), source_(std::move(source)) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    HttpReply Get(const std::string& target) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0) fd_ = ConnectTcp(port_, source_);
            if (fd_ < 0) return {};
            if (SendAll(fd_, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) {
                HttpReply r = ParseReply(ReadResponse(fd_, 10000));
                if (r.status != 0) return r;
            }
            ::close(fd_);
            fd_ = -1;
        }
        return {};
    }

  private:
    uint16_t port_;
    std::string source_;
    int fd_ = -1;
};

std::string Source(size_t i) {
    return "127." + std::to_string(70 + (i / 250) % 50) + "." + std::to_string(i % 250) + "." +
           std::to_string(1 + i / 12500);
}

std::string Desc(size_t i) {
    return gin::Base64UrlEncode(
        "a=ice-ufrag:u" + std::to_string(1000 + i % 9000) + "\na=ice-pwd:" + std::string(22, 'p') +
        "\na=candidate:1 1 UDP 2013266431 192.0.2." + std::to_string(1 + i % 250) +
        " 50000 typ host\na=candidate:2 1 UDP 1677721855 198.51.100." + std::to_string(1 + i % 250) +
        " 50001 typ srflx raddr 192.0.2.1 rport 50000\n");
}

struct Figures {
    size_t requests = 0, failed = 0;
    double seconds = 0, p50 = 0, p99 = 0;
};

template <class Step>
Figures Drive(size_t items, Step step) {
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::vector<double> ms;
    std::atomic<size_t> failed{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 32; ++t) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            for (size_t i; (i = next++) < items;) {
                auto timed = [&](Connection& c, const std::string& target) {
                    auto a = std::chrono::steady_clock::now();
                    HttpReply r = c.Get(target);
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a)
                            .count());
                    if (r.status != 200) ++failed;
                    return r;
                };
                step(i, timed);
            }
            std::lock_guard lock(mutex);
            ms.insert(ms.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.requests = ms.size();
    f.failed = failed;
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        f.p50 = ms[ms.size() / 2];
        f.p99 = ms[std::min(ms.size() - 1, size_t(0.99 * double(ms.size())))];
    }
    return f;
}

void Print(const char* store, const char* what, size_t sessions, const Figures& f) {
    std::printf("%-8s %-22s %5zu sessions  %8.0f req/s  p50 %6.2f ms  p99 %7.2f ms  failed %zu of %zu\n",
                store, what, sessions, double(f.requests) / f.seconds, f.p50, f.p99, f.failed, f.requests);
    std::fflush(stdout);
}

void Run(const char* name, const std::vector<std::string>& extra, size_t sessions) {
    std::vector<std::string> options{"--rate",
                                     "1000000",
                                     "--burst",
                                     "1000000",
                                     "--max-waiting-per-prefix",
                                     "0",
                                     "--stun",
                                     "127.0.0.1:3478",
                                     "--max-connections-per-address",
                                     "100000",
                                     "--max-connections-per-network",
                                     "100000"};
    options.insert(options.end(), extra.begin(), extra.end());
    {
        // Plain pairing: start/end pairs of as many servers.
        // Its seekers have no game server behind their port: offered at once.
        std::vector<std::string> plainOptions = options;
        plainOptions.push_back("--no-probe");
        LobbyProcess lobby;
        if (!lobby.Start(GIN_LOBBY_PROGRAM, plainOptions)) return;
        Figures plain = Drive(sessions, [&](size_t i, auto timed) {
            Connection c(lobby.httpPort, Source(i));
            std::string port = std::to_string(2000 + i % 60000);
            timed(c, "/start.asp?type=9&port=" + port + "&mode=WANT_CONNECT&ID=");
            timed(c, "/end.asp?port=" + port + "&mode=Server");
        });
        Print(name, "plain start/end", sessions, plain);
    }
    LobbyProcess lobby;
    if (!lobby.Start(GIN_LOBBY_PROGRAM, options)) return;
    std::vector<std::string> serverTokens(sessions), clientTokens(sessions), codes(sessions);
    // Servers wait and offer: every session is open at once.
    Figures servers = Drive(sessions, [&](size_t i, auto timed) {
        Connection c(lobby.httpPort, Source(i));
        auto r = timed(c, "/start.asp?type=9&port=3000&mode=WANT_CONNECT&ID=&ice=1&invite=new");
        auto answer = gin::ParseStartAnswer(FirstLine(r));
        serverTokens[i] = answer.token;
        codes[i] = answer.inviteCode;
        timed(c, "/ice/offer?token=" + serverTokens[i] + "&desc=" + Desc(i));
    });
    Figures clients = Drive(sessions, [&](size_t i, auto timed) {
        Connection c(lobby.httpPort, Source(i));
        auto r = timed(c, "/start.asp?type=9&port=4000&mode=WANT_CONNECT&ID=&ice=1&invite=" + codes[i]);
        clientTokens[i] = gin::ParseStartAnswer(FirstLine(r)).token;
        timed(c, "/ice/config?token=" + clientTokens[i]);
        timed(c, "/ice/offer?token=" + clientTokens[i] + "&desc=" + Desc(i + 1));
        timed(c, "/ice/peer?token=" + clientTokens[i]);
        timed(c, "/ice/peer?token=" + serverTokens[i]);
        timed(c, "/ice/end?token=" + clientTokens[i]);
    });
    Figures all;
    all.requests = servers.requests + clients.requests;
    all.failed = servers.failed + clients.failed;
    all.seconds = servers.seconds + clients.seconds;
    all.p50 = std::max(servers.p50, clients.p50);
    all.p99 = std::max(servers.p99, clients.p99);
    Print(name, "signalling (8 req.)", sessions, all);
}

}  // namespace

// Sessions of a server that holds its poll while the client offers; 16 at once.
void Woken(const char* name, const std::vector<std::string>& extra, size_t sessions, bool twoLobbies) {
    std::vector<std::string> options{"--rate", "1000000", "--burst", "1000000", "--max-waiting-per-prefix",
                                     "0"};
    options.insert(options.end(), extra.begin(), extra.end());
    LobbyProcess one, two;
    if (!one.Start(GIN_LOBBY_PROGRAM, options)) return;
    if (twoLobbies && !two.Start(GIN_LOBBY_PROGRAM, options)) return;
    const uint16_t clientPort = twoLobbies ? two.httpPort : one.httpPort;
    std::atomic<size_t> next{0}, failed{0};
    std::mutex mutex;
    std::vector<double> ms;
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < sessions;) {
                Connection server(one.httpPort, Source(i)), client(clientPort, Source(i + 5000));
                auto code = gin::ParseStartAnswer(FirstLine(
                    server.Get("/start.asp?type=9&port=3000&mode=WANT_CONNECT&ID=&ice=1&invite=new")));
                server.Get("/ice/offer?token=" + code.token + "&desc=" + Desc(i));
                auto seat = gin::ParseStartAnswer(FirstLine(client.Get(
                    "/start.asp?type=9&port=4000&mode=WANT_CONNECT&ID=&ice=1&invite=" + code.inviteCode)));
                std::chrono::steady_clock::time_point polled;
                std::thread poll([&] {
                    HttpReply r = server.Get("/ice/peer?token=" + code.token);
                    polled = std::chrono::steady_clock::now();
                    if (FirstLine(r).rfind("Peer ", 0) != 0) ++failed;
                });
                // Time for the poll to be held before the client offers,
                // at no fixed phase of the lobby's poll interval.
                std::this_thread::sleep_for(std::chrono::milliseconds(250 + (i * 37) % 100));
                client.Get("/ice/offer?token=" + seat.token + "&desc=" + Desc(i + 1));
                auto offered = std::chrono::steady_clock::now();
                poll.join();
                std::lock_guard lock(mutex);
                ms.push_back(std::chrono::duration<double, std::milli>(polled - offered).count());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    std::printf(
        "%-8s %-22s %5zu sessions  woken after p50 %6.2f ms  p99 %7.2f ms  worst %7.2f ms  failed %zu\n",
        name, twoLobbies ? "held poll, 2 lobbies" : "held poll, 1 lobby", sessions, ms[ms.size() / 2],
        ms[std::min(ms.size() - 1, size_t(0.99 * double(ms.size())))], ms.back(), size_t(failed));
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    RedisServer redis;
    bool haveRedis = redis.Start();
    for (size_t sessions : quick ? std::vector<size_t>{100} : std::vector<size_t>{100, 2000}) {
        Run("memory", {}, sessions);
        if (haveRedis) Run("Redis", {"--redis", redis.Url()}, sessions);
    }
    size_t polls = quick ? 32 : 200;
    Woken("memory", {}, polls, false);
    if (haveRedis) {
        Woken("Redis", {"--redis", redis.Url(), "--key-prefix", "woken1:"}, polls, false);
        Woken("Redis", {"--redis", redis.Url(), "--key-prefix", "woken2:"}, polls, true);
    }
    return 0;
}
