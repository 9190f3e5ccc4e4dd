// Replaying a scenario trace against the DLL: the trace read and checked once, each scenario on a
// freshly loaded module, the differences printed with the scenario, tick, element and both values.
#include "windows/test_host/replay.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/cases/replay.h"
#include "tests/cases/trace_reader.h"
#include "windows/test_host/win_host.h"

namespace ehsi::winhost {

namespace {

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

}  // namespace

int ReplayTrace(const std::string& gau, const std::string& trace_path) {
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    cases::Trace trace;
    std::string error;
    if (!ReadFile(trace_path, &text)) {
        std::printf("FAIL replay: cannot read %s\n", trace_path.c_str());
        return 1;
    }
    if (!cases::ReadTrace(text, &trace, &error)) {
        std::printf("FAIL replay: %s: %s\n", trace_path.c_str(), error.c_str());
        return 1;
    }
    if (trace.scenarios.empty()) {
        std::printf("FAIL replay: %s holds no scenario\n", trace_path.c_str());
        return 1;
    }
    cases::ReplayReport report;
    for (const cases::ScenarioTrace& scenario : trace.scenarios) {
        const std::unique_ptr<WinHost> host = WinHost::Load(gau, &error);
        if (!host) {
            std::printf("FAIL replay %s: %s\n", scenario.name.c_str(), error.c_str());
            return 1;
        }
        cases::ReplayScenario(scenario, trace.element_count, *host, "windows", &report);
    }
    for (const std::string& difference : report.shown) {
        std::printf("FAIL replay %s\n", difference.c_str());
    }
    if (report.differences > report.shown.size()) {
        std::printf(
            "       ... and %zu more differences (repeats of those above, or past the "
            "first %zu)\n",
            report.differences - report.shown.size(), cases::MaxShownDifferences);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf(
        "replay: %zu passes of %zu scenarios compared with the native module's in %.2f s, "
        "%zu differed\n",
        report.passes, report.scenarios, took.count(), report.differing_passes);
    std::fflush(stdout);
    return report.differences == 0 ? 0 : 1;
}

}  // namespace ehsi::winhost
