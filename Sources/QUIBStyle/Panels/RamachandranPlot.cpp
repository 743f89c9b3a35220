/*
 * Lays out a structure's backbone angles as points in a unit square and answers questions about
 * them. Placing comes first: it yields the points that hit testing, selection and the caption then
 * work on. A point keeps its residue index, which ties it back to the structure, so points must be
 * used with the structure they were placed from.
 */
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

#include <algorithm>

#include "QUIBCore/Numbers.hpp"

namespace quib {

double RamachandranPlot::unit(float degrees) {
    // Written as a negated comparison so that NaN lands here as well. Angles run from -180 at 0 to
    // 180 at 1: 90 gives (90 + 180) / 360 = 0.75, and anything below -180 is held at 0.
    if (!(degrees < 180)) return 1;
    return (std::max(double(degrees), -180.0) + 180) / 360;
}

float RamachandranPlot::degrees(double fromUnit) {
    // The inverse of unit, with the same clamping: 0.75 gives 0.75 * 360 - 180 = 90.
    if (!(fromUnit < 1)) return 180;
    return float(std::max(fromUnit, 0.0) * 360 - 180);
}

std::vector<RamachandranPlot::Placed> RamachandranPlot::place(const Structure& structure) {
    // Each model repeats its residue rows; the plot shows a residue once, as
    // the first model has it, and the caption names the model count.
    const bool hasModels = !structure.modelNumbers.empty();
    const std::int32_t firstModel = hasModels ? structure.modelNumbers.front() : 0;
    auto inFirstModel = [&](std::int64_t residue) {
        // When the model cannot be told, the point is kept. Otherwise the residue's first atom
        // speaks for all of it, which is why an empty atom range is tested before it is read.
        if (!hasModels || residue < 0 || residue >= structure.residueCount()) return true;
        const IndexRange atoms = structure.residues[std::size_t(residue)].atoms;
        return atoms.isEmpty() || structure.atoms.modelNumber[std::size_t(atoms.lower)] == firstModel;
    };
    std::vector<Placed> placed;
    for (const RamachandranPoint& p : Ramachandran::analyse(structure))
        if (inFirstModel(p.residueIndex))
            placed.push_back({p.residueIndex, unit(p.phi), unit(p.psi), p.region, p.category, p.phi, p.psi});
    return placed;
}

std::optional<RamachandranPlot::Placed> RamachandranPlot::hit(double x, double y, const std::vector<Placed>& points,
                                                              double radius) {
    const Placed* best = nullptr;
    double bestDistance = 0;
    for (const Placed& p : points) {
        // Distances stay squared and are compared with radius * radius, so no root is needed. x, y
        // and radius are in the same unit-square measure as the points.
        const double d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        // The strict comparison lets the earlier point win a tie.
        if (!best || d < bestDistance) {
            best = &p;
            bestDistance = d;
        }
    }
    // No points, or a nearest one beyond the radius, gives no hit; one exactly on the radius
    // counts.
    if (!best || !(bestDistance <= radius * radius)) return std::nullopt;
    return *best;
}

std::optional<std::string> RamachandranPlot::statement(const Placed& point, const Structure& in) {
    if (point.residueIndex < 0 || point.residueIndex >= in.residueCount()) return std::nullopt;
    const Residue& residue = in.residues[std::size_t(point.residueIndex)];
    // A statement names a residue by its author number, so a residue without one cannot be
    // selected this way.
    if (!residue.authSeqID) return std::nullopt;
    return "select residue " + numbers::integer(*residue.authSeqID) + " of chain " +
           in.chains[std::size_t(residue.chainIndex)].authAsymID;
}

std::vector<RamachandranPlot::Placed> RamachandranPlot::selected(const std::vector<Placed>& points,
                                                                 const std::set<std::int64_t>& residues) {
    std::vector<Placed> kept;
    // Points keep their plotted order, and residues without a point are passed over.
    for (const Placed& p : points)
        if (residues.contains(p.residueIndex)) kept.push_back(p);
    return kept;
}

std::string RamachandranPlot::caption(const std::vector<Placed>& points, std::int64_t models) {
    const auto n = std::int64_t(points.size());
    const auto favoured = std::count_if(points.begin(), points.end(),
                                        [](const Placed& p) { return p.region == RamachandranRegion::favoured; });
    const auto outliers = std::count_if(points.begin(), points.end(),
                                        [](const Placed& p) { return p.region == RamachandranRegion::outlier; });
    std::string head = models < 2 ? numbers::integer(n) + " residues"
                                  : numbers::integer(n) + " points from " + numbers::integer(models) + " models";
    // Points that are neither favoured nor outliers show up in the total alone. The plural covers
    // zero: "0 outliers", "1 outlier".
    return head + " · " + numbers::integer(favoured) + " favoured · " + numbers::integer(outliers) + " outlier" +
           (outliers == 1 ? "" : "s");
}

} // namespace quib
