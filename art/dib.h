// Windows 8-bit bitmap files: writing the generator's output and reading it back for the sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/quantize.h"
#include "art/raster.h"

namespace ehsi::art {

inline constexpr size_t kFileHeaderSize = 14;
inline constexpr size_t kInfoHeaderSize = 40;

// A .bmp file: the 14-byte file header followed by the device-independent bitmap (40-byte info
// header, palette_size entries of blue, green, red, 0, then bottom-up rows padded to 4 bytes).
// Palette entries beyond the image's own colours are zero.
std::vector<uint8_t> EncodeBmp(const IndexedImage& image, int palette_size);

// Reads a file written by EncodeBmp back into top-down RGB pixels; throws on any other layout.
RgbImage DecodeBmp(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace ehsi::art
