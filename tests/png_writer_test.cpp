// PNG files written at the fast level read back as the pixels drawn, opaque or not, one at a time
// or from the parallel writer; a file that cannot be written is reported, never passed over.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/png_writer.h"

namespace ehsi::test {
namespace {

namespace fs = std::filesystem;

class PngWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ehsi-png-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A picture of every shade the gauge uses: a gradient, and, when translucent, a half-covered
    // band.
    static cairo_surface_t* Picture(int seed, bool translucent, int width = 64, int height = 48) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
        const int stride = cairo_image_surface_get_stride(surface) / 4;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t alpha = translucent && y < 8 ? 0x80 : 0xFF;
                const uint32_t red = static_cast<uint32_t>((x * 4 + seed) & 0xFF) * alpha / 255;
                const uint32_t green = static_cast<uint32_t>((y * 5) & 0xFF) * alpha / 255;
                data[y * stride + x] = alpha << 24 | red << 16 | green << 8 | (alpha / 2);
            }
        }
        cairo_surface_mark_dirty(surface);
        return surface;
    }

    // Every channel within one level: premultiplied values divided out and back round.
    static void ExpectSamePixels(cairo_surface_t* drawn, const std::string& path) {
        cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS) << path;
        const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(drawn));
        const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(read));
        const int stride = cairo_image_surface_get_stride(drawn) / 4;
        ASSERT_EQ(cairo_image_surface_get_width(read), cairo_image_surface_get_width(drawn));
        ASSERT_EQ(cairo_image_surface_get_height(read), cairo_image_surface_get_height(drawn));
        int worst = 0;
        for (int i = 0; i < cairo_image_surface_get_height(drawn) * stride; ++i) {
            for (int shift : {0, 8, 16, 24}) {
                worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                                 static_cast<int>((b[i] >> shift) & 0xFF)));
            }
        }
        EXPECT_LE(worst, 1) << path;
        cairo_surface_destroy(read);
    }

    fs::path dir_;
};

// A large picture is deflated in strips of rows, laid end to end as one stream: it reads back
// whole, the rows on each side of a strip's edge included.
TEST_F(PngWriterTest, OpaqueAndTranslucentPicturesReadBackAsDrawn) {
    for (const int width : {64, 1000}) {
        for (const bool translucent : {false, true}) {
            cairo_surface_t* drawn = Picture(7, translucent, width, width * 3 / 4);
            const std::string path =
                (dir_ / ((translucent ? "alpha_" : "opaque_") + std::to_string(width) + ".png"))
                    .string();
            std::string error;
            ASSERT_TRUE(draw::WriteSurfacePng(drawn, path, 1, &error)) << error;
            ExpectSamePixels(drawn, path);
            cairo_surface_destroy(drawn);
        }
    }
}

TEST_F(PngWriterTest, TheParallelWriterWritesEveryFrameItIsGiven) {
    std::vector<cairo_surface_t*> frames;
    {
        draw::ParallelPngWriter writer(2);
        for (int i = 0; i < 12; ++i) {
            frames.push_back(Picture(i * 9, i % 3 == 0));
            std::string error;
            ASSERT_TRUE(writer.Write(
                frames.back(), (dir_ / ("frame_" + std::to_string(i) + ".png")).string(), &error))
                << error;
        }
        std::string error;
        EXPECT_TRUE(writer.Finish(&error)) << error;
    }
    // Each file took its name whole; no part is left behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        ExpectSamePixels(frames[i], (dir_ / ("frame_" + std::to_string(i) + ".png")).string());
        cairo_surface_destroy(frames[i]);
    }
}

TEST_F(PngWriterTest, AFileThatCannotBeWrittenIsReported) {
    cairo_surface_t* drawn = Picture(1, false);
    const std::string path = (dir_ / "missing" / "frame.png").string();
    std::string error;
    EXPECT_FALSE(draw::WriteSurfacePng(drawn, path, 1, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    draw::ParallelPngWriter writer(2);
    EXPECT_TRUE(writer.Write(drawn, path, &error));
    error.clear();
    EXPECT_FALSE(writer.Finish(&error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // Once a file has failed, nothing more is taken, and the caller hears why.
    error.clear();
    EXPECT_FALSE(writer.Write(drawn, (dir_ / "next.png").string(), &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    cairo_surface_destroy(drawn);  // the writer holds its own reference while it writes
    EXPECT_FALSE(fs::exists(dir_ / "next.png"));
}

// The page's frames: RGB, transparent pixels shown over black, so a half-covered pixel reads as
// its premultiplied colour.
TEST_F(PngWriterTest, AFrameEncodedOverBlackDropsItsAlpha) {
    cairo_surface_t* drawn = Picture(3, true);
    std::string png;
    std::string error;
    ASSERT_TRUE(draw::EncodeSurfacePng(drawn, 1, draw::PngAlpha::OverBlack, &png, &error)) << error;
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<int>(png[25]), 2) << "colour type RGB";
    const std::string path = (dir_ / "over_black.png").string();
    { std::ofstream(path, std::ios::binary) << png; }
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(drawn));
    const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(read));
    EXPECT_EQ(b[0], 0xFF000000u | (a[0] & 0xFFFFFF)) << std::hex << a[0];  // translucent row
    cairo_surface_destroy(read);
    cairo_surface_destroy(drawn);
}

}  // namespace
}  // namespace ehsi::test
