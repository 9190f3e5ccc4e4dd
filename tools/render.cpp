// `ehsi render`: its options, and the checks of everything that can be checked (the scenario, the
// module, the artwork, the output folder) before anything is written.
#include "tools/render.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    command
        ->add_option("--fps", settings->fps,
                     "frames a second of flight, above 0 and at most 18 (one frame\n"
                     "per update pass); frame k follows the pass of tick round(k * 18 / N)")
        ->type_name("N")
        ->check(
            Number(0, false, MostFps, false, "a number of frames a second above 0 and at most 18"))
        ->capture_default_str();
    command
        ->add_option("--size", settings->size,
                     "the gauge's width and height in pixels, 16 to 4096; the drawing\n"
                     "itself is scaled, not the picture (default: 325, the design size)")
        ->type_name("N")
        ->check(Number(SmallestSize, true, LargestSize, true,
                       "a whole number of pixels from 16 to 4096"));
    command
        ->add_option("--at", settings->at,
                     "draw only the frame at this time, in seconds from the start (at\n"
                     "most the scenario's length), as DIR/at_S.SSs.png, and print its\n"
                     "log line (default: draw the whole scenario)")
        ->type_name("SECONDS")
        ->check(Number(0, true, HUGE_VAL, false, "a time in seconds from 0"));
    command->add_flag_callback(
        "--no-gif", [settings] { settings->gif = false; }, "write no preview.gif");
    command->add_flag_callback(
        "--quiet", [settings] { settings->progress = false; },
        "show no progress bar (it goes to the standard error while that\nis a terminal)");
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
    host::ScenarioError scenario_error;
    if (!host::LoadScenario(settings.scenario, &setup->scenario, &scenario_error)) {
        std::fprintf(stderr, "ehsi render: %s\n", scenario_error.ToString().c_str());
        return 1;
    }
    if (!settings.at) {
        return 0;
    }
    *at_tick = static_cast<uint64_t>(std::llround(*settings.at * host::ScenarioTicksPerSecond));
    if (*at_tick > setup->scenario.duration) {
        std::fprintf(stderr, "ehsi render: --at %g lies after the end of the scenario (%g s)\n",
                     *settings.at,
                     static_cast<double>(setup->scenario.duration) / host::ScenarioTicksPerSecond);
        return UsageError;
    }
    return 0;
}

// The module, its artwork and the output folder; 0 to go on, otherwise the exit status.
int LoadTheRest(const RenderSettings& settings, RenderSetup* setup) {
    std::string error;
    setup->host = host::Host::Load(settings.module, &error);
    if (!setup->host) {
        std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
        return 1;
    }
    setup->artwork = std::make_unique<host::Artwork>(settings.art);
    host::Artwork& artwork = *setup->artwork;
    if (!artwork.Find(setup->host->result(host::Element::Background).element->artwork)) {
        std::fprintf(stderr,
                     "ehsi render: no gauge artwork in %s%s%s (build the ehsi_art target, or "
                     "pass --art DIR)\n",
                     settings.art.c_str(), artwork.error().empty() ? "" : ": ",
                     artwork.error().c_str());
        return 1;
    }
    std::error_code fs_error;
    fs::create_directories(settings.out, fs_error);
    if (fs_error) {
        std::fprintf(stderr, "ehsi render: cannot create %s: %s\n", settings.out.c_str(),
                     fs_error.message().c_str());
        return 1;
    }
    return 0;
}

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
    return settings.at ? RenderAt(settings, setup, at_tick) : RenderTimeline(settings, setup);
}

}  // namespace

CommandRun AddRender(CLI::App* command) {
    auto settings = std::make_shared<RenderSettings>();
    DescribeRender(command, settings.get());
    return [settings] {
        const int status = RunRender(*settings);
        host::ReleaseFontCaches();
        return status;
    };
}

}  // namespace ehsi::tools
