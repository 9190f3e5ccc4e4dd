// The animated preview of a render: one palette for the whole animation, cut from the colours of
// every frame, and frames that store only what changed.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ehsi::tools {

// Colours are counted in cells of 5 bits per channel.
class ColourCount {
  public:
    void Add(cairo_surface_t* frame);

    struct Cell {
        uint64_t count = 0;
        uint64_t red = 0;  // sums, for the mean colour of the cell
        uint64_t green = 0;
        uint64_t blue = 0;
    };
    const std::array<Cell, 32768>& cells() const { return cells_; }

  private:
    std::array<Cell, 32768> cells_{};
};

// A palette of at most `size` colours (0x00RRGGBB) by median cut of the counted colours.
std::vector<uint32_t> MedianCut(const ColourCount& count, size_t size);

// Writes the frames (PNG files, all of one size) as a looping GIF at `fps` frames a second.
bool WriteGif(const std::string& path, const std::vector<std::string>& frames, double fps,
              const ColourCount& count, std::string* error);

}  // namespace ehsi::tools
