// The lobby's speed rows, each one command with its anchor in the same run:
//
//   lobby_bench --row memory   requests/s of one thread at 100 and 2000
//                              connections, beside nginx (one worker) serving
//                              a fixed small body to the same load
//   lobby_bench --row threads  requests per CPU-second at 1, 2 and 3 threads,
//                              beside nginx with as many workers
//   lobby_bench --row redis    requests/s and p99 with the Redis store at 100
//                              connections, beside redis-benchmark running the
//                              lobby's own pairing script on 100 connections
//
// Options: --before PROGRAM (an older lobby, for example one built by
// bench/compare, measured beside this one in each step), --seconds S of load
// per step (default 5), --rounds N (default 2, interleaved; the best of each
// is shown), --cpu N (first core of the servers; the load runs on the four
// cores from N+4). The load is wrk with a script of start/end pairs over
// kept-alive connections; every lobby runs with its budgets raised.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <hiredis/hiredis.h>
#include "tests/tools/lobby/LobbyTestSupport.h"

#include "tools/lobby/RedisStore.h"

using namespace gin::test;

namespace {

struct Settings {
    std::string lobby = GIN_LOBBY_PROGRAM;
    std::string before;
    int seconds = 5;
    int rounds = 2;
    int cpu = 1;
    std::string dir;
};
Settings settings;

// Builds a core list for taskset: Cpus(1, 1) gives "1" and Cpus(5, 4) gives "5-8".
std::string Cpus(int first, int count) {
    return count == 1 ? std::to_string(first)
                      : std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// Collects standard output only, so a command whose error text matters must end in 2>&1. The exit
// status is dropped and a failed popen gives an empty string, so callers judge success by finding
// the expected text.
std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Searches the program's help text, which lets an older lobby run without options it does not
// know. Each call starts the program once.
bool Supports(const std::string& program, const std::string& option) {
    return Run(program + " --help 2>&1").find(option) != std::string::npos;
}

// CPU time of a process and of its children that still run, in seconds.
double CpuSeconds(pid_t pid) {
    // The kernel counts CPU time in clock ticks; at 100 ticks per second, 250 ticks are 2.5 s.
    double ticks = double(::sysconf(_SC_CLK_TCK));
    auto one = [&](pid_t p) {
        std::ifstream in("/proc/" + std::to_string(p) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The second field is the command name in parentheses, which may itself hold spaces or
        // parentheses. Only the last ')' surely ends it, so fields are counted from there. A
        // process that has gone leaves the string empty and counts as 0.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) return 0.0;
        std::istringstream fields(stat.substr(close + 2));
        std::string f;
        double user = 0, system = 0;
        // Skipping ") " puts the stream at field 3, the process state. Fields 14 and 15 are the
        // user and system ticks of the process with all its threads.
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) user = std::atof(f.c_str());
            if (i == 15) system = std::atof(f.c_str());
        }
        return (user + system) / ticks;
    };
    double total = one(pid);
    // nginx serves from worker processes, so the master's own time would show almost none of the
    // work. This goes one level deep: children of children are not added.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child;
    while (children >> child) total += one(child);
    return total;
}

// A default Load, all zeros, also stands for a run that failed; the rows test for zero before they
// divide by one of its figures.
struct Load {
    double rps = 0;
    double p99ms = 0;
    double cpuSeconds = 0;
    size_t errors = 0;
};

// wrk's figures of one run against 127.0.0.1:port while `server` runs.
Load Wrk(uint16_t port, int connections, pid_t server) {
    std::string script = settings.dir + "/pairs.lua";
    // Read before the load and again after it, so the server's start-up is not charged to the
    // requests. The server must still be running at the second reading.
    double cpu0 = CpuSeconds(server);
    // With the default first core 1, the load runs on cores 5-8 and servers of up to three threads
    // on 1-3, so the two do not compete for a core.
    std::string out = Run("taskset -c " + Cpus(settings.cpu + 4, 4) + " wrk --latency -t4 -c" +
                          std::to_string(connections) + " -d" + std::to_string(settings.seconds) + "s -s " +
                          script + " http://127.0.0.1:" + std::to_string(port) + "/ 2>&1");
    Load l;
    l.cpuSeconds = CpuSeconds(server) - cpu0;
    if (auto at = out.find("Requests/sec:"); at != std::string::npos)
        l.rps = std::atof(out.c_str() + at + 13);
    // wrk prints the percentile with a unit that changes with its size, and everything is brought
    // to milliseconds: "850.00us" becomes 0.85, "1.20s" becomes 1200. For seconds only the first
    // character is compared, since the second one is already past the unit.
    if (auto at = out.find(" 99%"); at != std::string::npos) {
        const char* p = out.c_str() + at + 4;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        std::string unit(end, end + 2);
        l.p99ms = unit == "us" ? v / 1000 : unit == "ms" ? v : unit[0] == 's' ? v * 1000 : v;
    }
    for (const char* key : {"Non-2xx or 3xx responses:", "Socket errors:"})
        if (auto at = out.find(key); at != std::string::npos)
            l.errors += size_t(std::atol(out.c_str() + at + std::strlen(key)));
    // No rate means wrk failed or printed something unexpected; its output, with the error text
    // merged in, is the only clue.
    if (l.rps == 0) std::fprintf(stderr, "wrk said:\n%s\n", out.c_str());
    return l;
}

// nginx with `workers` worker processes serving "OK" to every request.
struct Nginx {
    bool Start(int workers, const std::string& cpus) {
        port = FreeTcpPort();
        // The port in the name gives each start its own directory for the pid file, logs and
        // temporary files, all below the run's directory, which RunRow removes at the end.
        std::string prefix = settings.dir + "/nginx" + std::to_string(port);
        std::filesystem::create_directories(prefix + "/logs");
        std::ofstream conf(prefix + "/nginx.conf");
        conf << "worker_processes " << workers << ";\npid " << prefix << "/nginx.pid;\nerror_log " << prefix
             << "/logs/error.log;\nevents { worker_connections 8192; }\nhttp {\n  access_log off;\n"
             << "  client_body_temp_path " << prefix << "/body;\n  proxy_temp_path " << prefix << "/proxy;\n"
             << "  fastcgi_temp_path " << prefix << "/fastcgi;\n  uwsgi_temp_path " << prefix << "/uwsgi;\n"
             << "  scgi_temp_path " << prefix << "/scgi;\n  keepalive_requests 1000000;\n"
             << "  server {\n    listen 127.0.0.1:" << port << ";\n    default_type text/plain;\n"
             << "    location / { return 200 \"OK\\r\\n\"; }\n  }\n}\n";
        // Closing writes out the buffered text; nginx could otherwise read an incomplete
        // configuration.
        conf.close();
        // "daemon off" keeps the master in the foreground, so the spawned pid stays valid and
        // CpuSeconds can find the workers as its children. The workers inherit the core list set
        // by taskset.
        if (!process.Spawn({"/usr/bin/taskset", "-c", cpus, "/usr/sbin/nginx", "-p", prefix, "-c",
                            prefix + "/nginx.conf", "-g", "daemon off;"}))
            return false;
        // Spawn returns before nginx listens, so it is asked until it answers 200. After 300
        // tries, with at least 3 s of sleep between them, the start counts as failed.
        for (int i = 0; i < 300; ++i) {
            if (HttpRequest(port, "GET", "/", "127.0.0.1", 200).status == 200) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ChildProcess process;
    uint16_t port = 0;
};

// The options in the initial list go to every lobby, so a program given with --before must know
// them too. Those added below are passed only if the program's help names them.
std::vector<std::string> RaisedOptions(const std::string& program, int threads,
                                       std::vector<std::string> extra = {}) {
    std::vector<std::string> o{"--threads", std::to_string(threads),         "--rate", "1000000", "--burst",
                               "1000000",   "--max-connections-per-address", "100000"};
    if (Supports(program, "--max-connections-per-network"))
        o.insert(o.end(), {"--max-connections-per-network", "100000"});
    // The load cannot answer the lobby's UDP probe, and all of it comes from
    // one network.
    if (Supports(program, "--no-probe")) o.push_back("--no-probe");
    if (Supports(program, "--max-waiting-per-prefix")) o.insert(o.end(), {"--max-waiting-per-prefix", "0"});
    o.insert(o.end(), extra.begin(), extra.end());
    return o;
}

// A lobby held to the given cores. Both ports are passed as 0, so the system picks free ones and
// the HTTP port has to be read from the lobby's start-up line.
struct Pinned {
    bool Start(const std::string& program, const std::vector<std::string>& options, const std::string& cpus) {
        // taskset execs the lobby in its place, so the pid is the lobby's.
        std::vector<std::string> argv{"--http-port", "0", "--udp-port", "0"};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<std::string> all{"/usr/bin/taskset", "-c", cpus, program};
        all.insert(all.end(), argv.begin(), argv.end());
        if (!process.Spawn(all)) return false;
        auto line = process.WaitForLine("dispatcher on http://");
        if (!line) return false;
        port = uint16_t(std::atoi(line->c_str() + line->find("http://127.0.0.1:") + 17));
        return true;
    }
    ChildProcess process;
    uint16_t port = 0;
};

// The name is both the printed label and the key of the result maps, so two subjects must not
// share one.
struct Subject {
    std::string name;
    std::string program;  // empty: nginx
};

// The Redis row asks for no nginx, as its anchor is redis-benchmark.
std::vector<Subject> Subjects(bool withNginx) {
    std::vector<Subject> s;
    if (withNginx) s.push_back({"nginx", ""});
    s.push_back({"lobby", settings.lobby});
    if (!settings.before.empty()) s.push_back({"lobby before", settings.before});
    return s;
}

// The best of the rounds of one subject in one setting.
Load Measure(const Subject& s, int threads, int connections, const std::vector<std::string>& extra = {}) {
    // A server gets as many cores as it has threads or workers, counted from the first server
    // core.
    std::string cpus = Cpus(settings.cpu, threads);
    if (s.program.empty()) {
        Nginx n;
        if (!n.Start(threads, cpus)) {
            std::fprintf(stderr, "lobby_bench: nginx did not start\n");
            return {};
        }
        // Wrk has to finish while n is in scope, because it reads the CPU time of this process on
        // both sides of the load.
        return Wrk(n.port, connections, n.process.Pid());
    }
    Pinned l;
    if (!l.Start(s.program, RaisedOptions(s.program, threads, extra), cpus)) {
        std::fprintf(stderr, "lobby_bench: %s did not start\n", s.program.c_str());
        return {};
    }
    return Wrk(l.port, connections, l.process.Pid());
}

// Each subject in turn, `rounds` times, the best kept.
std::map<std::string, Load> Interleaved(const std::vector<Subject>& subjects, int threads, int connections,
                                        const std::vector<std::string>& extra = {}) {
    std::map<std::string, Load> best;
    // The rounds are the outer loop, so a slow change in the machine's speed touches all subjects
    // rather than just the one measured last.
    for (int r = 0; r < settings.rounds; ++r) {
        for (const auto& s : subjects) {
            Load l = Measure(s, threads, connections, extra);
            // The whole Load is replaced, so p99, CPU time and errors belong to the fastest run
            // and are not the best of each figure. Reading best[s.name] also creates the entry, so
            // a subject that never started still gets a line of zeros.
            if (l.rps > best[s.name].rps) best[s.name] = l;
        }
    }
    return best;
}

void RowMemory() {
    std::printf("row: lobby, memory store, one thread, requests/s (anchor: nginx, one worker, fixed body)\n");
    for (int connections : {100, 2000}) {
        auto best = Interleaved(Subjects(true), 1, connections);
        // Taken before the loop because the map is sorted by name, which puts "nginx" after both
        // lobbies.
        double anchor = best["nginx"].rps;
        for (auto& [name, l] : best) {
            // CPU per request is CPU time over the requests served: 4 s at 100000 req/s for 5 s is
            // 4 s over 500000 requests, or 8 us.
            std::printf("  %5d connections  %-13s %9.0f req/s  CPU %5.1f us/req  p99 %7.2f ms  errors %zu",
                        connections, name.c_str(), l.rps,
                        l.rps > 0 ? 1e6 * l.cpuSeconds / (l.rps * settings.seconds) : 0, l.p99ms, l.errors);
            if (name != "nginx" && anchor > 0) std::printf("  = %.2f of nginx", l.rps / anchor);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
}

void RowThreads() {
    std::printf("row: requests per CPU-second at 1, 2, 3 threads, 400 connections (anchor: nginx workers)\n");
    // Requests per CPU-second at one thread, by subject. The first pass fills it and the later
    // ones divide by it, so 1 must stay first in the list of thread counts.
    std::map<std::string, double> one;
    for (int threads : {1, 2, 3}) {
        auto best = Interleaved(Subjects(true), threads, 400);
        for (auto& [name, l] : best) {
            // For example, 200000 req/s for 5 s using 10 CPU-seconds gives 100000. Against 125000
            // at one thread, that prints as 0.80.
            double perCpu = l.cpuSeconds > 0 ? l.rps * settings.seconds / l.cpuSeconds : 0;
            if (threads == 1) one[name] = perCpu;
            std::printf(
                "  %d threads  %-13s %9.0f req/s  %8.0f req per CPU-second  = %.2f of its one thread's\n",
                threads, name.c_str(), l.rps, perCpu, one[name] > 0 ? perCpu / one[name] : 0);
        }
        std::fflush(stdout);
    }
}

void RowRedis() {
    std::printf(
        "row: lobby, Redis store, 100 connections (anchor: redis-benchmark running the pairing script)\n");
    RedisServer redis;
    if (!redis.Start()) {
        std::fprintf(stderr, "lobby_bench: redis-server did not start\n");
        return;
    }
    // The anchor: the lobby's own script, as the store calls it, with
    // seekers from random addresses.
    redisContext* c = redisConnect("127.0.0.1", redis.Port());
    // Loading leaves the script in the server's cache and returns its SHA1 digest, by which
    // EVALSHA calls it. The cache belongs to the server, so this connection can be closed before
    // the benchmark runs.
    auto* r = static_cast<redisReply*>(redisCommand(c, "SCRIPT LOAD %s", gin::lobby::RedisStore::Script()));
    std::string sha = r && r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : "";
    freeReplyObject(r);
    redisFree(c);
    // redis-benchmark takes a number of requests, not a duration. With the default 5 s this is
    // 200000, which lasts 5 s at 40000 req/s and less on a faster server.
    size_t requests = size_t(40000) * size_t(settings.seconds);
    double anchor = 0;
    for (int round = 0; round < settings.rounds; ++round) {
        // The 0 says that no key names follow, so the rest reaches the script as plain arguments.
        // With -r, redis-benchmark replaces each __rand_int__ by a random number below 1000000.
        std::string out = Run("taskset -c " + Cpus(settings.cpu + 4, 4) + " redis-benchmark -p " +
                              std::to_string(redis.Port()) + " -c 100 -n " + std::to_string(requests) +
                              " -r 1000000 -q EVALSHA " + sha +
                              " 0 bench: seek 10.__rand_int__ 5000 9 1800 c__rand_int__ 19000 2>&1");
        // The figure stands between the last colon and this text, and the command echoed before it
        // has a colon of its own in "bench:". Searching backwards from here therefore finds the
        // right one.
        size_t at = out.rfind("requests per second");
        if (at == std::string::npos) {
            std::fprintf(stderr, "redis-benchmark said:\n%s\n", out.c_str());
            continue;
        }
        size_t colon = out.rfind(':', at);
        anchor = std::max(anchor, std::atof(out.c_str() + colon + 1));
    }
    std::printf("  redis-benchmark, script, 100 connections  %9.0f req/s\n", anchor);
    for (int threads : {1, 2}) {
        // These lobbies use the same Redis server as the anchor, and the extra options go to the
        // older lobby as well.
        auto best = Interleaved(Subjects(false), threads, 100, {"--redis", redis.Url()});
        for (auto& [name, l] : best)
            std::printf(
                "  %d threads  %-13s %9.0f req/s  p99 %7.2f ms  errors %zu  = %.2f of redis-benchmark\n",
                threads, name.c_str(), l.rps, l.p99ms, l.errors, anchor > 0 ? l.rps / anchor : 0);
        std::fflush(stdout);
    }
}

}  // namespace

// Fills the settings, prepares the directory and the wrk script, then runs one row. The result is
// 0 for a known row, even if a server in it failed to start, and 2 for an unknown or absent one.
int RunRow(int argc, char** argv) {
    std::string row;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so it is not read as an option. A missing value gives an empty
        // string, which atoi turns into 0 and the limits below raise where needed: a trailing
        // --seconds means 1 s.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--row")
            row = next();
        else if (a == "--before")
            settings.before = next();
        else if (a == "--seconds")
            settings.seconds = std::max(1, std::atoi(next().c_str()));
        else if (a == "--rounds")
            settings.rounds = std::max(1, std::atoi(next().c_str()));
        else if (a == "--cpu")
            settings.cpu = std::max(0, std::atoi(next().c_str()));
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/gin-lobby-rows-XXXXXX";
    settings.dir = ::mkdtemp(pattern);
    // The unnamed stream is destroyed at the end of the statement, so the script is fully written
    // before wrk reads it. In the script, setup numbers wrk's threads from 1, and each id has its
    // own 10000 ports: 11000 to 20999 for the first, 21000 to 30999 for the second.
    std::ofstream(settings.dir + "/pairs.lua") << R"lua(
local n = 0
function setup(thread)
  counter = (counter or 0) + 1
  thread:set("id", counter)
end
function request()
  n = n + 1
  local port = 1000 + id * 10000 + math.floor(n / 2) % 10000
  if n % 2 == 1 then
    return wrk.format("GET", "/start.asp?type=9&port=" .. port .. "&mode=WANT_CONNECT&ID=")
  end
  return wrk.format("GET", "/end.asp?port=" .. port .. "&mode=Server")
end
)lua";
    if (row == "memory")
        RowMemory();
    else if (row == "threads")
        RowThreads();
    else if (row == "redis")
        RowRedis();
    else
        std::fprintf(stderr, "lobby_bench: --row memory, threads or redis\n");
    // With an error code, remove_all does not throw, so leftover files cannot change the outcome
    // of a finished row.
    std::error_code ignored;
    std::filesystem::remove_all(settings.dir, ignored);
    return row == "memory" || row == "threads" || row == "redis" ? 0 : 2;
}
