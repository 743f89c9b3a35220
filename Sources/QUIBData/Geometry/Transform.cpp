/*
 * Builds, applies, chains and inverts rigid transforms held as nine row-major rotation entries and
 * a translation. A point is rotated first and shifted afterwards, and both chaining and inversion
 * are derived from that order.
 */
#include "QUIBData/Geometry/Transform.hpp"

namespace quib {

// Every product pairs two quaternion components, so q and -q give the same matrix. With w = z = √½
// and x = y = 0, the first row is 0, -1, 0 and the second 1, 0, 0, a quarter turn carrying x onto
// y.
Transform::Transform(const Quaternion& q, const std::array<float, 3>& translation) : translation(translation) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    rotation = {float(1 - 2 * (y * y + z * z)), float(2 * (x * y - w * z)),     float(2 * (x * z + w * y)),
                float(2 * (x * y + w * z)),     float(1 - 2 * (x * x + z * z)), float(2 * (y * z - w * x)),
                float(2 * (x * z - w * y)),     float(2 * (y * z + w * x)),     float(1 - 2 * (x * x + y * y))};
}

std::array<float, 3> Transform::apply(float x, float y, float z) const {
    const auto& r = rotation;
    const auto& t = translation;
    return {r[0] * x + r[1] * y + r[2] * z + t[0], r[3] * x + r[4] * y + r[5] * z + t[1],
            r[6] * x + r[7] * y + r[8] * z + t[2]};
}

bool Transform::isIdentity() const { return *this == identity; }

Transform Transform::concatenated(const Transform& other) const {
    const auto& a = rotation;
    const auto& b = other.rotation;
    Transform out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.rotation[std::size_t(3 * i + j)] = a[std::size_t(3 * i)] * b[std::size_t(j)] +
                                                   a[std::size_t(3 * i + 1)] * b[std::size_t(3 + j)] +
                                                   a[std::size_t(3 * i + 2)] * b[std::size_t(6 + j)];
    // The other transform's shift happens before this rotation, so it must be rotated and then
    // shifted by this one.
    out.translation = apply(other.translation[0], other.translation[1], other.translation[2]);
    return out;
}

Transform Transform::inverted() const {
    const auto& r = rotation;
    const auto& t = translation;
    Transform out;
    out.rotation = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    // Undoing p' = Rp + t gives p = Rᵀp' - Rᵀt, so the old shift is turned by the transpose and
    // negated. The indices 0, 3, 6 walk a column of the original.
    out.translation = {-(r[0] * t[0] + r[3] * t[1] + r[6] * t[2]), -(r[1] * t[0] + r[4] * t[1] + r[7] * t[2]),
                       -(r[2] * t[0] + r[5] * t[1] + r[8] * t[2])};
    return out;
}

std::array<float, 12> Transform::matrix12() const {
    const auto& r = rotation;
    const auto& t = translation;
    return {r[0], r[1], r[2], t[0], r[3], r[4], r[5], t[1], r[6], r[7], r[8], t[2]};
}

} // namespace quib
