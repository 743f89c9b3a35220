/*
 * Places points by multiplying with the rotation and then adding the translation, and builds the
 * transform that undoes this.
 */
#include "QUIBData/Transform.hpp"

namespace quib {

std::array<float, 3> Transform::apply(float x, float y, float z) const {
    const auto& r = rotation;
    const auto& t = translation;
    return {r[0] * x + r[1] * y + r[2] * z + t[0], r[3] * x + r[4] * y + r[5] * z + t[1],
            r[6] * x + r[7] * y + r[8] * z + t[2]};
}

bool Transform::isIdentity() const { return *this == identity; }

Transform Transform::inverted() const {
    const auto& r = rotation;
    const auto& t = translation;
    Transform out;
    out.rotation = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    // Solving p' = Rp + t for p gives Rᵀp' - Rᵀt, so the old translation is turned by the
    // transpose and negated.
    out.translation = {-(r[0] * t[0] + r[3] * t[1] + r[6] * t[2]), -(r[1] * t[0] + r[4] * t[1] + r[7] * t[2]),
                       -(r[2] * t[0] + r[5] * t[1] + r[8] * t[2])};
    return out;
}

} // namespace quib
