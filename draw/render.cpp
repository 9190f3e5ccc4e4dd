// The drawing of the element chain as the host's view shows it: pictures, needles, sprites, icons,
// sliders and texts, with Cairo; used by the render command, the bench page and the tests.
#include "draw/render.h"

#include "draw/png_writer.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>

namespace ehsi::draw {

using host::AxisRotation;
using host::AxisX;
using host::AxisY;
using host::ElementView;
using host::GaugeView;
using host::Host;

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
    return WriteSurfacePng(surface_.get(), path, FastPngLevel, error);
}

// ---------------------------------------------------------------------------------------------
// What is drawn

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

// What the renderer keeps for one frame size: the frame's base (black under the first element,
// when that is a still picture: drawn once, copied into each frame) and the sprites' window masks.
// A base resampled at a size that is not a whole multiple of the design takes longer to draw than
// the rest of the frame.
struct Renderer::Sized {
    int size = 0;
    double design = 0;
    // What the base was drawn from: the first element's picture, flags and place.
    struct BaseKey {
        uint32_t artwork = 0;
        uint32_t flags = 0;
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const BaseKey&) const = default;
    };
    std::optional<BaseKey> base_key;
    SurfacePtr base;
    // By the mask's artwork id.
    std::map<uint32_t, DeviceMask> windows;
};

// What the renderer keeps from frame to frame: every picture made ready once, what belongs to the
// last few frame sizes, the frame it draws into, and each readout's font and glyphs.
struct Renderer::Surfaces {
    // By artwork id and transparency; null when the artwork has no such picture.
    std::map<std::pair<uint32_t, bool>, std::unique_ptr<PreparedPicture>> pictures;
    // By the mask's artwork id.
    std::map<uint32_t, MaskDisc> discs;
    // The sizes drawn last, the latest first: a page at 1x and one at 2x each keep theirs, and a
    // client asking for every size in turn holds no more than these.
    std::vector<std::unique_ptr<Sized>> sizes;
    // Reused while nobody else holds it; a new one when the last frame is still held.
    SurfacePtr frame;
    // By chain position.
    std::vector<TextRun> texts;
};

// A readout's scaled font, set up once per frame size, and the glyphs of its last text, placed.
struct Renderer::TextRun {
    const StringElement* record = nullptr;
    int frame_size = 0;
    struct FontRelease {
        void operator()(cairo_scaled_font_t* font) const { cairo_scaled_font_destroy(font); }
    };
    std::unique_ptr<cairo_scaled_font_t, FontRelease> font;
    double baseline = 0;                // from the middle of the box down to the baseline
    std::string text;                   // the bytes the glyphs were made from
    std::string printable;              // those bytes as drawn
    std::vector<cairo_glyph_t> glyphs;  // in design pixels, centred in the element's box
};

Renderer::Renderer(Artwork& artwork) : artwork_(artwork), surfaces_(new Surfaces) {}
Renderer::~Renderer() = default;

const PreparedPicture* Renderer::Prepared(uint32_t artwork, bool transparent) {
    const auto key = std::make_pair(artwork, transparent);
    auto found = surfaces_->pictures.find(key);
    if (found != surfaces_->pictures.end()) {
        return found->second.get();
    }
    std::unique_ptr<PreparedPicture> prepared;
    if (const Picture* picture = artwork_.Find(artwork)) {
        prepared = std::make_unique<PreparedPicture>(*picture, transparent);
    }
    return surfaces_->pictures.emplace(key, std::move(prepared)).first->second.get();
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
    host::BuildView(host, &view_);
    const double design = host.gauge().design_size ? host.gauge().design_size : design::DesignSize;
    return Draw(view_, design, options.size);
}

Frame Renderer::Draw(const GaugeView& view, double design, int size) {
    if (size <= 0) {
        size = static_cast<int>(design);
    }
    SurfacePtr& frame = surfaces_->frame;
    if (!frame || cairo_image_surface_get_width(frame.get()) != size ||
        cairo_surface_get_reference_count(frame.get()) != 1) {
        frame.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
    }
    surfaces_->texts.resize(view.elements.size());
    Sized& sized = SizedFor(size, design);
    const double scale = size / design;
    // The base replaces everything the last frame left.
    const bool based = CopyBase(view, sized, scale, frame.get());
    cairo_t* cr = cairo_create(frame.get());
    cairo_scale(cr, scale, scale);
    if (!based) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    for (size_t i = based ? 1 : 0; i < view.elements.size(); ++i) {
        const ElementView& element = view.elements[i];
        if (!element.drawn) {
            continue;
        }
        cairo_save(cr);
        DrawElement(cr, element, i, scale, size);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(frame.get());
    return Frame(cairo_surface_reference(frame.get()));
}

Renderer::Sized& Renderer::SizedFor(int size, double design) {
    std::vector<std::unique_ptr<Sized>>& sizes = surfaces_->sizes;
    auto found = std::find_if(sizes.begin(), sizes.end(), [&](const std::unique_ptr<Sized>& s) {
        return s->size == size && s->design == design;
    });
    if (found == sizes.end()) {
        if (sizes.size() == KeptSizes) {
            sizes.pop_back();
        }
        auto fresh = std::make_unique<Sized>();
        fresh->size = size;
        fresh->design = design;
        sizes.push_back(std::move(fresh));
        found = sizes.end() - 1;
    }
    std::rotate(sizes.begin(), found, found + 1);
    return *sizes.front();
}

// When the first element is a still picture that is drawn, the frame starts as black under it,
// drawn once for the size and the picture and copied in; false, and nothing copied, otherwise.
bool Renderer::CopyBase(const GaugeView& view, Sized& sized, double scale, cairo_surface_t* frame) {
    if (view.elements.empty() || !view.elements[0].drawn ||
        view.elements[0].kind() != ElementKind::StaticImage) {
        return false;
    }
    const ElementHeader& header = *view.elements[0].record;
    const Sized::BaseKey key{
        .artwork = header.artwork, .flags = header.flags, .x = header.x, .y = header.y};
    if (!sized.base || sized.base_key != key) {
        sized.base.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sized.size, sized.size));
        cairo_t* cr = cairo_create(sized.base.get());
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        DrawElement(cr, view.elements[0], 0, scale, sized.size);
        cairo_destroy(cr);
        cairo_surface_flush(sized.base.get());
        sized.base_key = key;
    }
    if (cairo_surface_status(sized.base.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS) {
        return false;
    }
    cairo_surface_flush(frame);
    std::memcpy(cairo_image_surface_get_data(frame), cairo_image_surface_get_data(sized.base.get()),
                static_cast<size_t>(cairo_image_surface_get_stride(frame)) * sized.size);
    cairo_surface_mark_dirty(frame);
    return true;
}

void Renderer::DrawElement(cairo_t* cr, const ElementView& element, size_t index, double scale,
                           int size) {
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
            return DrawString(cr, element, surfaces_->texts[index], size);
    }
}

// A picture at the element's position, moved by dx and dy design pixels; drawn with its
// transparency unless the caller asks for it opaque.
void Renderer::DrawPicture(cairo_t* cr, const ElementView& element, uint32_t artwork, double dx,
                           double dy, double scale, bool transparent) {
    const ElementHeader& header = *element.record;
    if (const PreparedPicture* picture = Prepared(artwork, transparent)) {
        PaintPicture(cr, *picture, header.x + dx, header.y + dy, FilterFor(header.flags, scale),
                     nullptr);
    }
}

void Renderer::DrawPicture(cairo_t* cr, const ElementView& element, uint32_t artwork, double dx,
                           double dy, double scale) {
    DrawPicture(cr, element, artwork, dx, dy, scale,
                (element.record->flags & DrawTransparent) != 0);
}

// The pivot point of the picture sits on the position; positive angles turn it clockwise on the
// screen.
void Renderer::DrawNeedle(cairo_t* cr, const ElementView& element, double scale) {
    const ElementHeader& header = *element.record;
    const PreparedPicture* picture =
        Prepared(header.artwork, (header.flags & DrawTransparent) != 0);
    const std::optional<double> turn = TurnRadians(AxisValue(element, AxisX));
    if (!picture || !turn) {
        return;
    }
    cairo_translate(cr, header.x, header.y);
    cairo_rotate(cr, *turn);
    PaintPicture(cr, *picture, -header.reference_x, -header.reference_y,
                 FilterFor(header.flags, scale), nullptr);
}

// The window of a sprite whose artwork id is followed by a mask picture, drawn once for each frame
// size; null without a mask picture.
const DeviceMask* Renderer::SpriteWindow(cairo_t* cr, const ElementHeader& header, MaskDisc* disc) {
    const uint32_t id = header.artwork + 1;
    const Picture* mask = artwork_.Find(id);
    if (!mask) {
        return nullptr;
    }
    auto [entry, fresh] = surfaces_->discs.try_emplace(id);
    if (fresh) {
        entry->second = FindMaskDisc(*mask);
    }
    *disc = entry->second;
    // The size being drawn is the latest.
    auto [window, made] = surfaces_->sizes.front()->windows.try_emplace(id);
    if (made) {
        window->second =
            MakeWindowMask(cr, header.x, header.y, mask->width, mask->height, header.reference_x,
                           header.reference_y, disc->found ? disc->radius : 0.0);
    }
    return &window->second;
}

// The picture turns about the centre of its mask's disc (the mask is the picture that follows the
// sprite's artwork id, and shares its top-left corner), and that point lies on the reference point.
// The window is a rectangle of the mask's size at the position, cut down to the disc. Turned
// counter-clockwise by value x rotation scale; the x and y values move the texture under the
// window: a positive product moves the picture left (up) along its own turned axes.
void Renderer::DrawSprite(cairo_t* cr, const ElementView& element, double scale) {
    const ElementHeader& header = *element.record;
    const auto& sprite = reinterpret_cast<const SpriteElement&>(header);
    const PreparedPicture* picture =
        Prepared(header.artwork, (header.flags & DrawTransparent) != 0);
    const std::optional<double> turn =
        TurnRadians(AxisValue(element, AxisRotation) * sprite.rotation_scale);
    const double dx = AxisValue(element, AxisX) * sprite.x_scale;
    const double dy = AxisValue(element, AxisY) * sprite.y_scale;
    if (!picture || !turn || !UsableOffset(dx) || !UsableOffset(dy)) {
        return;
    }
    MaskDisc disc;
    const DeviceMask* window = SpriteWindow(cr, header, &disc);
    const double pivot_x = disc.found ? disc.centre_x : picture->width() / 2.0;
    const double pivot_y = disc.found ? disc.centre_y : picture->height() / 2.0;
    cairo_translate(cr, header.reference_x, header.reference_y);
    cairo_rotate(cr, -*turn);
    cairo_translate(cr, -dx, -dy);
    PaintPicture(cr, *picture, -pivot_x, -pivot_y, FilterFor(header.flags, scale), window);
}

// One line, centred both ways in the element's box, on its background colour unless that is pure
// black drawn transparent. The glyphs are made again only when the text changes.
void Renderer::DrawString(cairo_t* cr, const ElementView& element, TextRun& run, int size) {
    const auto& string = reinterpret_cast<const StringElement&>(*element.record);
    const double width = string.box_width;
    const double height = string.box_height;
    if (!(width > 0 && height > 0)) {
        return;
    }
    cairo_rectangle(cr, string.header.x, string.header.y, width, height);
    cairo_clip(cr);
    const bool transparent = (string.header.flags & DrawTransparent) != 0;
    if (!(transparent && (string.background_colour & 0xFFFFFF) == 0)) {
        const Rgb back = FromColourRef(string.background_colour);
        cairo_set_source_rgb(cr, back.red, back.green, back.blue);
        cairo_paint(cr);
    }
    if (element.text.empty()) {
        return;
    }
    if (run.record != &string || run.frame_size != size) {
        SetReadoutFont(cr, string, run, size);
    }
    if (run.text != element.text) {
        PlaceGlyphs(cr, string, element.text, run);
    }
    const Rgb ink = FromColourRef(string.text_colour);
    cairo_set_scaled_font(cr, run.font.get());
    cairo_set_source_rgb(cr, ink.red, ink.green, ink.blue);
    cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
}

// The element's face (or the fallback) sized to its box: the line's height fits the box, and so
// does the widest text the element may hold. Kept as the scaled font Cairo makes of it for this
// frame size.
void Renderer::SetReadoutFont(cairo_t* cr, const StringElement& string, TextRun& run, int size) {
    cairo_save(cr);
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
    cairo_font_extents_t unit;
    cairo_font_extents(cr, &unit);
    cairo_text_extents_t digit;
    cairo_text_extents(cr, "0", &digit);
    const int chars = std::max(string.max_chars, 1);
    const double line = unit.ascent + unit.descent;
    double font_size = 0.9 * string.box_height / (line > 0 ? line : 1.0);
    if (digit.x_advance > 0) {
        font_size = std::min(font_size, 0.95 * string.box_width / (chars * digit.x_advance));
    }
    cairo_set_font_size(cr, font_size);
    run.baseline = (unit.ascent - unit.descent) * font_size / 2;
    run.font.reset(cairo_scaled_font_reference(cairo_get_scaled_font(cr)));
    run.record = &string;
    run.frame_size = size;
    run.text.clear();
    run.glyphs.clear();
    cairo_restore(cr);
}

// The glyphs of the text, plain ASCII only (a byte the font cannot show is drawn as a question
// mark), centred in the element's box on the font's line. The line starts where Cairo's path would
// put it: at the nearest 256th of a device pixel, as a move to that point followed by the text
// would start it.
void Renderer::PlaceGlyphs(cairo_t* cr, const StringElement& string, const std::string& text,
                           TextRun& run) {
    run.text = text;
    run.printable = text;
    for (char& c : run.printable) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    run.glyphs.clear();
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const int length = static_cast<int>(run.printable.size());
    if (cairo_scaled_font_text_to_glyphs(run.font.get(), 0, 0, run.printable.data(), length,
                                         &glyphs, &count, nullptr, nullptr,
                                         nullptr) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(run.font.get(), glyphs, count, &extents);
    cairo_glyph_free(glyphs);
    double x = string.header.x + (string.box_width - extents.x_advance) / 2;
    double y = string.header.y + string.box_height / 2.0 + run.baseline;
    cairo_move_to(cr, x, y);
    cairo_get_current_point(cr, &x, &y);
    cairo_new_path(cr);
    glyphs = nullptr;
    if (cairo_scaled_font_text_to_glyphs(run.font.get(), x, y, run.printable.data(), length,
                                         &glyphs, &count, nullptr, nullptr,
                                         nullptr) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    run.glyphs.assign(glyphs, glyphs + count);
    cairo_glyph_free(glyphs);
}

void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace ehsi::draw
