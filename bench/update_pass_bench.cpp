// Cost of one update pass of the gauge in the host substitute; run by people comparing changes (not by the tests).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/host.h"
#include "host/sample_flight.h"

namespace {

std::unique_ptr<ehsi::host::Host> LoadFlying() {
    std::string error;
    auto host = ehsi::host::Host::Load(EHSI_MODULE_PATH, &error);
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    host->set_call_log(false);
    ehsi::host::SetUpSampleFlight(host->variables());
    return host;
}

// Passes within one tick: the readouts do nothing between rebuilds, so this is the cost of the
// pointers and icons alone.
void BM_PassWithinOneTick(benchmark::State& state) {
    auto host = LoadFlying();
    host->SetTick(1000);
    host->Update();
    for (auto _ : state) {
        host->Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PassWithinOneTick);

// One pass per tick, as the simulator runs the gauge: readouts rebuild on their own periods.
void BM_PassPerTick(benchmark::State& state) {
    auto host = LoadFlying();
    double tick = 1000;
    for (auto _ : state) {
        host->SetTick(++tick);
        host->Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PassPerTick);

// A fixed 1000 passes, one per tick, for instruction counts under callgrind.
void BM_ThousandPassesCounted(benchmark::State& state) {
    auto host = LoadFlying();
    double tick = 1000;
    for (auto _ : state) {
        host->SetTick(++tick);
        host->Update();
    }
}
BENCHMARK(BM_ThousandPassesCounted)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
