// The subcommands of the ehsi command line. Each declares its options on its own part of the one
// parser, so that the parser checks every value and writes every help text, and hands back what
// runs the command once the options are read.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace ehsi::tools {

// Runs a command with the options the parser read; returns the exit status.
using CommandRun = std::function<int()>;

CommandRun AddChain(CLI::App* command);
CommandRun AddRender(CLI::App* command);
CommandRun AddServe(CLI::App* command);

// The exit status of a command line the parser refuses, and of a value it cannot check (an --at
// time past the end of the scenario).
inline constexpr int UsageError = 2;

}  // namespace ehsi::tools
