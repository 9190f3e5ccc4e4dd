// `ehsi render` in parts: what the command line asked for, what is loaded and checked before
// anything is written, and the two ways of drawing a scenario: the one frame at a time, or the
// whole timeline with its preview, contact sheet and log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/render.h"
#include "host/scenario.h"

namespace ehsi::tools {

inline constexpr double DefaultFps = 9.0;
inline constexpr double MostFps = 18.0;  // one frame per update pass
inline constexpr int DesignSize = 325;
inline constexpr int SmallestSize = 16;
inline constexpr int LargestSize = 4096;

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
};

// Loaded and checked before anything is written.
struct RenderSetup {
    host::Scenario scenario;
    std::unique_ptr<host::Host> host;
    std::unique_ptr<host::Artwork> artwork;
};

// Runs to `tick`, writes the frame there as at_S.SSs.png and prints its log line.
int RenderAt(const RenderSettings& settings, RenderSetup& setup, uint64_t tick);

// Runs the whole scenario and writes the frames, the preview, the contact sheet and the log.
int RenderTimeline(const RenderSettings& settings, RenderSetup& setup);

}  // namespace ehsi::tools
