#pragma once

// A figure's key in one corner, and the short haloed labels at projected anchors.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBRender/Export/FigureCanvas.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBStyle/Colour/Legend.hpp"

namespace quib {

// A figure's key as a translucent chip in one corner: title, swatches with
// labels in as many columns as the height needs, and up to three note lines.
// Sized from the type size and resolution; left out when it would cover too
// much of the figure.
struct LegendRenderer {
    LegendRenderer() = delete;

    enum class Placement : std::uint8_t { bottomLeft, bottomRight, topLeft, topRight };

    // Figure pixels, origin bottom-left.
    struct Layout {
        double x = 0, y = 0, chipWidth = 0, chipHeight = 0, gap = 0, rowHeight = 0, swatch = 0;
        FigureFont font, titleFont;
        int perColumn = 0;
        double columnWidth = 0;
    };

    // None when there are no entries or the chip is not narrower than half
    // the figure and lower than 80 % of it.
    static std::optional<Layout> layout(const Legend& legend, int width, int height, Placement placement, double points,
                                        int dpi);
    // Nothing when the pixels are too few or there is no layout.
    static void draw(const Legend& legend, std::span<std::uint8_t> pixels, int width, int height, Placement placement,
                     double points, int dpi, bool dark);
    // The chip at a layout on any canvas.
    static void draw(const Legend& legend, FigureCanvas& canvas, const Layout& layout, bool dark);

    static double measure(std::string_view text, const FigureFont& font) { return font.measure(text); }
    // Shortened a character at a time with a trailing "…" until it fits; empty
    // when nothing fits, never a lone ellipsis.
    static std::string fit(std::string_view text, double width, const FigureFont& font);
    // Wrapped at spaces into at most `limit` (at least 1) lines; a word too
    // wide is cut only when it starts a line.
    static std::vector<std::string> lines(std::string_view text, double width, const FigureFont& font, int limit);
};

// Short bold labels with a contrasting halo at projected 3-D anchors.
struct LabelRenderer {
    LabelRenderer() = delete;

    struct Placed {
        std::string text;
        FigurePoint at;  // figure pixels, origin bottom-left
        float depth = 0; // clip w of the anchor
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    // None behind the eye or outside the view.
    static std::optional<Placed> place(std::string text, Vec3 point, const Mat4& viewProjection, int width, int height);
    static void draw(const std::vector<Placed>& labels, std::span<std::uint8_t> pixels, int width, int height,
                     double points, int dpi, bool dark);
    // Onto any canvas, `at` in canvas units and the bold type `size` units high.
    static void draw(const std::vector<Placed>& labels, FigureCanvas& canvas, double size, bool dark);
};

} // namespace quib
