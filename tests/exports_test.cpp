// The native module shows the host exactly the two linkage records, as the DLL does.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Defined dynamic symbols of the module, as nm lists them: name -> type letter.
std::set<std::string> DefinedSymbols(const std::string& path) {
    std::set<std::string> symbols;
    FILE* pipe = popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
    if (!pipe) {
        return symbols;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) {
            symbols.insert(std::string(type) + " " + name);
        }
    }
    pclose(pipe);
    return symbols;
}

TEST(ExportsTest, OnlyTheTwoLinkageRecordsAreExportedAsData) {
    const std::set<std::string> expected = {"D ImportTable", "D Linkage"};
    EXPECT_EQ(DefinedSymbols(EHSI_MODULE_PATH), expected);
}

}  // namespace
