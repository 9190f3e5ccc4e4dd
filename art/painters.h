// The painter of each gauge bitmap and the colours its quantization keeps.
#pragma once

#include <array>
#include <cstdint>

#include "art/catalogue.h"
#include "art/raster.h"

namespace ehsi::art {

struct Recipe {
    // Draws the full-colour picture at the catalogue's size.
    RgbImage (*paint)(const BitmapInfo& info);
    // Colours that must come out exactly (black key, face, main colours); unused slots are black.
    std::array<uint32_t, 3> keep;
};

// Indexed like kBitmaps.
extern const std::array<Recipe, kBitmapCount> kRecipes;

}  // namespace ehsi::art
