// The one table `./ehsi bench` prints: every figure beside its target and the floor measured in the
// same run, from the timings, the instruction counts and a whole render of a scenario.
#pragma once

#include <string>

namespace ehsi::bench {

struct TableOptions {
    std::string counts;    // the folder the counting run left its profiles in; empty: no counts
    std::string ehsi;      // the ehsi command, for the render of the scenario; empty: no render
    std::string scenario;  // the scenario it renders
    double fps = 0;        // its frames a second; 0: the renderer's own
    std::string out;       // where the render goes
};

// Runs the timings (the benchmark flags already given to benchmark::Initialize), reads the counts,
// renders the scenario and prints the table on standard output. Returns the exit status.
int PrintTable(const TableOptions& options);

}  // namespace ehsi::bench
