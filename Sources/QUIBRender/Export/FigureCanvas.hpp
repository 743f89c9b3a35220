#pragma once

// The flat 2-D ink of a figure: the canvas, its cairo and SVG forms, the scale bar and measurements.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBStyle/Colour/Colour.hpp"

// cairo's handles, declared here so only the canvas's own sources include cairo.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace quib {

// Helvetica or Helvetica-Bold at a size in canvas units. Text is set in
// Nimbus Sans, its metric twin, so widths are the same on every machine.
struct FigureFont {
    bool bold = false;
    double size = 0;

    static FigureFont helvetica(double size) { return {false, size}; }
    static FigureFont helveticaBold(double size) { return {true, size}; }
    std::string_view family() const { return "Helvetica"; }
    std::string_view postScriptName() const { return bold ? "Helvetica-Bold" : "Helvetica"; }
    // The typographic width of the text set as one line.
    double measure(std::string_view text) const;
    friend bool operator==(const FigureFont&, const FigureFont&) = default;
};

struct FigurePoint {
    double x = 0, y = 0;
    friend bool operator==(const FigurePoint&, const FigurePoint&) = default;
};
struct FigureRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Flat 2-D ink in figure units, origin at the bottom-left, y up.
class FigureCanvas {
public:
    virtual ~FigureCanvas() = default;
    // Channels 0 to 1, not premultiplied.
    virtual void fill(FigureRect rect, double red, double green, double blue, double alpha) = 0;
    // One opaque dashed path, dashes and gaps both `dash` long, in the tint
    // when there is one, else the grey level.
    virtual void dashed(const std::vector<std::pair<FigurePoint, FigurePoint>>& segments, double width, double dash,
                        double grey, const std::optional<Colour>& tint) = 0;
    // One line, its baseline starting at `point`, opaque grey.
    virtual void text(std::string_view string, FigurePoint point, const FigureFont& font, double grey) = 0;
    // The same line with a halo: glyphs filled in one grey, then their
    // outline stroked `strokeWidth` wide in another over them.
    virtual void haloText(std::string_view string, FigurePoint point, const FigureFont& font, double fillGrey,
                          double strokeGrey, double strokeWidth) = 0;
};

// Draws through a cairo context whose device space has y down from the top
// of a surface `height` units high (an image surface or a PDF page).
class CairoCanvas : public FigureCanvas {
public:
    CairoCanvas(cairo_t* context, double height) : ctx(context), height(height) {}
    void fill(FigureRect rect, double red, double green, double blue, double alpha) override;
    void dashed(const std::vector<std::pair<FigurePoint, FigurePoint>>& segments, double width, double dash,
                double grey, const std::optional<Colour>& tint) override;
    void text(std::string_view string, FigurePoint point, const FigureFont& font, double grey) override;
    void haloText(std::string_view string, FigurePoint point, const FigureFont& font, double fillGrey,
                  double strokeGrey, double strokeWidth) override;

    cairo_t* ctx;
    double height;
};

// A cairo image surface laid over figure pixels in place: premultiplied
// B,G,R,A bytes, rows top first, no padding. Not valid when the pixels are
// fewer than width x height x 4 or the size is not positive.
class BitmapContext {
public:
    BitmapContext(std::span<std::uint8_t> pixels, int width, int height);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;
    bool valid() const { return context_ != nullptr; }
    CairoCanvas& canvas() { return canvas_; }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* context_ = nullptr;
    CairoCanvas canvas_{nullptr, 0};
};

// Each call appends exactly one complete SVG element, or nothing.
class SVGCanvas : public FigureCanvas {
public:
    explicit SVGCanvas(double height) : height(height) {}
    void fill(FigureRect rect, double red, double green, double blue, double alpha) override;
    void dashed(const std::vector<std::pair<FigurePoint, FigurePoint>>& segments, double width, double dash,
                double grey, const std::optional<Colour>& tint) override;
    void text(std::string_view string, FigurePoint point, const FigureFont& font, double grey) override;
    void haloText(std::string_view string, FigurePoint point, const FigureFont& font, double fillGrey,
                  double strokeGrey, double strokeWidth) override;

    // Four decimals (or as many as asked), trailing zeros and a bare point
    // dropped, "-0" as "0".
    static std::string number(double value, int decimals = 4);
    // "#rrggbb", each channel clamped to 0 to 1 and rounded half away from zero.
    static std::string colour(double red, double green, double blue);

    double height;
    std::vector<std::string> elements;
};

// Light ink on a dark ground, dark ink on a light one.
struct FigureInk {
    FigureInk() = delete;
    static bool isDark(const Colour& ground);
    static double grey(const Colour& ground);
};

struct ScaleBarRenderer {
    ScaleBarRenderer() = delete;
    static double measure(std::string_view text, const FigureFont& font) { return font.measure(text); }
    // Into figure pixels at scale dpi / 72; nothing when the pixels are too few.
    static void draw(std::span<std::uint8_t> pixels, int width, int height, double pointsPerAngstrom, double points,
                     int dpi, const Colour& ground);
    // Onto any canvas at the given scale; the bar sits at the bottom edge.
    // Left out when no longer than 4 scale units or 45 % of the width or more.
    static void draw(FigureCanvas& canvas, double width, double height, double scale, double pointsPerAngstrom,
                     double points, const Colour& ground);
    // What the bar and its label cover, in the units draw uses (origin
    // bottom-left); none when the bar is left out.
    static std::optional<FigureRect> box(double width, double scale, double pointsPerAngstrom, double points);
};

struct MeasurementRenderer {
    MeasurementRenderer() = delete;
    // The palette's yellow at OKLCh lightness 0.68 and chroma 0.17.
    static const std::optional<Colour>& dashTint();
    static void draw(const std::vector<MeasurementLines::Placed>& lines, FigureCanvas& canvas, double width,
                     double height, double scale, double points, const Colour& ground);
    static void draw(const std::vector<MeasurementLines::Placed>& lines, std::span<std::uint8_t> pixels, int width,
                     int height, double points, int dpi, const Colour& ground);
};

} // namespace quib
