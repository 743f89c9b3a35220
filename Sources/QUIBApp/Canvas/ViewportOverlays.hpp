#pragma once

// What the canvas paints over its picture each frame: the placed labels, lines, callouts and marks, the scale bar, the legend's columns and the Ramachandran panel's layout.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBApp/Canvas/SiteMarks.hpp"
#include "QUIBData/Annotations/AssertedAnnotation.hpp"
#include "QUIBRender/Export/Shell.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"
#include "QUIBStyle/Colour/Legend.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

namespace quib {

// The 2-D ink over the live canvas, placed with the figure export's own
// placement code so a label sits where the exported figure puts it. Every
// frame projects afresh through the live camera; nothing is cached. Sizes are
// points, y down. Main actor only.
struct ViewportOverlays {
    ViewportOverlays() = delete;

    // What the canvas holds for one frame.
    struct Inputs {
        const Structure* structure = nullptr;
        std::vector<std::int64_t> labelled;
        const std::vector<MeasureResult>* measurements = nullptr;
        const std::vector<AssertedAnnotation>* assertions = nullptr;
    };
    // The placed items, each list farthest first.
    struct Frame {
        std::vector<ViewportLabels::Placed> labels;
        std::vector<MeasurementLines::Placed> lines;
        std::vector<ViewportLabels::Placed> callouts;
    };
    // Width over height, a height of 1 point or less counting as 1.
    static float aspect(double width, double height);
    static Frame place(const Inputs& inputs, const Camera& camera, double width, double height);

    // Screen points per ångström at the camera target for a view `height`
    // points high; 0 when the camera or the height gives no scale.
    static double pointsPerAngstrom(const Camera& camera, double height);
    // The bar: 1, 2 or 5 times a power of ten ångströms, at most 96 points long.
    static constexpr double scaleBarTarget = 96;
    static Shell::ScaleBar scaleBar(double pointsPerAngstrom) {
        return Shell::scaleBar(pointsPerAngstrom, scaleBarTarget);
    }

    // How far the figure furniture (the scale bar and the legend) is raised
    // from the canvas's foot: the panels' bottom inset, which is shared by
    // the process, unless that would leave it under this window's own strip.
    static double furnitureInset(double bottomInset, double stripHeight);

    // Consecutive columns of at most 10 entries, in entry order.
    static constexpr std::size_t legendColumn = 10;
    static std::vector<std::vector<Legend::Entry>> legendColumns(const Legend& legend);
    // A legend with entries that does not explain itself.
    static bool showsLegend(const std::optional<Legend>& legend);

    // A light amber for callouts and "allowed" Ramachandran points: the
    // palette's orange-to-yellow hue; the fallback when it names neither.
    static Colour amber(const Colour& fallback);
    // The Ramachandran outlier red; the fallback when the palette has no red.
    static Colour red(const Colour& fallback);
};

// The Ramachandran panel's layout and its clicks, in the plot's points.
struct RamachandranPanel {
    RamachandranPanel() = delete;
    static constexpr double hitRadius = 0.035;
    // The plot's side: the host's width less the ψ column, at least 60; 182 without one.
    static double side(std::optional<double> sideOverride);
    // The point under a release at (lx, ly) of a plot `side` points square, y down.
    static std::optional<RamachandranPlot::Placed> hit(double lx, double ly, double side,
                                                       const std::vector<RamachandranPlot::Placed>& placed);
    // How many outlier and allowed rows fit the spare height below the caption.
    struct Budget {
        std::int64_t outliers = 0, allowed = 0;
        friend bool operator==(const Budget&, const Budget&) = default;
    };
    // None when there is no list: spare not above 40, or nothing to list.
    static std::optional<Budget> budget(double spare, double measuredRow, std::int64_t outliers, std::int64_t allowed);

    // A row's height plus the list's spacing, until a row has been measured.
    static constexpr double unmeasuredRow = 15;
    // The lists as drawn: each heading counts all its points, the rows are
    // those the budget lets in, in plot order. A section with no rows has no
    // heading either.
    struct List {
        std::optional<std::string> outliersHeading, allowedHeading;
        std::vector<RamachandranPlot::Placed> outliers, allowed;
        friend bool operator==(const List&, const List&) = default;
    };
    static std::optional<List> list(const std::vector<RamachandranPlot::Placed>& placed, double spare,
                                    double measuredRow);
    // "ALA42/A" by the author chain; "residue" for an index outside the structure.
    static std::string rowLabel(const RamachandranPlot::Placed& point, const Structure& structure);
    // "φ -63° ψ 140°": whole degrees, halves away from zero.
    static std::string rowAngles(const RamachandranPlot::Placed& point);
};

} // namespace quib
