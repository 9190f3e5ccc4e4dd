// The folders of the source tree and which of them each may include: the architecture written once
// as data, a check that reads every include line of the tree against it, and a check that the
// README's table of folders says the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder and the other folders it may include. Every folder may include its own files.
struct Room {
    std::string_view folder;
    std::array<std::string_view, 10> may_include;
};

// Includes run downward only: the host's formats at the bottom; the module-wide state above
// them; the gauge's parts above that; the gauge's own records on top. The hosts stand beside the
// gauge and reach it only through the formats and the loaded module. Drawing stands above the
// host, whose view it draws; the artwork generator writes its bitmaps with drawing's codec. Under
// everything, the names and sizes the records do not carry.
constexpr Room Rooms[] = {
    {.folder = "design", .may_include = {}},
    {.folder = "panel", .may_include = {}},
    {.folder = "state", .may_include = {"panel"}},
    {.folder = "decimal", .may_include = {}},
    {.folder = "nav", .may_include = {"panel", "state"}},
    {.folder = "readouts", .may_include = {"design", "panel", "state", "decimal"}},
    {.folder = "controls", .may_include = {"panel", "state"}},
    {.folder = "gauge",
     .may_include = {"design", "panel", "state", "decimal", "nav", "readouts", "controls"}},
    {.folder = "hostcore", .may_include = {"panel"}},
    {.folder = "host", .may_include = {"design", "panel", "hostcore"}},
    {.folder = "draw", .may_include = {"panel", "hostcore", "host"}},
    {.folder = "art", .may_include = {"design", "draw"}},
    {.folder = "world", .may_include = {"panel", "hostcore", "host"}},
    {.folder = "flight", .may_include = {"panel", "hostcore", "host", "world"}},
    {.folder = "serve", .may_include = {"panel", "hostcore", "host", "draw", "world", "flight"}},
    {.folder = "tools", .may_include = {"panel", "hostcore", "host", "draw", "flight", "serve"}},
    {.folder = "bench", .may_include = {"panel", "hostcore", "host", "draw", "flight"}},
    {.folder = "windows", .may_include = {"panel", "hostcore", "art", "tests"}},
    {.folder = "tests",
     .may_include = {"design", "panel", "hostcore", "host", "draw", "world", "flight", "serve",
                     "art", "decimal"}},
    {.folder = "fuzz", .may_include = {"panel", "hostcore", "host", "flight", "serve", "tests"}},
};

const Room* FindRoom(std::string_view folder) {
    for (const Room& room : Rooms) {
        if (room.folder == folder) {
            return &room;
        }
    }
    return nullptr;
}

bool MayInclude(const Room& from, std::string_view to) {
    return from.folder == to || std::find(from.may_include.begin(), from.may_include.end(), to) !=
                                    from.may_include.end();
}

// The folder an include names: its first path component, or for a bare name the folder of the
// file that includes it; the platform header "os.h" is the formats'.
std::string TargetFolder(const std::string& include, const std::string& from_folder) {
    if (include == "os.h") {
        return "panel";
    }
    const size_t slash = include.find('/');
    return slash == std::string::npos ? from_folder : include.substr(0, slash);
}

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".S";
}

struct Include {
    std::string file;  // relative to the source root
    int line;
    std::string target;
};

std::vector<Include> IncludesUnder(const fs::path& root, const fs::path& folder) {
    static const std::regex include_line(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<Include> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
        if (!entry.is_regular_file() || !IsSource(entry.path())) {
            continue;
        }
        std::ifstream in(entry.path());
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            ++line;
            std::smatch match;
            if (std::regex_search(text, match, include_line)) {
                found.push_back({fs::relative(entry.path(), root).string(), line, match[1]});
            }
        }
    }
    return found;
}

TEST(IncludeGraphTest, EveryIncludeRunsAlongTheAllowedGraph) {
    const fs::path root = EHSI_SOURCE_DIR;
    size_t checked = 0;
    for (const Room& room : Rooms) {
        if (!fs::is_directory(root / room.folder)) {
            continue;
        }
        for (const Include& include : IncludesUnder(root, room.folder)) {
            const std::string to = TargetFolder(include.target, std::string(room.folder));
            ++checked;
            EXPECT_TRUE(MayInclude(room, to))
                << include.file << ":" << include.line << " includes \"" << include.target
                << "\": " << room.folder << "/ may not include " << to << "/";
        }
    }
    EXPECT_GT(checked, 0u) << "no include line found under " << root;
}

// A folder of sources that the table does not know would escape the check.
TEST(IncludeGraphTest, EveryFolderOfSourcesHasARoom) {
    const fs::path root = EHSI_SOURCE_DIR;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with(".") || name == "build" || name == "out" ||
            name == "dist" || name == "node_modules") {
            continue;
        }
        bool has_sources = false;
        for (const fs::directory_entry& file : fs::recursive_directory_iterator(entry.path())) {
            has_sources = has_sources || (file.is_regular_file() && IsSource(file.path()));
        }
        EXPECT_TRUE(!has_sources || FindRoom(name)) << name << "/ holds sources but has no room";
    }
}

// The table's own consistency: a folder may include only folders the table knows, and nothing
// below the gauge's records may include them.
TEST(IncludeGraphTest, TheGraphRunsDownward) {
    for (const Room& room : Rooms) {
        for (std::string_view to : room.may_include) {
            if (to.empty()) {
                continue;
            }
            EXPECT_TRUE(FindRoom(to)) << room.folder << " names unknown folder " << to;
            EXPECT_NE(to, "gauge") << room.folder << " may not include the gauge's records";
        }
    }
    EXPECT_TRUE(FindRoom("panel")->may_include[0].empty()) << "the formats include nothing of ours";
}

// The README's table of what each folder may include, as this graph gives it, one row a folder.
std::string ReadmeTable() {
    std::string table = "| folder | includes |\n|---|---|\n";
    for (const Room& room : Rooms) {
        std::string includes;
        for (std::string_view to : room.may_include) {
            if (!to.empty()) {
                includes += (includes.empty() ? "" : ", ") + std::string(to);
            }
        }
        table += "| `" + std::string(room.folder) + "/` | " +
                 (includes.empty() ? "nothing of ours" : includes) + " |\n";
    }
    return table;
}

TEST(IncludeGraphTest, TheReadmeTableIsThisGraph) {
    std::ifstream in(fs::path(EHSI_SOURCE_DIR) / "README.md");
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(readme.find(ReadmeTable()), std::string::npos)
        << "README.md's table of what each folder may include differs from the graph here; it "
           "should read:\n"
        << ReadmeTable();
}

}  // namespace
