// The drawing runs of `ehsi render`: the one frame at a time, and the whole timeline, which
// writes a frame at each frame's tick, keeps the key moments for the contact sheet, logs every
// frame and then writes the preview and the sheet.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/contact_sheet.h"
#include "tools/render.h"
#include "tools/render_gif.h"
#include "tools/render_log.h"

namespace ehsi::tools {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Moments picked along the timeline when the scenario names none.
constexpr int DefaultMoments = 6;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The tick of frame k at `fps` frames a second.
uint64_t FrameTick(size_t k, double fps) {
    return static_cast<uint64_t>(std::llround(k * host::ScenarioTicksPerSecond / fps));
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
    return 1;
}

// A bar on the standard error while it is a terminal.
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
    // Ends the bar's line; once is enough.
    void Done() {
        if (enabled_) {
            std::fprintf(stderr, "\n");
            enabled_ = false;
        }
    }

  private:
    bool enabled_;
    size_t total_;
    Clock::time_point last_{};
};

// The whole timeline: one pass per tick, a frame whenever one is due.
class Timeline {
  public:
    Timeline(const RenderSettings& settings, RenderSetup& setup);
    int Run();

  private:
    bool Open(std::string* error);
    bool Step(std::string* error);
    bool WriteFrame(const host::Frame& image, std::string* error);
    bool WriteOutputs(std::string* error);
    void PrintSummary(double elapsed) const;

    const RenderSettings& settings_;
    const host::Scenario& scenario_;
    host::Host& host_;
    host::Renderer renderer_;
    host::RenderOptions render_options_;
    host::ScenarioRun run_;
    std::vector<std::string> applied_;  // timeline actions since the last frame
    size_t key_events_seen_ = 0;
    std::vector<host::Moment> moments_;
    size_t next_moment_ = 0;
    std::vector<SheetPicture> sheet_;
    size_t frame_count_ = 0;
    size_t frame_ = 0;  // the next frame to write
    Progress progress_;
    ColourCount colours_;
    std::vector<std::string> frame_paths_;
    fs::path frames_dir_;
    std::string log_path_;
    std::ofstream log_;
    std::string preview_path_;
    std::string sheet_path_;
    std::string title_;
    Clock::duration drawing_{};
    size_t draws_ = 0;
    Clock::duration writing_{};
};

size_t FrameCount(const host::Scenario& scenario, double fps) {
    size_t count = 0;
    while (FrameTick(count, fps) <= scenario.duration) {
        ++count;
    }
    return count;
}

// The scenario's key moments, or a few spread along the timeline.
std::vector<host::Moment> Moments(const host::Scenario& scenario) {
    std::vector<host::Moment> moments = scenario.moments;
    if (moments.empty()) {
        for (int i = 0; i < DefaultMoments; ++i) {
            moments.push_back(
                {.tick = scenario.duration * i / (DefaultMoments - 1), .caption = ""});
        }
    }
    return moments;
}

Timeline::Timeline(const RenderSettings& settings, RenderSetup& setup)
    : settings_(settings),
      scenario_(setup.scenario),
      host_(*setup.host),
      renderer_(*setup.artwork),
      render_options_{.size = settings.size, .failures = {}},
      run_(setup.scenario, *setup.host),
      moments_(Moments(setup.scenario)),
      frame_count_(FrameCount(setup.scenario, settings.fps)),
      progress_(settings.progress, frame_count_),
      frames_dir_(fs::path(settings.out) / "frames"),
      log_path_((fs::path(settings.out) / "log.jsonl").string()),
      sheet_path_((fs::path(settings.out) / "contact_sheet.png").string()),
      title_(setup.scenario.title.empty() ? fs::path(setup.scenario.file).stem().string()
                                          : setup.scenario.title) {}

// The frames folder, cleared of an earlier render's frames, which would mix with these; the log.
bool Timeline::Open(std::string* error) {
    std::error_code fs_error;
    fs::create_directories(frames_dir_, fs_error);
    for (const fs::directory_entry& entry : fs::directory_iterator(frames_dir_, fs_error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame_") && name.ends_with(".png")) {
            fs::remove(entry.path(), fs_error);
        }
    }
    log_.open(log_path_);
    if (!log_) {
        *error = "cannot write " + log_path_;
        return false;
    }
    return true;
}

// One pass; draws when a frame or a moment falls on its tick.
bool Timeline::Step(std::string* error) {
    if (!run_.Step(error)) {
        return false;
    }
    applied_.insert(applied_.end(), run_.applied().begin(), run_.applied().end());
    const auto tick = static_cast<uint64_t>(run_.tick());
    const bool frame_due = frame_ < frame_count_ && FrameTick(frame_, settings_.fps) == tick;
    const bool moment_due = next_moment_ < moments_.size() && moments_[next_moment_].tick == tick;
    if (!frame_due && !moment_due) {
        return true;
    }
    render_options_.failures = run_.failures();
    const Clock::time_point draw_start = Clock::now();
    host::Frame image = renderer_.Draw(host_, render_options_);
    drawing_ += Clock::now() - draw_start;
    ++draws_;
    if (frame_due && !WriteFrame(image, error)) {
        return false;
    }
    while (next_moment_ < moments_.size() && moments_[next_moment_].tick == tick) {
        sheet_.push_back({.frame = host::Frame(cairo_surface_reference(image.surface())),
                          .tick = tick,
                          .caption = moments_[next_moment_].caption});
        ++next_moment_;
    }
    return true;
}

// The frame's PNG, its colours for the preview's palette and its log line.
bool Timeline::WriteFrame(const host::Frame& image, std::string* error) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05zu.png", frame_);
    const std::string path = (frames_dir_ / name).string();
    const Clock::time_point write_start = Clock::now();
    if (!image.WritePng(path, error)) {
        return false;
    }
    writing_ += Clock::now() - write_start;
    frame_paths_.push_back(path);
    if (settings_.gif) {
        colours_.Add(image.surface());
    }
    log_ << LogLine(frame_, run_, scenario_, host_, applied_, key_events_seen_) << '\n';
    applied_.clear();
    key_events_seen_ = host_.key_events().size();
    ++frame_;
    progress_.Show(frame_);
    return true;
}

// The log closed, the preview and the contact sheet.
bool Timeline::WriteOutputs(std::string* error) {
    log_.close();
    if (!log_) {
        *error = "cannot write " + log_path_;
        return false;
    }
    if (settings_.gif) {
        preview_path_ = (fs::path(settings_.out) / "preview.gif").string();
        if (!WriteGif(preview_path_, frame_paths_, settings_.fps, colours_, error)) {
            return false;
        }
    }
    return sheet_.empty() || WriteContactSheet(sheet_path_, title_, sheet_, error);
}

void Timeline::PrintSummary(double elapsed) const {
    const int size = frame_paths_.empty() ? 0 : (settings_.size ? settings_.size : DesignSize);
    std::printf("%s: %zu frames of %dx%d, %.3g s of flight at %g frames a second\n", title_.c_str(),
                frame_, size, size,
                static_cast<double>(scenario_.duration) / host::ScenarioTicksPerSecond,
                settings_.fps);
    std::printf("  frames         %s/\n", frames_dir_.string().c_str());
    if (!preview_path_.empty()) {
        std::printf("  preview        %s\n", preview_path_.c_str());
    }
    std::printf("  contact sheet  %s\n", sheet_path_.c_str());
    std::printf("  log            %s\n", log_path_.c_str());
    const double draw_seconds = Seconds(drawing_);
    std::printf("  drawing %.2f ms a frame (%.0f frames/s); PNG %.2f ms a frame; run %.2f s\n",
                draws_ ? 1000 * draw_seconds / draws_ : 0.0,
                draw_seconds > 0 ? draws_ / draw_seconds : 0.0,
                frame_ ? 1000 * Seconds(writing_) / frame_ : 0.0, elapsed);
}

int Timeline::Run() {
    std::string error;
    if (!Open(&error)) {
        return Fail(error);
    }
    const Clock::time_point started = Clock::now();
    while (!run_.finished()) {
        if (!Step(&error)) {
            progress_.Done();
            return Fail(error);
        }
    }
    progress_.Done();
    const double elapsed = Seconds(Clock::now() - started);
    if (!WriteOutputs(&error)) {
        return Fail(error);
    }
    PrintSummary(elapsed);
    return 0;
}

}  // namespace

int RenderAt(const RenderSettings& settings, RenderSetup& setup, uint64_t tick) {
    host::Renderer renderer(*setup.artwork);
    host::ScenarioRun run(setup.scenario, *setup.host);
    std::vector<std::string> applied;  // everything the timeline did up to the frame
    std::string error;
    while (run.tick() < static_cast<int64_t>(tick)) {
        if (!run.Step(&error)) {
            return Fail(error);
        }
        applied.insert(applied.end(), run.applied().begin(), run.applied().end());
    }
    const host::Frame frame =
        renderer.Draw(*setup.host, {.size = settings.size, .failures = run.failures()});
    char name[48];
    std::snprintf(name, sizeof name, "at_%.2fs.png", *settings.at);
    const std::string path = (fs::path(settings.out) / name).string();
    if (!frame.WritePng(path, &error)) {
        return Fail(error);
    }
    std::printf("%s\n", LogLine(0, run, setup.scenario, *setup.host, applied, 0).c_str());
    std::fprintf(stderr, "ehsi render: wrote %s\n", path.c_str());
    return 0;
}

int RenderTimeline(const RenderSettings& settings, RenderSetup& setup) {
    Timeline timeline(settings, setup);
    return timeline.Run();
}

}  // namespace ehsi::tools
