// The one file reader of worlds and scenarios: what a path is, how large and how deep a file may
// be, refused with the path's kind or the limit named; and the world's stations found by
// identifier, up to the most a world may hold.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "flight/scenario.h"
#include "world/world_toml.h"

namespace ehsi::world {
namespace {

namespace fs = std::filesystem;

constexpr const char* Aircraft = "[world.aircraft]\nlat = 0.5\nlon = 0.5\n";

// A world of `count` waypoints in the long form, each named by its number.
std::string Stations(size_t count, const char* prefix = "S") {
    std::string text = "[world]\n";
    text.reserve(count * 72);
    char line[160];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line,
                      "[[world.stations]]\nident = \"%s%zu\"\ntype = \"waypoint\"\nlat = %.4f\n"
                      "lon = %.4f\n",
                      prefix, i, static_cast<double>(i % 1000) * 0.01,
                      static_cast<double>(i / 1000) * 0.01);
        text += line;
    }
    return text + Aircraft;
}

class WorldFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ehsi_world_file_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // A file of that size that holds nothing (a hole), written in no time.
    std::string Sparse(const std::string& name, uintmax_t bytes) {
        const std::string path = Write(name, "");
        fs::resize_file(path, bytes);
        return path;
    }

    fs::path dir_;
};

// Whatever the path is, the world's and the scenario's readers refuse it alike, at once, naming
// what it is or the limit it passes; neither waits on a FIFO nor reads a device.
TEST_F(WorldFileTest, OnlyRegularFilesWithinTheirSizeAreRead) {
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket_path = (dir_ / "socket").string();
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Row {
        std::string path;
        const char* world;     // what LoadWorld says; null for a file it reads
        const char* scenario;  // what LoadScenario says
    };
    const Row rows[] = {
        {(dir_ / "none.toml").string(), "cannot open the file (No such file or directory)",
         "cannot open the file (No such file or directory)"},
        {dir_.string(), "is a folder, not a file", "is a folder, not a file"},
        {fifo, "is a FIFO, not a file", "is a FIFO, not a file"},
        {socket_path, "is a socket, not a file", "is a socket, not a file"},
        {"/dev/zero", "is a device, not a file", "is a device, not a file"},
        {"/dev/urandom", "is a device, not a file", "is a device, not a file"},
        {"/dev/null", "is a device, not a file", "is a device, not a file"},
        {Sparse("huge.toml", 52u << 20), "is larger than 16 MB, the most a world may hold",
         "is larger than 4 MB, the most a scenario may hold"},
        {Sparse("world_limit.toml", (16u << 20) + 1),
         "is larger than 16 MB, the most a world may hold",
         "is larger than 4 MB, the most a scenario may hold"},
        {Sparse("scenario_limit.toml", (4u << 20) + 1), nullptr,
         "is larger than 4 MB, the most a scenario may hold"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        World world;
        WorldError world_error;
        if (row.world) {
            EXPECT_FALSE(LoadWorld(row.path, &world, &world_error));
            EXPECT_EQ(world_error.ToString(), row.world);
        }
        flight::Scenario scenario;
        flight::ScenarioError scenario_error;
        EXPECT_FALSE(flight::LoadScenario(row.path, &scenario, &scenario_error));
        EXPECT_EQ(scenario_error.ToString(), row.path + ": " + row.scenario);
    }
    ::close(sock);
}

// A scenario's text and a world's text are held to their size before they are parsed, as their
// files are; a file of exactly the limit is read.
TEST_F(WorldFileTest, TextsAreHeldToTheSameLimitsAsFiles) {
    flight::Scenario scenario;
    flight::ScenarioError scenario_error;
    EXPECT_FALSE(flight::ParseScenario(std::string((4u << 20) + 1, '#'), "big.toml", &scenario,
                                       &scenario_error));
    EXPECT_EQ(scenario_error.ToString(),
              "big.toml: is larger than 4 MB, the most a scenario may hold");

    World world;
    WorldError world_error;
    EXPECT_FALSE(ParseWorld(std::string((16u << 20) + 1, '#'), &world, &world_error));
    EXPECT_EQ(world_error.message, "is larger than 16 MB, the most a world may hold");

    // Comments fill the file to the byte: the limit itself is allowed.
    std::string text = Stations(1) + "\n";
    text += "#" + std::string((16u << 20) - text.size() - 2, 'x') + "\n";
    ASSERT_EQ(text.size(), 16u << 20);
    EXPECT_TRUE(LoadWorld(Write("at_limit.toml", text), &world, &world_error))
        << world_error.ToString();
}

// The TOML library recurses once a level; a world nested past the limit is refused where it goes
// too deep, before the library sees it, in every form the nesting can take.
TEST_F(WorldFileTest, NestingIsRefusedBeforeTheLibraryRecurses) {
    auto repeat = [](const std::string& part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += part;
        }
        return out;
    };
    struct Row {
        const char* name;
        std::string text;
        int line;
        int column;
    };
    const Row rows[] = {
        {"dotted keys", "[world]\na" + repeat(".a", 40000) + " = 1\n", 2, 66},
        {"table header", "[" + repeat("a.", 40000) + "a]\n", 1, 65},
        {"arrays", "x = " + repeat("[", 40000) + "\n", 1, 37},
        {"inline tables", "x = " + repeat("{a=", 40000) + "\n", 1, 101},
        {"array of tables", "[[" + repeat("a.", 40000) + "a]]\n", 1, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        WorldError error;
        EXPECT_FALSE(LoadWorld(Write("deep.toml", row.text), &world, &error));
        EXPECT_EQ(error.message, "keys, tables and arrays nest deeper than 32 levels here");
        EXPECT_EQ(error.line, row.line);
        EXPECT_EQ(error.column, row.column);
    }
    // Each value is a node the library keeps: a long array is refused where it passes the most.
    World many;
    WorldError too_many;
    EXPECT_FALSE(LoadWorld(Write("many.toml", "x = [" + repeat("1,", 1'000'000) + "1]\n"), &many,
                           &too_many));
    EXPECT_EQ(too_many.message, "more than 1000000 keys, tables and array elements by here");
    EXPECT_EQ(too_many.line, 1);
    // Nesting inside strings and comments is text, not nesting.
    World world;
    WorldError error;
    EXPECT_TRUE(ParseWorld(Stations(1) + "# " + repeat("[", 100) + "\n", &world, &error))
        << error.ToString();
}

// A large world starts at once: stations are found by identifier in a map, and a repeated
// identifier is still found and refused. Past the most a world may hold, it is refused whole.
TEST_F(WorldFileTest, StationsAreFoundByIdentifierUpToTheMostAWorldHolds) {
    World world;
    WorldError error;
    const std::string most = Stations(MostStations);
    ASSERT_LE(most.size(), WorldFileLimits.largest_bytes);
    ASSERT_TRUE(LoadWorld(Write("most.toml", most), &world, &error)) << error.ToString();
    ASSERT_EQ(world.stations.size(), MostStations);
    for (size_t i : {size_t{0}, size_t{4242}, MostStations - 1}) {
        const std::string ident = "S" + std::to_string(i);
        const Station* station = FindStation(world, ident);
        ASSERT_NE(station, nullptr) << ident;
        EXPECT_EQ(station, &world.stations[i]);
    }
    EXPECT_EQ(FindStation(world, "S100000"), nullptr);

    EXPECT_FALSE(ParseWorld(Stations(MostStations + 1, "T"), &world, &error));
    EXPECT_EQ(error.message, "world.stations: 100001 stations; a world may hold at most 100000");

    const std::string twice =
        Stations(3) + "[[world.stations]]\nident = \"S1\"\n" + "type = \"vor\"\nlat = 1\nlon = 1\n";
    EXPECT_FALSE(ParseWorld(twice, &world, &error));
    EXPECT_EQ(error.message, "world.stations[3].ident: 'S1' names an earlier station too");
}

Station Named(const char* ident) {
    Station station;
    station.ident = ident;
    return station;
}

// A world built in code, or one whose stations were changed after reading, is searched in order.
TEST_F(WorldFileTest, AWorldWithoutAnIndexIsSearchedInOrder) {
    World world;
    WorldError error;
    ASSERT_TRUE(ParseWorld(Stations(3), &world, &error)) << error.ToString();
    world.stations.push_back(Named("NEW"));
    EXPECT_EQ(FindStation(world, "NEW"), &world.stations[3]);
    world.stations[0].ident = "MOVED";
    EXPECT_EQ(FindStation(world, "MOVED"), &world.stations[0]);
    EXPECT_EQ(FindStation(world, "S1"), &world.stations[1]);

    World hand;
    hand.stations = {Named("A"), Named("B")};
    EXPECT_EQ(FindStation(hand, "B"), &hand.stations[1]);
    EXPECT_TRUE(IndexStations(hand));
    EXPECT_EQ(FindStation(hand, "B"), &hand.stations[1]);
    hand.stations.push_back(Named("A"));
    EXPECT_FALSE(IndexStations(hand));
    EXPECT_EQ(FindStation(hand, "A"), &hand.stations[0]);
}

}  // namespace
}  // namespace ehsi::world
