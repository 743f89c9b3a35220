#include "QUIBData/Geometry/Vec3.hpp"

#include <limits>
#include <optional>

namespace quib {

namespace {

// The unit central bond, or none when the central atoms coincide. Two Newton
// steps on the reciprocal root keep the axis as the measured angles expect.
std::optional<Vec3> centralAxis(Vec3 b, Vec3 c) {
    const Vec3 bond = c - b;
    const float squared = dot(bond, bond);
    if (squared == 0) return std::nullopt;
    float r = 1.0f / std::sqrt(squared);
    for (int step = 0; step < 2; ++step) r = r * (1.5f - 0.5f * squared * r * r);
    return bond * r;
}

// The component of p across the unit axis.
Vec3 across(Vec3 p, Vec3 axis) { return p - dot(p, axis) * axis; }

} // namespace

float dihedral(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    if (!isFinite(a) || !isFinite(b) || !isFinite(c) || !isFinite(d)) return std::numeric_limits<float>::quiet_NaN();
    const auto axis = centralAxis(b, c);
    if (!axis) return 0;
    // Parallel bonds are caught by their vanishing normal: the projection
    // below leaves rounding residue there, whose angle means nothing.
    const Vec3 central = c - b;
    if (cross(a - b, central) == Vec3{} || cross(central, d - c) == Vec3{}) return 0;
    const Vec3 v = across(a - b, *axis);
    const Vec3 w = across(d - c, *axis);
    const float angle = toDegrees(std::atan2(dot(cross(*axis, v), w), dot(v, w)));
    return angle == -180 ? 180 : angle;
}

bool definesDihedral(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    if (!isFinite(a) || !isFinite(b) || !isFinite(c) || !isFinite(d)) return false;
    const auto axis = centralAxis(b, c);
    if (!axis) return false;
    const auto offAxis = [&](Vec3 bond) {
        const Vec3 off = across(bond, *axis);
        const float length2 = dot(bond, bond);
        return length2 > 0 && dot(off, off) > 1e-10f * length2;
    };
    return offAxis(a - b) && offAxis(d - c);
}

} // namespace quib
