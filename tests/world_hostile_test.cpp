// The reliability run over hostile world files: every kind of damage a world file can carry, each
// at many scales, and paths that are no files at all, each loaded in a process of its own as
// `ehsi serve --world` loads it and watched from outside. None may crash, hang or blow memory up;
// each is taken or refused with a reason.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "serve/bench_world.h"

extern char** environ;

namespace ehsi::test {
namespace {

namespace fs = std::filesystem;

// How long one load may take before it counts as hung (under the sanitizers, on a loaded
// machine), and how much memory before it counts as blown up.
constexpr auto HangAfter = std::chrono::seconds(60);
// Limits are in KiB, matching the VmHWM figure read from /proc, so 1 << 20 KiB is the 1 GiB named
// here.
constexpr long BlowUpKiB = 1L << 20;  // 1 GiB
// In Load, any exit code other than these two, or an ending by signal, counts as a crash unless
// the load was already stopped as hung or blown up.
constexpr int Taken = 10;             // ehsi_world_load's endings
constexpr int Refused = 11;

// Reserves the whole length first, so even a million repeats grow the string only once; zero times
// gives an empty string.
std::string Repeat(std::string_view part, size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

// Builds one VOR station entry whose position is spread over a grid by index; for example i = 901
// gives lat 0.1 and lon 0.1.
std::string Station(size_t i, std::string_view ident) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "[[world.stations]]\nident = \"%.*s\"\ntype = \"vor\"\nlat = %.3f\nlon = %.3f\n",
                  static_cast<int>(ident.size()), ident.data(), static_cast<double>(i % 900) * 0.1,
                  static_cast<double>(i / 900 % 1800) * 0.1);
    return text;
}

// A complete [world.aircraft] table, appended to many of the damages below.
constexpr const char* Aircraft = "[world.aircraft]\nlat = 0.5\nlon = 0.5\n";

// One kind of damage, made at a scale n (a depth, a count or a length).
struct Damage {
    const char* name;
    // Builds the whole file text for scale n; only the random damages draw from the generator, so
    // the shared generator's sequence depends on their order in the table.
    std::string (*make)(size_t n, std::mt19937& random);
};

// clang-format off
const Damage Damages[] = {
    {.name = "dotted key", .make = [](size_t n, std::mt19937&) { return "[world]\na" + Repeat(".a", n) + " = 1\n"; }},
    {.name = "table header", .make = [](size_t n, std::mt19937&) { return "[world" + Repeat(".a", n) + "]\n"; }},
    {.name = "nested arrays", .make = [](size_t n, std::mt19937&) { return "[world]\nx = " + Repeat("[", n) + Repeat("]", n) + "\n"; }},
    {.name = "nested inline tables", .make = [](size_t n, std::mt19937&) { return "[world]\nx = " + Repeat("{a=", n) + "1" + Repeat("}", n) + "\n"; }},
    {.name = "array of tables header", .make = [](size_t n, std::mt19937&) { return "[[world" + Repeat(".a", n) + "]]\n"; }},
    {.name = "arrays of inline tables", .make = [](size_t n, std::mt19937&) { return "[world]\nx = " + Repeat("[{a=", n) + "\n"; }},
    {.name = "long array", .make = [](size_t n, std::mt19937&) { return "[world]\nx = [" + Repeat("1,", n) + "1]\n" + Aircraft; }},
    {.name = "stations", .make = [](size_t n, std::mt19937&) {
        // n stations with distinct identifiers S0 to S(n-1); scale 0 leaves only the world and
        // aircraft tables.
        std::string text = "[world]\n";
        for (size_t i = 0; i < n; ++i) { text += Station(i, "S" + std::to_string(i)); }
        return text + Aircraft; }},
    {.name = "one identifier for every station", .make = [](size_t n, std::mt19937&) {
        std::string text = "[world]\n";
        // Uses <= so that even scale 0 yields one station, and scale n yields n + 1 stations that
        // all share one identifier.
        for (size_t i = 0; i <= n; ++i) { text += Station(i, "SAME"); }
        return text + Aircraft; }},
    {.name = "long identifier", .make = [](size_t n, std::mt19937&) { return "[world]\n" + Station(0, Repeat("I", n)) + Aircraft; }},
    {.name = "long radio text", .make = [](size_t n, std::mt19937&) { return "[world]\n" + std::string(Aircraft) + "[world.radios]\nnav1 = \"" + Repeat("\\u00e9", n) + "\"\n"; }},
    {.name = "long key", .make = [](size_t n, std::mt19937&) { return "[world]\n" + Repeat("k", n + 1) + " = 1\n"; }},
    {.name = "random bytes", .make = [](size_t n, std::mt19937& random) {
        // Every byte is drawn from the generator, including zero bytes and bytes that are not
        // valid UTF-8.
        std::string text(n, '\0');
        for (char& c : text) { c = static_cast<char>(random()); }
        return text; }},
    {.name = "random TOML tokens", .make = [](size_t n, std::mt19937& random) {
        static constexpr const char* Tokens[] = {"[", "]", "{", "}", "=", ",", ".", "\"", "'", "\n", "#", "a", "1",
            "world", "stations", "\"\"\"", "'''", "[[", "]]", "1e999", "nan", "-inf", "0x", "\\", " "};
        std::string text = "[world]\n";
        // The modulo picks one of the listed tokens for each of the n steps.
        for (size_t i = 0; i < n; ++i) { text += Tokens[random() % std::size(Tokens)]; }
        return text; }},
    {.name = "truncated bench world", .make = [](size_t n, std::mt19937&) {
        const std::string whole = serve::BenchWorld;
        // The remainder gives lengths from 0 up to the whole text; scales above the text's size
        // wrap around to shorter cuts.
        return whole.substr(0, n % (whole.size() + 1)); }},
    {.name = "many tables", .make = [](size_t n, std::mt19937&) {
        std::string text = "[world]\n";
        // n empty top-level tables, each with its own name, after [world].
        for (size_t i = 0; i < n; ++i) { text += "[t" + std::to_string(i) + "]\n"; }
        return text; }},
    {.name = "bytes a text may not hold", .make = [](size_t n, std::mt19937&) {
        // The explicit length of 4 keeps the leading zero byte, which a plain C string literal
        // would end at.
        return std::string("[world]\n") + Aircraft + "[world.radios]\nnav1 = \"" + Repeat(std::string("\0\xff\xc0\x80", 4), n) + "\"\n"; }},
    {.name = "numbers out of range", .make = [](size_t n, std::mt19937&) {
        static constexpr const char* Numbers[] = {"nan", "inf", "-inf", "1e308", "-1e308", "9223372036854775807", "-9223372036854775808", "1e-320", "0"};
        // The scale chooses the variation's value; for example scale 8 picks the last entry, "0".
        std::string text = "[world]\nmagnetic_variation = " + std::string(Numbers[n % std::size(Numbers)]) + "\n";
        // Up to 49 ILS stations, n % 50 of them: scale 100 gives none and scale 31 gives 31, each
        // with its fields rotated through the table.
        for (size_t i = 0; i < n % 50; ++i) {
            text += "[[world.stations]]\nident = \"N" + std::to_string(i) + "\"\ntype = \"ils\"\nlat = " + Numbers[i % std::size(Numbers)] +
                    "\nlon = " + Numbers[(i + 1) % std::size(Numbers)] + "\nrange = " + Numbers[(i + 2) % std::size(Numbers)] +
                    "\ncourse = " + Numbers[(i + 3) % std::size(Numbers)] + "\nglideslope = " + Numbers[(i + 4) % std::size(Numbers)] + "\n";
        }
        return text + Aircraft; }},
    {.name = "long flight plan", .make = [](size_t n, std::mt19937&) {
        std::string text = "[world]\n" + Station(0, "W") + Aircraft + "[world.radios]\ngps = [";
        // Alternates "NONE" and "W" entries and leaves a trailing comma; scale 0 gives an empty
        // list.
        for (size_t i = 0; i < n; ++i) { text += i % 2 ? "\"W\"," : "\"NONE\","; }
        return text + "]\n"; }},
    {.name = "unclosed multi-line text", .make = [](size_t n, std::mt19937&) { return "[world]\nx = \"\"\"" + Repeat("a\n", n); }},
    {.name = "nesting inside texts and comments", .make = [](size_t n, std::mt19937&) {
        // Brackets, braces and dots inside a comment, a basic string and a literal string, with
        // backslashes in the literal string.
        return "[world]\n# " + Repeat("[{.", n) + "\nx = \"" + Repeat("[{.", n) + "\"\ny = '" + Repeat("[\\", n) + "'\n" + Aircraft; }},
    {.name = "inline stations", .make = [](size_t n, std::mt19937&) {
        std::string text = "[world]\nstations = [";
        // Each inline station is followed by a comma, including the last one.
        for (size_t i = 0; i < n; ++i) { text += "{ident=\"I" + std::to_string(i) + "\",type=\"ndb\",lat=1,lon=1},"; }
        return text + "]\n" + Aircraft; }},
};
// clang-format on

// Each damage at each of these scales: 22 kinds at 22 scales.
constexpr size_t Scales[] = {0,     1,      2,      3,      8,      31,     32,   33,
                             64,    100,    255,    256,    1000,   4096,   9999, 40000,
                             65536, 100000, 100001, 200000, 400000, 1000000};

// Filled in by Load; hung and crashed are never both set, and taken is set only for the Taken exit
// code.
struct Outcome {
    bool crashed = false;
    bool hung = false;
    bool taken = false;
    // The larger of the peak sampled from outside and the peak the loader reports about itself.
    long peak_kib = 0;
    double seconds = 0.0;
    std::string said;  // the loader's output on a fault
};

// The most memory a running process has held, in KiB; 0 once it has ended.
long PeakKib(pid_t pid) {
    // Once the process has been reaped, the file cannot be opened and the loop reads nothing,
    // which gives 0.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            // atol skips the spaces after the label and stops at " kB"; for example "VmHWM:   2048
            // kB" gives 2048.
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Loads the file in ehsi_world_load and watches it.
Outcome Load(const std::string& path, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is truncated on each load, so it only ever holds the latest loader's output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This runs after the open, so stderr joins stdout in the log, and both the refusal reason and
    // the "peak" line land there.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char* argv[] = {EHSI_WORLD_LOAD, path.c_str(), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned =
        posix_spawn(&pid, EHSI_WORLD_LOAD, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    // posix_spawn returns an error number rather than setting errno; with no child to watch, the
    // load is reported as a crash.
    if (spawned != 0) {
        outcome.crashed = true;
        outcome.said = "cannot start the loader";
        return outcome;
    }
    // The peak is the loader's own (it says it as it ends), or, for one that does not end well,
    // the highest the watch saw of it while it ran; one past the limit is stopped there.
    int status = 0;
    for (;;) {
        // WNOHANG returns at once while the child runs, so the loop can sample its memory every 2
        // ms.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        // A spike between two samples can be missed; taking the maximum means a later 0 from an
        // ended process never lowers the figure.
        outcome.peak_kib = std::max(outcome.peak_kib, PeakKib(pid));
        const bool blown = outcome.peak_kib > BlowUpKiB;
        if (blown || std::chrono::steady_clock::now() - start > HangAfter) {
            // A load stopped for memory is not marked hung; Check counts it through its peak
            // instead.
            outcome.hung = !blown;
            kill(pid, SIGKILL);
            // This blocking wait reaps the killed child, so the status shows the signal and the
            // exit code below becomes -1.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream said_file(log);
    const std::string said(std::istreambuf_iterator<char>(said_file), {});
    // Takes the last "peak " in the log and skips its 5 characters before parsing; for example
    // "peak   2048 kB" gives 2048.
    if (const size_t at = said.rfind("peak "); at != std::string::npos) {
        outcome.peak_kib = std::max(outcome.peak_kib, std::atol(said.c_str() + at + 5));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.taken = code == Taken;
    // A refusal or an acceptance is never a crash, and a blown-up load is counted under blow-ups
    // rather than crashes.
    outcome.crashed =
        !outcome.hung && outcome.peak_kib <= BlowUpKiB && code != Taken && code != Refused;
    if (outcome.crashed || outcome.hung) {
        // Output is cut to 2000 characters so that a noisy failure keeps the test message bounded.
        outcome.said = said.substr(0, 2000);
    }
    return outcome;
}

// Each Check adds to the counters, and the test body prints them once all paths are loaded.
class WorldHostileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Naming the directory after the process id keeps parallel runs apart, and removing it
        // first clears anything a killed run left behind.
        dir_ = fs::temp_directory_path() / ("ehsi_hostile_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Loads one path and keeps the figures; a fault fails the test with its name.
    void Check(const std::string& name, const std::string& path) {
        const Outcome outcome = Load(path, (dir_ / "log").string());
        ++files_;
        taken_ += outcome.taken ? 1 : 0;
        crashes_ += outcome.crashed ? 1 : 0;
        hangs_ += outcome.hung ? 1 : 0;
        // Counted separately from crashes and hangs, since Load marks neither for a load stopped
        // for memory.
        blow_ups_ += outcome.peak_kib > BlowUpKiB ? 1 : 0;
        EXPECT_FALSE(outcome.crashed) << name << " crashed:\n" << outcome.said;
        EXPECT_FALSE(outcome.hung) << name << " did not end within the time allowed";
        EXPECT_LE(outcome.peak_kib, BlowUpKiB) << name << " took " << outcome.peak_kib << " KiB";
        if (outcome.peak_kib > peak_kib_) {
            peak_kib_ = outcome.peak_kib;
            peak_name_ = name;
        }
        // This name is put together from the damage "stations" and the scale 100000, so renaming
        // either breaks this match.
        if (name == "stations x 100000") {
            stations_seconds_ = outcome.seconds;
            EXPECT_TRUE(outcome.taken) << "the most stations a world may hold were refused";
        }
    }

    // Every damage overwrites the same world.toml, and binary mode writes zero bytes and newlines
    // unchanged.
    std::string Write(const std::string& text) {
        const fs::path path = dir_ / "world.toml";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path dir_;
    int files_ = 0;
    int taken_ = 0;
    int crashes_ = 0;
    int hangs_ = 0;
    int blow_ups_ = 0;
    long peak_kib_ = 0;
    std::string peak_name_;
    double stations_seconds_ = 0.0;
};

TEST_F(WorldHostileTest, NoWorldFileCrashesHangsOrBlowsMemoryUp) {
    // A fixed seed gives the same random damages on every run.
    std::mt19937 random(2207);
    for (const Damage& damage : Damages) {
        for (size_t scale : Scales) {
            Check(std::string(damage.name) + " x " + std::to_string(scale),
                  Write(damage.make(scale, random)));
        }
    }

    // Paths that are no regular files, and files too large to read.
    const std::string fifo = (dir_ / "fifo").string();
    // A FIFO that has no writer.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket_path = (dir_ / "socket").string();
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    // Copies at most one character fewer than the buffer holds, so the zeroed buffer keeps a
    // terminator; a longer path would be cut short.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const fs::path to_zero = dir_ / "zero.toml";
    // A .toml name that leads through a symbolic link to an endless source of zeros.
    fs::create_symlink("/dev/zero", to_zero);
    const fs::path sparse = dir_ / "sparse.toml";
    std::ofstream(sparse).close();
    // The file is extended to 52 MiB of zeros without any of them being written.
    fs::resize_file(sparse, 52u << 20);
    const std::string specials[] = {
        "/dev/zero",
        "/dev/urandom",
        "/dev/null",
        "/dev/tty",
        fifo,
        socket_path,
        dir_.string(),
        to_zero.string(),
        sparse.string(),
        (dir_ / "none.toml").string(),
        "/proc/self/maps",
    };
    // Each special path is loaded the same way, with the path itself as the name shown on failure.
    for (const std::string& path : specials) {
        Check(path, path);
    }
    // The socket is closed only after every load, so it stays bound while they run.
    close(sock);

    // "Refused" here is every file not taken, so it also includes any that crashed, hung or blew
    // up.
    std::printf(
        "%d hostile world files: %d taken, %d refused; %d crashed, %d hung, %d blew up; "
        "peak memory %.1f MiB (%s); 10^5 stations loaded in %.2f s\n",
        files_, taken_, files_ - taken_, crashes_, hangs_, blow_ups_,
        static_cast<double>(peak_kib_) / 1024.0, peak_name_.c_str(), stations_seconds_);
}

}  // namespace
}  // namespace ehsi::test
