// Google Benchmark figures for drawing one frame of the gauge at its design size and twice that,
// and for a frame's PNG encoding; run by `./ehsi bench`.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/host.h"
#include "host/sample_flight.h"
#include "host/render.h"

namespace {

namespace fs = std::filesystem;
using ehsi::Token;

// The bitmaps sit next to the module in the build: <build>/art/bitmaps, unless EHSI_ART_DIR says.
std::string ArtFolder() {
    if (const char* folder = std::getenv("EHSI_ART_DIR")) {
        return folder;
    }
    return (fs::path(EHSI_MODULE_PATH).parent_path() / "art" / "bitmaps").string();
}

// An ILS approach with every pointer, scale and readout showing.
std::unique_ptr<ehsi::host::Host> Flight(benchmark::State& state) {
    std::string error;
    std::unique_ptr<ehsi::host::Host> host = ehsi::host::Host::Load(EHSI_MODULE_PATH, &error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    ehsi::host::SetUpSampleFlight(host->variables());
    host->SetTick(1000);
    host->Update();
    return host;
}

void BM_DrawFrame(benchmark::State& state) {
    std::unique_ptr<ehsi::host::Host> host = Flight(state);
    if (!host) {
        return;
    }
    ehsi::host::Artwork artwork(ArtFolder());
    if (!artwork.Find(0x1000)) {
        state.SkipWithError(("no artwork in " + artwork.folder()).c_str());
        return;
    }
    ehsi::host::Renderer renderer(artwork);
    const ehsi::host::RenderOptions options{.size = static_cast<int>(state.range(0)),
                                            .failures = {}};
    double heading = 0.0;
    for (auto _ : state) {
        // A new heading each frame, so every frame turns the card and the pointers.
        heading += 1.7;
        host->variables().SetNumber(Token::Heading, heading);
        host->Update();
        ehsi::host::Frame frame = renderer.Draw(*host, options);
        benchmark::DoNotOptimize(frame.surface());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawFrame)->Arg(325)->Arg(650)->Arg(1300)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
    std::unique_ptr<ehsi::host::Host> host = Flight(state);
    if (!host) {
        return;
    }
    ehsi::host::Artwork artwork(ArtFolder());
    ehsi::host::Renderer renderer(artwork);
    const ehsi::host::Frame frame =
        renderer.Draw(*host, {.size = static_cast<int>(state.range(0)), .failures = {}});
    const std::string path = (fs::temp_directory_path() / "ehsi_render_bench.png").string();
    std::string error;
    for (auto _ : state) {
        if (!frame.WritePng(path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    fs::remove(path);
}
BENCHMARK(BM_EncodePng)->Arg(325)->Arg(650)->Arg(1300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ehsi::host::ReleaseFontCaches();
    return 0;
}
