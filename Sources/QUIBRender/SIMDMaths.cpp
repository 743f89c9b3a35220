/*
 * Converts a rotation, given as the three columns of its matrix, to a quaternion in x, y, z, w
 * order. The columns must be orthonormal and right-handed, as nothing here normalises them.
 */
#include "QUIBRender/SIMDMaths.hpp"

namespace quib {

Quat quaternionFromColumns(Vec3 x, Vec3 y, Vec3 z) {
    // m(row, column); the branch on the largest diagonal term keeps the
    // square root away from zero.
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1) * 2;
        return {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    }
    if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
        return {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    if (m11 > m22) {
        const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
        return {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    // Ties also end here. A half turn about z has diagonal -1, -1, 1, so s = 4 and the result is
    // (0, 0, 1, 0).
    const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
    return {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
}

} // namespace quib
