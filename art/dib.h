// The generator's 8-bit bitmap files, through the one bitmap codec the renderer reads them with:
// writing the generator's output and reading it back for the contact sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/quantize.h"
#include "art/raster.h"

namespace ehsi::art {

// A .bmp file of the quantized picture with palette_size palette entries, those beyond the
// image's own colours zero; throws when the palette does not fit.
std::vector<uint8_t> EncodeBmp(const IndexedImage& image, int palette_size);

// Reads a bitmap file back into top-down RGB pixels; throws on a file the codec refuses.
RgbImage DecodeBmp(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace ehsi::art
