/*
 * Draws figure text, filled boxes and dashed lines either through Cairo or as SVG elements, and
 * places the scale bar and measurement labels on top of those two back ends. Callers give points
 * with y growing upwards from the bottom edge; each canvas flips y against its height. The
 * renderers compute positions once, from widths measured with Pango, and issue the same canvas
 * calls whichever back end receives them. Their pixel overloads wrap a caller's buffer in a
 * BitmapContext and then run the same drawing code. Measuring and Cairo drawing share the font
 * setup, so a label takes up the width that was reserved for it.
 */
#include "QUIBRender/Export/FigureCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBRender/Export/Shell.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

namespace {

// Unhinted outlines and metrics, so a width never depends on the device.
void unhinted(PangoContext* context) {
    // Pango copies the options, so they are destroyed here. Turning off rounded glyph positions
    // keeps fractional advances, which would otherwise be snapped to whole units and change the
    // measured width.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

// The caller frees the result. The absolute size is in canvas units times PANGO_SCALE, so Pango's
// resolution setting does not rescale it.
PangoFontDescription* description(const FigureFont& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, "Nimbus Sans");
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
    return d;
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

// The layout holds its own reference to the context and its own copy of the description and text,
// so the caller may release its own. Single-paragraph mode keeps a line feed in a label from
// starting a second line.
Layout layout(PangoContext* context, std::string_view text, const FigureFont& font) {
    Layout l(pango_layout_new(context));
    PangoFontDescription* d = description(font);
    pango_layout_set_font_description(l.get(), d);
    pango_font_description_free(d);
    pango_layout_set_single_paragraph_mode(l.get(), TRUE);
    // The length is passed because a string_view need not end in a null byte.
    pango_layout_set_text(l.get(), text.data(), int(text.size()));
    return l;
}

// Pango objects are not shared between threads: one measuring context each.
PangoContext* measuringContext() {
    // Built on a thread's first measurement and released when the thread ends. The map is declared
    // before the context because the context is created from it.
    struct Holder {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* context = pango_font_map_create_context(map);
        Holder() { unhinted(context); }
        ~Holder() {
            g_object_unref(context);
            g_object_unref(map);
        }
    };
    thread_local Holder holder;
    return holder.context;
}

// Gets the same unhinted setup as the measuring context; if the two differed, drawn text would no
// longer match its measured width.
Layout layoutFor(cairo_t* ctx, std::string_view text, const FigureFont& font) {
    PangoContext* context = pango_cairo_create_context(ctx);
    unhinted(context);
    Layout l = layout(context, text, font);
    g_object_unref(context);
    return l;
}

// Moves to the layout's top-left so its baseline starts at the point.
void moveToBaseline(cairo_t* ctx, PangoLayout* l, FigurePoint point, double height) {
    // Pango draws from the layout's top-left and reports the baseline as a distance below it. With
    // height 100, y 10 and a baseline of 9, the layout starts at 100 - 10 - 9 = 81.
    const double baseline = double(pango_layout_get_baseline(l)) / PANGO_SCALE;
    cairo_move_to(ctx, point.x, height - point.y - baseline);
}

// Writes the value unescaped, so text that may hold markup characters has to go through xmlEscaped
// first, as the font family does.
std::string attribute(std::string_view name, std::string_view value) {
    std::string out = " ";
    out += name;
    out += "=\"";
    out += value;
    out += "\"";
    return out;
}

} // namespace

double FigureFont::measure(std::string_view text) const {
    if (text.empty()) return 0;
    Layout l = layout(measuringContext(), text, *this);
    PangoRectangle logical;
    // Takes the logical rectangle and not the ink one, so spaces at the ends of the text count
    // towards the width.
    pango_layout_get_extents(l.get(), nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

void CairoCanvas::fill(FigureRect rect, double red, double green, double blue, double alpha) {
    cairo_set_source_rgba(ctx, red, green, blue, alpha);
    // Cairo wants the top edge: with canvas height 100, a box at y 10 of height 20 starts at 100 -
    // 10 - 20 = 70.
    cairo_rectangle(ctx, rect.x, height - rect.y - rect.height, rect.width, rect.height);
    cairo_fill(ctx);
}

void CairoCanvas::dashed(const std::vector<std::pair<FigurePoint, FigurePoint>>& segments, double width, double dash,
                         double grey, const std::optional<Colour>& tint) {
    // Line width and dash pattern would otherwise stay on the context and affect later strokes,
    // such as a halo.
    cairo_save(ctx);
    if (tint)
        cairo_set_source_rgba(ctx, tint->r, tint->g, tint->b, 1);
    else
        cairo_set_source_rgba(ctx, grey, grey, grey, 1);
    cairo_set_line_width(ctx, width);
    const double pattern[] = {dash, dash};
    cairo_set_dash(ctx, pattern, 2, 0);
    // The segments form one path with a single stroke, so the colour and dash are set once. A
    // tint, when given, replaces the grey.
    for (const auto& [a, b] : segments) {
        cairo_move_to(ctx, a.x, height - a.y);
        cairo_line_to(ctx, b.x, height - b.y);
    }
    cairo_stroke(ctx);
    cairo_restore(ctx);
}

void CairoCanvas::text(std::string_view string, FigurePoint point, const FigureFont& font, double grey) {
    if (string.empty()) return;
    Layout l = layoutFor(ctx, string, font);
    cairo_set_source_rgba(ctx, grey, grey, grey, 1);
    moveToBaseline(ctx, l.get(), point, height);
    pango_cairo_show_layout(ctx, l.get());
}

void CairoCanvas::haloText(std::string_view string, FigurePoint point, const FigureFont& font, double fillGrey,
                           double strokeGrey, double strokeWidth) {
    if (string.empty()) return;
    Layout l = layoutFor(ctx, string, font);
    cairo_save(ctx);
    // The glyphs are shown as text, so a PDF's labels can be found and
    // copied; only the halo over them is a path.
    cairo_set_source_rgba(ctx, fillGrey, fillGrey, fillGrey, 1);
    moveToBaseline(ctx, l.get(), point, height);
    pango_cairo_show_layout(ctx, l.get());
    // Clears the current path so the stroke covers only the glyph outlines. This also drops the
    // current point, so the baseline move is repeated.
    cairo_new_path(ctx);
    moveToBaseline(ctx, l.get(), point, height);
    pango_cairo_layout_path(ctx, l.get());
    cairo_set_source_rgba(ctx, strokeGrey, strokeGrey, strokeGrey, 1);
    cairo_set_line_width(ctx, strokeWidth);
    cairo_stroke(ctx);
    cairo_restore(ctx);
}

// Borrows the pixels as Cairo's ARGB32, premultiplied 32-bit words in native byte order; the
// buffer must outlive this object. An unusable size or a Cairo failure returns early, so callers
// check valid() before using the canvas.
BitmapContext::BitmapContext(std::span<std::uint8_t> pixels, int width, int height) {
    // Dividing avoids an overflow that width * height * 4 could cause, and the width test comes
    // first to rule out division by zero. A 100 by 50 image needs 20000 bytes: 20000 / 4 / 100 =
    // 50 rows.
    if (width < 1 || height < 1 || pixels.size() / 4 / std::size_t(width) < std::size_t(height)) return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // Rows must be packed with no padding, since the size check counts exactly four bytes per
    // pixel.
    if (stride != width * 4) return;
    surface_ = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return;
    context_ = cairo_create(surface_);
    if (cairo_status(context_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(context_);
        // Cleared so that the destructor does not destroy the context a second time.
        context_ = nullptr;
        return;
    }
    canvas_ = CairoCanvas(context_, double(height));
}

BitmapContext::~BitmapContext() {
    // The context goes before its surface, and the flush makes sure pending drawing has reached
    // the caller's pixels.
    if (context_) cairo_destroy(context_);
    if (surface_) {
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }
}

// Drops zeros only after a decimal point, so "10" keeps its zero while "1.50" becomes "1.5" and
// "2.00" becomes "2". A small negative value that rounds to "-0" is written as "0".
std::string SVGCanvas::number(double value, int decimals) {
    std::string text = numbers::fixed(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string SVGCanvas::colour(double red, double green, double blue) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (double c : {red, green, blue}) {
        // Clamps to 0..255 before splitting into two hex digits: 0.12 * 255 = 30.6 rounds to 31,
        // written "1f".
        const int v = c >= 1 ? 255 : int(std::lround(std::max(c, 0.0) * 255));
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

void SVGCanvas::fill(FigureRect rect, double red, double green, double blue, double alpha) {
    // Written as negated comparisons so that a NaN size is dropped along with zero and negative
    // ones.
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    std::string e = "<rect";
    e += attribute("x", number(rect.x));
    // SVG's y is the top edge measured downwards, so the box's upper side is the one flipped.
    e += attribute("y", number(height - (rect.y + rect.height)));
    e += attribute("width", number(rect.width));
    e += attribute("height", number(rect.height));
    e += attribute("fill", colour(red, green, blue));
    if (alpha < 1) e += attribute("fill-opacity", number(alpha));
    elements.push_back(e + "/>");
}

void SVGCanvas::dashed(const std::vector<std::pair<FigurePoint, FigurePoint>>& segments, double width, double dash,
                       double grey, const std::optional<Colour>& tint) {
    if (segments.empty()) return;
    std::string d;
    for (const auto& [a, b] : segments) {
        if (!d.empty()) d += " ";
        // Each segment is its own move and line: with height 100, (10, 20) to (30, 20) gives "M 10
        // 80 L 30 80".
        d += "M " + number(a.x) + " " + number(height - a.y) + " L " + number(b.x) + " " + number(height - b.y);
    }
    std::string e = "<path";
    e += attribute("d", d);
    e += attribute("fill", "none");
    e += attribute("stroke", tint ? colour(tint->r, tint->g, tint->b) : colour(grey, grey, grey));
    e += attribute("stroke-width", number(width));
    e += attribute("stroke-dasharray", number(dash) + " " + number(dash));
    elements.push_back(e + "/>");
}

namespace {

// A <text> element's start through its fill, without the closing ">".
std::string textStart(const SVGCanvas& canvas, FigurePoint point, const FigureFont& font, double grey) {
    std::string e = "<text";
    e += attribute("x", SVGCanvas::number(point.x));
    // SVG places text by its baseline, so unlike the Cairo path no baseline offset is subtracted.
    e += attribute("y", SVGCanvas::number(canvas.height - point.y));
    e += attribute("font-family", text::xmlEscaped(font.family()));
    e += attribute("font-size", SVGCanvas::number(font.size));
    // Weight is read from the PostScript name, whereas the Pango description uses the bold flag; a
    // new font has to agree in both.
    if (text::lowercased(font.postScriptName()).find("bold") != std::string::npos)
        e += attribute("font-weight", "bold");
    e += attribute("fill", SVGCanvas::colour(grey, grey, grey));
    return e;
}

} // namespace

void SVGCanvas::text(std::string_view string, FigurePoint point, const FigureFont& font, double grey) {
    if (string.empty()) return;
    std::string e = textStart(*this, point, font, grey);
    // Without this attribute a viewer may collapse runs of spaces in a label.
    e += attribute("xml:space", "preserve");
    elements.push_back(e + ">" + text::xmlEscaped(string) + "</text>");
}

void SVGCanvas::haloText(std::string_view string, FigurePoint point, const FigureFont& font, double fillGrey,
                         double strokeGrey, double strokeWidth) {
    if (string.empty()) return;
    // SVG paints the fill first and the stroke over it, as the raster does.
    std::string e = textStart(*this, point, font, fillGrey);
    e += attribute("stroke", colour(strokeGrey, strokeGrey, strokeGrey));
    e += attribute("stroke-width", number(strokeWidth));
    e += attribute("xml:space", "preserve");
    elements.push_back(e + ">" + text::xmlEscaped(string) + "</text>");
}

// A lightness of exactly 0.5 counts as light and so gets the dark ink.
bool FigureInk::isDark(const Colour& ground) { return OKLab::lightness(ground.r, ground.g, ground.b) < 0.5f; }
double FigureInk::grey(const Colour& ground) { return isDark(ground) ? 0.92 : 0.12; }

namespace {

// The bar's length, label and where they stand; none when the bar is left out.
struct PlacedBar {
    // Lengths are already multiplied by the scale, and margin serves both as the gap at the right
    // edge and as the bar's height above the bottom.
    double length, x, margin;
    FigureFont font;
    std::string label;
};

// Shared by draw and box so that the reported rectangle follows what is drawn.
std::optional<PlacedBar> placedBar(double width, double scale, double pointsPerAngstrom, double points) {
    const auto bar = Shell::scaleBar(pointsPerAngstrom, 96);
    const double length = bar.points * scale;
    // Leaves the bar out when it is no longer than 4 points or takes 45% of the width or more; the
    // negated tests also reject NaN.
    if (!(bar.points > 0) || !(bar.angstroms > 0) || !(4 * scale < length) || !(length < 0.45 * width))
        return std::nullopt;
    const FigureFont font = FigureFont::helvetica(points * scale);
    std::string label = Shell::scaleBarLabel(bar.angstroms);
    const double f = font.size, margin = 1.6 * f;
    // Works back from the right edge. For width 300, font size 10, a bar of 96 and a label 30
    // wide, the margin is 16 and x = 300 - (5 + 96 + 30) - 16 = 153, so the label ends at 284.
    const double x = width - (0.5 * f + length + ScaleBarRenderer::measure(label, font)) - margin;
    return PlacedBar{length, x, margin, font, std::move(label)};
}

} // namespace

// The height parameter is unnamed because positions are measured up from the bottom edge.
void ScaleBarRenderer::draw(FigureCanvas& canvas, double width, double, double scale, double pointsPerAngstrom,
                            double points, const Colour& ground) {
    const auto bar = placedBar(width, scale, pointsPerAngstrom, points);
    if (!bar) return;
    const double g = FigureInk::grey(ground);
    canvas.fill({bar->x, bar->margin, bar->length, 1.6 * scale}, g, g, g, 1);
    // The label starts half a font size after the bar, the same gap placedBar reserved; changing
    // one without the other moves the label off its margin.
    canvas.text(bar->label, {bar->x + bar->length + 0.5 * bar->font.size, bar->margin - 0.3 * bar->font.size},
                bar->font, g);
}

std::optional<FigureRect> ScaleBarRenderer::box(double width, double scale, double pointsPerAngstrom, double points) {
    const auto bar = placedBar(width, scale, pointsPerAngstrom, points);
    if (!bar) return std::nullopt;
    const double f = bar->font.size;
    // From the label's baseline, a descender below and the ring of Å above.
    const double bottom = bar->margin - 0.3 * f - 0.25 * f;
    // Takes the higher of the bar's top and the label's top. With font size 10, margin 16 and
    // scale 1, the bottom is 10.5 and the top is max(17.6, 23) = 23.
    const double top = std::max(bar->margin + 1.6 * scale, bar->margin - 0.3 * f + f);
    return FigureRect{bar->x, bottom, width - bar->margin - bar->x, top - bottom};
}

void ScaleBarRenderer::draw(std::span<std::uint8_t> pixels, int width, int height, double pointsPerAngstrom,
                            double points, int dpi, const Colour& ground) {
    BitmapContext context(pixels, width, height);
    if (!context.valid()) return;
    // Sizes are in points at 72 per inch, so 144 dpi gives a scale of 2. The 72.0 keeps the
    // division from being an integer one.
    draw(context.canvas(), width, height, dpi / 72.0, pointsPerAngstrom, points, ground);
}

const std::optional<Colour>& MeasurementRenderer::dashTint() {
    // Computed on the first call and then shared; C++ makes this initialisation thread-safe. When
    // the palette has no such hue the result is empty and the dashes fall back to the grey ink.
    static const std::optional<Colour> tint = []() -> std::optional<Colour> {
        const auto hue = Palette::angle("yellow");
        if (!hue) return std::nullopt;
        return OKLab::resolve(0.68f, 0.17f, *hue);
    }();
    return tint;
}

// Line ends arrive as fractions of the picture with y measured from the top, so they are flipped
// here into the canvas's upward y. On a 200 by 100 canvas, (0.25, 0.2) becomes (50, 80).
void MeasurementRenderer::draw(const std::vector<MeasurementLines::Placed>& lines, FigureCanvas& canvas, double width,
                               double height, double scale, double points, const Colour& ground) {
    if (lines.empty()) return;
    const FigureFont font = FigureFont::helvetica(scale * points);
    const double g = FigureInk::grey(ground);
    std::vector<std::pair<FigurePoint, FigurePoint>> segments;
    segments.reserve(lines.size());
    for (const auto& line : lines)
        segments.push_back({{line.ax * width, (1 - line.ay) * height}, {line.bx * width, (1 - line.by) * height}});
    // The dashes are drawn before the labels so that the text lies over the lines.
    canvas.dashed(segments, scale, std::max(2 * scale, 2.5 * scale), g, dashTint());
    for (const auto& line : lines) {
        // Half of this width is subtracted from the segment's midpoint to centre the label, and
        // its baseline sits 0.3 of the font size above the midpoint.
        const double w = ScaleBarRenderer::measure(line.text, font);
        canvas.text(
            line.text,
            {width * (line.ax + line.bx) / 2 - w / 2, height * ((1 - line.ay) + (1 - line.by)) / 2 + 0.3 * font.size},
            font, g);
    }
}

void MeasurementRenderer::draw(const std::vector<MeasurementLines::Placed>& lines, std::span<std::uint8_t> pixels,
                               int width, int height, double points, int dpi, const Colour& ground) {
    // Returns before any Cairo surface is created when there is nothing to draw.
    if (lines.empty()) return;
    BitmapContext context(pixels, width, height);
    if (!context.valid()) return;
    draw(lines, context.canvas(), width, height, dpi / 72.0, points, ground);
}

} // namespace quib
