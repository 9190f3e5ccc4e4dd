// The subcommands of the ehsi command line; read by its main.
#pragma once

namespace ehsi::tools {

int Chain(int argc, char** argv);
int Render(int argc, char** argv);
int Serve(int argc, char** argv);

}  // namespace ehsi::tools
