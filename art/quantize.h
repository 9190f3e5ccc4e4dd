// Deterministic colour quantizer that gives a picture an exact number of colours.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "art/raster.h"

namespace ehsi::art {

// A picture as palette indices (top-down rows) and its palette of distinct 0xRRGGBB colours.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;
};

// Reduces or extends the picture's colours to exactly `colours` distinct ones.
//
// Too many colours: clusters are merged by least added squared error (Ward), each cluster taking
// its mean colour. Too few: the most frequent colour is split by moving every second of its pixels
// (in scan order) to the nearest free colour, an invisible one-level dither.
// The `keep` colours are never altered, merged with each other or split; other colours may be
// merged into them. Throws when the target cannot be met.
IndexedImage Quantize(const RgbImage& image, int colours, std::span<const uint32_t> keep);

}  // namespace ehsi::art
