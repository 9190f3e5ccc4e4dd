// The Google Benchmark timings of the workloads: update passes, a click, frames at the design size
// and twice that with the background-only floor beside each, and PNG encoding.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/workloads.h"

namespace ehsi::bench {

namespace {

// Sets the work up, then runs it once per iteration.
template <typename Work, typename... Args>
void Time(benchmark::State& state, Args... args) {
    Work work(args...);
    std::string error;
    if (!work.SetUp(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        work.Run();
    }
}

void BM_SteadyPass(benchmark::State& state) {
    Time<SteadyPass>(state);
}
void BM_RebuildPass(benchmark::State& state) {
    Time<RebuildPass>(state);
}
void BM_Click(benchmark::State& state) {
    Time<Click>(state);
}
void BM_Frame(benchmark::State& state) {
    Time<DrawFrame>(state, static_cast<int>(state.range(0)));
}
void BM_Background(benchmark::State& state) {
    Time<DrawBackground>(state, static_cast<int>(state.range(0)));
}
void BM_EncodePng(benchmark::State& state) {
    Time<EncodePng>(state, static_cast<int>(state.range(0)));
}

}  // namespace

BENCHMARK(BM_SteadyPass);
BENCHMARK(BM_RebuildPass);
BENCHMARK(BM_Click);
BENCHMARK(BM_Frame)->Arg(325)->Arg(650)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Background)->Arg(325)->Arg(650)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodePng)
    ->Arg(325)
    ->Arg(650)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();  // the strips of a large frame are deflated on every processor

}  // namespace ehsi::bench
