/*
 * Turns sampled backbone data into the points and outlines that drawing needs. A nearest-point
 * query runs in two stages: onBackbone chooses one sample, limited to residues close to the given
 * one when there are such samples, and refinedNear then slides along the steps beside that sample
 * without leaving its segment. The second stage relies on the segments being sorted and disjoint,
 * because it finds the sample's segment by binary search. Rungs and ring plates compute their
 * points from their own fields alone.
 */
#include "QUIBRender/Geometry/RibbonGeometry.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace quib {

namespace {

float squaredDistance(Vec3 a, Vec3 b) { return dot(a - b, a - b); }

// The subtraction is done in 64 bits, so indices at opposite ends of the 32-bit range cannot
// overflow.
bool within(std::int32_t a, std::int32_t b) { return std::llabs(std::int64_t(a) - std::int64_t(b)) <= 1; }

} // namespace

Vec3 RibbonRung::backbonePoint(bool filled) const {
    if (!phosphate5 || !phosphate3) return sugarAtom;
    // With the phosphates at 0 and 6 along a line, the filled style leaves at 4 and the others at
    // 3.
    if (filled) return 0.333333f * *phosphate5 + 0.666667f * *phosphate3;
    return 0.5f * (*phosphate5 + *phosphate3);
}

std::vector<Vec3> RingPlate::blockOutline() const {
    if (ring.size() < 3) return ring;
    Vec3 u;
    float longest = -1;
    for (const Vec3& p : ring) {
        const Vec3 d = p - centre;
        // Dropping the part along the normal keeps the axis in the plane even when the ring is
        // slightly puckered.
        const Vec3 inPlane = d - dot(d, planeNormal) * planeNormal;
        const float len = norm(inPlane);
        if (len > longest) longest = len, u = inPlane;
    }
    // Written as a negated test so that a NaN length also falls back to the ring; it also guards
    // the division below.
    if (!(longest > 1e-6f)) return ring;
    u = u / longest;
    const Vec3 w = cross(planeNormal, u);
    float minU = 0, maxU = 0, minW = 0, maxW = 0;
    bool first = true;
    for (const Vec3& p : ring) {
        const float pu = dot(p - centre, u), pw = dot(p - centre, w);
        if (first) minU = maxU = pu, minW = maxW = pw, first = false;
        minU = std::min(minU, pu), maxU = std::max(maxU, pu);
        minW = std::min(minW, pw), maxW = std::max(maxW, pw);
    }
    // The corners run round the rectangle in order, so the result can be used as a ring itself.
    return {centre + minU * u + minW * w, centre + maxU * u + minW * w, centre + maxU * u + maxW * w,
            centre + minU * u + maxW * w};
}

bool RibbonGeometry::hasSampleNear(std::int32_t residue) const {
    for (const RibbonSample& s : samples)
        if (within(s.residueIndex, residue)) return true;
    return false;
}

Vec3 RibbonGeometry::onBackbone(Vec3 point, std::int32_t residue) const {
    if (samples.empty()) return point;
    const bool anyNear = hasSampleNear(residue);
    std::size_t nearest = samples.size();
    float best = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (anyNear && !within(samples[i].residueIndex, residue)) continue;
        const float d = squaredDistance(samples[i].position, point);
        // An index equal to the sample count means nothing is chosen yet. The strict comparison
        // keeps the earliest of equally near samples.
        if (nearest == samples.size() || d < best) nearest = i, best = d;
    }
    return refinedNear(point, nearest);
}

Vec3 RibbonGeometry::refinedNear(Vec3 point, std::size_t nearest) const {
    // The index must name an existing sample; it is not checked here.
    const Vec3 at = samples[nearest].position;
    // Segments are ordered and disjoint: the last one starting at or before the sample.
    const auto after = std::upper_bound(segments.begin(), segments.end(), nearest,
                                        [](std::size_t i, const SampleRange& r) { return i < r.lower; });
    // A sample that lies in no segment has no neighbours to refine towards, so its own position is
    // returned.
    if (after == segments.begin() || !std::prev(after)->contains(nearest)) return at;
    const SampleRange& segment = *std::prev(after);

    Vec3 kept = at;
    float keptDistance = squaredDistance(at, point);
    const auto tryStep = [&](std::size_t other) {
        const Vec3 step = samples[other].position - at;
        const float length2 = dot(step, step);
        if (!(length2 > 1e-12f)) return;
        // Clamping keeps the projection on the step: a point 3 along a step of length 2 gives 1.5,
        // which becomes 1, the neighbour itself.
        const float t = std::clamp(dot(point - at, step) / length2, 0.0f, 1.0f);
        const Vec3 projected = at + t * step;
        const float d = squaredDistance(projected, point);
        if (d < keptDistance) kept = projected, keptDistance = d;
    };
    if (nearest > segment.lower) tryStep(nearest - 1);
    if (nearest + 1 < segment.upper) tryStep(nearest + 1);
    return kept;
}

std::map<std::int32_t, RibbonRung> RibbonGeometry::rungsByResidue() const {
    std::map<std::int32_t, RibbonRung> byResidue;
    for (const RibbonRung& rung : rungs) byResidue.emplace(rung.residueIndex, rung);
    return byResidue;
}

} // namespace quib
