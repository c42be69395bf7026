// Speed of whole greedy-against-greedy matches in gin-sim, on one core: in
// memory (both copies compared after every message) and through two
// NetLinks over the simulated network. bench/compare REV sim_bench runs the
// benchmark of an older revision beside this one, on the same seeds.
#include <benchmark/benchmark.h>

#include "tools/gin-sim/Simulator.h"

namespace {

void RunMatches(benchmark::State& state, bool net, std::uint32_t jobs = 0) {
    gin::sim::SimOptions o;
    o.matches = 50;
    o.net = net;
    o.jobs = jobs;
    std::uint64_t hands = 0;
    for (auto _ : state) {
        const gin::sim::SimStats s = gin::sim::RunSimulation(o);
        if (!s.ok) state.SkipWithError(s.failure.c_str());
        hands += s.hands;
        ++o.seed;
    }
    state.counters["hands_per_second"] = benchmark::Counter(double(hands), benchmark::Counter::kIsRate);
}

void BM_GinSimInMemory(benchmark::State& state) {
    RunMatches(state, false);
}
void BM_GinSimThroughNetLinks(benchmark::State& state) {
    RunMatches(state, true);
}

// Match by match (the --jobs path) on one thread.
void BM_GinSimMatchByMatch(benchmark::State& state) {
    RunMatches(state, false, 1);
}

BENCHMARK(BM_GinSimInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GinSimMatchByMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GinSimThroughNetLinks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
