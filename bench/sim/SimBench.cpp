// Speed of whole greedy-against-greedy matches in gin-sim, on one core:
// in memory (both copies compared after every message) and through two
// NetLinks over the simulated network; each beside the simulator as it was
// before the one match flow (bench/sim/baseline), on the same seeds.
#include <benchmark/benchmark.h>

#include "bench/sim/baseline/Simulator.h"
#include "tools/gin-sim/Simulator.h"

namespace {

template <typename Options, typename Stats, Stats (*Run)(const Options&)>
void RunMatches(benchmark::State& state, bool net) {
    Options o;
    o.matches = 50;
    o.net = net;
    std::uint64_t hands = 0;
    for (auto _ : state) {
        const Stats s = Run(o);
        if (!s.ok) state.SkipWithError(s.failure.c_str());
        hands += s.hands;
        ++o.seed;
    }
    state.counters["hands_per_second"] = benchmark::Counter(double(hands), benchmark::Counter::kIsRate);
}

namespace now = gin::sim;
namespace before = gin::baseline::sim;

void BM_GinSimInMemory(benchmark::State& state) {
    RunMatches<now::SimOptions, now::SimStats, now::RunSimulation>(state, false);
}
void BM_GinSimInMemoryBaseline(benchmark::State& state) {
    RunMatches<before::SimOptions, before::SimStats, before::RunSimulation>(state, false);
}
void BM_GinSimThroughNetLinks(benchmark::State& state) {
    RunMatches<now::SimOptions, now::SimStats, now::RunSimulation>(state, true);
}
void BM_GinSimThroughNetLinksBaseline(benchmark::State& state) {
    RunMatches<before::SimOptions, before::SimStats, before::RunSimulation>(state, true);
}

BENCHMARK(BM_GinSimInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GinSimInMemoryBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GinSimThroughNetLinks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GinSimThroughNetLinksBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
