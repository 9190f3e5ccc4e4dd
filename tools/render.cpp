// `ehsi render`: its options, and the checks of everything that can be checked (the scenario, the
// module, the artwork, the output folder) before anything is written.
#include "tools/render.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "tools/commands.h"

namespace ehsi::tools {

namespace {

namespace fs = std::filesystem;

// A finite number of at least `low` (above it unless `low_allowed`) and at most `high`, and a
// whole one when `whole`.
CLI::Validator Number(double low, bool low_allowed, double high, bool whole,
                      const std::string& what) {
    // Refuses text that strtod does not consume whole (end must reach '\0' and move past the
    // start), text that is not finite, and, when whole, fractions. For example "18" passes for
    // --fps with a high of 18, "0" fails because 0 is not allowed there, "nan" fails isfinite,
    // "3.5" fails --size, and empty text fails because end stays at the start. An empty return
    // accepts the value; anything else is the refusal message.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            const bool number = end != text.c_str() && *end == '\0' && std::isfinite(value) &&
                                (!whole || value == std::floor(value));
            if (number && (low_allowed ? value >= low : value > low) && value <= high) {
                return {};
            }
            return "takes " + what + ", not '" + text + "'";
        },
        "");
}

void DescribeOutputs(CLI::App* command, RenderSettings* settings) {
    command->add_option("--out", settings->out, "the folder to write into")
        ->type_name("DIR")
        ->default_str("out/<scenario name>");
    // Above 0 and at most MostFps. Fractions are allowed, so 7.5 frames a second is accepted.
    command
        ->add_option("--fps", settings->fps,
                     "frames a second of flight, above 0 and at most 18 (one frame\n"
                     "per update pass); frame k follows the pass of tick round(k * 18 / N)")
        ->type_name("N")
        ->check(
            Number(0, false, MostFps, false, "a number of frames a second above 0 and at most 18"))
        ->capture_default_str();
    // Both ends are allowed, and only whole numbers pass.
    command
        ->add_option("--size", settings->size,
                     "the gauge's width and height in pixels, 16 to 4096; the drawing\n"
                     "itself is scaled, not the picture (default: 325, the design size)")
        ->type_name("N")
        ->check(Number(SmallestSize, true, LargestSize, true,
                       "a whole number of pixels from 16 to 4096"));
    // No upper bound here, because the scenario has not been read when the options are parsed;
    // LoadScenario compares the time with the scenario's length.
    command
        ->add_option("--at", settings->at,
                     "draw only the frame at this time, in seconds from the start (at\n"
                     "most the scenario's length), as DIR/at_S.SSs.png, and print its\n"
                     "log line (default: draw the whole scenario)")
        ->type_name("SECONDS")
        ->check(Number(0, true, HUGE_VAL, false, "a time in seconds from 0"));
    // These callbacks only ever set the fields to false, and only when the flag is given;
    // otherwise the fields keep the values RenderSettings starts with.
    command->add_flag_callback(
        "--no-gif", [settings] { settings->gif = false; }, "write no preview.gif");
    command->add_flag_callback(
        "--quiet", [settings] { settings->progress = false; },
        "show no progress bar (it goes to the standard error while that\nis a terminal)");
}

void DescribeLimits(CLI::App* command, RenderLimits* limits) {
    command
        ->add_option("--max-frames", limits->frames,
                     "refuse a render of more frames than this before it starts")
        ->type_name("N")
        ->capture_default_str();
    command
        ->add_option("--max-moments", limits->moments,
                     "refuse a scenario with more contact-sheet moments than this")
        ->type_name("N")
        ->capture_default_str();
    command
        ->add_option("--max-events", limits->events,
                     "refuse a scenario with more timeline events than this")
        ->type_name("N")
        ->capture_default_str();
    // Zero seconds is refused, since no scenario could then pass.
    command
        ->add_option("--max-duration", limits->duration,
                     "refuse a scenario longer than this many seconds of flight")
        ->type_name("SECONDS")
        ->check(Number(0, false, HUGE_VAL, false, "a number of seconds above 0"))
        ->capture_default_str();
}

void DescribeRender(CLI::App* command, RenderSettings* settings) {
    command->footer(
        "Runs SCENARIO through the host substitute, one update pass per tick (18 a second), and\n"
        "writes into DIR:\n"
        "  frames/frame_NNNNN.png  the gauge at N frames a second\n"
        "  preview.gif             the frames as an animation\n"
        "  contact_sheet.png       the scenario's key moments side by side\n"
        "  log.jsonl               one line a frame: what the gauge shows\n"
        "docs/rendering.md describes the scenario format and the log's fields.");
    command->add_option("SCENARIO", settings->scenario, "the scenario to run, a TOML file")
        ->type_name("")
        ->required();
    DescribeOutputs(command, settings);
    DescribeLimits(command, &settings->limits);
    // Set before their options are added, so capture_default_str records these paths as the
    // defaults shown in the help.
    settings->art = EHSI_ART_DIR;
    settings->module = EHSI_MODULE_PATH;
    command->add_option("--art", settings->art, "the folder of the gauge's bitmaps")
        ->type_name("DIR")
        ->capture_default_str();
    command->add_option("--module", settings->module, "the gauge module to load")
        ->type_name("PATH")
        ->capture_default_str();
}

// The scenario, and the tick of --at within it; 0 to go on, otherwise the exit status.
int LoadScenario(const RenderSettings& settings, RenderSetup* setup, uint64_t* at_tick) {
    // Returns 1 for a scenario that cannot be read, and UsageError for one past a limit or for an
    // --at time after its end.
    flight::ScenarioError scenario_error;
    if (!flight::LoadScenario(settings.scenario, &setup->scenario, &scenario_error)) {
        std::fprintf(stderr, "ehsi render: %s\n", scenario_error.ToString().c_str());
        return 1;
    }
    std::string error;
    if (!WithinLimits(settings, setup->scenario, &error)) {
        std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
        return UsageError;
    }
    if (!settings.at) {
        return 0;
    }
    *at_tick = static_cast<uint64_t>(std::llround(*settings.at * design::TicksPerSecond));
    // At 18 ticks a second, --at 2.5 gives tick 45. A tick equal to the duration is still allowed,
    // so the very last moment can be drawn.
    if (*at_tick > setup->scenario.duration) {
        std::fprintf(stderr, "ehsi render: --at %g lies after the end of the scenario (%g s)\n",
                     *settings.at,
                     static_cast<double>(setup->scenario.duration) / design::TicksPerSecond);
        return UsageError;
    }
    return 0;
}

// The module, the scenario's failures checked against it, its artwork and the output folder; 0 to
// go on, otherwise the exit status.
int LoadTheRest(const RenderSettings& settings, RenderSetup* setup) {
    // Runs after LoadScenario, and in this order: the module, then the scenario's failures checked
    // against that host, then the artwork, then the lock. Because the lock comes last, the output
    // folder is created only once every other check has passed.
    std::string error;
    setup->host = host::Host::Load(settings.module, &error);
    if (!setup->host) {
        std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
        return 1;
    }
    flight::ScenarioError scenario_error;
    if (!flight::CheckFailures(setup->scenario, *setup->host, &scenario_error)) {
        std::fprintf(stderr, "ehsi render: %s\n", scenario_error.ToString().c_str());
        return 1;
    }
    setup->artwork = std::make_unique<draw::Artwork>(settings.art);
    draw::Artwork& artwork = *setup->artwork;
    // The background element's artwork serves as the probe: if it cannot be found in the folder,
    // the folder is refused as a whole.
    if (!artwork.Find(setup->host->result(host::Element::Background).element->artwork)) {
        std::fprintf(stderr,
                     "ehsi render: no gauge artwork in %s%s%s (build the ehsi_art target, or "
                     "pass --art DIR)\n",
                     settings.art.c_str(), artwork.error().empty() ? "" : ": ",
                     artwork.error().c_str());
        return 1;
    }
    // setup owns the lock, so it is held for the whole render and released when setup is destroyed
    // at the end of RunRender.
    if (!setup->lock.Take(settings.out, &error)) {
        std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// settings is taken by value, so filling in the default --out does not change the settings the
// closure holds. For example, scenario "runs/approach.toml" writes to "out/approach".
int RunRender(RenderSettings settings) {
    if (settings.out.empty()) {
        settings.out = (fs::path("out") / fs::path(settings.scenario).stem()).string();
    }
    RenderSetup setup;
    uint64_t at_tick = 0;
    if (const int status = LoadScenario(settings, &setup, &at_tick)) {
        return status;
    }
    if (const int status = LoadTheRest(settings, &setup)) {
        return status;
    }
    // With --at a single frame is drawn at the tick LoadScenario computed; otherwise the whole
    // timeline is drawn.
    return settings.at ? RenderAt(settings, setup, at_tick) : RenderTimeline(settings, setup);
}

}  // namespace

// Closing the descriptor also releases the flock on it; fd_ stays negative when Take never
// succeeded.
FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Creates the folder and a lock file inside it, then takes an exclusive lock on that file. On
// success the descriptor is kept until the destructor. On failure the error says why and nothing
// stays open.
bool FolderLock::Take(const std::string& folder, std::string* error) {
    std::error_code fs_error;
    fs::create_directories(folder, fs_error);
    if (fs_error) {
        *error = "cannot create " + folder + ": " + fs_error.message();
        return false;
    }
    const std::string path = (fs::path(folder) / RenderLockName).string();
    // O_CLOEXEC keeps processes started later from inheriting the descriptor and the lock with it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a lock held by another render fail at once with EWOULDBLOCK instead of waiting
    // for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close may overwrite it.
        const int why = errno;
        ::close(fd);
        *error = why == EWOULDBLOCK
                     ? folder +
                           " is in use by another render; wait for it to end or choose "
                           "another --out"
                     : "cannot lock " + path + ": " + std::strerror(why);
        return false;
    }
    fd_ = fd;
    return true;
}

// Counted one by one: the scenario's length was checked against its limit first.
size_t FrameCount(const flight::Scenario& scenario, double fps) {
    // Counts frames k whose tick round(k * TicksPerSecond / fps) is within the duration. At 18
    // ticks a second, 36 ticks at 9 frames a second gives frames at ticks 0, 2, …, 36: 19 frames,
    // since k = 19 would reach tick 38.
    size_t count = 0;
    while (static_cast<uint64_t>(std::llround(count * design::TicksPerSecond / fps)) <=
           scenario.duration) {
        ++count;
    }
    return count;
}

// Reports only the first limit crossed, checked in the order duration, events, moments, frames.
// The frame count is skipped under --at, where only one frame is drawn, and it is checked last so
// that FrameCount's loop only runs on a length already within its limit.
bool WithinLimits(const RenderSettings& settings, const flight::Scenario& scenario,
                  std::string* error) {
    const RenderLimits& limits = settings.limits;
    const double seconds = static_cast<double>(scenario.duration) / design::TicksPerSecond;
    char line[256];
    if (seconds > limits.duration) {
        std::snprintf(line, sizeof line,
                      "the scenario lasts %.0f s, more than the limit of %.0f s (raise it with "
                      "--max-duration)",
                      seconds, limits.duration);
    } else if (scenario.actions.size() > limits.events) {
        std::snprintf(line, sizeof line,
                      "the scenario has %zu timeline events, more than the limit of %zu (raise it "
                      "with --max-events)",
                      scenario.actions.size(), limits.events);
    } else if (scenario.moments.size() > limits.moments) {
        std::snprintf(line, sizeof line,
                      "the scenario names %zu moments, more than the limit of %zu (raise it with "
                      "--max-moments)",
                      scenario.moments.size(), limits.moments);
    } else if (!settings.at && FrameCount(scenario, settings.fps) > limits.frames) {
        // FrameCount runs a second time here, only to put the number in the message.
        std::snprintf(line, sizeof line,
                      "%zu frames at %g a second, more than the limit of %zu (lower --fps, or "
                      "raise the limit with --max-frames)",
                      FrameCount(scenario, settings.fps), settings.fps, limits.frames);
    } else {
        return true;
    }
    *error = line;
    // line holds the message of whichever branch matched; only the accepting branch returns before
    // it is copied.
    return false;
}

CommandRun AddRender(CLI::App* command) {
    // Shared between the options, which the parser fills in, and the closure, which runs after
    // parsing and outlives this function.
    auto settings = std::make_shared<RenderSettings>();
    DescribeRender(command, settings.get());
    return [settings] {
        const int status = RunRender(*settings);
        // The font caches are released whatever the status, before main returns it.
        draw::ReleaseFontCaches();
        return status;
    };
}

}  // namespace ehsi::tools
