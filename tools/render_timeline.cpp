// The drawing runs of `ehsi render`: the one frame at a time, and the whole timeline, which
// writes a frame at each frame's tick, keeps the key moments for the contact sheet, logs every
// frame and then writes the preview and the sheet.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "draw/png_writer.h"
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
    return static_cast<uint64_t>(std::llround(k * design::TicksPerSecond / fps));
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "ehsi render: %s\n", error.c_str());
    return 1;
}

// The exit status of a render stopped by a signal, as a shell reports one stopped by SIGINT.
constexpr int InterruptedStatus = 130;

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// A moment kept for the contact sheet, no larger than the sheet draws it: a render at 4096 pixels
// keeps its moments at the design size.
draw::Frame SheetCopy(const draw::Frame& image) {
    if (image.width() <= design::DesignSize) {
        return draw::Frame(cairo_surface_reference(image.surface()));
    }
    cairo_surface_t* copy =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, design::DesignSize, design::DesignSize);
    cairo_t* cr = cairo_create(copy);
    const double scale = static_cast<double>(design::DesignSize) / image.width();
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return draw::Frame(copy);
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
    bool WriteFrame(const draw::Frame& image, std::string* error);
    bool WriteOutputs(std::string* error);
    void Abandon();
    void PrintSummary(double elapsed) const;

    const RenderSettings& settings_;
    const flight::Scenario& scenario_;
    host::Host& host_;
    draw::Renderer renderer_;
    draw::RenderOptions render_options_;
    flight::ScenarioRun run_;
    SinceLastLine since_;  // what happened since the last frame
    std::vector<flight::Moment> moments_;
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
    // Frames are encoded on every processor while the next ones are drawn.
    draw::ParallelPngWriter writer_{0, draw::FastPngLevel};
};

// The scenario's key moments, or a few spread along the timeline.
std::vector<flight::Moment> Moments(const flight::Scenario& scenario) {
    std::vector<flight::Moment> moments = scenario.moments;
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
      render_options_{.size = settings.size},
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
    // An earlier render's outputs would not match these frames: they go, and come back whole.
    for (const std::string& old :
         {log_path_, sheet_path_, (fs::path(settings_.out) / "preview.gif").string()}) {
        fs::remove(old, fs_error);
    }
    log_.open(log_path_ + ".part");
    if (!log_) {
        *error = "cannot write " + log_path_;
        return false;
    }
    return true;
}

// What an unfinished render leaves: the frames written so far, each whole, and no log.
void Timeline::Abandon() {
    std::string ignored;  // the reason the render stops is already known
    writer_.Finish(&ignored);
    log_.close();
    std::error_code fs_error;
    fs::remove(log_path_ + ".part", fs_error);
}

// One pass; draws when a frame or a moment falls on its tick.
bool Timeline::Step(std::string* error) {
    if (!run_.Step(error)) {
        return false;
    }
    since_.Add(run_);
    const auto tick = static_cast<uint64_t>(run_.tick());
    const bool frame_due = frame_ < frame_count_ && FrameTick(frame_, settings_.fps) == tick;
    const bool moment_due = next_moment_ < moments_.size() && moments_[next_moment_].tick == tick;
    if (!frame_due && !moment_due) {
        return true;
    }
    const Clock::time_point draw_start = Clock::now();
    draw::Frame image = renderer_.Draw(host_, render_options_);
    drawing_ += Clock::now() - draw_start;
    ++draws_;
    if (frame_due && !WriteFrame(image, error)) {
        return false;
    }
    while (next_moment_ < moments_.size() && moments_[next_moment_].tick == tick) {
        sheet_.push_back(
            {.frame = SheetCopy(image), .tick = tick, .caption = moments_[next_moment_].caption});
        ++next_moment_;
    }
    return true;
}

// The frame's PNG, its colours for the preview's palette and its log line.
bool Timeline::WriteFrame(const draw::Frame& image, std::string* error) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05zu.png", frame_);
    const std::string path = (frames_dir_ / name).string();
    if (!writer_.Write(image.surface(), path, error)) {
        return false;
    }
    frame_paths_.push_back(path);
    if (settings_.gif) {
        colours_.Add(image.surface());
    }
    log_ << LogLine(frame_, run_, scenario_, host_, since_) << '\n';
    since_.Clear(host_);
    ++frame_;
    progress_.Show(frame_);
    return true;
}

// The log closed, the preview and the contact sheet.
bool Timeline::WriteOutputs(std::string* error) {
    if (!writer_.Finish(error)) {
        return false;
    }
    log_.close();
    std::error_code fs_error;
    if (!log_ || (fs::rename(log_path_ + ".part", log_path_, fs_error), fs_error)) {
        *error = "cannot write " + log_path_;
        return false;
    }
    if (settings_.gif) {
        const std::string path = (fs::path(settings_.out) / "preview.gif").string();
        if (!WriteAtomically(
                path,
                [&](const std::string& part) {
                    return WriteGif(part, frame_paths_, settings_.fps, colours_, error);
                },
                error)) {
            return false;
        }
        preview_path_ = path;
    }
    return sheet_.empty() || WriteAtomically(
                                 sheet_path_,
                                 [&](const std::string& part) {
                                     return WriteContactSheet(part, title_, sheet_, error);
                                 },
                                 error);
}

void Timeline::PrintSummary(double elapsed) const {
    const int size =
        frame_paths_.empty() ? 0 : (settings_.size ? settings_.size : design::DesignSize);
    std::printf("%s: %zu frames of %dx%d, %.3g s of flight at %g frames a second\n", title_.c_str(),
                frame_, size, size,
                static_cast<double>(scenario_.duration) / design::TicksPerSecond, settings_.fps);
    std::printf("  frames         %s/\n", frames_dir_.string().c_str());
    if (!preview_path_.empty()) {
        std::printf("  preview        %s\n", preview_path_.c_str());
    }
    std::printf("  contact sheet  %s\n", sheet_path_.c_str());
    std::printf("  log            %s\n", log_path_.c_str());
    const double draw_seconds = Seconds(drawing_);
    std::printf(
        "  drawing %.2f ms a frame (%.0f frames/s); PNG %.2f ms a frame, encoded alongside; run "
        "%.2f s\n",
        draws_ ? 1000 * draw_seconds / draws_ : 0.0, draw_seconds > 0 ? draws_ / draw_seconds : 0.0,
        frame_ ? 1000 * writer_.busy_seconds() / static_cast<double>(frame_) : 0.0, elapsed);
}

int Timeline::Run() {
    std::string error;
    if (!Open(&error)) {
        return Fail(error);
    }
    const Clock::time_point started = Clock::now();
    while (!run_.finished()) {
        if (Interrupted()) {
            progress_.Done();
            Abandon();
            std::fprintf(stderr,
                         "ehsi render: interrupted after %zu of %zu frames; those frames are "
                         "whole, and no log, preview or contact sheet was written\n",
                         frame_, frame_count_);
            return InterruptedStatus;
        }
        if (!Step(&error)) {
            progress_.Done();
            Abandon();
            return Fail(error);
        }
    }
    progress_.Done();
    if (!WriteOutputs(&error)) {
        Abandon();
        return Fail(error);
    }
    PrintSummary(Seconds(Clock::now() - started));
    return 0;
}

}  // namespace

int RenderAt(const RenderSettings& settings, RenderSetup& setup, uint64_t tick) {
    draw::Renderer renderer(*setup.artwork);
    flight::ScenarioRun run(setup.scenario, *setup.host);
    SinceLastLine since;  // everything the timeline did up to the frame
    std::string error;
    while (run.tick() < static_cast<int64_t>(tick)) {
        if (!run.Step(&error)) {
            return Fail(error);
        }
        since.Add(run);
    }
    const draw::Frame frame = renderer.Draw(*setup.host, {.size = settings.size});
    char name[48];
    std::snprintf(name, sizeof name, "at_%.2fs.png", *settings.at);
    const std::string path = (fs::path(settings.out) / name).string();
    if (!WriteAtomically(
            path, [&](const std::string& part) { return frame.WritePng(part, &error); }, &error)) {
        return Fail(error);
    }
    std::printf("%s\n", LogLine(0, run, setup.scenario, *setup.host, since).c_str());
    std::fprintf(stderr, "ehsi render: wrote %s\n", path.c_str());
    return 0;
}

bool Interrupted() {
    return g_interrupted != 0;
}

void CatchInterruptions() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool WriteAtomically(const std::string& path, const std::function<bool(const std::string&)>& write,
                     std::string* error) {
    const std::string part = path + ".part";
    std::error_code fs_error;
    if (!write(part)) {
        fs::remove(part, fs_error);
        return false;
    }
    fs::rename(part, path, fs_error);
    if (fs_error) {
        *error = "cannot write " + path + ": " + fs_error.message();
        fs::remove(part, fs_error);
        return false;
    }
    return true;
}

int RenderTimeline(const RenderSettings& settings, RenderSetup& setup) {
    CatchInterruptions();
    Timeline timeline(settings, setup);
    return timeline.Run();
}

}  // namespace ehsi::tools
