// Instruction counts of the workloads under callgrind: the counting run, which dumps one profile per
// workload, and the reading of those profiles, which splits each count between the module's code
// (with the C library routines it calls) and the host's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ehsi::bench {

// What one workload ran, per repetition.
struct Count {
    double total = 0;   // instructions, host and module
    double module = 0;  // of which the module's own code and the C library routines it calls
    double host() const { return total - module; }
};

// The workloads the counting run counts, by the names the profiles carry.
inline constexpr const char* SteadyPassCount = "steady-pass";
inline constexpr const char* RebuildPassCount = "rebuild-pass";
inline constexpr const char* ClickCount = "click";
inline constexpr const char* Frame325Count = "frame-325";
inline constexpr const char* Background325Count = "background-325";

// Runs every counted workload with callgrind's collection on around its repetitions only, and
// dumps one profile for each. Must run under `valgrind --tool=callgrind --collect-atstart=no`;
// returns the exit status.
int RunCounts();

// The counts in the profiles that a counting run left in a folder (callgrind.out.*), by workload;
// the module's share is the cost of the functions in the module's file plus what the calls they
// make outside it cost, the host's services excepted.
std::map<std::string, Count> ReadCounts(const std::string& folder, const std::string& module_file,
                                        std::string* error);

}  // namespace ehsi::bench
