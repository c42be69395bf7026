// Time of one expert decision over recorded positions of both variations
// (median and longest, on one thread), and the rollouts, simulated turns and
// nanoseconds per unit of work of its search; then the same figures over
// every decision of whole matches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../../tests/autoplayer/Positions.h"

namespace {

using namespace gin;

std::vector<PlayerView> ViewsOf(const std::vector<test::Snapshot>& snapshots) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    std::vector<PlayerView> v;
    for (const test::Snapshot& s : snapshots) {
        test::Restore(g, s);
        v.push_back(MakePlayerView(g, 0));
    }
    return v;
}

// Positions from the start to the end of hands (range 1 = 0), or only those
// late in a hand (range 1 = 1), where a decision costs most: a short stock or
// one refilled from the discard pile (a hand that may end with a knock of ten
// rarely gets below fourteen cards).
const std::vector<PlayerView>& Views(std::uint8_t maxKnock, bool late) {
    static std::vector<PlayerView> views[2][2];
    std::vector<PlayerView>& v = views[maxKnock ? 1 : 0][late];
    if (v.empty()) {
        const std::uint32_t seed = maxKnock ? 41 : 43;
        const int hands = maxKnock ? 40 : 16;
        v = ViewsOf(late ? test::LatePositions(seed + 100, 3 * hands, maxKnock, maxKnock ? 14 : 8)
                         : test::RecordPositions(seed, hands, maxKnock));
    }
    return v;
}

// One iteration decides every recorded position once.
void BM_ExpertDecision(benchmark::State& state) {
    const auto& views = Views(static_cast<std::uint8_t>(state.range(0)), state.range(1) != 0);
    std::vector<double> ms;
    ExpertStats stats;
    double seconds = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < views.size(); ++k) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(DecideExpert(views[k], 7 + k, ExpertBudget{}, &stats));
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds += s;
            ms.push_back(s * 1000);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["rollouts_per_s"] = static_cast<double>(stats.rollouts) / seconds;
    state.counters["turns_per_s"] = static_cast<double>(stats.turns) / seconds;
    state.counters["ns_per_work"] = seconds * 1e9 / static_cast<double>(stats.work);
    state.counters["positions"] = static_cast<double>(views.size());
}
// maxKnock 10 and 0 ("Simple (requires Gin to knock)").
BENCHMARK(BM_ExpertDecision)->Args({10, 0})->Unit(benchmark::kSecond);
BENCHMARK(BM_ExpertDecision)->Args({0, 0})->Unit(benchmark::kSecond);
BENCHMARK(BM_ExpertDecision)->Args({10, 1})->Unit(benchmark::kSecond);
BENCHMARK(BM_ExpertDecision)->Args({0, 1})->Unit(benchmark::kSecond);

// Whole matches: player 0 decides with the full budget, player 1 with a
// small one; every decision of player 0 is timed and its work counted. The
// figures are over all decisions of GIN_EXPERT_MATCHES matches (200 unless
// set), played on four threads.
struct MatchFigures {
    std::vector<double> ms;
    std::vector<std::uint64_t> work;
};

void PlayMatch(std::uint32_t seed, std::uint8_t maxKnock, MatchFigures& out) {
    DeckTable table;
    GameState g(GameFlavor::Bot, table);
    g.maxKnock = maxKnock;
    g.playTo = 100;
    g.ClearMatchScores();
    const ExpertBudget quick = test::QuickBudget();
    std::uint64_t decision = 0;
    for (int h = 0; h < 100; ++h) {
        int p = test::DealSeeded(g, seed * 1000 + static_cast<std::uint32_t>(h));
        for (int turn = 0; turn < 2000; ++turn) {
            const PlayerView view = MakePlayerView(g, p);
            Move m;
            if (p == 0) {
                ExpertStats stats;
                const auto start = std::chrono::steady_clock::now();
                m = DecideExpert(view, seed * 7919 + ++decision, ExpertBudget{}, &stats);
                out.ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                        .count());
                out.work.push_back(stats.work);
            } else {
                m = DecideExpert(view, seed * 7919 + ++decision, quick);
            }
            const test::Played played = test::Play(g, p, m);
            if (played == test::Played::MatchEnded) return;
            if (played == test::Played::HandEnded) break;
        }
    }
}

double Quantile(const std::vector<double>& sorted, double q) {
    return sorted[std::min(sorted.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

void BM_ExpertWholeMatches(benchmark::State& state) {
    const auto maxKnock = static_cast<std::uint8_t>(state.range(0));
    const char* env = std::getenv("GIN_EXPERT_MATCHES");
    const int matches = env ? std::atoi(env) : 200;
    MatchFigures all;
    for (auto _ : state) {
        constexpr int kThreads = 4;
        std::vector<MatchFigures> figures(kThreads);
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int m; (m = next++) < matches;)
                    PlayMatch(static_cast<std::uint32_t>(900 + m), maxKnock, figures[t]);
            });
        for (std::thread& t : threads) t.join();
        for (MatchFigures& f : figures) {
            all.ms.insert(all.ms.end(), f.ms.begin(), f.ms.end());
            all.work.insert(all.work.end(), f.work.begin(), f.work.end());
        }
    }
    std::sort(all.ms.begin(), all.ms.end());
    std::sort(all.work.begin(), all.work.end());
    state.counters["matches"] = matches;
    state.counters["decisions"] = static_cast<double>(all.ms.size());
    state.counters["median_ms"] = Quantile(all.ms, 0.5);
    state.counters["p99_ms"] = Quantile(all.ms, 0.99);
    state.counters["max_ms"] = all.ms.back();
    state.counters["max_work"] = static_cast<double>(all.work.back());
}
BENCHMARK(BM_ExpertWholeMatches)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExpertWholeMatches)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
