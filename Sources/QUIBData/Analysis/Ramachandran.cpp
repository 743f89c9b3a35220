#include "QUIBData/Analysis/Ramachandran.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/PeptideLink.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {

namespace {

using Point = Ramachandran::Point;

Point minus(const Point& p, const Point& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
float dot(const Point& p, const Point& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
Point cross(const Point& p, const Point& q) {
    return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

// The component of p across the unit axis b.
Point across(const Point& p, const Point& b) {
    const float along = dot(p, b);
    return {p[0] - along * b[0], p[1] - along * b[1], p[2] - along * b[2]};
}

// The unit central bond, or none when the central atoms coincide.
std::optional<Point> centralAxis(const Point& p2, const Point& p3) {
    const Point b = minus(p3, p2);
    const float squared = dot(b, b);
    if (squared == 0) return std::nullopt;
    float r = 1.0f / std::sqrt(squared);
    for (int step = 0; step < 2; ++step) r = r * (1.5f - 0.5f * squared * r * r);
    return Point{b[0] * r, b[1] * r, b[2] * r};
}

// x within c ± h, on the circle of angles. Huge or infinite values are
// reduced with fmod first, where repeated subtraction would never finish.
bool within(float x, float centre, float halfWidth) {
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
    const auto k = std::size_t(*slot);
    return Point{structure.atoms.x[k], structure.atoms.y[k], structure.atoms.z[k]};
}

} // namespace

float Ramachandran::dihedral(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
    // With no central bond there is no axis to turn about; 0, as for collinear atoms.
    const auto b1 = centralAxis(p2, p3);
    if (!b1) return 0;
    const Point v = across(minus(p1, p2), *b1);
    const Point w = across(minus(p4, p3), *b1);
    const float x = dot(v, w);
    const float y = dot(cross(*b1, v), w);
    return std::atan2(y, x) * 180.0f / 3.1415925f;
}

bool Ramachandran::definesDihedral(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
    for (const Point* p : {&p1, &p2, &p3, &p4})
        if (!std::isfinite((*p)[0]) || !std::isfinite((*p)[1]) || !std::isfinite((*p)[2])) return false;
    const auto b1 = centralAxis(p2, p3);
    if (!b1) return false;
    // An outer atom within a hair (1e-5 of its bond length) of the axis fixes no plane.
    const auto offAxis = [&](const Point& bond) {
        const Point off = across(bond, *b1);
        const float length2 = dot(bond, bond);
        return length2 > 0 && dot(off, off) > 1e-10f * length2;
    };
    return offAxis(minus(p1, p2)) && offAxis(minus(p4, p3));
}

RamachandranRegion Ramachandran::classify(float phi, float psi, ResidueCategory category) {
    // An angle that is not a number (or infinite) passes no favoured or
    // allowed test, including the catch-all ones below.
    if (!std::isfinite(phi) || !std::isfinite(psi)) return RamachandranRegion::outlier;
    switch (category) {
    case ResidueCategory::glycine:
        if (within(phi, -80, 60) && within(psi, 150, 60)) return RamachandranRegion::favoured;
        if (within(phi, 80, 60) && within(psi, -170, 60)) return RamachandranRegion::favoured;
        if (within(phi, 80, 60) && within(psi, 20, 60)) return RamachandranRegion::favoured;
        if (within(phi, -80, 60) && within(psi, -30, 60)) return RamachandranRegion::favoured;
        if (std::fabs(phi) > 20) return RamachandranRegion::allowed;
        return RamachandranRegion::outlier;
    case ResidueCategory::proline:
        if (!within(phi, -62, 28)) return RamachandranRegion::outlier;
        if (within(psi, 145, 45)) return RamachandranRegion::favoured;
        if (within(psi, -35, 35)) return RamachandranRegion::favoured;
        return RamachandranRegion::allowed;
    case ResidueCategory::general:
    case ResidueCategory::prePproline:
        break;
    }
    if (within(phi, -120, 55) && within(psi, 135, 55)) return RamachandranRegion::favoured;
    if (within(phi, -63, 35) && within(psi, -43, 35)) return RamachandranRegion::favoured;
    if (within(phi, 57, 18) && within(psi, 42, 22)) return RamachandranRegion::favoured;
    if (phi < 0 && (within(psi, 135, 90) || within(psi, -40, 70))) return RamachandranRegion::allowed;
    if (!within(phi, 58, 28)) return RamachandranRegion::outlier;
    if (within(psi, 42, 40)) return RamachandranRegion::allowed;
    return RamachandranRegion::outlier;
}

std::vector<RamachandranPoint> Ramachandran::analyse(const Structure& structure) {
    std::vector<RamachandranPoint> points;
    const auto& names = Aligner::oneLetterTable();
    const std::int64_t count = structure.residueCount();
    for (std::int64_t i = 1; i + 1 < count; ++i) {
        const Residue& here = structure.residues[std::size_t(i)];
        const Residue& before = structure.residues[std::size_t(i - 1)];
        const Residue& after = structure.residues[std::size_t(i + 1)];
        if (!here.isObserved || !names.contains(here.compID)) continue;
        if (before.chainIndex != here.chainIndex || after.chainIndex != here.chainIndex) continue;
        // INT64_MAX has no successor, so nothing numbered after it is its neighbour.
        if (before.authSeqID && here.authSeqID && !numbers::consecutive(*before.authSeqID, *here.authSeqID)) continue;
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
        const ResidueCategory category = here.compID == "GLY"   ? ResidueCategory::glycine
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
