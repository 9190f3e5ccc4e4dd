// Writes the variable reference to a Markdown file, and only when its text changed: the build runs
// it to write docs/variables.md into the build tree, which a test compares with the committed one.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "serve/reference.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ehsi_reference FILE.md\n");
        return 2;
    }
    const std::string text = ehsi::serve::ReferenceMarkdown();
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream current;
    current << in.rdbuf();
    if (in && current.str() == text) {
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
