// The pace of a whole game under an echo flood: a gin table (netlab_table,
// the real main window offscreen with a player that moves as soon as it
// may) serves the real autoplayer on 127.0.0.1, both as separate processes,
// while four sources send 200,000 datagrams a second in all to one of them.
// Each run measures the pace without a flood first (five windows), then ten
// flooded windows, each after a few quiet seconds; a window's pace is the
// table's moves in it, and a flooded window's share is its pace over the
// quiet pace. Counters: the quiet and the mean flooded pace (moves a
// second), the worst share, how many of the ten kept at least 80%, and the
// worst quiet window's share (the noise of the measure).
//
// Arguments: the flooded program (0 the autoplayer, 1 the table), the
// datagrams (0 echo requests, 1 junk frames of an unused kind), and the
// programs (0 this build's, found beside this benchmark; 1 those in the
// folder GIN_FLOOD_BEFORE names, an earlier build to compare with; skipped
// without it).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrameBatch.h"
#include "net/NetFrame.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindows = 10;
constexpr int kQuietWindows = 5;
constexpr double kWindowSeconds = 8.0;
constexpr double kSettleSeconds = 3.0;
constexpr uint32_t kFloodPerSecond = 200000;
constexpr int kSources = 4;

std::string OwnFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string p(path);
    return p.substr(0, p.rfind('/'));
}

uint16_t FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The system's count of microseconds in which some task waited for a
// processor (/proc/pressure/cpu, "some ... total="); 0 where it is not kept.
uint64_t CpuWaitMicroseconds() {
    FILE* f = std::fopen("/proc/pressure/cpu", "r");
    if (!f) return 0;
    char line[256];
    uint64_t total = 0;
    if (std::fgets(line, sizeof line, f)) {
        const char* t = std::strstr(line, "total=");
        if (t) total = std::strtoull(t + 6, nullptr, 10);
    }
    std::fclose(f);
    return total;
}

// GIN_FLOOD_LOG=FILE: the table's lines and the windows' starts and ends
// are appended to FILE.
void Log(const std::string& line) {
    static FILE* log = [] {
        const char* path = std::getenv("GIN_FLOOD_LOG");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    if (!log) return;
    std::fprintf(log, "%s\n", line.c_str());
    std::fflush(log);
}

long long WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A program started by the benchmark, its standard output on a pipe.
struct Program {
    pid_t pid = -1;
    int out = -1;
    std::string pending;

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out = pipeFds[0];
        fcntl(out, F_SETFL, O_NONBLOCK);
        return rc == 0;
    }
    // Complete lines read so far.
    void Read(std::vector<std::string>& lines) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) break;
            pending.append(buf, size_t(n));
        }
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

// Datagrams to 127.0.0.1:port from kSources sockets of its own, at `perSecond`
// in all, in batches every fraction of a millisecond, while running.
class Flood {
  public:
    Flood(uint16_t port, uint32_t perSecond, bool junk) : port_(port), perSecond_(perSecond) {
        frame_.SetKind(junk ? 100 : gin::FRAME_ECHO);
        if (junk)
            for (size_t i = 1; i < gin::kFrameSize; ++i) frame_.Set(i, uint8_t(i * 37));
        for (int s = 0; s < kSources; ++s) fds_.push_back(socket(AF_INET, SOCK_DGRAM, 0));
    }
    ~Flood() {
        Stop();
        for (int fd : fds_) close(fd);
    }
    void Start() {
        stop_ = false;
        for (int s = 0; s < kSources; ++s) threads_.emplace_back([this, s] { Run(fds_[size_t(s)]); });
    }
    void Stop() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }
    uint64_t Sent() const { return sent_; }

  private:
    void Run(int fd) {
        FrameBatch batch(port_, frame_);
        const double rate = double(perSecond_) / kSources;
        const auto start = Clock::now();
        uint64_t sent = 0;
        while (!stop_) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const uint64_t due = uint64_t(elapsed * rate);
            if (sent >= due) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            const uint64_t n = std::min<uint64_t>(FrameBatch::kSize, due - sent);
            const int done = batch.Send(fd, n);
            // A refused send (nobody listening for a moment) still counts as
            // offered: the rate is what is offered.
            sent += done > 0 ? uint64_t(done) : n;
            sent_ += done > 0 ? uint64_t(done) : 0;
        }
    }

    uint16_t port_;
    uint32_t perSecond_;
    gin::NetFrame frame_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> sent_{0};
};

// A table against the autoplayer, and the table's moves as it reports them.
struct Game {
    Program table;
    Program bot;
    std::vector<std::string> lines;
    uint64_t moves = 0;
    uint64_t hands = 0;  // hands scored
    uint16_t botPort = 0;
    bool serving = false;
    bool dealt = false;
    bool ended = false;

    bool Start(const std::string& bin) {
        const uint16_t port = FreeUdpPort();
        const std::vector<std::string> env = {"GIN_GAME_PORT=" + std::to_string(port),
                                              "QT_QPA_PLATFORM=offscreen"};
        if (!table.Start(
                {bin + "/netlab_table", "--serve", "--name", "Anna", "--play-to", "500", "--limit", "900"},
                env))
            return false;
        // The computer joins once the table serves (a loaded machine can take
        // seconds to start a Qt program).
        if (!Until([this] { return serving; }, 30.0)) return false;
        if (!bot.Start({bin + "/autoplayer", "/127.0.0.1/GameServer"}, env)) return false;
        gamePort = port;
        return Until([this] { return dealt && botPort != 0; }, 30.0);
    }
    void Pump(double seconds) {
        pollfd p{table.out, POLLIN, 0};
        poll(&p, 1, int(seconds * 1000));
        lines.clear();
        table.Read(lines);
        for (const std::string& l : lines) {
            Log(l);
            if (l.find(" move ") != std::string::npos) ++moves;
            if (l.find(" hand ") != std::string::npos) ++hands;
            if (l.find(" dealt") != std::string::npos) dealt = true;
            if (l.find(" serving ") != std::string::npos) serving = true;
            if (l.find(" exit ") != std::string::npos || l.find(" message ") != std::string::npos)
                ended = true;
            const size_t c = l.find(" connected server ");
            if (c != std::string::npos) botPort = uint16_t(std::atoi(l.c_str() + l.rfind(':') + 1));
        }
    }
    template <class F>
    bool Until(F done, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && Clock::now() < end) Pump(0.05);
        return done();
    }
    // The table's moves during `seconds`; `handsIn` gets the hands scored
    // in them and `cpuWait` the share of the time in which some task of the
    // machine waited for a processor, when given.
    uint64_t MovesIn(double seconds, uint64_t* handsIn = nullptr, double* cpuWait = nullptr) {
        const uint64_t before = moves;
        const uint64_t handsBefore = hands;
        const uint64_t waitBefore = CpuWaitMicroseconds();
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) Pump(std::chrono::duration<double>(end - Clock::now()).count());
        if (handsIn) *handsIn = hands - handsBefore;
        if (cpuWait) *cpuWait = double(CpuWaitMicroseconds() - waitBefore) / (seconds * 1e6);
        return moves - before;
    }
    uint16_t gamePort = 0;
};

void FloodPace(benchmark::State& state) {
    const bool floodTable = state.range(0) != 0;
    const bool junk = state.range(1) != 0;
    std::string bin = OwnFolder();
    if (state.range(2) != 0) {
        const char* before = std::getenv("GIN_FLOOD_BEFORE");
        if (!before || !*before) {
            state.SkipWithError("GIN_FLOOD_BEFORE names no earlier build");
            return;
        }
        bin = before;
    }
    for (auto _ : state) {
        // A match that ends (to 500 points it can) is followed by a new one;
        // the window pair it ended in is not counted.
        std::unique_ptr<Game> game;
        std::unique_ptr<Flood> flood;
        auto fresh = [&]() -> bool {
            flood.reset();
            game = std::make_unique<Game>();
            if (!game->Start(bin)) return false;
            game->MovesIn(2.0);  // past the first deal
            flood =
                std::make_unique<Flood>(floodTable ? game->gamePort : game->botPort, kFloodPerSecond, junk);
            return true;
        };
        if (!fresh()) {
            state.SkipWithError("the table and the autoplayer did not start a game");
            return;
        }
        // The pace before any flood, then flooded windows, each after a few
        // quiet seconds (not counted) for the game to settle.
        std::vector<double> quiet, flooded;
        std::vector<uint64_t> quietHands, floodedHands;
        std::vector<double> quietWait, floodedWait;
        uint64_t offered = 0;
        for (int tries = 0; int(quiet.size()) < kQuietWindows && tries < 3 * kQuietWindows; ++tries) {
            uint64_t h = 0;
            double w = 0;
            Log(std::to_string(WallMs()) + " == quiet window");
            const double q = double(game->MovesIn(kWindowSeconds, &h, &w)) / kWindowSeconds;
            Log(std::to_string(WallMs()) + " == end");
            if (game->ended) {
                if (!fresh()) break;
                continue;
            }
            quiet.push_back(q);
            quietHands.push_back(h);
            quietWait.push_back(w);
        }
        for (int tries = 0; int(flooded.size()) < kWindows && tries < 3 * kWindows; ++tries) {
            game->MovesIn(kSettleSeconds);
            const uint64_t sentBefore = flood->Sent();
            flood->Start();
            uint64_t h = 0;
            double w = 0;
            Log(std::to_string(WallMs()) + " == flooded window");
            const double f = double(game->MovesIn(kWindowSeconds, &h, &w)) / kWindowSeconds;
            Log(std::to_string(WallMs()) + " == end");
            flood->Stop();
            if (game->ended) {
                if (!fresh()) break;
                continue;
            }
            flooded.push_back(f);
            floodedHands.push_back(h);
            floodedWait.push_back(w);
            offered += flood->Sent() - sentBefore;
        }
        if (int(flooded.size()) < kWindows || int(quiet.size()) < kQuietWindows) {
            state.SkipWithError("the games did not last");
            return;
        }
        double quietMean = 0;
        for (double q : quiet) quietMean += q / double(quiet.size());
        // GIN_FLOOD_WINDOWS=1: every window's pace, share, hands ended in it
        // (a hand's end and the next deal take the table's time without
        // moves) and the machine's processor wait, to read a low window
        // against.
        if (const char* v = std::getenv("GIN_FLOOD_WINDOWS"); v && *v == '1') {
            for (size_t i = 0; i < quiet.size(); ++i)
                std::fprintf(stderr, "quiet %zu: %.3f moves/s, share %.3f, hands %llu, cpu wait %.2f\n", i,
                             quiet[i], quiet[i] / quietMean, static_cast<unsigned long long>(quietHands[i]),
                             quietWait[i]);
            for (size_t i = 0; i < flooded.size(); ++i)
                std::fprintf(stderr, "flooded %zu: %.3f moves/s, share %.3f, hands %llu, cpu wait %.2f\n", i,
                             flooded[i], flooded[i] / quietMean,
                             static_cast<unsigned long long>(floodedHands[i]), floodedWait[i]);
        }
        // The share of the time in which some task of the machine waited for
        // a processor (a saturated machine slows both programs, flood or not).
        double quietWaitMean = 0, floodWaitMean = 0;
        for (double w : quietWait) quietWaitMean += w / double(quietWait.size());
        for (double w : floodedWait) floodWaitMean += w / double(floodedWait.size());
        state.counters["quiet_cpu_wait"] = quietWaitMean;
        state.counters["flood_cpu_wait"] = floodWaitMean;
        double floodMean = 0, worst = 1e9;
        int kept = 0;
        for (double f : flooded) {
            floodMean += f / double(flooded.size());
            const double share = quietMean > 0 ? f / quietMean : 0;
            worst = std::min(worst, share);
            kept += share >= 0.8;
        }
        // The quiet windows' own spread (hand starts, the computer's pause
        // before a pass): the noise a flooded window's share is read against.
        double quietWorst = 1e9;
        for (double q : quiet) quietWorst = std::min(quietWorst, quietMean > 0 ? q / quietMean : 0);
        state.counters["quiet_worst_share"] = quietWorst;
        state.counters["quiet_moves_per_s"] = quietMean;
        state.counters["flood_moves_per_s"] = floodMean;
        state.counters["worst_share"] = worst;
        state.counters["windows_at_80pct"] = kept;
        state.counters["flood_sent_per_s"] = double(offered) / (kWindowSeconds * double(flooded.size()));
    }
}
BENCHMARK(FloodPace)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"table", "junk", "before"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
