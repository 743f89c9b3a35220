/*
 * Turns per-residue motif labels into a unit up vector, and that vector into a rotation. The motif
 * source picks the rule, and both rules look up each labelled residue's CA and sum the positions
 * into two opposing sides. For a kinase the line between the two centroids is itself the
 * direction; for a receptor it only settles the sign of an axis fitted through the helix atoms.
 * Input too thin at a step yields nullopt, which the callers pass up unchanged.
 */
#include "QUIBData/Annotations/LoadOrientation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quib {

namespace {

// The first atom named exactly "CA" of a residue, in atom order.
std::optional<Vec3> caPosition(const Structure& s, std::int64_t residue) {
    // Residue indices come from the keys of the motif map, so they are checked here before they
    // index the residue table.
    if (residue < 0 || residue >= s.residueCount()) return std::nullopt;
    const IndexRange atoms = s.residues[std::size_t(residue)].atoms;
    // The range comes from the file; only slots the table holds are read.
    const std::int64_t upper = std::min(atoms.upper, s.atomCount());
    for (std::int64_t a = std::max<std::int64_t>(atoms.lower, 0); a < upper; ++a)
        if (s.atomName(a) == "CA") return s.atoms.position(std::size_t(a));
    return std::nullopt;
}

// Sums of the CA positions on either side of a labelled axis.
struct Sides {
    // Plain sums; difference() divides them by the counts.
    Vec3 top, bottom;
    int topCount = 0, bottomCount = 0;

    void add(const LoadOrientation::Labels& topLabels, const LoadOrientation::Labels& bottomLabels,
             const std::string& label, Vec3 at) {
        // A label in both sets counts as top only, and one in neither is ignored.
        if (topLabels.contains(label)) {
            top = top + at;
            ++topCount;
        } else if (bottomLabels.contains(label)) {
            bottom = bottom + at;
            ++bottomCount;
        }
    }
    // Must hold before difference() is called, which divides by both counts.
    bool bothSides() const { return topCount > 0 && bottomCount > 0; }
    // From the bottom centroid to the top centroid.
    Vec3 difference() const { return top / float(topCount) - bottom / float(bottomCount); }
};

std::optional<Vec3> kinaseUp(const Structure& s, const std::map<std::int64_t, std::string>& motifs) {
    const LoadOrientation::Labels& top = LoadOrientation::kinaseNLobe();
    LoadOrientation::Labels bottom;
    // The lower side is whatever other labels this structure carries, so it needs no fixed list.
    for (const auto& [residue, label] : motifs)
        if (!top.contains(label)) bottom.insert(label);
    if (bottom.empty()) return std::nullopt;

    Sides sides;
    for (const auto& [residue, label] : motifs)
        if (const auto at = caPosition(s, residue)) sides.add(top, bottom, label, *at);
    if (!sides.bothSides()) return std::nullopt;
    const Vec3 d = sides.difference();
    const float length = norm(d);
    // Written as a negation so that a NaN length is refused too, before the division.
    if (!(length > 0.001f)) return std::nullopt;
    return d / length;
}

} // namespace

const LoadOrientation::Labels& LoadOrientation::kinaseNLobe() {
    static const Labels labels{"β1", "β2", "β3", "β4", "β5", "glycine-rich loop", "αC helix"};
    return labels;
}

const LoadOrientation::Labels& LoadOrientation::extracellular() {
    static const Labels labels{"ECL1", "ECL2", "ECL3", "N-term"};
    return labels;
}

const LoadOrientation::Labels& LoadOrientation::intracellular() {
    static const Labels labels{"ICL1", "ICL2", "ICL3", "H8", "C-term"};
    return labels;
}

std::optional<Vec3> LoadOrientation::upDirection(const Structure& structure) {
    if (!structure.motifs || structure.motifs->empty()) return std::nullopt;
    if (structure.motifSource == "KLIFS") return kinaseUp(structure, *structure.motifs);
    if (structure.motifSource == "GPCRdb")
        return transmembraneAxis(structure, *structure.motifs, extracellular(), intracellular());
    return std::nullopt;
}

std::optional<LoadOrientation::Quaternion> LoadOrientation::orientation(const Structure& structure) {
    const std::optional<Vec3> up = upDirection(structure);
    if (!up) return std::nullopt;
    const float t = up->y;
    // Within about 0.8 degrees of either pole the cross product below is nearly zero and gives no
    // dependable axis, so both ends return fixed rotations.
    if (t > 0.9999f) return Quaternion{0, 0, 0, 1};
    // Half a turn about z; the scalar part is cos(π/2) as a float computes it.
    if (t < -0.9999f) return Quaternion{0, 0, 1, 7.54979e-8f};
    // The axis is +y crossed with up, which is (z, 0, -x). For up = (1, 0, 0) it is (0, 0, -1)
    // with t = 0, so half is π/4 and the result is about (0, 0, -0.707, 0.707), a quarter turn
    // carrying +y onto +x.
    const Vec3 axis = Vec3{up->z, 0, -up->x} / norm(Vec3{up->z, 0, -up->x});
    const float half = std::acos(std::clamp(t, -1.f, 1.f)) / 2;
    const float s = std::sin(half);
    return Quaternion{axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

std::optional<Vec3> LoadOrientation::transmembraneAxis(const Structure& structure,
                                                       const std::map<std::int64_t, std::string>& motifs,
                                                       const Labels& top, const Labels& bottom) {
    std::vector<Vec3> helix;
    Sides sides;
    for (const auto& [residue, label] : motifs) {
        const auto at = caPosition(structure, residue);
        // A residue without a CA counts towards neither the helix total nor a side.
        if (!at) continue;
        if (label.starts_with("TM")) helix.push_back(*at);
        sides.add(top, bottom, label, *at);
    }
    if (helix.size() <= 11 || !sides.bothSides()) return std::nullopt;
    const std::optional<Vec3> axis = principalAxis(helix);
    if (!axis) return std::nullopt;
    // The fitted axis has no meaningful sign. With axis (0, 1, 0) and difference (1, -8, 0) the
    // dot product is -8, so the axis is flipped to (0, -1, 0).
    return dot(sides.difference(), *axis) < 0 ? Vec3{-axis->x, -axis->y, -axis->z} : *axis;
}

std::optional<Vec3> LoadOrientation::principalAxis(const std::vector<Vec3>& points) {
    if (points.size() < 3) return std::nullopt;
    // Double sums: a receptor's few hundred CA atoms lie tens of Å from the origin.
    std::array<double, 3> centroid{0, 0, 0};
    for (const Vec3& p : points)
        for (std::size_t k = 0; k < 3; ++k) centroid[k] += double(p[k]);
    for (double& c : centroid) c /= double(points.size());
    std::array<std::array<double, 3>, 3> m{};
    for (const Vec3& p : points) {
        const std::array<double, 3> d{double(p.x) - centroid[0], double(p.y) - centroid[1], double(p.z) - centroid[2]};
        // Only the upper triangle is summed, then mirrored below. The sums are not divided by the
        // point count, as scaling the matrix leaves its axes unchanged.
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = i; j < 3; ++j) m[i][j] += d[i] * d[j];
    }
    m[1][0] = m[0][1];
    m[2][0] = m[0][2];
    m[2][1] = m[1][2];

    // A fixed number of steps and no convergence test, so the same points
    // always give the same axis.
    const double start = 1 / std::sqrt(3.0);
    std::array<double, 3> v{start, start, start};
    for (int step = 0; step < 64; ++step) {
        std::array<double, 3> w{};
        // Multiplying by the matrix stretches v most along the direction of greatest spread. If
        // the spreads are 4 and 1, the lesser part shrinks fourfold against the greater at each
        // step.
        for (std::size_t i = 0; i < 3; ++i) w[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // Coincident points make the matrix zero, so this stops at the first step instead of
        // dividing by zero.
        if (!(length > 1e-12)) return std::nullopt;
        for (std::size_t i = 0; i < 3; ++i) v[i] = w[i] / length;
    }
    return Vec3{float(v[0]), float(v[1]), float(v[2])};
}

} // namespace quib
