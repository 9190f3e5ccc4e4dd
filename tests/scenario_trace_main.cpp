// ehsi_scenario_trace: runs scenario files through the native module and writes their trace, the
// inputs and results of every pass, for the Windows test host to replay against the DLL.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "flight/scenario.h"
#include "tests/cases/trace.h"
#include "tests/support/scenario_trace.h"

namespace {

// Prints the reason with the tool's prefix and returns 1, so load, record and write failures exit
// with 1 while a short argument list exits with 2.
int Fail(const std::string& why) {
    std::fprintf(stderr, "ehsi_scenario_trace: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ehsi_scenario_trace MODULE OUT_TRACE SCENARIO.toml...\n");
        return 2;
    }
    ehsi::cases::Trace trace;
    size_t passes = 0;
    // Scenarios start at argv[3]; argv[1] is the module and argv[2] the output. The first scenario
    // that fails to load or record ends the run before any trace is written.
    for (int i = 3; i < argc; ++i) {
        ehsi::flight::Scenario scenario;
        ehsi::flight::ScenarioError scenario_error;
        if (!ehsi::flight::LoadScenario(argv[i], &scenario, &scenario_error)) {
            return Fail(scenario_error.ToString());
        }
        std::string error;
        // The entry is added before recording so RecordScenario fills it in place.
        ehsi::cases::ScenarioTrace& recorded = trace.scenarios.emplace_back();
        const std::string name = std::filesystem::path(argv[i]).stem().string();
        if (!ehsi::test::RecordScenario(argv[1], scenario, name, &recorded, &error)) {
            return Fail(error);
        }
        passes += recorded.passes.size();
        // Each scenario with passes overwrites element_count, so the last such scenario's first
        // pass sets it.
        if (!recorded.passes.empty()) {
            trace.element_count = recorded.passes.front().elements.size();
        }
    }
    const std::string text = ehsi::cases::WriteTrace(trace);
    // Binary and truncating, so the file holds exactly the text.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
        return Fail(std::string("cannot write ") + argv[2]);
    }
    std::printf("ehsi_scenario_trace: %zu scenarios, %zu passes, %zu bytes in %s\n",
                trace.scenarios.size(), passes, text.size(), argv[2]);
    return 0;
}
