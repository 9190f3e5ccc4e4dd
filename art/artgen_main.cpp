// ehsi_artgen: draws the 29 gauge bitmaps into a folder, or builds a contact sheet from them.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "art/catalogue.h"
#include "art/dib.h"
#include "art/painters.h"
#include "art/quantize.h"
#include "art/sheet.h"

namespace {

constexpr const char* kUsage =
    "usage: ehsi_artgen OUTDIR            write OUTDIR/<id>.bmp for every gauge bitmap\n"
    "       ehsi_artgen --sheet OUT.png BMPDIR   write a contact sheet of BMPDIR's bitmaps\n";

// Paints every catalogue entry in kBitmaps order, using the recipe at the same index, so kRecipes
// must stay index for index with kBitmaps. A painter that returns the wrong size throws before its
// file is written, but files already written for earlier entries stay in the folder.
void Generate(const std::string& dir) {
    using namespace ehsi::art;
    // create_directories succeeds if the folder already exists, so a rerun into the same folder
    // overwrites the files it holds.
    std::filesystem::create_directories(dir);
    for (size_t i = 0; i < kBitmaps.size(); ++i) {
        const BitmapInfo& info = kBitmaps[i];
        const RgbImage picture = kRecipes[i].paint(info);
        if (picture.width != info.width || picture.height != info.height) {
            throw std::logic_error("painter drew the wrong size for " + std::string(info.name));
        }
        // Cuts the RGB picture down to exactly colours_used palette colours and passes the
        // recipe's keep list along with it.
        const IndexedImage indexed = Quantize(picture, info.colours_used, kRecipes[i].keep);
        char name[16];
        // The file name is the id in lower-case hex, so 0x1000 gives "/1000.bmp". The 16-byte
        // buffer fits a slash, at most eight hex digits, ".bmp" and the terminator.
        std::snprintf(name, sizeof name, "/%x.bmp", info.id);
        WriteFile(dir + name, EncodeBmp(indexed, info.palette_size));
    }
}

// Hands back the font and pattern caches, so that a leak checker sees a clean exit.
struct ReleaseCaches {
    // Runs when main returns, on the success, usage and error paths alike.
    ~ReleaseCaches() {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Declared before the try block so that its destructor runs after every return below,
    // including the ones inside the catch.
    const ReleaseCaches release_caches;
    try {
        // An argument that starts with '-' is never taken as a directory; it falls through to the
        // usage text.
        if (argc == 2 && std::string_view(argv[1]).substr(0, 1) != "-") {
            Generate(argv[1]);
            return 0;
        }
        if (argc == 4 && std::string_view(argv[1]) == "--sheet") {
            ehsi::art::WriteContactSheet(argv[2], argv[3]);
            return 0;
        }
        // Exit codes: 0 on success, 2 for a bad command line, 1 when an exception reports a
        // failure.
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ehsi_artgen: %s\n", e.what());
        return 1;
    }
}
