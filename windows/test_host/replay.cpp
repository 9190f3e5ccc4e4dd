// Replaying a scenario trace against the DLL: the trace read and checked once, each scenario on a
// freshly loaded module, the differences printed with the scenario, tick, element and both values;
// and the same with the gauge cases in every cell of the matrix of host states.
#include "windows/test_host/replay.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/cases/replay.h"
#include "tests/cases/trace_reader.h"
#include "windows/test_host/checks.h"
#include "windows/test_host/host_state.h"
#include "windows/test_host/win_host.h"

namespace ehsi::winhost {

namespace {

bool ReadFile(const std::string& path, std::string* text) {
    // Reads the whole file in binary through the stream buffer.
    std::ifstream in(path, std::ios::binary);
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that fails to open has failbit set and eofbit clear, so this returns false. Reading
    // through istreambuf_iterator leaves the stream's state alone, so an opened file returns true.
    return in.good() || in.eof();
}

// Reads and checks the trace; false and the failure printed when it cannot be used.
bool LoadTrace(const std::string& trace_path, cases::Trace* trace) {
    std::string text;
    std::string error;
    if (!ReadFile(trace_path, &text)) {
        std::printf("FAIL replay: cannot read %s\n", trace_path.c_str());
        return false;
    }
    if (!cases::ReadTrace(text, trace, &error)) {
        std::printf("FAIL replay: %s: %s\n", trace_path.c_str(), error.c_str());
        return false;
    }
    // A trace with no scenario would replay nothing and report zero differences. It is rejected
    // here so it counts as a failure instead of a pass.
    if (trace->scenarios.empty()) {
        std::printf("FAIL replay: %s holds no scenario\n", trace_path.c_str());
        return false;
    }
    return true;
}

// Each scenario on a freshly loaded module, in the current host state; the differences printed.
bool Replay(const std::string& gau, const cases::Trace& trace, const char* label,
            cases::ReplayReport* report) {
    std::string error;
    for (const cases::ScenarioTrace& scenario : trace.scenarios) {
        // The host is declared inside the loop body, so it is destroyed before the next Load.
        // Otherwise WinHost::Load would refuse with Core::Busy.
        const std::unique_ptr<WinHost> host = WinHost::Load(gau, &error);
        if (!host) {
            std::printf("FAIL replay %s: %s\n", scenario.name.c_str(), error.c_str());
            return false;
        }
        // The report adds up over every scenario. In RunMatrix, label is the cell's name.
        cases::ReplayScenario(scenario, trace.element_count, *host, label, report);
    }
    for (const std::string& difference : report->shown) {
        std::printf("FAIL replay %s\n", difference.c_str());
    }
    // report->shown holds only up to MaxShownDifferences entries, while differences counts all of
    // them. The remainder is printed as a single count.
    if (report->differences > report->shown.size()) {
        std::printf(
            "       ... and %zu more differences (repeats of those above, or past the "
            "first %zu)\n",
            report->differences - report->shown.size(), cases::MaxShownDifferences);
    }
    // Returns true even when passes differed. Callers judge the outcome from report->differences;
    // false means only that a module could not be loaded.
    return true;
}

}  // namespace

int ReplayTrace(const std::string& gau, const std::string& trace_path) {
    // The time printed includes reading and checking the trace.
    const auto start = std::chrono::steady_clock::now();
    cases::Trace trace;
    if (!LoadTrace(trace_path, &trace)) {
        return 1;
    }
    cases::ReplayReport report;
    if (!Replay(gau, trace, "windows", &report)) {
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf(
        "replay: %zu passes of %zu scenarios compared with the native module's in %.2f s, "
        "%zu differed\n",
        report.passes, report.scenarios, took.count(), report.differing_passes);
    std::fflush(stdout);
    // The exit code depends only on the number of differences. It is 1 even when a single pass
    // differed.
    return report.differences == 0 ? 0 : 1;
}

int RunMatrix(const std::string& gau, const std::string& trace_path) {
    cases::Trace trace;
    if (!LoadTrace(trace_path, &trace)) {
        return 1;
    }
    int failed_cells = 0;
    std::printf("%-42s %14s %16s %12s\n", "host state", "gauge cases", "passes compared",
                "differed");
    for (const HostState& state : HostStates) {
        // UseState comes first because WinHost::Load and every probe call read CurrentState.
        // Setting the cell afterwards would run it in the previous cell's state.
        UseState(state);
        std::string error;
        const bool located = ApplyLocale(state, &error);
        // A missing locale is printed, but the cell still runs. It is then counted as failed
        // through located.
        if (!located) {
            std::printf("FAIL %s: %s\n", state.name, error.c_str());
        }
        // A quiet tally records the gauge cases' failures without listing the passes.
        Tally tally(false);
        RunGaugeCases(gau, tally);
        cases::ReplayReport report;
        const bool replayed = Replay(gau, trace, state.name, &report);
        // HostState{} has a null locale, so this puts "C" back. The next cell and the host's own
        // printf then do not inherit a decimal comma.
        ApplyLocale(HostState{}, &error);
        const bool passed = located && replayed && tally.failed() == 0 && report.differences == 0;
        failed_cells += passed ? 0 : 1;
        // Gauge cases print as passed over total; for example, 12/14 when two of 14 failed.
        std::printf("%-42s %7d/%-6d %16zu %12zu%s\n", state.name, tally.passed(),
                    tally.passed() + tally.failed(), report.passes, report.differing_passes,
                    passed ? "" : "  FAIL");
        std::fflush(stdout);
    }
    // Restores Direct3D's state so that no later call runs in the last cell, which misaligns the
    // stack by 12.
    UseState(Direct3DState);
    std::printf("matrix: %zu host states, %d failed\n", HostStateCount, failed_cells);
    std::fflush(stdout);
    return failed_cells == 0 ? 0 : 1;
}

}  // namespace ehsi::winhost
