// The ehsi command line: runs the host substitute over the gauge module and shows what it shows; used by people and by ./ehsi.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: ehsi COMMAND [options]\n"
        "\n"
        "commands:\n"
        "  chain [--module PATH]  run a few update passes of a fixed flight and print the\n"
        "                         element chain with what each callback returned\n"
        "  render SCENARIO [...]  run a scenario and draw it: PNG frames, an animated\n"
        "                         preview, a contact sheet and a log (render --help)\n"
        "  serve [--port N]       the interactive bench page on http://127.0.0.1:8207/\n"
        "                         (serve --help)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage();
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    if (command == "chain") {
        return ehsi::tools::Chain(argc - 2, argv + 2);
    }
    if (command == "render") {
        return ehsi::tools::Render(argc - 2, argv + 2);
    }
    if (command == "serve") {
        return ehsi::tools::Serve(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "ehsi: unknown command '%s'\n\n", command.c_str());
    Usage();
    return 2;
}
