// gin-sim: plays seeded matches between a game server side and the computer
// opponent, headless, and checks that both copies of the game agree after
// every message. Exit status 0 when all matches ran without a disagreement,
// 1 on the first disagreement, 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/gin-sim/Simulator.h"

namespace {

// Writes to stderr even for --help, so stdout carries nothing but the report. It does not exit;
// the caller picks the status, 0 for --help and 2 for an error.
void Usage() {
    std::fprintf(
        stderr,
        "usage: gin-sim [--matches N] [--seed N] [--variation standard|simple] [--play-to 100|150|300|500]\n"
        "               [--hand-limit MESSAGES] [--server-level standard|expert] [--computer-level "
        "standard|expert]\n"
        "               [--jobs N] [--expert-deals N] [--log FILE]\n"
        "               [--net [--loss P] [--duplicate P] [--delay MS] [--jitter MS] [--attempts N|own]\n"
        "                      [--cut-every N | --cut-at upcard|take|score|match-end] [--cut-seconds S]\n"
        "                      [--grace S]]\n");
}

// Takes the text only if all of it is a decimal number no larger than max: "12x" stops at the x
// and is refused, and so is an empty text. On failure out keeps its old value.
bool ParseNumber(const char* text, unsigned long long max, unsigned long long& out) {
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise make
    // a good number fail.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // The minus sign needs its own test because strtoull accepts it and wraps:
    // "-18446744073709551615" would come back as 1 and pass the range check.
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || v > max) return false;
    out = v;
    return true;
}

// Both ends, 0 and 1, are allowed. The range test is written as a negation so that "nan", which
// strtod accepts, is refused too: every comparison with it is false.
bool ParseChance(const char* text, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= 0.0 && v <= 1.0)) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    gin::sim::SimOptions o;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long n = 0;
        bool ok = true;
        if (arg == "--net") {
            o.net = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        }
        if (!value) {
            Usage();
            return 2;
        }
        // Steps over the value, so the loop's own increment lands on the next option. The value is
        // taken whatever it looks like: in "--seed --net" the second word is read as the seed and
        // refused.
        ++i;
        if (arg == "--matches") {
            ok = ParseNumber(value, 1ULL << 40, n) && n > 0;
            // Here and in the branches below, the field is set even when the check failed; that
            // does no harm, since a false ok returns before the options are used.
            o.matches = n;
        } else if (arg == "--seed") {
            ok = ParseNumber(value, 0xFFFFFFFFULL, n);
            o.seed = static_cast<std::uint32_t>(n);
        } else if (arg == "--variation") {
            ok = std::strcmp(value, "standard") == 0 || std::strcmp(value, "simple") == 0;
            o.maxKnock = std::strcmp(value, "simple") == 0 ? 0 : 10;
        } else if (arg == "--play-to") {
            ok = ParseNumber(value, 500, n) && (n == 100 || n == 150 || n == 300 || n == 500);
            o.playTo = static_cast<std::int32_t>(n);
        } else if (arg == "--expert-deals") {
            ok = ParseNumber(value, 1000000, n) && n > 0;
            o.expertDeals = static_cast<std::uint32_t>(n);
        } else if (arg == "--jobs") {
            ok = ParseNumber(value, 1024, n) && n > 0;
            o.jobs = static_cast<std::uint32_t>(n);
        } else if (arg == "--server-level") {
            ok = gin::ParseBotLevel(value, o.serverLevel);
        } else if (arg == "--computer-level") {
            ok = gin::ParseBotLevel(value, o.computerLevel);
        } else if (arg == "--hand-limit") {
            ok = ParseNumber(value, 1ULL << 40, n) && n > 0;
            o.handMessageLimit = n;
        } else if (arg == "--loss") {
            // A loss of exactly 1 is refused, while --duplicate may be 1.
            ok = ParseChance(value, o.loss) && o.loss < 1.0;
        } else if (arg == "--duplicate") {
            ok = ParseChance(value, o.duplicate);
        } else if (arg == "--delay") {
            ok = ParseNumber(value, 60000, n);
            o.delayMs = static_cast<std::uint32_t>(n);
        } else if (arg == "--jitter") {
            ok = ParseNumber(value, 60000, n);
            o.jitterMs = static_cast<std::uint32_t>(n);
        } else if (arg == "--log") {
            logPath = value;
        } else if (arg == "--cut-every") {
            ok = ParseNumber(value, 1ULL << 40, n) && n > 0;
            o.cutEvery = n;
        } else if (arg == "--cut-seconds") {
            ok = ParseNumber(value, 86400, n) && n > 0;
            o.cutSeconds = static_cast<std::uint32_t>(n);
        } else if (arg == "--cut-at") {
            ok = gin::sim::ParseCutPlace(value, o.cutAt);
        } else if (arg == "--grace") {
            ok = ParseNumber(value, 86400, n);
            // Given in seconds and kept in milliseconds: 180 becomes 180000. An explicit 0 is
            // accepted and differs from the default of -1, which lets the grace depend on cutting.
            o.graceMs = static_cast<std::int64_t>(n) * 1000;
        } else if (arg == "--attempts") {
            // "own": each side with its own program's limit.
            ok = std::strcmp(value, "own") == 0 || (ParseNumber(value, 1000000, n) && n > 0);
            // For "own" ParseNumber is not called, so n is still 0, the value that selects each
            // program's own limit. A typed 0 is refused.
            o.attemptLimit = static_cast<std::uint32_t>(n);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "gin-sim: bad value for %s: %s\n", arg.c_str(), value);
            Usage();
            return 2;
        }
    }
    // Combinations are checked after the loop, so the order of the options does not matter.
    if ((o.cutEvery > 0 || o.cutAt != gin::sim::CutPlace::None) && (!o.net || o.cutSeconds == 0)) {
        std::fprintf(stderr, "gin-sim: a cut needs --net and --cut-seconds\n");
        return 2;
    }
    if (o.jobs > 0 && o.net) {
        std::fprintf(stderr, "gin-sim: --jobs plays in memory only, not with --net\n");
        return 2;
    }
    // Declared outside the if so that the stream outlives the run, which holds only a pointer to
    // it.
    std::ofstream log;
    if (!logPath.empty()) {
        // Tested before opening, because opening truncates: a refused combination leaves an
        // existing log file as it was.
        if (o.jobs > 0 || o.net) {
            std::fprintf(stderr, "gin-sim: --log records a run in memory without --jobs\n");
            return 2;
        }
        log.open(logPath, std::ios::out | std::ios::trunc);
        if (!log) {
            std::fprintf(stderr, "gin-sim: cannot write %s\n", logPath.c_str());
            return 2;
        }
        o.moveLog = &log;
    }
    const gin::sim::SimStats stats = gin::sim::RunSimulation(o);
    // The report is printed for a failed run as well.
    std::fputs(gin::sim::FormatReport(o, stats).c_str(), stdout);
    return stats.ok ? 0 : 1;
}
