/*
 * Works out the layout of what lies over the canvas: labels, measurement lines, callouts, legend
 * columns and the lists of the Ramachandran panel. The functions keep no state and draw nothing;
 * they turn the structure, camera and sizes they are given into positions, rows and text. place
 * gathers one frame using a single aspect ratio, so that its parts line up. In the panel, list
 * sorts the points by region and asks budget how many rows of each fit.
 */
#include "QUIBApp/Canvas/ViewportOverlays.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QUIBCore/Numbers.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

// A height of 1 or less counts as 1, which keeps a view without a size from dividing by zero.
float ViewportOverlays::aspect(double width, double height) { return float(width / (height > 1 ? height : 1)); }

ViewportOverlays::Frame ViewportOverlays::place(const Inputs& inputs, const Camera& camera, double width,
                                                double height) {
    Frame frame;
    if (!inputs.structure) return frame;
    const Structure& structure = *inputs.structure;
    const float ratio = aspect(width, height);
    if (!inputs.labelled.empty()) frame.labels = ViewportLabels::place(inputs.labelled, structure, camera, ratio);
    if (inputs.measurements && !inputs.measurements->empty())
        frame.lines = MeasurementLines::place(*inputs.measurements, structure, camera, ratio);
    if (inputs.assertions && !inputs.assertions->empty()) {
        std::vector<ViewportLabels::Annotation> items;
        items.reserve(inputs.assertions->size());
        for (const AssertedAnnotation& annotation : *inputs.assertions) {
            // The set gives each residue once and in ascending order; the copy puts them into the
            // vector that an annotation takes.
            const std::set<std::int64_t> residues = annotation.residueIndices(structure);
            items.push_back({annotation.text(), std::vector<std::int64_t>(residues.begin(), residues.end())});
        }
        frame.callouts = ViewportLabels::placeAnnotations(items, structure, camera, ratio);
    }
    return frame;
}

double ViewportOverlays::pointsPerAngstrom(const Camera& camera, double height) {
    // Half the height, in the structure's units, that the view spans at the camera's distance. At
    // 90 degrees and distance 50 this is 50, so a view 600 points high has 600 / 100 = 6 points
    // per unit.
    const double t = std::tan(double(camera.fieldOfView) * std::numbers::pi / 360) * double(camera.distance);
    // Written as negated comparisons so that NaN is caught as well; the answer is then 0 and not
    // an endless or negative scale.
    if (!(t > 0) || !(height > 0) || !std::isfinite(t)) return 0;
    return height / (2 * t);
}

double ViewportOverlays::furnitureInset(double bottomInset, double stripHeight) {
    const double inset = std::max(0.0, bottomInset);
    // The inset is kept when the shell says the furniture clears the strip at that height;
    // otherwise the strip's own height is used.
    return Shell::figureFurnitureClears(inset, stripHeight) ? inset : stripHeight;
}

std::vector<std::vector<Legend::Entry>> ViewportOverlays::legendColumns(const Legend& legend) {
    std::vector<std::vector<Legend::Entry>> columns;
    // Entries run down one column before the next begins, and the last may be shorter. Were a
    // column 10 long, 23 entries would give 10, 10 and 3.
    for (std::size_t k = 0; k < legend.entries.size(); k += legendColumn)
        columns.emplace_back(legend.entries.begin() + std::ptrdiff_t(k),
                             legend.entries.begin() +
                                 std::ptrdiff_t(std::min(k + legendColumn, legend.entries.size())));
    return columns;
}

bool ViewportOverlays::showsLegend(const std::optional<Legend>& legend) {
    return legend && !legend->entries.empty() && !legend->isSelfEvident;
}

Colour ViewportOverlays::amber(const Colour& fallback) {
    const std::optional<float> orange = Palette::angle("orange"), yellow = Palette::angle("yellow");
    if (orange && yellow) {
        // Halfway round the shorter arc from orange to yellow.
        double delta = std::remainder(double(*yellow) - double(*orange), 360.0);
        // The remainder lies within -180..180, which picks the shorter arc. Adding 360 keeps the
        // sum positive for fmod: from 350 to 10 delta is 20, and 350 + 10 + 360 = 720 gives hue 0.
        double hue = std::fmod(double(*orange) + delta / 2 + 360.0, 360.0);
        return OKLab::resolve(0.68f, 0.17f, float(hue));
    }
    if (orange) return OKLab::resolve(0.68f, 0.17f, *orange);
    return fallback;
}

Colour ViewportOverlays::red(const Colour& fallback) {
    const std::optional<float> angle = Palette::angle("red");
    return angle ? OKLab::resolve(0.68f, 0.17f, *angle) : fallback;
}

double RamachandranPanel::side(std::optional<double> sideOverride) {
    // An override of 226 gives 200. One of 80 would give 54 and is raised to the floor of 60.
    return std::max(sideOverride ? *sideOverride - 26 : 182.0, 60.0);
}

std::optional<RamachandranPlot::Placed> RamachandranPanel::hit(double lx, double ly, double side,
                                                               const std::vector<RamachandranPlot::Placed>& placed) {
    // Also turns away NaN, before the divisions below.
    if (!(side > 0)) return std::nullopt;
    // The plot's vertical axis runs up while the panel's runs down. On a side of 200 the point
    // (50, 50) becomes (0.25, 0.75).
    return RamachandranPlot::hit(lx / side, 1 - ly / side, placed, hitRadius);
}

std::optional<RamachandranPanel::Budget> RamachandranPanel::budget(double spare, double measuredRow,
                                                                   std::int64_t outliers, std::int64_t allowed) {
    if (!(spare > 40) || (outliers < 1 && allowed < 1)) return std::nullopt;
    // A row that has not been measured may be 0; the floor of 8 keeps the division below valid.
    const double row = std::max(measuredRow, 8.0);
    // Each group that has points gives up one row for its heading. With 200 spare, rows of 20, 3
    // outliers and 10 allowed, 160 is left for 8 rows: all 3 outliers, then 5 allowed.
    const double available = spare - (outliers > 0 ? row : 0) - (allowed > 0 ? row : 0);
    const std::int64_t rows = std::max<std::int64_t>(1, std::int64_t(std::trunc(available / row)));
    Budget budget;
    // Outliers are served first, and the allowed points share what remains, which may be none.
    budget.outliers = std::min(rows, outliers);
    budget.allowed = std::max<std::int64_t>(0, std::min(rows - budget.outliers, allowed));
    return budget;
}

std::optional<RamachandranPanel::List> RamachandranPanel::list(const std::vector<RamachandranPlot::Placed>& placed,
                                                              double spare, double measuredRow) {
    List list;
    std::vector<RamachandranPlot::Placed> outliers, allowed;
    for (const RamachandranPlot::Placed& point : placed)
        if (point.region == RamachandranRegion::outlier)
            outliers.push_back(point);
        else if (point.region == RamachandranRegion::allowed)
            allowed.push_back(point);
    const auto rows = budget(spare, measuredRow, std::int64_t(outliers.size()), std::int64_t(allowed.size()));
    if (!rows) return std::nullopt;
    if (rows->outliers > 0) {
        // The heading counts all outliers, not just the rows shown, so a shortened list still
        // tells the full number.
        list.outliersHeading = "outliers · " + numbers::integer(std::int64_t(outliers.size()));
        list.outliers.assign(outliers.begin(), outliers.begin() + rows->outliers);
    }
    // When the outliers use up the rows, the allowed points get neither heading nor list.
    if (rows->allowed > 0) {
        list.allowedHeading = "allowed, not favoured · " + numbers::integer(std::int64_t(allowed.size()));
        list.allowed.assign(allowed.begin(), allowed.begin() + rows->allowed);
    }
    return list;
}

std::string RamachandranPanel::rowLabel(const RamachandranPlot::Placed& point, const Structure& structure) {
    if (point.residueIndex < 0 || point.residueIndex >= structure.residueCount()) return "residue";
    const Residue& residue = structure.residues[std::size_t(point.residueIndex)];
    // A residue without a valid chain row is labelled with an empty chain id.
    const bool chained = residue.chainIndex >= 0 && std::size_t(residue.chainIndex) < structure.chains.size();
    return residue.label(chained ? structure.chains[std::size_t(residue.chainIndex)].authAsymID : "");
}

std::string RamachandranPanel::rowAngles(const RamachandranPlot::Placed& point) {
    // Rounds to the nearest degree, with halves going away from zero: -63.5 is shown as -64.
    const auto whole = [](float degrees) { return numbers::integer(std::int64_t(std::lround(double(degrees)))); };
    return "φ " + whole(point.phi) + "° ψ " + whole(point.psi) + "°";
}

} // namespace quib
