// Throughput and latency of the lobby, and its memory under the abuse cases.
// Loopback only; every server is a child process. bench/compare REV
// lobby_bench runs the same benchmark of an older revision beside this one.
//
//   lobby_bench [--quick] [--before PROGRAM]
//   lobby_bench --row memory|threads|redis [--before PROGRAM]   (Rows.cpp)
//   lobby_bench --trickle [--rounds N] [--threads N] [--before PROGRAM]
//     the honest p99 of 100 players arriving together during 200 trickling
//     and 200 idle connections, this lobby and the older one in turn
//
// Load: C clients at once, each doing start/end pairs (start.asp with
// WANT_CONNECT, then end.asp with mode=Server) over a kept-alive connection,
// from 100 loopback addresses. The new lobby runs with its per-address
// budgets raised, so that the figures measure the service, not the limits.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "tests/tools/lobby/HttpLoad.h"
#include "tests/tools/lobby/LobbyTestSupport.h"

using namespace gin::test;

namespace {

// Set once at the start of main, before any load thread exists, and only read afterwards.
bool quick = false;

// Requests include the failed ones, while the percentiles, in milliseconds, cover only those
// answered with status 200.
struct Figures {
    double seconds = 0;
    size_t requests = 0;
    size_t failed = 0;
    double p50 = 0, p99 = 0;
};

// Sorts the caller's vector in place. The index is p times the size, cut down to the last element:
// 200 values at p = 0.5 give index 100, the 101st smallest. An empty vector gives 0.
double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Clients are dealt to the ports in turn: with three ports, clients 0, 3 and 6 share the first.
Figures Load(const std::vector<uint16_t>& ports, size_t clients, size_t pairsEach, int firstPort) {
    std::vector<LoadClient> load;
    for (size_t i = 0; i < clients; ++i) {
        LoadClient c{ports[i % ports.size()], SourceAddress(i, 100), {}};
        for (size_t k = 0; k < pairsEach; ++k) {
            // Each client names a game port of its own. There are more clients than source
            // addresses in the large runs, so the port is what tells two clients on one address
            // apart. firstPort plus the number of clients must stay within 65535.
            int port = firstPort + int(i);
            // Each start is followed by the end for the same port, so a client has at most one
            // game open at a time.
            c.targets.push_back("/start.asp?type=9&port=" + std::to_string(port) + "&mode=WANT_CONNECT&ID=");
            c.targets.push_back("/end.asp?port=" + std::to_string(port) + "&mode=Server");
        }
        load.push_back(std::move(c));
    }
    // The clock starts after all request strings are built, so their cost stays out of the
    // throughput.
    auto t0 = std::chrono::steady_clock::now();
    auto answers = RunLoad(load, 10, 2);
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::vector<double> ms;
    for (auto& list : answers) {
        for (auto& a : list) {
            ++f.requests;
            // A refusal can come back very quickly, so its time is left out of the percentiles and
            // it is only counted.
            if (a.status != 200) {
                ++f.failed;
                continue;
            }
            ms.push_back(a.ms);
        }
    }
    f.p50 = Percentile(ms, 0.5);
    f.p99 = Percentile(ms, 0.99);
    return f;
}

std::vector<std::string> Raised(std::vector<std::string> extra = {}) {
    std::vector<std::string> o{"--rate", "1000000", "--burst", "1000000", "--max-connections-per-address",
                               "100000"};
    // Loopback addresses of one /24 stand for clients of many networks.
    o.insert(o.end(), {"--max-connections-per-network", "100000"});
    // Its seekers have no game server behind their port.
    o.insert(o.end(), {"--no-probe", "--max-waiting-per-prefix", "0"});
    o.insert(o.end(), extra.begin(), extra.end());
    return o;
}

void PrintLoad(const char* name, size_t clients, const Figures& f) {
    // Rates count only successful requests, and two of these make a pair.
    size_t ok = f.requests - f.failed;
    std::printf(
        "%-22s %5zu clients  %8.0f req/s  %7.0f pairs/s  p50 %7.2f ms  p99 %8.2f ms  failed %zu of %zu\n",
        name, clients, double(ok) / f.seconds, double(ok) / 2 / f.seconds, f.p50, f.p99, f.failed,
        f.requests);
    std::fflush(stdout);
}

// --- abuse cases -------------------------------------------------------------

void HeaderFlood(uint16_t port, size_t bytesEach) {
    // Four connections, each on its own thread, send header lines without ever sending the blank
    // line that would end the header. A connection stops at its byte count or as soon as a send
    // fails, for example because the server has closed it.
    std::vector<std::thread> t;
    for (int i = 0; i < 4; ++i) {
        t.emplace_back([=] {
            int fd = ConnectTcp(port);
            SendAll(fd, "GET /start.asp HTTP/1.1\r\nHost: x\r\n");
            // A line is 4011 bytes, so 50 MiB takes 13072 of them on each connection.
            std::string line = "X-Flood: " + std::string(4000, 'h') + "\r\n";
            for (size_t sent = 0; sent < bytesEach && SendAll(fd, line);) sent += line.size();
            ::close(fd);
        });
    }
    for (auto& x : t) x.join();
}

void HugeBody(uint16_t port, size_t bytes) {
    int fd = ConnectTcp(port);
    // The full length is announced up front, so the server can refuse before the body arrives. The
    // loop ends early if a send fails.
    SendAll(fd, "GET /start.asp?type=9&port=1&mode=WANT_CONNECT&ID= HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                    std::to_string(bytes) + "\r\n\r\n");
    std::string chunk(65536, 'b');
    for (size_t sent = 0; sent < bytes && SendAll(fd, chunk);) sent += chunk.size();
    ReadAll(fd, 2000);
    ::close(fd);
}

// 200 trickling and 200 idle connections while 100 honest pairs are made;
// the honest p99 in ms.
double SlowAndIdle(uint16_t port) {
    std::vector<int> slow, idle;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(ConnectTcp(port, SourceAddress(size_t(i), 20)));
        idle.push_back(ConnectTcp(port, SourceAddress(size_t(i), 20)));
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const std::string request = "GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(1000, 's');
        for (size_t at = 0; !stop && at < request.size(); ++at) {
            for (int fd : slow) ::send(fd, &request[at], 1, MSG_NOSIGNAL);
            for (int w = 0; w < 20 && !stop; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The honest players arrive together, each from an address of its own,
    // each making one pair; 10 s for each request; four client threads, so
    // that the clients' own loop adds little to what is measured.
    std::vector<LoadClient> honest;
    for (int i = 0; i < (quick ? 10 : 100); ++i) {
        honest.push_back({port,
                          SourceAddress(size_t(i), 100, 100),
                          {"/start.asp?type=9&port=" + std::to_string(7000 + i) + "&mode=WANT_CONNECT&ID=",
                           "/end.asp?port=" + std::to_string(7000 + i) + "&mode=Server"}});
    }
    std::vector<double> ms;
    size_t failed = 0;
    for (auto& list : RunLoad(honest, 10, 4)) {
        for (auto& a : list) {
            if (a.status == 200)
                ms.push_back(a.ms);
            else
                ++failed;
        }
    }
    stop = true;
    trickle.join();
    for (int fd : slow) ::close(fd);
    for (int fd : idle) ::close(fd);
    if (failed) std::printf("    (%zu honest requests not answered)\n", failed);
    return ms.empty() ? -1 : Percentile(ms, 0.99);
}

void Abuse(const char* name, const std::string& program, const std::vector<std::string>& options) {
    auto run = [&](const char* what, const std::function<std::string(uint16_t)>& attack,
                   std::vector<std::string> extra = {"--max-connections-per-network", "100000", "--no-probe",
                                                     "--max-waiting-per-prefix", "0"}) {
        LobbyProcess l;
        std::vector<std::string> all = options;
        // Loopback addresses of one /24 stand for many networks, and the
        // seekers have no game server to answer the probe (an older lobby
        // may not know these options).
        std::string help;
        if (FILE* h = ::popen((program + " --help 2>&1").c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, h)) > 0;) help.append(buf, n);
            ::pclose(h);
        }
        for (size_t i = 0; i < extra.size(); ++i) {
            bool takesValue = i + 1 < extra.size() && extra[i + 1].rfind("--", 0) != 0;
            if (help.find(extra[i]) != std::string::npos) {
                all.push_back(extra[i]);
                if (takesValue) all.push_back(extra[i + 1]);
            }
            if (takesValue) ++i;
        }
        if (!l.Start(program, all)) {
            std::printf("%-10s %-34s did not start\n", name, what);
            return;
        }
        long before = ProcessMemoryKiB(l.process.Pid());
        std::string figures = attack(l.httpPort);
        long peak = ProcessMemoryKiB(l.process.Pid(), "VmHWM");
        long after = ProcessMemoryKiB(l.process.Pid());
        std::printf("%-10s %-34s memory %6ld KiB at start, peak %8ld KiB, after %8ld KiB%s\n", name, what,
                    before, peak, after, figures.c_str());
        std::fflush(stdout);
    };
    size_t flood = quick ? 4u << 20 : 50u << 20;
    size_t body = quick ? 4u << 20 : 100u << 20;
    run(quick ? "header flood 4 x 4 MB" : "header flood 4 x 50 MB", [&](uint16_t p) {
        HeaderFlood(p, flood);
        return std::string();
    });
    run(quick ? "body of 4 MB" : "body of 100 MB", [&](uint16_t p) {
        HugeBody(p, body);
        return std::string();
    });
    run("200 trickling + 200 idle", [&](uint16_t p) {
        char text[64];
        double p99 = SlowAndIdle(p);
        if (p99 < 0)
            std::snprintf(text, sizeof text, "; no honest request answered");
        else
            std::snprintf(text, sizeof text, "; honest p99 %.2f ms", p99);
        return std::string(text);
    });
    run("2000 clients at once, a pair each", [&](uint16_t p) {
        Figures f = Load({p}, 2000, 1, 20000);
        char text[96];
        std::snprintf(text, sizeof text, "; %zu of %zu not answered", f.failed, f.requests);
        return std::string(text);
    });
    // Connections held from 200 addresses, each within its own limit, half
    // idle after an answer and half with a request never completed, then 30
    // honest tries from elsewhere; memory "after" is 12 s after the held
    // connections closed (the lobby gives memory back every 10 s).
    const size_t heldCount = quick ? 500 : 10000;
    auto held = [&](uint16_t p) {
        std::vector<int> fds;
        size_t refused = 0;
        for (size_t i = 0; i < heldCount; ++i) {
            int fd = ConnectTcp(p, SourceAddress(i, 200));
            if (fd < 0) break;
            if (i % 2 == 0) {
                SendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
                refused += ParseReply(ReadResponse(fd, 2000)).status != 200;
            } else {
                SendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n");
            }
            fds.push_back(fd);
        }
        int served = 0;
        for (int i = 0; i < 30; ++i) served += HttpRequest(p, "GET", "/health", "127.0.3.1").status == 200;
        for (int fd : fds) ::close(fd);
        std::this_thread::sleep_for(std::chrono::seconds(quick ? 1 : 12));
        char text[128];
        std::snprintf(text, sizeof text, "; honest served %d of 30 (%zu held, %zu of the idle half refused)",
                      served, fds.size(), refused);
        return std::string(text);
    };
    run(quick ? "500 held, 200 addresses, one /24" : "10000 held, 200 addresses, one /24", held, {});
    run(quick ? "500 held, 200 addresses" : "10000 held, 200 addresses", held);
}

}  // namespace

int RunRow(int argc, char** argv);  // Rows.cpp

// The trickle case alone, rounds of this lobby and the older one in turn
// (each a fresh process), every p99 and their median.
int RunTrickle(int argc, char** argv) {
    int rounds = 5;
    std::string threads = "2";  // the lobby's default
    std::vector<std::pair<std::string, std::string>> lobbies{{"new", GIN_LOBBY_PROGRAM}};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--before") == 0) lobbies.emplace_back("before", argv[i + 1]);
        if (std::strcmp(argv[i], "--threads") == 0) threads = argv[i + 1];
    }
    std::vector<std::vector<double>> p99(lobbies.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < lobbies.size(); ++k) {
            LobbyProcess l;
            if (!l.Start(lobbies[k].second, {"--threads", threads, "--max-connections-per-network", "100000",
                                             "--no-probe", "--max-waiting-per-prefix", "0"})) {
                std::fprintf(stderr, "lobby_bench: %s did not start\n", lobbies[k].first.c_str());
                return 1;
            }
            p99[k].push_back(SlowAndIdle(l.httpPort));
            std::printf("round %d  %-7s honest p99 %8.2f ms\n", r + 1, lobbies[k].first.c_str(),
                        p99[k].back());
            std::fflush(stdout);
        }
    }
    for (size_t k = 0; k < lobbies.size(); ++k)
        std::printf("%-7s median of %d rounds: honest p99 %8.2f ms\n", lobbies[k].first.c_str(), rounds,
                    Percentile(p99[k], 0.5));
    return 0;
}

int main(int argc, char** argv) {
    quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::signal(SIGPIPE, SIG_IGN);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--row") == 0) return RunRow(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--trickle") == 0) return RunTrickle(argc, argv);
    const std::string lobby = GIN_LOBBY_PROGRAM;
    RedisServer redis;
    if (!redis.Start()) {
        std::fprintf(stderr, "lobby_bench: redis-server did not start\n");
        return 1;
    }
    const std::vector<size_t> counts = quick ? std::vector<size_t>{1, 20} : std::vector<size_t>{1, 100, 2000};
    const size_t totalPairs = quick ? 200 : 20000;

    std::printf("== start/end pairs over kept-alive connections ==\n");
    struct Setup {
        const char* name;
        std::string program;
        std::vector<std::string> options;
        int instances;
    };
    std::vector<Setup> setups{
        {"new, memory", lobby, Raised(), 1},
        {"new, Redis", lobby, Raised({"--redis", redis.Url()}), 1},
        {"new, 3 x Redis", lobby, Raised({"--redis", redis.Url()}), 3},
    };
    for (auto& s : setups) {
        for (size_t clients : counts) {
            std::vector<std::unique_ptr<LobbyProcess>> servers;
            std::vector<uint16_t> ports;
            for (int i = 0; i < s.instances; ++i) {
                servers.push_back(std::make_unique<LobbyProcess>());
                if (!servers.back()->Start(s.program, s.options)) {
                    std::fprintf(stderr, "lobby_bench: %s did not start\n", s.name);
                    return 1;
                }
                ports.push_back(servers.back()->httpPort);
            }
            const size_t each = std::max<size_t>(1, totalPairs / clients);
            PrintLoad(s.name, clients, Load(ports, clients, each, 10000));
        }
    }

    std::printf("\n== memory of one lobby under each abuse case (fresh process each) ==\n");
    Abuse("new", lobby, {});
    // --before PROGRAM: an older lobby under the same cases, in the same run.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--before") == 0) Abuse("before", argv[i + 1], {});
    return 0;
}
