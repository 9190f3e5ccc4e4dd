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

// The longest failure list this host reads; the gauge's has two records and the end mark.
constexpr int LongestFailureList = 64;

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
    if (result.hidden) {
        return false;
    }
    const FailureRecord* record = result.element->failures;
    for (int i = 0; record && i < LongestFailureList; ++i, ++record) {
        if (record->key == 0 && record->action == 0 && record->reserved == 0) {
            break;
        }
        if (record->action == FailureAction && failures.contains(record->key)) {
            return false;
        }
    }
    return true;
}

int IconImage(const Host& host, Element element) {
    const ElementResult& result = host.result(element);
    if (result.element->kind != ElementKind::Icon) {
        return -1;
    }
    const auto& icon = *reinterpret_cast<const IconElement*>(result.element);
    if (!result.has_value[AxisX]) {
        return 0;  // no callback: the first picture stands still
    }
    const double value = std::trunc(result.value[AxisX]);
    if (!(value >= 0.0) || value >= static_cast<double>(icon.image_count)) {
        return -1;
    }
    return static_cast<int>(value);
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
    const double design = host.gauge().design_size ? host.gauge().design_size : PaintedSize;
    const int size = options.size > 0 ? options.size : static_cast<int>(design);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double scale = size / design;
    cairo_scale(cr, scale, scale);
    for (size_t i = 0; i < host.element_count() && i < ElementCount; ++i) {
        if (ElementDrawn(host, static_cast<Element>(i), options.failures)) {
            cairo_save(cr);
            DrawElement(cr, host, i, scale);
            cairo_restore(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return Frame(surface);
}

void Renderer::DrawElement(cairo_t* cr, const Host& host, size_t index, double scale) {
    const ElementResult& result = host.result(index);
    const ElementHeader& header = *result.element;
    const uint32_t flags = header.flags;
    const bool transparent = (flags & DrawTransparent) != 0;
    auto value = [&result](int axis) { return result.has_value[axis] ? result.value[axis] : 0.0; };

    switch (header.kind) {
        case ElementKind::StaticImage: {
            if (cairo_surface_t* picture = Surface(header.artwork, transparent)) {
                PaintPicture(cr, picture, header.x, header.y, flags, scale);
            }
            return;
        }
        case ElementKind::Icon: {
            const int image = IconImage(host, static_cast<Element>(index));
            if (image < 0) {
                return;
            }
            if (cairo_surface_t* picture =
                    Surface(header.artwork + static_cast<uint32_t>(image), transparent)) {
                PaintPicture(cr, picture, header.x, header.y, flags, scale);
            }
            return;
        }
        case ElementKind::Slider: {
            const auto& slider = *reinterpret_cast<const SliderElement*>(&header);
            const double dx = value(AxisX) * slider.x_scale;
            const double dy = value(AxisY) * slider.y_scale;
            cairo_surface_t* picture = Surface(header.artwork, transparent);
            if (picture && UsableOffset(dx) && UsableOffset(dy)) {
                PaintPicture(cr, picture, header.x + dx, header.y + dy, flags, scale);
            }
            return;
        }
        case ElementKind::Needle: {
            // The pivot point of the picture sits on the position; positive angles turn it
            // clockwise on the screen.
            cairo_surface_t* picture = Surface(header.artwork, transparent);
            const std::optional<double> turn = TurnRadians(value(AxisX));
            if (!picture || !turn) {
                return;
            }
            cairo_translate(cr, header.x, header.y);
            cairo_rotate(cr, *turn);
            PaintPicture(cr, picture, -header.reference_x, -header.reference_y, flags, scale);
            return;
        }
        case ElementKind::Sprite: {
            const auto& sprite = *reinterpret_cast<const SpriteElement*>(&header);
            cairo_surface_t* picture = Surface(header.artwork, transparent);
            const std::optional<double> turn =
                TurnRadians(value(AxisRotation) * sprite.rotation_scale);
            const double dx = value(AxisX) * sprite.x_scale;
            const double dy = value(AxisY) * sprite.y_scale;
            if (!picture || !turn || !UsableOffset(dx) || !UsableOffset(dy)) {
                return;
            }
            // The picture turns about the centre of its mask's disc (the mask is the picture that
            // follows the sprite's artwork id, and shares its top-left corner), and that point lies
            // on the reference point. The window is a rectangle of the mask's size at the
            // position, cut down to the disc.
            const double width = cairo_image_surface_get_width(picture);
            const double height = cairo_image_surface_get_height(picture);
            double pivot_x = width / 2;
            double pivot_y = height / 2;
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
            // Turned counter-clockwise by value x rotation scale. The x and y values move the
            // texture under the window: a positive product moves the picture left (up) along its
            // own turned axes.
            cairo_translate(cr, header.reference_x, header.reference_y);
            cairo_rotate(cr, -*turn);
            cairo_translate(cr, -dx, -dy);
            PaintPicture(cr, picture, -pivot_x, -pivot_y, flags, scale);
            return;
        }
        case ElementKind::String: {
            const auto& string = *reinterpret_cast<const StringElement*>(&header);
            const double x = header.x;
            const double y = header.y;
            const double width = string.box_width;
            const double height = string.box_height;
            if (!(width > 0 && height > 0)) {
                return;
            }
            cairo_rectangle(cr, x, y, width, height);
            cairo_clip(cr);
            // A pure black background is not drawn when black is transparent.
            if (!(transparent && (string.background_colour & 0xFFFFFF) == 0)) {
                const Rgb back = FromColourRef(string.background_colour);
                cairo_set_source_rgb(cr, back.red, back.green, back.blue);
                cairo_paint(cr);
            }
            // Plain ASCII only: a byte the font cannot show is drawn as a question mark.
            std::string text = host.text(static_cast<Element>(index));
            for (char& c : text) {
                if (c < 0x20 || c > 0x7E) {
                    c = '?';
                }
            }
            if (text.empty()) {
                return;
            }
            const std::string face(string.font_face,
                                   strnlen(string.font_face, sizeof string.font_face));
            cairo_font_options_t* font_options = cairo_font_options_create();
            cairo_font_options_set_antialias(
                font_options, (flags & DrawSmooth) ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
            cairo_font_options_set_hint_style(font_options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(font_options, CAIRO_HINT_METRICS_OFF);
            cairo_set_font_options(cr, font_options);
            cairo_font_options_destroy(font_options);
            cairo_select_font_face(
                cr, FontFor(face).c_str(), CAIRO_FONT_SLANT_NORMAL,
                string.font_weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            // Sized to the box: the line's height fits the box, and so does the widest text the
            // element may hold.
            cairo_set_font_size(cr, 1.0);
            cairo_font_extents_t font;
            cairo_font_extents(cr, &font);
            cairo_text_extents_t digit;
            cairo_text_extents(cr, "0", &digit);
            const int chars = std::max(string.max_chars, 1);
            const double line = font.ascent + font.descent;
            double size = 0.9 * height / (line > 0 ? line : 1.0);
            if (digit.x_advance > 0) {
                size = std::min(size, 0.95 * width / (chars * digit.x_advance));
            }
            cairo_set_font_size(cr, size);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, text.c_str(), &extents);
            const Rgb ink = FromColourRef(string.text_colour);
            cairo_set_source_rgb(cr, ink.red, ink.green, ink.blue);
            // One line, centred both ways.
            cairo_move_to(cr, x + (width - extents.x_advance) / 2,
                          y + height / 2 + (font.ascent - font.descent) * size / 2);
            cairo_show_text(cr, text.c_str());
            return;
        }
    }
}

void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace ehsi::host
