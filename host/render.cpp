// The host substitute's drawing of the element chain: pictures, needles, sprites, icons, sliders
// and texts, with Cairo; used by the render command and the tests.
#include "host/render.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>

namespace ehsi::host {

namespace {

constexpr double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

struct Rgb {
    double red;
    double green;
    double blue;
};

// Colours are stored as 0x00BBGGRR.
Rgb FromColourRef(uint32_t colour) {
    return {.red = (colour & 0xFF) / 255.0,
            .green = ((colour >> 8) & 0xFF) / 255.0,
            .blue = ((colour >> 16) & 0xFF) / 255.0};
}

// The filter a picture is drawn with: smooth pictures are interpolated; the others are drawn
// pixel for pixel, as square blocks at whole-number sizes.
cairo_filter_t FilterFor(uint32_t flags, double scale) {
    if ((flags & DrawSmooth) == 0 && scale >= 1.0 && scale == std::floor(scale)) {
        return CAIRO_FILTER_NEAREST;
    }
    return CAIRO_FILTER_GOOD;
}

// A picture moved further than this many design pixels is far off the face and is not drawn.
// The limit also keeps values that are not finite numbers away from Cairo, whose drawing context
// draws nothing more once it has been handed one.
constexpr double LargestOffset = 10000.0;

bool UsableOffset(double pixels) {
    return std::fabs(pixels) <= LargestOffset;
}

// An angle in degrees as radians, brought within one turn first so that a large angle keeps its
// precision; none when it is not a finite number.
std::optional<double> TurnRadians(double degrees) {
    if (!std::isfinite(degrees)) {
        return std::nullopt;
    }
    return Radians(std::fmod(degrees, 360.0));
}

// A callback's value, or 0 for an axis without a callback.
double AxisValue(const ElementView& element, int axis) {
    return element.has_value[axis] ? element.value[axis] : 0.0;
}

// Plain ASCII only: a byte the font cannot show is drawn as a question mark.
std::string PrintableText(std::string text) {
    for (char& c : text) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return text;
}

void PaintPicture(cairo_t* cr, cairo_surface_t* surface, double x, double y, uint32_t flags,
                  double scale) {
    cairo_set_source_surface(cr, surface, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), FilterFor(flags, scale));
    cairo_paint(cr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Artwork

const Picture* Artwork::Find(uint32_t id) {
    auto found = pictures_.find(id);
    if (found != pictures_.end()) {
        return found->second.get();
    }
    char lower[16];
    char prefixed[16];
    std::snprintf(lower, sizeof lower, "%x.bmp", id);
    std::snprintf(prefixed, sizeof prefixed, "0x%x.bmp", id);
    std::unique_ptr<Picture> picture;
    for (const char* name : {lower, prefixed}) {
        const std::string path = folder_ + "/" + name;
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe) {
            continue;
        }
        std::fclose(probe);
        auto loaded = std::make_unique<Picture>();
        std::string why;
        if (ReadDibFile(path, loaded.get(), &why)) {
            picture = std::move(loaded);
        } else {
            error_ = why;
        }
        break;
    }
    return pictures_.emplace(id, std::move(picture)).first->second.get();
}

// ---------------------------------------------------------------------------------------------
// Frame

int Frame::width() const {
    return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0;
}
int Frame::height() const {
    return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0;
}

uint32_t Frame::Pixel(int x, int y) const {
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    uint32_t argb;
    std::memcpy(&argb, data + static_cast<ptrdiff_t>(y) * stride + x * 4, sizeof argb);
    return argb & 0xFFFFFF;
}

bool Frame::WritePng(const std::string& path, std::string* error) const {
    const cairo_status_t status = cairo_surface_write_to_png(surface_.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// What is drawn

bool ElementDrawn(const Host& host, Element element, const std::set<uint32_t>& failures) {
    const ElementResult& result = host.result(element);
    return !result.hidden && !FailedBy(result.element->failures, failures);
}

int IconImage(const Host& host, Element element) {
    const ElementResult& result = host.result(element);
    return IconImage(*result.element, result);
}

MaskDisc FindMaskDisc(const Picture& mask) {
    uint32_t left = mask.width, top = mask.height, right = 0, bottom = 0;
    for (uint32_t y = 0; y < mask.height; ++y) {
        for (uint32_t x = 0; x < mask.width; ++x) {
            if (mask.At(x, y) != PureBlack) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    MaskDisc disc;
    disc.found = right > left && bottom > top;
    if (disc.found) {
        disc.centre_x = (left + right) / 2.0;
        disc.centre_y = (top + bottom) / 2.0;
        disc.radius = std::max(right - left, bottom - top) / 2.0;
    }
    return disc;
}

// ---------------------------------------------------------------------------------------------
// Renderer

struct Renderer::Surfaces {
    struct Release {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    // By artwork id and transparency; null when the artwork has no such picture.
    std::map<std::pair<uint32_t, bool>, std::unique_ptr<cairo_surface_t, Release>> pictures;

    // By the mask's artwork id.
    std::map<uint32_t, MaskDisc> discs;
};

Renderer::Renderer(Artwork& artwork) : artwork_(artwork), surfaces_(new Surfaces) {}
Renderer::~Renderer() = default;

cairo_surface_t* Renderer::Surface(uint32_t artwork, bool transparent) {
    const auto key = std::make_pair(artwork, transparent);
    auto found = surfaces_->pictures.find(key);
    if (found != surfaces_->pictures.end()) {
        return found->second.get();
    }
    cairo_surface_t* surface = nullptr;
    if (const Picture* picture = artwork_.Find(artwork)) {
        const int width = static_cast<int>(picture->width);
        const int height = static_cast<int>(picture->height);
        surface = cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                             width, height);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                const uint32_t rgb =
                    picture->At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                // Premultiplied: a transparent pixel is all zero.
                row[x] = transparent && rgb == PureBlack ? 0 : 0xFF000000 | rgb;
            }
        }
        cairo_surface_mark_dirty(surface);
    }
    surfaces_->pictures.emplace(key, surface);
    return surface;
}

const std::string& Renderer::FontFor(const std::string& face) {
    auto found = fonts_.find(face);
    if (found != fonts_.end()) {
        return found->second;
    }
    bool installed = false;
    if (!face.empty()) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        installed = fonts && fonts->nfont > 0;
        if (fonts) {
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    return fonts_.emplace(face, installed ? face : std::string(FallbackFont)).first->second;
}

Frame Renderer::Draw(const Host& host, const RenderOptions& options) {
    BuildView(host, options.failures, &view_);
    const double design = host.gauge().design_size ? host.gauge().design_size : PaintedSize;
    return Draw(view_, design, options.size);
}

Frame Renderer::Draw(const GaugeView& view, double design, int size) {
    if (size <= 0) {
        size = static_cast<int>(design);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double scale = size / design;
    cairo_scale(cr, scale, scale);
    for (const ElementView& element : view.elements) {
        if (element.drawn) {
            cairo_save(cr);
            DrawElement(cr, element, scale);
            cairo_restore(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return Frame(surface);
}

void Renderer::DrawElement(cairo_t* cr, const ElementView& element, double scale) {
    switch (element.kind()) {
        case ElementKind::StaticImage:
            return DrawPicture(cr, element, element.record->artwork, 0.0, 0.0, scale);
        case ElementKind::Icon:
            if (element.image >= 0) {
                const uint32_t artwork =
                    element.record->artwork + static_cast<uint32_t>(element.image);
                DrawPicture(cr, element, artwork, 0.0, 0.0, scale);
            }
            return;
        case ElementKind::Slider: {
            const auto& slider = reinterpret_cast<const SliderElement&>(*element.record);
            const double dx = AxisValue(element, AxisX) * slider.x_scale;
            const double dy = AxisValue(element, AxisY) * slider.y_scale;
            if (UsableOffset(dx) && UsableOffset(dy)) {
                DrawPicture(cr, element, element.record->artwork, dx, dy, scale);
            }
            return;
        }
        case ElementKind::Needle:
            return DrawNeedle(cr, element, scale);
        case ElementKind::Sprite:
            return DrawSprite(cr, element, scale);
        case ElementKind::String:
            return DrawString(cr, element);
    }
}

// A picture at the element's position, moved by dx and dy design pixels.
void Renderer::DrawPicture(cairo_t* cr, const ElementView& element, uint32_t artwork, double dx,
                           double dy, double scale) {
    const ElementHeader& header = *element.record;
    if (cairo_surface_t* picture = Surface(artwork, (header.flags & DrawTransparent) != 0)) {
        PaintPicture(cr, picture, header.x + dx, header.y + dy, header.flags, scale);
    }
}

// The pivot point of the picture sits on the position; positive angles turn it clockwise on the
// screen.
void Renderer::DrawNeedle(cairo_t* cr, const ElementView& element, double scale) {
    const ElementHeader& header = *element.record;
    cairo_surface_t* picture = Surface(header.artwork, (header.flags & DrawTransparent) != 0);
    const std::optional<double> turn = TurnRadians(AxisValue(element, AxisX));
    if (!picture || !turn) {
        return;
    }
    cairo_translate(cr, header.x, header.y);
    cairo_rotate(cr, *turn);
    PaintPicture(cr, picture, -header.reference_x, -header.reference_y, header.flags, scale);
}

// The picture turns about the centre of its mask's disc (the mask is the picture that follows the
// sprite's artwork id, and shares its top-left corner), and that point lies on the reference point.
// The window is a rectangle of the mask's size at the position, cut down to the disc. Turned
// counter-clockwise by value x rotation scale; the x and y values move the texture under the
// window: a positive product moves the picture left (up) along its own turned axes.
void Renderer::DrawSprite(cairo_t* cr, const ElementView& element, double scale) {
    const ElementHeader& header = *element.record;
    const auto& sprite = reinterpret_cast<const SpriteElement&>(header);
    cairo_surface_t* picture = Surface(header.artwork, (header.flags & DrawTransparent) != 0);
    const std::optional<double> turn =
        TurnRadians(AxisValue(element, AxisRotation) * sprite.rotation_scale);
    const double dx = AxisValue(element, AxisX) * sprite.x_scale;
    const double dy = AxisValue(element, AxisY) * sprite.y_scale;
    if (!picture || !turn || !UsableOffset(dx) || !UsableOffset(dy)) {
        return;
    }
    double pivot_x = cairo_image_surface_get_width(picture) / 2.0;
    double pivot_y = cairo_image_surface_get_height(picture) / 2.0;
    if (const Picture* mask = artwork_.Find(header.artwork + 1)) {
        auto [entry, fresh] = surfaces_->discs.try_emplace(header.artwork + 1);
        if (fresh) {
            entry->second = FindMaskDisc(*mask);
        }
        const MaskDisc& disc = entry->second;
        cairo_rectangle(cr, header.x, header.y, mask->width, mask->height);
        cairo_clip(cr);
        if (disc.found) {
            pivot_x = disc.centre_x;
            pivot_y = disc.centre_y;
            cairo_arc(cr, header.reference_x, header.reference_y, disc.radius, 0,
                      2 * std::numbers::pi);
            cairo_clip(cr);
        }
    }
    cairo_translate(cr, header.reference_x, header.reference_y);
    cairo_rotate(cr, -*turn);
    cairo_translate(cr, -dx, -dy);
    PaintPicture(cr, picture, -pivot_x, -pivot_y, header.flags, scale);
}

// One line, centred both ways in the element's box, on its background colour unless that is pure
// black drawn transparent.
void Renderer::DrawString(cairo_t* cr, const ElementView& element) {
    const auto& string = reinterpret_cast<const StringElement&>(*element.record);
    const double x = string.header.x;
    const double y = string.header.y;
    const double width = string.box_width;
    const double height = string.box_height;
    if (!(width > 0 && height > 0)) {
        return;
    }
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    const bool transparent = (string.header.flags & DrawTransparent) != 0;
    if (!(transparent && (string.background_colour & 0xFFFFFF) == 0)) {
        const Rgb back = FromColourRef(string.background_colour);
        cairo_set_source_rgb(cr, back.red, back.green, back.blue);
        cairo_paint(cr);
    }
    const std::string text = PrintableText(element.text);
    if (text.empty()) {
        return;
    }
    cairo_font_extents_t unit;  // at size 1
    const double size = SetReadoutFont(cr, string, &unit);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const Rgb ink = FromColourRef(string.text_colour);
    cairo_set_source_rgb(cr, ink.red, ink.green, ink.blue);
    cairo_move_to(cr, x + (width - extents.x_advance) / 2,
                  y + height / 2 + (unit.ascent - unit.descent) * size / 2);
    cairo_show_text(cr, text.c_str());
}

// Selects the element's face (or the fallback) sized to its box: the line's height fits the box,
// and so does the widest text the element may hold. Returns the size, and the font's extents at
// size 1.
double Renderer::SetReadoutFont(cairo_t* cr, const StringElement& string,
                                cairo_font_extents_t* unit) {
    cairo_font_options_t* font_options = cairo_font_options_create();
    cairo_font_options_set_antialias(font_options, (string.header.flags & DrawSmooth)
                                                       ? CAIRO_ANTIALIAS_GRAY
                                                       : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(font_options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(font_options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, font_options);
    cairo_font_options_destroy(font_options);
    const std::string face(string.font_face, strnlen(string.font_face, sizeof string.font_face));
    cairo_select_font_face(
        cr, FontFor(face).c_str(), CAIRO_FONT_SLANT_NORMAL,
        string.font_weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 1.0);
    cairo_font_extents(cr, unit);
    cairo_text_extents_t digit;
    cairo_text_extents(cr, "0", &digit);
    const int chars = std::max(string.max_chars, 1);
    const double line = unit->ascent + unit->descent;
    double size = 0.9 * string.box_height / (line > 0 ? line : 1.0);
    if (digit.x_advance > 0) {
        size = std::min(size, 0.95 * string.box_width / (chars * digit.x_advance));
    }
    cairo_set_font_size(cr, size);
    return size;
}

void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace ehsi::host
