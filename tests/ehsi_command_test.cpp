// The ehsi binary as a person runs it: help for the binary and every command, refused options and
// values with exit status 2, and a render whose log stays valid JSON when a readout holds bytes
// that are not UTF-8.
#include <cairo.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quoted(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the binary with the arguments; its standard output, its standard error and exit status.
Outcome RunEhsi(const std::vector<std::string>& args) {
    const fs::path err_path =
        fs::temp_directory_path() / ("ehsi_command_test_" + std::to_string(getpid()) + ".err");
    std::string command = Quoted(EHSI_BINARY);
    for (const std::string& arg : args) {
        command.append(" ").append(Quoted(arg));
    }
    command.append(" 2>").append(Quoted(err_path.string()));
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return outcome;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.out.append(buffer, got);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = ReadFile(err_path);
    fs::remove(err_path);
    return outcome;
}

const std::string Scenario = std::string(EHSI_SOURCE_DIR) + "/scenarios/ils_approach.toml";

struct HelpCase {
    std::vector<std::string> args;
    std::vector<std::string> names;  // what the help must mention
};

TEST(EhsiCommand, HelpNamesEveryCommandAndOptionAndExitsZero) {
    const std::vector<std::string> commands = {"render", "serve", "chain", "help"};
    const std::vector<std::string> render = {"SCENARIO", "--out",   "--fps", "--size",  "--at",
                                             "--no-gif", "--quiet", "--art", "--module"};
    const std::vector<std::string> serve = {"--port", "8207",     "--scenario",
                                            "--art",  "--module", "--no-reload"};
    const HelpCase cases[] = {
        {.args = {"--help"}, .names = commands},
        {.args = {"-h"}, .names = commands},
        {.args = {"help"}, .names = commands},
        {.args = {"render", "--help"}, .names = render},
        {.args = {"help", "render"}, .names = render},
        {.args = {"serve", "--help"}, .names = serve},
        {.args = {"chain", "--help"}, .names = {"--module"}},
    };
    for (const HelpCase& c : cases) {
        const Outcome outcome = RunEhsi(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        for (const std::string& name : c.names) {
            EXPECT_NE(outcome.out.find(name), std::string::npos) << name << " in\n" << outcome.out;
        }
        EXPECT_EQ(outcome.out.find("{false}"), std::string::npos) << outcome.out;
    }
}

struct RefusedCase {
    std::vector<std::string> args;
    std::string said;  // what the message must mention
};

TEST(EhsiCommand, RefusedCommandLinesExitTwoAndSayWhy) {
    const RefusedCase cases[] = {
        {.args = {}, .said = "subcommand"},
        {.args = {"frobnicate"}, .said = "frobnicate"},
        {.args = {"help", "frobnicate"}, .said = "frobnicate"},
        {.args = {"render"}, .said = "SCENARIO"},
        {.args = {"render", Scenario, Scenario}, .said = "not expected"},
        {.args = {"render", Scenario, "--bogus"}, .said = "--bogus"},
        {.args = {"render", Scenario, "--fps", "0"}, .said = "--fps"},
        {.args = {"render", Scenario, "--fps", "19"}, .said = "--fps"},
        {.args = {"render", Scenario, "--fps", "nan"}, .said = "--fps"},
        {.args = {"render", Scenario, "--fps"}, .said = "--fps"},
        {.args = {"render", Scenario, "--size", "15"}, .said = "--size"},
        {.args = {"render", Scenario, "--size", "325.5"}, .said = "--size"},
        {.args = {"render", Scenario, "--at", "-1"}, .said = "--at"},
        {.args = {"render", Scenario, "--at", "inf"}, .said = "--at"},
        {.args = {"render", Scenario, "--at", "9999"}, .said = "after the end"},
        {.args = {"serve", "--port", "65536"}, .said = "--port"},
        {.args = {"serve", "--port", "eighty"}, .said = "--port"},
        {.args = {"chain", "--verbose"}, .said = "--verbose"},
    };
    for (const RefusedCase& c : cases) {
        const Outcome outcome = RunEhsi(c.args);
        SCOPED_TRACE(c.said);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
}

// The NAV1 ident readout keeps five bytes of "ABCDé": the é is cut in half, which is no UTF-8.
constexpr const char* BrokenIdentScenario = R"(title = "A cut ident"
duration = 2
[initial]
Nav1Signal = 1.0
Nav1Ident = "ABCD\u00e9"
Nav1DmeDistance = 12.6
[[events]]
at = 0.6
set = { Nav1DmeDistance = 12.0 }
note = "DME 12.0"
)";

class EhsiRender : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("ehsi_render_test_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        scenario_ = (folder_ / "cut_ident.toml").string();
        std::ofstream(scenario_) << BrokenIdentScenario;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
    std::string scenario_;
};

// Every line is valid JSON with the documented fields; the cut byte stands escaped as its value.
void ExpectLogLine(const std::string& text) {
    const nlohmann::json line = nlohmann::json::parse(text);  // throws on bytes that are not UTF-8
    for (const char* field :
         {"frame", "tick", "time", "host_tick", "elements", "texts", "annunciator", "to_from",
          "failure_cross", "failures", "events", "notes", "key_events"}) {
        EXPECT_TRUE(line.contains(field)) << field;
    }
    EXPECT_EQ(line["elements"].size(), 24u);
    EXPECT_EQ(line["texts"]["CdiIdentReadout"].get<std::string>().substr(0, 8), "ABCD\\xC3");
}

TEST_F(EhsiRender, WritesEveryOutputAndALogOfValidJson) {
    const fs::path out = folder_ / "out";
    const Outcome outcome =
        RunEhsi({"render", scenario_, "--out", out.string(), "--fps", "4", "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* file : {"preview.gif", "contact_sheet.png", "frames/frame_00008.png"}) {
        EXPECT_TRUE(fs::exists(out / file)) << file;
    }
    std::ifstream log(out / "log.jsonl");
    std::string text;
    size_t lines = 0;
    while (std::getline(log, text)) {
        SCOPED_TRACE(lines);
        ASSERT_NO_THROW(ExpectLogLine(text)) << text;
        // The note of the event at 0.6 s (tick 11) stands on the first frame after it, at tick 14.
        const nlohmann::json notes = nlohmann::json::parse(text)["notes"];
        EXPECT_EQ(notes, lines == 3 ? nlohmann::json{"DME 12.0"} : nlohmann::json::array());
        ++lines;
    }
    EXPECT_EQ(lines, 9u);  // 2 s at 4 frames a second, both ends included
}

TEST_F(EhsiRender, OneFramePrintsItsLogLine) {
    const Outcome outcome = RunEhsi({"render", scenario_, "--out", folder_.string(), "--at", "1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(folder_ / "at_1.00s.png"));
    ASSERT_NO_THROW(ExpectLogLine(outcome.out)) << outcome.out;
    EXPECT_EQ(nlohmann::json::parse(outcome.out)["notes"], nlohmann::json{"DME 12.0"});
}

// A failure that no element of the module reacts to is refused once the module is loaded, with
// its place and the failures there are, before anything is written.
TEST_F(EhsiRender, RefusesAFailureTheGaugeDoesNotName) {
    const std::string file = (folder_ / "odd_failure.toml").string();
    std::ofstream(file) << "title = \"Odd\"\n[[events]]\nat = 1\nfail = [20, 99]\n";
    const fs::path out = folder_ / "odd";
    const Outcome outcome = RunEhsi({"render", file, "--out", out.string(), "--quiet"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find(file + ":4:13: no element of the gauge reacts to host failure 99"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("20 or 21"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(out));
}

// Work beyond a limit is refused before anything is written, with the figure and the option that
// raises the limit; raising it lets the next limit speak.
TEST_F(EhsiRender, RefusesWorkBeyondItsLimitsBeforeStarting) {
    const std::string day = (folder_ / "day.toml").string();
    std::ofstream(day) << "title = \"A day\"\nduration = 86400\n[initial]\nHeading = 1.0\n"
                          "[[events]]\nat = 1\nset = { Heading = 2.0 }\n"
                          "[[moments]]\nat = 1\ncaption = \"one\"\n";
    const fs::path out = folder_ / "limited";
    const RefusedCase cases[] = {
        {.args = {"render", day},
         .said = "86400 s, more than the limit of 14400 s (raise it with "
                 "--max-duration)"},
        {.args = {"render", day, "--max-duration", "86400"}, .said = "--max-frames"},
        {.args = {"render", day, "--max-duration", "86400", "--max-events", "0"},
         .said = "1 timeline events, more than the limit of 0"},
        {.args = {"render", day, "--max-duration", "86400", "--max-moments", "0"},
         .said = "--max-moments"},
    };
    for (const RefusedCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", out.string()});
        const Outcome outcome = RunEhsi(args);
        SCOPED_TRACE(c.said);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(out / "frames"));
    }
}

// A render owns its folder while it runs: a second render into a folder in use is refused before
// it writes anything, so the folder never holds one run's frames with another's sheet; once the
// first has ended the folder is free again.
TEST_F(EhsiRender, ASecondRenderIntoAFolderInUseIsRefused) {
    const fs::path out = folder_ / "shared";
    fs::create_directories(out);
    const int held = open((out / ".render.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);  // as a first render holds it
    const Outcome refused = RunEhsi({"render", scenario_, "--out", out.string(), "--quiet"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find(out.string() + " is in use by another render"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(out / "frames"));
    EXPECT_FALSE(fs::exists(out / "log.jsonl.part"));
    close(held);

    const Outcome after = RunEhsi({"render", scenario_, "--out", out.string(), "--quiet"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(fs::exists(out / "log.jsonl"));
}

// Stopped by Ctrl-C halfway, a render leaves whole frames and nothing half written: no log, no
// preview, no contact sheet, no temporary file.
TEST_F(EhsiRender, AnInterruptedRenderLeavesWholeFilesOrNone) {
    const std::string long_flight = (folder_ / "long.toml").string();
    std::ofstream(long_flight) << "title = \"Long\"\nduration = 1000\n[initial]\nHeading = 1.0\n";
    const fs::path out = folder_ / "interrupted";
    const std::string command = "timeout --preserve-status -s INT 4 " + Quoted(EHSI_BINARY) +
                                " render " + Quoted(long_flight) + " --fps 18 --quiet --out " +
                                Quoted(out.string()) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    size_t frames = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".part")) << name;
        if (name.starts_with("frame_")) {
            ++frames;
            cairo_surface_t* png = cairo_image_surface_create_from_png(entry.path().c_str());
            EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << name;
            cairo_surface_destroy(png);
        }
    }
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 1000u * 18 + 1);
    for (const char* file : {"log.jsonl", "preview.gif", "contact_sheet.png"}) {
        EXPECT_FALSE(fs::exists(out / file)) << file;
    }
}

}  // namespace
