// libFuzzer target: the scenario reader fed any text. A text is read, or refused with a place in
// it and a reason; what it reads, once its failures are checked against the module, runs through
// the host for a few seconds, every pass checked by the watch as for any other host.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/gauge_watch.h"
#include "fuzz/module_image.h"
#include "flight/scenario.h"

namespace ehsi::fuzz {
namespace {

// The most passes one input runs: a few seconds of a scenario, so every input stays quick.
constexpr int MaxSteps = 120;

void CheckRefusal(const flight::ScenarioError& error) {
    if (error.place.line < 1 || error.place.column < 1 || error.message.empty()) {
        Broken("a refusal without a place or a reason: " + error.ToString());
    }
}

void Play(const flight::Scenario& scenario) {
    const std::unique_ptr<host::Host> host = FreshHost();
    // A failure the module does not name is refused before the run, as every run's owner does.
    flight::ScenarioError error;
    if (!flight::CheckFailures(scenario, *host, &error)) {
        CheckRefusal(error);
        return;
    }
    GaugeWatch watch(*host);
    flight::ScenarioRun run(scenario, *host);
    std::string why;
    size_t clicks_seen = 0;
    for (int step = 0; step < MaxSteps && run.Step(&why); ++step) {
        // The step's clicks came before its pass.
        for (; clicks_seen < host->clicks().size(); ++clicks_seen) {
            watch.Clicked(*host, host->clicks()[clicks_seen]);
        }
        watch.AfterPass(*host);
    }
}

}  // namespace
}  // namespace ehsi::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ehsi::fuzz::TheModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ehsi::flight::Scenario scenario;
    ehsi::flight::ScenarioError error;
    if (!ehsi::flight::ParseScenario(text, "fuzz.toml", &scenario, &error)) {
        ehsi::fuzz::CheckRefusal(error);
        return 0;
    }
    ehsi::fuzz::Play(scenario);
    return 0;
}
