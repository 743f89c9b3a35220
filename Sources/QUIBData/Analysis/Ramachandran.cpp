/*
 * Measures the backbone angles φ and ψ for inner rows of the residue table and sorts each pair
 * into a broad region. analyse drops a row at its first failed test, going from table look-ups to
 * bond and geometry tests, and hands the surviving angles with a category to classify. There the
 * first matching rectangle decides, so the order of the tests is part of the result. summarise
 * counts the regions already stored and needs no structure; a point's row index is its link back.
 */
#include "QUIBData/Analysis/Ramachandran.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/PeptideLink.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {

namespace {

using Point = Ramachandran::Point;

// x within c ± h, on the circle of angles. Huge or infinite values are
// reduced with fmod first, where repeated subtraction would never finish.
bool within(float x, float centre, float halfWidth) {
    // The difference is what gets wrapped: x = -170 against centre 135 gives -305, one turn makes
    // that 55, and a half-width of 55 accepts it because the limit counts as inside.
    float d = x - centre;
    if (!std::isfinite(d)) return false;
    if (d > 360 || d < -360) d = std::fmod(d, 360.0f);
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return std::fabs(d) <= halfWidth;
}

std::optional<Point> atom(const Structure& structure, std::int64_t residue, std::string_view name) {
    const auto slot = PeptideLink::atomNamed(structure, residue, name);
    if (!slot) return std::nullopt;
    return structure.atoms.position(std::size_t(*slot));
}

} // namespace

RamachandranRegion Ramachandran::classify(float phi, float psi, ResidueCategory category) {
    // An angle that is not a number (or infinite) passes no favoured or
    // allowed test, including the catch-all ones below.
    if (!std::isfinite(phi) || !std::isfinite(psi)) return RamachandranRegion::outlier;
    switch (category) {
    case ResidueCategory::glycine:
        if (within(phi, -80, 60) && within(psi, 150, 60)) return RamachandranRegion::favoured;
        // This ψ band crosses the ±180 seam: it takes 130 up to 180 and -180 up to -110.
        if (within(phi, 80, 60) && within(psi, -170, 60)) return RamachandranRegion::favoured;
        if (within(phi, 80, 60) && within(psi, 20, 60)) return RamachandranRegion::favoured;
        if (within(phi, -80, 60) && within(psi, -30, 60)) return RamachandranRegion::favoured;
        // ψ plays no part here: φ = 170 is allowed at any ψ not favoured above, while φ = 10 is
        // always an outlier.
        if (std::fabs(phi) > 20) return RamachandranRegion::allowed;
        return RamachandranRegion::outlier;
    case ResidueCategory::proline:
        // φ outside -90 to -34 settles the matter whatever ψ is. Inside it, a ψ in neither
        // favoured band, such as 50, is still allowed.
        if (!within(phi, -62, 28)) return RamachandranRegion::outlier;
        if (within(psi, 145, 45)) return RamachandranRegion::favoured;
        if (within(psi, -35, 35)) return RamachandranRegion::favoured;
        return RamachandranRegion::allowed;
    // Both categories use the boxes below, so the pre-proline label is kept in the point but does
    // not alter its region.
    case ResidueCategory::general:
    case ResidueCategory::prePproline: break;
    }
    if (within(phi, -120, 55) && within(psi, 135, 55)) return RamachandranRegion::favoured;
    if (within(phi, -63, 35) && within(psi, -43, 35)) return RamachandranRegion::favoured;
    if (within(phi, 57, 18) && within(psi, 42, 22)) return RamachandranRegion::favoured;
    // The sign of φ is read directly, without wrapping, so φ is expected in -180 to 180. The two ψ
    // bands leave gaps: φ = -100, ψ = 40 lies between them and ends as an outlier.
    if (phi < 0 && (within(psi, 135, 90) || within(psi, -40, 70))) return RamachandranRegion::allowed;
    if (!within(phi, 58, 28)) return RamachandranRegion::outlier;
    if (within(psi, 42, 40)) return RamachandranRegion::allowed;
    return RamachandranRegion::outlier;
}

std::vector<RamachandranPoint> Ramachandran::analyse(const Structure& structure) {
    std::vector<RamachandranPoint> points;
    const auto& names = Aligner::oneLetterTable();
    const std::int64_t count = structure.residueCount();
    // The end rows lack a neighbour on one side; with fewer than three rows the loop does not run.
    for (std::int64_t i = 1; i + 1 < count; ++i) {
        const Residue& here = structure.residues[std::size_t(i)];
        const Residue& before = structure.residues[std::size_t(i - 1)];
        const Residue& after = structure.residues[std::size_t(i + 1)];
        if (!here.isObserved || !names.contains(here.compID)) continue;
        if (before.chainIndex != here.chainIndex || after.chainIndex != here.chainIndex) continue;
        // INT64_MAX has no successor, so nothing numbered after it is its neighbour.
        if (before.authSeqID && here.authSeqID && !numbers::consecutive(*before.authSeqID, *here.authSeqID)) continue;
        // A missing number does not drop the row; the bond test below must then vouch for the
        // pair.
        if (here.authSeqID && after.authSeqID && !numbers::consecutive(*here.authSeqID, *after.authSeqID)) continue;

        const auto cBefore = atom(structure, i - 1, "C");
        const auto n = atom(structure, i, "N");
        const auto ca = atom(structure, i, "CA");
        const auto c = atom(structure, i, "C");
        const auto nAfter = atom(structure, i + 1, "N");
        if (!cBefore || !n || !ca || !c || !nAfter) continue;
        // Consecutive numbers do not prove a bond: a neighbour across a break
        // in the model would give meaningless angles.
        if (!PeptideLink::links(structure, i - 1, i) || !PeptideLink::links(structure, i, i + 1)) continue;
        if (!definesDihedral(*cBefore, *n, *ca, *c) || !definesDihedral(*n, *ca, *c, *nAfter)) continue;

        const float phi = dihedral(*cBefore, *n, *ca, *c);
        const float psi = dihedral(*n, *ca, *c, *nAfter);
        // The residue's own type goes before its neighbour's: a glycine ahead of a proline stays
        // glycine, and the first of two prolines is proline.
        const ResidueCategory category = here.compID == "GLY"    ? ResidueCategory::glycine
                                         : here.compID == "PRO"  ? ResidueCategory::proline
                                         : after.compID == "PRO" ? ResidueCategory::prePproline
                                                                 : ResidueCategory::general;
        points.push_back({i, phi, psi, classify(phi, psi, category), category});
    }
    return points;
}

Ramachandran::Summary Ramachandran::summarise(std::span<const RamachandranPoint> points) {
    Summary summary;
    summary.total = std::int64_t(points.size());
    for (const auto& p : points) {
        switch (p.region) {
        case RamachandranRegion::favoured: ++summary.favoured; break;
        case RamachandranRegion::allowed: ++summary.allowed; break;
        case RamachandranRegion::outlier: ++summary.outliers; break;
        }
    }
    summary.basis = std::string(basis);
    return summary;
}

} // namespace quib
