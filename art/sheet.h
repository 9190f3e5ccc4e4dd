// Contact sheet of the generated bitmaps for review by eye.
#pragma once

#include <string>

namespace ehsi::art {

// Reads every catalogued bitmap from bmp_dir and writes a PNG: an assembled preview of the gauge,
// then each bitmap enlarged on a checkerboard (pure black shows as transparent), with its id,
// size and colour counts.
void WriteContactSheet(const std::string& png_path, const std::string& bmp_dir);

}  // namespace ehsi::art
