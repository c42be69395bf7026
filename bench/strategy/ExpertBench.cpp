// Time of one expert decision over recorded positions of both variations
// (median and longest, on one thread), and the rollouts and simulated turns
// per second of its search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "../../tests/autoplayer/Positions.h"

namespace {

using namespace gin;

const std::vector<PlayerView>& Views(std::uint8_t maxKnock) {
    static std::vector<PlayerView> standard, simple;
    std::vector<PlayerView>& v = maxKnock ? standard : simple;
    if (v.empty()) {
        DeckTable table;
        GameState g(GameFlavor::Bot, table);
        for (const test::Snapshot& s :
             test::RecordPositions(maxKnock ? 41 : 43, maxKnock ? 40 : 16, maxKnock)) {
            test::Restore(g, s);
            v.push_back(MakePlayerView(g, 0));
        }
    }
    return v;
}

// One iteration decides every recorded position once.
void BM_ExpertDecision(benchmark::State& state) {
    const auto& views = Views(static_cast<std::uint8_t>(state.range(0)));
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
    state.counters["positions"] = static_cast<double>(views.size());
}
// maxKnock 10 and 0 ("Simple (requires Gin to knock)").
BENCHMARK(BM_ExpertDecision)->Arg(10)->Unit(benchmark::kSecond);
BENCHMARK(BM_ExpertDecision)->Arg(0)->Unit(benchmark::kSecond);

}  // namespace
