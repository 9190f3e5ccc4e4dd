// The Windows test host's replay of a scenario trace recorded through the native module: every
// pass fed to the DLL with the same variables and clicks, and its results compared; and the matrix
// of host states, each cell running the gauge cases and the replay.
#pragma once

#include <string>

namespace ehsi::winhost {

// Replays the trace file against the module, prints the first differences and a count of the
// passes compared; 0 when every pass matched, 1 otherwise.
int ReplayTrace(const std::string& gau, const std::string& trace_path);

// Runs the gauge cases and replays the trace in every host state of host_state.h, each against
// the native module's results with no difference allowed; prints one line per cell and the
// failures; 0 when every cell passed.
int RunMatrix(const std::string& gau, const std::string& trace_path);

}  // namespace ehsi::winhost
