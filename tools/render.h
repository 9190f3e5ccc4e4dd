// `ehsi render` in parts: what the command line asked for, what is loaded and checked before
// anything is written, and the two ways of drawing a scenario: the one frame at a time, or the
// whole timeline with its preview, contact sheet and log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "draw/render.h"
#include "flight/scenario.h"

namespace ehsi::tools {

inline constexpr double DefaultFps = 9.0;
inline constexpr double MostFps = design::TicksPerSecond;  // one frame per update pass
inline constexpr int SmallestSize = 16;
inline constexpr int LargestSize = 4096;

// The most work a render takes on unless told otherwise: a scenario beyond one of these is refused
// before anything is drawn, with the figure and the option that raises the limit.
struct RenderLimits {
    size_t frames = 20000;         // --max-frames: at 9 frames a second, 37 minutes of flight
    size_t moments = 60;           // --max-moments: pictures on the contact sheet
    size_t events = 100000;        // --max-events: timeline events
    double duration = 4 * 3600.0;  // --max-duration: seconds of flight
};

struct RenderSettings {
    std::string scenario;      // the TOML file
    std::string out;           // the folder written into; empty: out/<scenario name>
    std::string art;           // the folder of bitmaps
    std::string module;        // the native module
    double fps = DefaultFps;   // frames a second of flight, above 0 and at most MostFps
    int size = 0;              // pixels square; 0 draws at the design size
    std::optional<double> at;  // seconds from the start: the one frame at that time
    bool gif = true;           // write the animated preview
    bool progress = true;      // show a progress bar while the standard error is a terminal
    RenderLimits limits;
};

// The output folder held for one render: a second render into a folder in use is refused rather
// than mixing its frames, log, sheet and GIF with this one's. The lock is the kernel's (flock on
// the folder's .render.lock), so it goes with the process however that ends.
class FolderLock {
  public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Creates the folder if need be and takes it; false, and why, when another render holds it.
    bool Take(const std::string& folder, std::string* error);

  private:
    int fd_ = -1;
};

inline constexpr const char* RenderLockName = ".render.lock";

// Loaded and checked before anything is written.
struct RenderSetup {
    flight::Scenario scenario;
    std::unique_ptr<host::Host> host;
    std::unique_ptr<draw::Artwork> artwork;
    FolderLock lock;
};

// The number of frames a render at `fps` writes for a scenario.
size_t FrameCount(const flight::Scenario& scenario, double fps);

// Refuses, with the figure and the option that raises the limit, a render beyond its limits.
bool WithinLimits(const RenderSettings& settings, const flight::Scenario& scenario,
                  std::string* error);

// Set by Ctrl-C or a termination signal while a render runs: the render stops at the next tick,
// removes what it had not finished and exits with 130.
bool Interrupted();
void CatchInterruptions();

// Writes a file through a temporary name beside it, so that the path holds the whole file or
// nothing: an interrupted or failed write leaves no half file under the final name.
bool WriteAtomically(const std::string& path, const std::function<bool(const std::string&)>& write,
                     std::string* error);

// Runs to `tick`, writes the frame there as at_S.SSs.png and prints its log line.
int RenderAt(const RenderSettings& settings, RenderSetup& setup, uint64_t tick);

// Runs the whole scenario and writes the frames, the preview, the contact sheet and the log.
int RenderTimeline(const RenderSettings& settings, RenderSetup& setup);

}  // namespace ehsi::tools
