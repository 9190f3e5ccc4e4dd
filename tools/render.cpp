// `ehsi render`: runs a scenario through the host substitute and writes PNG frames, an animated
// preview, a contact sheet and a log of what the gauge shows; used by people and by ./ehsi demo.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/element_access.h"
#include "host/host.h"
#include "host/render.h"
#include "flight/scenario.h"
#include "tools/commands.h"
#include "tools/render_gif.h"

namespace ehsi::tools {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double DefaultFps = 9.0;
constexpr int LargestSize = 4096;
// Moments picked along the timeline when the scenario names none.
constexpr int DefaultMoments = 6;

constexpr const char* AnnunciatorNames[] = {"VOR1", "LOC1", "ILS1", "VOR2", "LOC2", "ILS2", "GPS"};
constexpr const char* ToFromNames[] = {"TO", "FROM"};

struct KeyEventName {
    KeyEvent id;
    const char* name;
};
constexpr KeyEventName KeyEventNames[] = {
    {.id = KeyEvent::Nav1CourseLeftStep, .name = "Nav1CourseLeftStep"},
    {.id = KeyEvent::Nav1CourseRightStep, .name = "Nav1CourseRightStep"},
    {.id = KeyEvent::Nav2CourseLeftStep, .name = "Nav2CourseLeftStep"},
    {.id = KeyEvent::Nav2CourseRightStep, .name = "Nav2CourseRightStep"},
    {.id = KeyEvent::HeadingBugRightStep, .name = "HeadingBugRightStep"},
    {.id = KeyEvent::HeadingBugLeftStep, .name = "HeadingBugLeftStep"},
    {.id = KeyEvent::HeadingBugSet, .name = "HeadingBugSet"},
};

struct Options {
    std::string scenario;
    std::string out;
    std::string art = EHSI_ART_DIR;
    std::string module = EHSI_MODULE_PATH;
    double fps = DefaultFps;
    int size = 0;
    std::optional<double> at;
    bool gif = true;
    bool progress = true;
};

void Usage() {
    std::fprintf(
        stderr,
        "usage: ehsi render SCENARIO [--out DIR] [--fps N] [--size N] [--at SECONDS]\n"
        "                            [--no-gif] [--quiet] [--art DIR] [--module PATH]\n"
        "\n"
        "Runs SCENARIO (a TOML file) through the host substitute, one update pass per\n"
        "tick (18 a second), and writes into DIR (default out/<scenario name>):\n"
        "  frames/frame_NNNNN.png  the gauge at N frames a second (default 9, at most 18)\n"
        "  preview.gif             the frames as an animation\n"
        "  contact_sheet.png       the scenario's key moments side by side\n"
        "  log.jsonl               one line a frame: what the gauge shows\n"
        "--at SECONDS renders the one frame at that time instead.\n"
        "--size N draws the gauge N pixels square (default 325, its design size).\n");
}

bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*value);
}

// Returns 0 to go on, otherwise the exit status.
int ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ehsi render: %s needs %s\n", arg.c_str(), what);
                return nullptr;
            }
            return argv[++i];
        };
        double number = 0;
        if (arg == "--help" || arg == "-h") {
            Usage();
            return -1;
        } else if (arg == "--out") {
            const char* value = next("a folder");
            if (!value) {
                return 2;
            }
            options->out = value;
        } else if (arg == "--art") {
            const char* value = next("a folder");
            if (!value) {
                return 2;
            }
            options->art = value;
        } else if (arg == "--module") {
            const char* value = next("a path");
            if (!value) {
                return 2;
            }
            options->module = value;
        } else if (arg == "--fps") {
            const char* value = next("a number");
            if (!value) {
                return 2;
            }
            if (!ParseNumber(value, &number) || number <= 0 || number > 18) {
                std::fprintf(stderr,
                             "ehsi render: --fps takes a number above 0 and at most 18 "
                             "(one frame per update pass)\n");
                return 2;
            }
            options->fps = number;
        } else if (arg == "--size") {
            const char* value = next("a number of pixels");
            if (!value) {
                return 2;
            }
            if (!ParseNumber(value, &number) || number < 16 || number > LargestSize ||
                number != std::floor(number)) {
                std::fprintf(stderr,
                             "ehsi render: --size takes a whole number of pixels from 16 "
                             "to %d\n",
                             LargestSize);
                return 2;
            }
            options->size = static_cast<int>(number);
        } else if (arg == "--at") {
            const char* value = next("a time in seconds");
            if (!value) {
                return 2;
            }
            if (!ParseNumber(value, &number) || number < 0) {
                std::fprintf(stderr, "ehsi render: --at takes a time in seconds from 0\n");
                return 2;
            }
            options->at = number;
        } else if (arg == "--no-gif") {
            options->gif = false;
        } else if (arg == "--quiet") {
            options->progress = false;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "ehsi render: unknown option '%s'\n", arg.c_str());
            return 2;
        } else if (options->scenario.empty()) {
            options->scenario = arg;
        } else {
            std::fprintf(stderr, "ehsi render: one scenario at a time ('%s' and '%s')\n",
                         options->scenario.c_str(), arg.c_str());
            return 2;
        }
    }
    if (options->scenario.empty()) {
        Usage();
        return 2;
    }
    if (options->out.empty()) {
        options->out = (fs::path("out") / fs::path(options->scenario).stem()).string();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The log

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Json(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// What an icon shows, by name, or null when it shows nothing.
std::string IconShown(const host::Host& host, host::Element element,
                      const std::set<uint32_t>& failures, const char* const* names, size_t count) {
    const int image = host::IconImage(host, element);
    if (!host::ElementDrawn(host, element, failures) || image < 0 ||
        static_cast<size_t>(image) >= count) {
        return "null";
    }
    return Json(names[image]);
}

// One line of the log: what the gauge shows after the frame's pass.
std::string LogLine(size_t frame, const host::ScenarioRun& run, const host::Scenario& scenario,
                    const host::Host& host, const std::vector<std::string>& applied,
                    size_t first_key_event) {
    const std::set<uint32_t>& failures = run.failures();
    std::string line = "{\"frame\":" + std::to_string(frame) +
                       ",\"tick\":" + std::to_string(run.tick()) +
                       ",\"time\":" + Json(run.seconds()) +
                       ",\"host_tick\":" + Json(scenario.start_tick + run.tick());
    line += ",\"elements\":[";
    for (size_t i = 0; i < host::ElementCount; ++i) {
        const auto element = static_cast<host::Element>(i);
        const host::ElementResult& result = host.result(element);
        line += i ? "," : "";
        line += "{\"name\":" + Json(host::ElementNames[i]) +
                ",\"kind\":" + Json(host::ElementKindName(result.element->kind));
        static const char* const axes[] = {"x", "y", "rotation"};
        const bool single = result.element->kind != ElementKind::Slider &&
                            result.element->kind != ElementKind::Sprite;
        for (size_t axis = 0; axis < 3; ++axis) {
            if (result.has_value[axis]) {
                line += std::string(",\"") + (single ? "value" : axes[axis]) +
                        "\":" + Json(result.value[axis]);
            }
        }
        if (result.element->kind == ElementKind::Icon) {
            line += ",\"image\":" + std::to_string(host::IconImage(host, element));
        }
        line += std::string(",\"hidden\":") + (result.hidden ? "true" : "false");
        line += std::string(",\"drawn\":") +
                (host::ElementDrawn(host, element, failures) ? "true" : "false") + "}";
    }
    line += "],\"texts\":{";
    bool first = true;
    for (size_t i = 0; i < host::ElementCount; ++i) {
        const auto element = static_cast<host::Element>(i);
        if (host.result(element).element->kind != ElementKind::String) {
            continue;
        }
        line += first ? "" : ",";
        first = false;
        line += Json(host::ElementNames[i]) + ":" +
                (host::ElementDrawn(host, element, failures) ? Json(host.text(element)) : "null");
    }
    line += "},\"annunciator\":" + IconShown(host, host::Element::SourceAnnunciator, failures,
                                             AnnunciatorNames, std::size(AnnunciatorNames));
    line += ",\"to_from\":" + IconShown(host, host::Element::ToFromIndicator, failures, ToFromNames,
                                        std::size(ToFromNames));
    const bool cross = host::ElementDrawn(host, host::Element::FailureCross, failures) &&
                       host::IconImage(host, host::Element::FailureCross) == 0;
    line += std::string(",\"failure_cross\":") + (cross ? "true" : "false");
    line += ",\"failures\":[";
    first = true;
    for (uint32_t failure : failures) {
        line += (first ? "" : ",") + std::to_string(failure);
        first = false;
    }
    line += "],\"events\":[";
    for (size_t i = 0; i < applied.size(); ++i) {
        line += (i ? "," : "") + Json(applied[i]);
    }
    line += "],\"key_events\":[";
    const std::vector<host::KeyEventRecord>& keys = host.key_events();
    for (size_t i = first_key_event; i < keys.size(); ++i) {
        const auto named = std::find_if(
            std::begin(KeyEventNames), std::end(KeyEventNames),
            [&](const KeyEventName& k) { return static_cast<uint32_t>(k.id) == keys[i].id; });
        char id[16];
        std::snprintf(id, sizeof id, "0x%X", keys[i].id);
        line += i > first_key_event ? "," : "";
        line += "{\"id\":" + Json(id) +
                ",\"name\":" + (named != std::end(KeyEventNames) ? Json(named->name) : "null") +
                ",\"value\":" + std::to_string(keys[i].value) + "}";
    }
    return line + "]}";
}

// ---------------------------------------------------------------------------------------------
// The contact sheet

struct SheetPicture {
    host::Frame frame;
    uint64_t tick;
    std::string caption;
};

bool WriteContactSheet(const std::string& path, const std::string& title,
                       const std::vector<SheetPicture>& pictures, std::string* error) {
    constexpr int Cell = 325;
    constexpr int Gap = 12;
    constexpr int CaptionHeight = 40;
    constexpr int TitleHeight = 36;
    const int count = static_cast<int>(pictures.size());
    const int columns = std::min(count, 3);
    const int rows = (count + columns - 1) / columns;
    const int width = Gap + columns * (Cell + Gap);
    const int height = TitleHeight + rows * (Cell + CaptionHeight + Gap) + Gap;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.17);
    cairo_paint(cr);
    cairo_select_font_face(cr, host::FallbackFont, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, Gap, 24);
    cairo_show_text(cr, title.c_str());
    for (int i = 0; i < count; ++i) {
        const SheetPicture& picture = pictures[static_cast<size_t>(i)];
        const double x = Gap + (i % columns) * (Cell + Gap);
        const double y = TitleHeight + (i / columns) * (Cell + CaptionHeight + Gap);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        const double scale = static_cast<double>(Cell) / picture.frame.width();
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture.frame.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        char when[48];
        std::snprintf(when, sizeof when, "%.2f s (tick %llu)",
                      static_cast<double>(picture.tick) / host::ScenarioTicksPerSecond,
                      static_cast<unsigned long long>(picture.tick));
        cairo_set_source_rgb(cr, 0.7, 0.85, 1.0);
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, x, y + Cell + 15);
        cairo_show_text(cr, when);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_move_to(cr, x, y + Cell + 32);
        cairo_show_text(cr, picture.caption.c_str());
    }
    cairo_destroy(cr);
    const host::Frame frame(sheet);
    return frame.WritePng(path, error);
}

// ---------------------------------------------------------------------------------------------
// Progress

class Progress {
  public:
    Progress(bool enabled, size_t total)
        : enabled_(enabled && isatty(STDERR_FILENO)), total_(total) {}
    void Show(size_t done) {
        if (!enabled_ ||
            (done != total_ && Clock::now() - last_ < std::chrono::milliseconds(100))) {
            return;
        }
        last_ = Clock::now();
        constexpr int Width = 40;
        const int filled = total_ ? static_cast<int>(Width * done / total_) : Width;
        std::fprintf(stderr, "\rrendering [%s%s] %3d%% %zu/%zu frames",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(Width - filled), '.').c_str(),
                     total_ ? static_cast<int>(100 * done / total_) : 100, done, total_);
        std::fflush(stderr);
    }
    void Done() {
        if (enabled_) {
            std::fprintf(stderr, "\n");
        }
    }

  private:
    bool enabled_;
    size_t total_;
    Clock::time_point last_{};
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The tick of frame k at `fps` frames a second.
uint64_t FrameTick(size_t k, double fps) {
    return static_cast<uint64_t>(std::llround(k * host::ScenarioTicksPerSecond / fps));
}

int RenderCommand(int argc, char** argv) {
    Options options;
    if (const int status = ParseOptions(argc, argv, &options)) {
        return status < 0 ? 0 : status;
    }
    // Everything that can be checked is checked before anything is written.
    host::Scenario scenario;
    host::ScenarioError scenario_error;
    if (!host::LoadScenario(options.scenario, &scenario, &scenario_error)) {
        std::fprintf(stderr, "ehsi render: %s\n", scenario_error.ToString().c_str());
        return 1;
    }
    std::optional<uint64_t> at_tick;
    if (options.at) {
        at_tick = static_cast<uint64_t>(std::llround(*options.at * host::ScenarioTicksPerSecond));
        if (*at_tick > scenario.duration) {
            std::fprintf(stderr, "ehsi render: --at %g lies after the end of the scenario (%g s)\n",
                         *options.at,
                         static_cast<double>(scenario.duration) / host::ScenarioTicksPerSecond);
            return 2;
        }
    }
    std::string error;
    std::unique_ptr<host::Host> host = host::Host::Load(options.module, &error);
    if (!host) {
        std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
        return 1;
    }
    host::Artwork artwork(options.art);
    if (!artwork.Find(host->result(host::Element::Background).element->artwork)) {
        std::fprintf(stderr,
                     "ehsi render: no gauge artwork in %s%s%s (build the ehsi_art target, or "
                     "pass --art DIR)\n",
                     options.art.c_str(), artwork.error().empty() ? "" : ": ",
                     artwork.error().c_str());
        return 1;
    }
    std::error_code fs_error;
    fs::create_directories(options.out, fs_error);
    if (fs_error) {
        std::fprintf(stderr, "ehsi render: cannot create %s: %s\n", options.out.c_str(),
                     fs_error.message().c_str());
        return 1;
    }

    host::Renderer renderer(artwork);
    host::RenderOptions render_options{.size = options.size, .failures = {}};
    host::ScenarioRun run(scenario, *host);
    std::vector<std::string> applied;  // timeline actions since the last frame
    size_t key_events_seen = 0;

    if (at_tick) {
        while (run.tick() < static_cast<int64_t>(*at_tick)) {
            if (!run.Step(&error)) {
                std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
                return 1;
            }
            applied.insert(applied.end(), run.applied().begin(), run.applied().end());
        }
        render_options.failures = run.failures();
        const host::Frame frame = renderer.Draw(*host, render_options);
        char name[48];
        std::snprintf(name, sizeof name, "at_%.2fs.png", *options.at);
        const std::string path = (fs::path(options.out) / name).string();
        if (!frame.WritePng(path, &error)) {
            std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", LogLine(0, run, scenario, *host, applied, 0).c_str());
        std::fprintf(stderr, "ehsi render: wrote %s\n", path.c_str());
        return 0;
    }

    const fs::path frames_dir = fs::path(options.out) / "frames";
    fs::create_directories(frames_dir, fs_error);
    // Frames of an earlier render would mix with these.
    for (const fs::directory_entry& entry : fs::directory_iterator(frames_dir, fs_error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame_") && name.ends_with(".png")) {
            fs::remove(entry.path(), fs_error);
        }
    }
    const std::string log_path = (fs::path(options.out) / "log.jsonl").string();
    std::ofstream log(log_path);
    if (!log) {
        std::fprintf(stderr, "ehsi render: cannot write %s\n", log_path.c_str());
        return 1;
    }

    // Key moments: the scenario's, or a few spread along the timeline.
    std::vector<host::Moment> moments = scenario.moments;
    if (moments.empty()) {
        for (int i = 0; i < DefaultMoments; ++i) {
            moments.push_back(
                {.tick = scenario.duration * i / (DefaultMoments - 1), .caption = ""});
        }
    }
    size_t next_moment = 0;
    std::vector<SheetPicture> sheet;

    size_t frame_count = 0;
    while (FrameTick(frame_count, options.fps) <= scenario.duration) {
        ++frame_count;
    }
    Progress progress(options.progress, frame_count);
    tools::ColourCount colours;
    std::vector<std::string> frame_paths;
    Clock::duration drawing{};
    size_t draws = 0;
    Clock::duration writing{};
    const Clock::time_point started = Clock::now();

    size_t frame = 0;
    while (!run.finished()) {
        if (!run.Step(&error)) {
            progress.Done();
            std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
            return 1;
        }
        applied.insert(applied.end(), run.applied().begin(), run.applied().end());
        const auto tick = static_cast<uint64_t>(run.tick());
        const bool frame_due = frame < frame_count && FrameTick(frame, options.fps) == tick;
        const bool moment_due = next_moment < moments.size() && moments[next_moment].tick == tick;
        if (!frame_due && !moment_due) {
            continue;
        }
        render_options.failures = run.failures();
        const Clock::time_point draw_start = Clock::now();
        host::Frame image = renderer.Draw(*host, render_options);
        drawing += Clock::now() - draw_start;
        ++draws;
        if (frame_due) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%05zu.png", frame);
            const std::string path = (frames_dir / name).string();
            const Clock::time_point write_start = Clock::now();
            if (!image.WritePng(path, &error)) {
                progress.Done();
                std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
                return 1;
            }
            writing += Clock::now() - write_start;
            frame_paths.push_back(path);
            if (options.gif) {
                colours.Add(image.surface());
            }
            log << LogLine(frame, run, scenario, *host, applied, key_events_seen) << '\n';
            applied.clear();
            key_events_seen = host->key_events().size();
            ++frame;
            progress.Show(frame);
        }
        while (next_moment < moments.size() && moments[next_moment].tick == tick) {
            sheet.push_back({.frame = host::Frame(cairo_surface_reference(image.surface())),
                             .tick = tick,
                             .caption = moments[next_moment].caption});
            ++next_moment;
        }
    }
    progress.Done();
    log.close();
    const double elapsed = Seconds(Clock::now() - started);

    std::string preview;
    if (options.gif) {
        preview = (fs::path(options.out) / "preview.gif").string();
        if (!WriteGif(preview, frame_paths, options.fps, colours, &error)) {
            std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
            return 1;
        }
    }
    const std::string sheet_path = (fs::path(options.out) / "contact_sheet.png").string();
    const std::string title =
        (scenario.title.empty() ? fs::path(scenario.file).stem().string() : scenario.title);
    if (!sheet.empty() && !WriteContactSheet(sheet_path, title, sheet, &error)) {
        std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
        return 1;
    }

    const int size = frame_paths.empty() ? 0 : (options.size ? options.size : 325);
    std::printf("%s: %zu frames of %dx%d, %.3g s of flight at %g frames a second\n", title.c_str(),
                frame, size, size,
                static_cast<double>(scenario.duration) / host::ScenarioTicksPerSecond, options.fps);
    std::printf("  frames         %s/\n", frames_dir.string().c_str());
    if (!preview.empty()) {
        std::printf("  preview        %s\n", preview.c_str());
    }
    std::printf("  contact sheet  %s\n", sheet_path.c_str());
    std::printf("  log            %s\n", log_path.c_str());
    const double draw_seconds = Seconds(drawing);
    std::printf("  drawing %.2f ms a frame (%.0f frames/s); PNG %.2f ms a frame; run %.2f s\n",
                draws ? 1000 * draw_seconds / draws : 0.0,
                draw_seconds > 0 ? draws / draw_seconds : 0.0,
                frame ? 1000 * Seconds(writing) / frame : 0.0, elapsed);
    return 0;
}

}  // namespace

int Render(int argc, char** argv) {
    const int status = RenderCommand(argc, argv);
    host::ReleaseFontCaches();
    return status;
}

}  // namespace ehsi::tools
