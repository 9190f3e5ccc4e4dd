// The renderer: drawing conventions a wrong sign would break (checked on pictures drawn for the
// purpose), failures and hidden elements, texts, sizes, the bitmap reader, and golden frames of the
// real artwork.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "draw/dib.h"
#include "draw/render.h"
#include "tests/support/live_heap.h"
#include "tests/support/gauge_fixture.h"

namespace ehsi::test {
namespace {

namespace fs = std::filesystem;
using draw::Frame;
using draw::Picture;
using host::Element;
using host::MouseButton;

// ---------------------------------------------------------------------------------------------
// Pictures drawn for the checks: every part in a colour of its own, in blocks large enough that
// their middles keep the exact colour when turned.

// None lies near another or near the readouts' colours and their blends with black.
constexpr uint32_t Face = 0x080808;
constexpr uint32_t RoseNorth = 0xFFFF00;
constexpr uint32_t RoseEast = 0xFF0000;
constexpr uint32_t CourseHead = 0x8000FF;
constexpr uint32_t CourseDot = 0x0000FF;
constexpr uint32_t Bar = 0x0080FF;
constexpr uint32_t Pointer1Head = 0xFF0080;
constexpr uint32_t Pointer2Head = 0x80FF00;
constexpr uint32_t Localizer = 0xFF8080;
constexpr uint32_t GlidePointer = 0x8080FF;
constexpr uint32_t Cross = 0x4080C0;
constexpr uint32_t MaskColour = 0x010101;

uint32_t AnnunciatorColour(int index) {
    return 0x200080 + 0x200000 * static_cast<uint32_t>(index);
}

Picture Blank(uint32_t width, uint32_t height, uint32_t colour = 0) {
    return {
        .width = width, .height = height, .pixels = std::vector<uint32_t>(width * height, colour)};
}

void Fill(Picture& p, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
          uint32_t colour) {
    for (uint32_t y = top; y <= bottom; ++y) {
        for (uint32_t x = left; x <= right; ++x) {
            p.pixels[y * p.width + x] = colour;
        }
    }
}

Picture Disc(uint32_t width, uint32_t height, double cx, double cy, double r) {
    Picture p = Blank(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) {
                p.pixels[y * width + x] = MaskColour;
            }
        }
    }
    return p;
}

std::vector<std::pair<uint32_t, Picture>> TestPictures() {
    std::vector<std::pair<uint32_t, Picture>> out;
    out.emplace_back(0x1000, Blank(325, 325, Face));
    Picture rose = Blank(256, 256);
    // N above the centre and E right of it, 80 pixels out: clear of the bar and the pointers.
    Fill(rose, 122, 42, 132, 52, RoseNorth);
    Fill(rose, 202, 122, 212, 132, RoseEast);
    out.emplace_back(0x1010, rose);
    out.emplace_back(0x1011, Disc(254, 256, 127.5, 127.5, 122.5));
    Picture course = Blank(125, 214);
    Fill(course, 55, 4, 66, 20, CourseHead);
    for (uint32_t x : {6u, 32u, 84u, 109u}) {
        Fill(course, x, 112, x + 6, 118, CourseDot);
    }
    out.emplace_back(0x1020, course);
    out.emplace_back(0x1030, Blank(12, 33, 0x804000));
    Picture bar = Blank(256, 256);
    Fill(bar, 125, 60, 130, 195, Bar);
    out.emplace_back(0x1040, bar);
    out.emplace_back(0x1041, Disc(256, 256, 128, 128, 91));
    Picture pointer1 = Blank(255, 43);
    Fill(pointer1, 236, 14, 250, 28, Pointer1Head);
    out.emplace_back(0x1050, pointer1);
    Picture pointer2 = Blank(241, 43);
    Fill(pointer2, 222, 14, 236, 28, Pointer2Head);
    out.emplace_back(0x1060, pointer2);
    out.emplace_back(0x1070, Blank(22, 114, 0xC0C0C0));
    out.emplace_back(0x1071, Blank(22, 114, 0xC0C000));
    out.emplace_back(0x1080, Blank(21, 7, GlidePointer));
    for (int i = 0; i < 7; ++i) {
        out.emplace_back(0x1110 + i, Blank(14, 60, AnnunciatorColour(i)));
    }
    out.emplace_back(0x1210, Blank(7, 21, Localizer));
    out.emplace_back(0x1220, Blank(16, 44, 0xE0E0E0));
    out.emplace_back(0x1221, Blank(16, 44, 0xA0A0A0));
    Picture cross = Blank(124, 20);
    Fill(cross, 20, 5, 103, 14, Cross);
    out.emplace_back(0x1250, cross);
    return out;
}

// A folder of the pictures above, written on first use and removed at the end.
bool art_folder_written = false;

const std::string& TestArtFolder() {
    static const std::string folder = [] {
        art_folder_written = true;
        const fs::path dir =
            fs::temp_directory_path() / ("ehsi-render-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const auto& [id, picture] : TestPictures()) {
            char name[16];
            std::snprintf(name, sizeof name, "%x.bmp", id);
            const std::vector<uint8_t> bytes = draw::EncodeDibFile(picture);
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        return dir.string();
    }();
    return folder;
}

// Cairo and fontconfig keep their font caches to the end; freeing them keeps the leak checker
// quiet. The pictures' folder goes too.
class SuiteEnd : public ::testing::Environment {
  public:
    void TearDown() override {
        draw::ReleaseFontCaches();
        if (art_folder_written) {
            std::error_code ignored;
            fs::remove_all(TestArtFolder(), ignored);
        }
    }
};
const ::testing::Environment* const suite_end = ::testing::AddGlobalTestEnvironment(new SuiteEnd);

struct Point {
    double x;
    double y;
};

struct Region {
    int left;
    int top;
    int right;  // past the last pixel
    int bottom;
};
// The compass display, where the card, the bar and the pointers are; and the lateral scale.
constexpr Region Display{.left = 40, .top = 40, .right = 290, .bottom = 290};
constexpr Region LateralScale{.left = 40, .top = 286, .right = 290, .bottom = 312};
constexpr Region GlideslopeColumn{.left = 280, .top = 90, .right = 315, .bottom = 250};

// The middle of the pixels of a region that are close to a colour, or none.
std::optional<Point> Centroid(const Frame& frame, uint32_t colour, Region region = Display,
                              int tolerance = 40) {
    const double scale = frame.width() / 325.0;
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = static_cast<int>(region.top * scale); y < region.bottom * scale; ++y) {
        for (int x = static_cast<int>(region.left * scale); x < region.right * scale; ++x) {
            const uint32_t p = frame.Pixel(x, y);
            bool near = true;
            for (int shift : {0, 8, 16}) {
                near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                        static_cast<int>((colour >> shift) & 0xFF)) <= tolerance;
            }
            if (near) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    }
    if (n == 0) {
        return std::nullopt;
    }
    return Point{sx / n, sy / n};
}

// The direction of a point seen from a centre, in degrees clockwise from straight up, in
// [0, 360).
double Bearing(Point p, Point centre) {
    const double degrees = std::atan2(p.x - centre.x, centre.y - p.y) * 180.0 / std::numbers::pi;
    return std::fmod(degrees + 360.0, 360.0);
}

double AngleApart(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Where the needles turn and where the compass card turns, in face coordinates.
constexpr Point NeedlePivot{164.0, 165.0};
constexpr Point CardCentre{165.0, 164.0};

class RenderTest : public GaugeTest {
  protected:
    RenderTest() : artwork_(TestArtFolder()), renderer_(artwork_) {}

    // Draws under these host failures, which stay in force until the next draw.
    Frame Draw(const std::set<uint32_t>& failures = {}, int size = 0) {
        host().ClearFailures();
        for (uint32_t key : failures) {
            host().SetFailure(key, true);
        }
        return renderer_.Draw(host(), {.size = size});
    }

    // A NAV1 localizer straight ahead: the course pointer points up.
    void StraightLocalizer(double deviation) {
        Set(Token::Heading, 45.0);
        Set(Token::Nav1Course, 44.5);  // course - heading + 0.5 = 0
        SetInt(Token::Nav1Code, 0x80);
        Set(Token::Nav1Signal, 1.0);
        Set(Token::Nav1Deviation, deviation);
        Pass();
    }

    draw::Artwork artwork_;
    draw::Renderer renderer_;
};

TEST_F(RenderTest, CompassCardBringsTheHeadingToTheTop) {
    // The card turns counter-clockwise by the heading: at 90 the E stands at the top and the N
    // at the left.
    for (const double heading : {0.0, 90.0, 180.0, 270.0, 359.6, 33.0}) {
        Set(Token::Heading, heading);
        Pass();
        const Frame frame = Draw();
        const std::optional<Point> east = Centroid(frame, RoseEast);
        const std::optional<Point> north = Centroid(frame, RoseNorth);
        ASSERT_TRUE(east && north) << heading;
        EXPECT_LT(AngleApart(Bearing(*east, CardCentre), 90.0 - heading), 1.5) << heading;
        EXPECT_LT(AngleApart(Bearing(*north, CardCentre), -heading), 1.5) << heading;
    }
    Set(Token::Heading, 90.0);
    Pass();
    const Frame frame = Draw();
    EXPECT_NEAR(Centroid(frame, RoseEast)->x, CardCentre.x, 1.0);
    EXPECT_LT(Centroid(frame, RoseEast)->y, CardCentre.y - 70);
}

TEST_F(RenderTest, CourseRightOfTheHeadingPutsTheArrowHeadRightOfTheTop) {
    Set(Token::Heading, 100.0);
    Set(Token::Nav1Course, 130.0);
    Pass();
    ASSERT_DOUBLE_EQ(Value(Element::CoursePointer), 30.5);
    const std::optional<Point> head = Centroid(Draw(), CourseHead);
    ASSERT_TRUE(head);
    EXPECT_GT(head->x, NeedlePivot.x + 40);
    EXPECT_LT(head->y, NeedlePivot.y - 80);
    EXPECT_NEAR(Bearing(*head, NeedlePivot), 30.5, 1.0);
}

TEST_F(RenderTest, DeviationBarAndLocalizerPointerMoveToTheSameSide) {
    for (const double deviation : {-127.0, -60.0, -10.0, 10.0, 60.0, 127.0}) {
        StraightLocalizer(deviation);
        const Frame frame = Draw();
        const std::optional<Point> bar = Centroid(frame, Bar);
        const std::optional<Point> localizer = Centroid(frame, Localizer, LateralScale);
        ASSERT_TRUE(bar && localizer) << deviation;
        const double bar_shift = bar->x - NeedlePivot.x;
        const double localizer_shift = localizer->x - (162 + 3.5);
        EXPECT_GT(bar_shift * localizer_shift, 0.0) << deviation;
        EXPECT_NEAR(bar_shift, 0.4 * deviation, 0.75) << deviation;
        EXPECT_NEAR(localizer_shift, 0.5 * deviation, 0.75) << deviation;
    }
}

TEST_F(RenderTest, FullScaleDeviationPutsTheBarOnTheOuterDot) {
    for (const double deviation : {127.0, -127.0}) {
        StraightLocalizer(deviation);
        const Frame frame = Draw();
        // The outer dot on the bar's side, as the course pointer draws it.
        const double side = deviation > 0 ? 1.0 : -1.0;
        std::optional<Point> outer;
        for (int x = 0; x < frame.width(); ++x) {
            const int probe = static_cast<int>(NeedlePivot.x + side * (x + 1));
            if (probe < 0 || probe >= frame.width()) {
                break;
            }
            if (frame.Pixel(probe, 165) == CourseDot) {
                outer = Point{probe + 0.5, 165};
            }
        }
        ASSERT_TRUE(outer);
        const std::optional<Point> bar = Centroid(frame, Bar);
        ASSERT_TRUE(bar);
        EXPECT_NEAR(bar->x, outer->x - side * 3.0, 1.5) << "the bar sits on the dot's middle";
    }
}

TEST_F(RenderTest, BearingPointersAtRelativeBearingZeroPointUp) {
    Set(Token::Heading, 200.0);
    Set(Token::Nav2RelBearing, 0.0);
    Set(Token::AdfRelBearing, 0.0);
    Pass();
    const Frame frame = Draw();
    for (const uint32_t head : {Pointer1Head, Pointer2Head}) {
        const std::optional<Point> p = Centroid(frame, head);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x, NeedlePivot.x, 1.0);
        EXPECT_LT(p->y, NeedlePivot.y - 90);
    }
    // At 90 the picture stands as painted, pointing right.
    Set(Token::AdfRelBearing, 90.0);
    Pass();
    const std::optional<Point> right = Centroid(Draw(), Pointer2Head);
    ASSERT_TRUE(right);
    EXPECT_GT(right->x, NeedlePivot.x + 90);
    EXPECT_NEAR(right->y, NeedlePivot.y, 1.0);
}

TEST_F(RenderTest, HostFailuresTwentyAndTwentyOneDarkenTheScreenButNotTheBezel) {
    StraightLocalizer(20.0);
    struct Case {
        std::set<uint32_t> failures;
        bool dark;
    };
    for (const Case& c : {Case{{}, false}, Case{{19}, false}, Case{{20}, true}, Case{{21}, true},
                          Case{{20, 21}, true}}) {
        const Frame frame = Draw(c.failures);
        EXPECT_EQ(Centroid(frame, RoseNorth).has_value(), !c.dark);
        EXPECT_EQ(Centroid(frame, Bar).has_value(), !c.dark);
        EXPECT_EQ(Centroid(frame, Localizer, LateralScale).has_value(), !c.dark);
        EXPECT_EQ(frame.Pixel(2, 2), Face) << "the bezel stays";
        for (size_t i = 0; i < host::ElementCount; ++i) {
            const auto element = static_cast<Element>(i);
            EXPECT_EQ(host::ElementDrawn(host(), element),
                      !Hidden(element) && (element == Element::Background || !c.dark))
                << host::ElementNames[i];
        }
    }
}

TEST_F(RenderTest, HiddenElementsAndIconsWithoutAPictureAreNotDrawn) {
    StraightLocalizer(0.0);
    SetInt(Token::Nav1Code, 0);  // no localizer: the pointer hides itself
    Pass();
    ASSERT_TRUE(Hidden(Element::LocalizerPointer));
    const Frame frame = Draw();
    EXPECT_FALSE(Centroid(frame, Localizer, LateralScale));
    EXPECT_FALSE(Centroid(frame, GlidePointer, GlideslopeColumn));
    EXPECT_EQ(host::IconImage(host(), Element::GlideslopeScale), -1);
    EXPECT_EQ(frame.Pixel(288 + 10, 108 + 50), Face);
    // The annunciator shows the picture its index selects: VOR1 is 0x1110, GPS 0x1116.
    EXPECT_EQ(frame.Pixel(15 + 7, 55 + 30), AnnunciatorColour(0));
    ASSERT_TRUE(host().ClickControl(host::Control::Nav, MouseButton::Left).taken());
    ASSERT_TRUE(host().ClickControl(host::Control::Nav, MouseButton::Left).taken());
    Pass();
    ASSERT_EQ(host::IconImage(host(), Element::SourceAnnunciator), 6);
    EXPECT_EQ(Draw().Pixel(15 + 7, 55 + 30), AnnunciatorColour(6));
}

// An icon shows the picture its callback's value selects, truncated toward zero (so -0.5 is the
// first), while one of its pictures stands there: from 0 to one less than its count; otherwise
// none.
TEST(IconImageTest, OnlyAValueOfOneOfItsPicturesSelectsOne) {
    IconElement icon{.header = {.kind = ElementKind::Icon}, .image_count = 4};
    const struct {
        double value;
        int image;
    } rows[] = {
        {0.0, 0},  {2.9, 2},  {3.0, 3},   {3.99, 3},          {4.0, -1},
        {4.5, -1}, {-0.5, 0}, {-1.0, -1}, {std::nan(""), -1}, {INFINITY, -1},
    };
    for (const auto& row : rows) {
        hostcore::ElementResult result{.element = &icon.header,
                                       .value = {row.value, 0.0, 0.0},
                                       .has_value = {true, false, false}};
        EXPECT_EQ(host::IconImage(icon.header, result), row.image) << row.value;
    }
    const hostcore::ElementResult still{.element = &icon.header};
    EXPECT_EQ(host::IconImage(icon.header, still), 0) << "no callback: the first picture";
}

TEST_F(RenderTest, PureBlackIsTransparentWhereTheFlagsSaySo) {
    // The failure cross (flags 0x7) shows its red band but lets the face show round it.
    Set(Token::Nav1Signal, 0.0);
    Pass();
    ASSERT_EQ(host::IconImage(host(), Element::FailureCross), 0);
    const Frame frame = Draw();
    EXPECT_EQ(frame.Pixel(100 + 60, 291 + 10), Cross);
    EXPECT_EQ(frame.Pixel(100 + 5, 291 + 2), Face);
    // Readouts on pure black (0x8006) draw no box; those on (16, 16, 16) do.
    EXPECT_EQ(frame.Pixel(47, 12), Face);        // CdiIdentReadout's corner
    EXPECT_EQ(frame.Pixel(145, 12), 0x101010u);  // HeadingReadout's corner
}

TEST_F(RenderTest, HostileValuesDrawNothingAndSpoilNothingDrawnAfterThem) {
    // Values that are not finite, or move a picture far off the face, leave their element out;
    // bytes that are not text show as question marks. Everything after them is still drawn.
    Set(Token::Heading, std::numeric_limits<double>::quiet_NaN());
    Set(Token::Nav1Course, 1e300);
    SetInt(Token::Nav1Code, 0x80);
    Set(Token::Nav1Signal, 1.0);
    Set(Token::Nav1Deviation, std::numeric_limits<double>::infinity());
    Set(Token::AdfRelBearing, -std::numeric_limits<double>::infinity());
    Set(Token::Nav2RelBearing, 1e308);
    SetInt(Token::Nav1ToFrom, 1);
    SetText(Token::Nav1Ident, "\xff\xfe\x01");
    Pass();
    const Frame frame = Draw();
    EXPECT_EQ(cairo_surface_status(frame.surface()), CAIRO_STATUS_SUCCESS);
    EXPECT_FALSE(Centroid(frame, RoseNorth));
    EXPECT_FALSE(Centroid(frame, Localizer, LateralScale));
    EXPECT_EQ(frame.Pixel(15 + 7, 55 + 30), AnnunciatorColour(1)) << "LOC1, after them";
    EXPECT_EQ(frame.Pixel(140 + 8, 85 + 20), 0xE0E0E0u) << "TO, after them";
}

TEST_F(RenderTest, ReadoutsShowTheirTextInTheirColour) {
    Set(Token::Heading, 47.0);
    Pass();
    ASSERT_EQ(host().text(Element::HeadingReadout), "047");
    const Frame frame = Draw();
    int white = 0;
    for (int y = 12; y < 12 + 16; ++y) {
        for (int x = 145; x < 145 + 40; ++x) {
            const uint32_t p = frame.Pixel(x, y);
            white += (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p >> 16) > 0xC0;
        }
    }
    EXPECT_GT(white, 20) << "white text in the heading box";
    // Nothing of a readout spills out of its box.
    EXPECT_EQ(frame.Pixel(144, 20), Face);
    EXPECT_EQ(frame.Pixel(185, 20), Face);
    EXPECT_EQ(renderer_.FontFor("No Such Face Anywhere"), draw::FallbackFont);
}

TEST_F(RenderTest, LargerSizesScaleTheDrawing) {
    Set(Token::Heading, 30.0);
    Pass();
    const Frame small = Draw();
    const Frame large = Draw({}, 650);
    ASSERT_EQ(large.width(), 650);
    ASSERT_EQ(large.height(), 650);
    const Point a = *Centroid(small, RoseEast);
    const Point b = *Centroid(large, RoseEast);
    EXPECT_NEAR(b.x, 2 * a.x, 1.0);
    EXPECT_NEAR(b.y, 2 * a.y, 1.0);
}

// ---------------------------------------------------------------------------------------------
// The bitmap reader

std::vector<uint8_t> Bytes(const Picture& p) {
    return draw::EncodeDibFile(p);
}

TEST(DibTest, ReadsWhatItWritesInFileAndResourceForm) {
    Picture p = Blank(5, 3);
    Fill(p, 0, 0, 4, 0, 0x112233);
    Fill(p, 2, 1, 3, 2, 0xFF8000);
    const std::vector<uint8_t> file = Bytes(p);
    Picture back;
    std::string error;
    ASSERT_TRUE(draw::DecodeDib(file, &back, &error)) << error;
    EXPECT_EQ(back.width, 5u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_EQ(back.pixels, p.pixels);
    // The resource form has no file header; the pixels follow the palette.
    const std::vector<uint8_t> resource(file.begin() + 14, file.end());
    ASSERT_TRUE(draw::DecodeDib(resource, &back, &error)) << error;
    EXPECT_EQ(back.pixels, p.pixels);
    // A negative height stores the rows from the top down.
    std::vector<uint8_t> top_down = file;
    const int32_t height = -3;
    std::memcpy(&top_down[22], &height, 4);
    ASSERT_TRUE(draw::DecodeDib(top_down, &back, &error)) << error;
    EXPECT_EQ(back.At(0, 2), 0x112233u);
    EXPECT_EQ(back.At(0, 0), 0u);
}

TEST(DibTest, RejectsDamagedOrUnsupportedBitmaps) {
    Picture p = Blank(4, 4, 0x010203);
    p.pixels[0] = 0x040506;
    const std::vector<uint8_t> good = Bytes(p);
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> value;  // written at offset; empty: cut the file there
        const char* says;
    };
    const Case cases[] = {
        {"cut in the file header", 10, {}, "truncated"},
        {"cut in the pixels", good.size() - 3, {}, "truncated pixel data"},
        {"24 bits a pixel", 28, {24, 0}, "not an uncompressed 8-bit"},
        {"compressed", 30, {1, 0, 0, 0}, "not an uncompressed 8-bit"},
        {"no width", 18, {0, 0, 0, 0}, "bad bitmap size"},
        {"huge", 18, {0, 0, 0, 0x10}, "bad bitmap size"},
        {"palette of 300", 46, {0x2C, 1, 0, 0}, "palette of 300"},
        {"pixel beyond the palette", 14 + 40 + 2 * 4, {7}, "uses palette entry 7 of 2"},
        {"pixels before the palette", 10, {20, 0, 0, 0}, "truncated pixel data"},
        {"header size beyond the file", 14, {0xFF, 0xFF, 0, 0}, "bad information header size"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.value.empty()) {
            bytes.resize(c.offset);
        } else {
            std::copy(c.value.begin(), c.value.end(),
                      bytes.begin() + static_cast<ptrdiff_t>(c.offset));
        }
        Picture out;
        std::string error;
        EXPECT_FALSE(draw::DecodeDib(bytes, &out, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

// ---------------------------------------------------------------------------------------------
// Golden frames of the real artwork, reviewed by a person. `./ehsi expectations` rewrites them
// (a run that rewrites them fails, so that it cannot pass unseen); a failing comparison leaves the
// frame and a difference picture in golden-diff/ of the build. Without the artwork they fail:
// the test build always draws it.

constexpr int GoldenChannelTolerance = 24;
constexpr double GoldenPixelShare = 0.0005;  // of the pixels may differ by more than that

class GoldenTest : public GaugeTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(EHSI_ART_DIR) / "1000.bmp"))
            << "no artwork in '" EHSI_ART_DIR "': build the ehsi_art target";
        GaugeTest::SetUp();
        artwork_.emplace(EHSI_ART_DIR);
        renderer_.emplace(*artwork_);
        SetTick(1000);
    }

    void SetTick(double tick) { host().SetTick(tick); }

    // An ILS on NAV1, a VOR on NAV2 and an NDB, straight in on course 052.
    void IlsApproach() {
        Set(Token::Heading, 52.0);
        Set(Token::HeadingBug, 60.0);
        Set(Token::Nav1Course, 52.0);
        SetInt(Token::Nav1Code, 0xC0);
        Set(Token::Nav1Signal, 1.0);
        SetText(Token::Nav1Ident, "IBRN");
        SetInt(Token::Nav1ToFrom, 1);
        Set(Token::Nav1GlideFlag, 1.0);
        Set(Token::Nav1RelBearing, 3.0);
        Set(Token::Nav1DmeDistance, 6.5);
        Set(Token::Nav2Signal, 1.0);
        SetText(Token::Nav2Ident, "SPR");
        Set(Token::Nav2RelBearing, 300.0);
        Set(Token::Nav2DmeDistance, 16.4);
        Set(Token::AdfSignal, 1.0);
        Set(Token::AdfRelBearing, 30.0);
        Set(Token::GpsGroundSpeed, 64.0);
    }

    void Passes(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            host().AdvanceTicks(1);
            Pass();
        }
    }

    void ExpectGolden(const std::string& name, const std::set<uint32_t>& failures = {}) {
        host().ClearFailures();
        for (uint32_t key : failures) {
            host().SetFailure(key, true);
        }
        const Frame frame = renderer_->Draw(host(), {.size = 0});
        const fs::path reference = fs::path(EHSI_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
        std::string error;
        if (std::getenv("EHSI_UPDATE_EXPECTATIONS")) {
            fs::create_directories(reference.parent_path());
            ASSERT_TRUE(frame.WritePng(reference.string(), &error)) << error;
            FAIL() << "wrote " << reference << "; review and commit it, and run the test again";
        }
        cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
        const bool readable = cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS;
        Frame want(expected);
        ASSERT_TRUE(readable) << "no reference " << reference << " (./ehsi expectations writes it)";
        ASSERT_EQ(want.width(), frame.width());
        ASSERT_EQ(want.height(), frame.height());
        // The difference picture: the reference dimmed, with every pixel off by more than the
        // tolerance in red.
        cairo_surface_t* diff =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width(), frame.height());
        auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(diff));
        const int stride = cairo_image_surface_get_stride(diff) / 4;
        int differing = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const uint32_t a = frame.Pixel(x, y);
                const uint32_t b = want.Pixel(x, y);
                int worst = 0;
                for (int shift : {0, 8, 16}) {
                    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
                }
                const bool off = worst > GoldenChannelTolerance;
                differing += off;
                out[y * stride + x] = off ? 0xFF0000 : (b >> 2) & 0x3F3F3F;
            }
        }
        cairo_surface_mark_dirty(diff);
        Frame difference(diff);
        const int allowed = static_cast<int>(GoldenPixelShare * frame.width() * frame.height());
        if (differing > allowed) {
            const fs::path dir = fs::absolute("golden-diff");
            fs::create_directories(dir);
            frame.WritePng((dir / (name + ".png")).string(), &error);
            difference.WritePng((dir / (name + ".diff.png")).string(), &error);
            ADD_FAILURE() << name << ": " << differing << " pixels differ from " << reference
                          << " (at most " << allowed << " may); see " << dir / (name + ".png")
                          << " and " << dir / (name + ".diff.png");
        }
    }

    std::optional<draw::Artwork> artwork_;
    std::optional<draw::Renderer> renderer_;
};

TEST_F(GoldenTest, IlsCentred) {
    IlsApproach();
    Passes(2);
    ExpectGolden("ils_centred");
}

TEST_F(GoldenTest, FullScaleDeviation) {
    IlsApproach();
    Set(Token::Heading, 40.0);
    Set(Token::Nav1RelBearing, 15.0);
    Set(Token::Nav1Deviation, 127.0);
    Set(Token::Nav1GlideDeviation, -127.0);
    Passes(2);
    ExpectGolden("full_scale_deviation");
}

TEST_F(GoldenTest, GpsLegWithCrossTrackError) {
    IlsApproach();
    Set(Token::Heading, 118.0);
    Set(Token::Nav1Course, 125.0);
    SetText(Token::GpsWaypointIdent, "TOPAZ");
    Set(Token::GpsWaypointBearing, 2.2);  // radians: 126 degrees
    Set(Token::GpsWaypointBearingDeg, 126.05);
    Set(Token::GpsWaypointDistance, 44000.0);
    Set(Token::GpsCrossTrack, -4000.0);  // 2.16 nautical miles
    for (host::Control control : {host::Control::Nav, host::Control::Nav, host::Control::Brg}) {
        ASSERT_TRUE(host().ClickControl(control, MouseButton::Left).taken());
    }
    Passes(7);
    ASSERT_EQ(host::IconImage(host(), Element::SourceAnnunciator), 6);
    ExpectGolden("gps_cross_track");
}

TEST_F(GoldenTest, FailureCrossWithoutAStation) {
    IlsApproach();
    Set(Token::Nav1Signal, 0.0);
    SetInt(Token::Nav1Code, 0);
    SetInt(Token::Nav1ToFrom, 0);
    Passes(2);
    ASSERT_EQ(host::IconImage(host(), Element::FailureCross), 0);
    ExpectGolden("failure_cross");
}

TEST_F(GoldenTest, Heading359Point6) {
    IlsApproach();
    Set(Token::Heading, 359.6);
    Set(Token::HeadingBug, 0.0);
    Set(Token::Nav1Course, 5.0);
    Set(Token::Nav1Deviation, -40.0);
    Passes(2);
    ASSERT_EQ(host().text(Element::HeadingReadout), "360");
    ExpectGolden("heading_359_6");
}

TEST_F(GoldenTest, ScreenDarkUnderHostFailure) {
    IlsApproach();
    Passes(2);
    ExpectGolden("host_failure_20", {20});
}

// A renderer asked for frames of ever new sizes (a page resized, a window dragged) keeps what it
// prepares for a size only for the last few: its memory stays bounded however many sizes it saw.
TEST_F(RenderTest, DrawingAtEverNewSizesKeepsMemoryBounded) {
    constexpr int Sizes = 24;
    for (int size = 600; size < 600 + Sizes; ++size) {
        Draw({}, size);
    }
    const size_t after_first = test::LiveHeapBytes();
    for (int size = 600 + Sizes; size < 600 + 2 * Sizes; ++size) {
        Draw({}, size);
    }
    const size_t after_second = test::LiveHeapBytes();
    EXPECT_LT(after_second, after_first + 4 * 1024 * 1024)
        << "grew from " << after_first << " to " << after_second << " bytes";
}

}  // namespace
}  // namespace ehsi::test
