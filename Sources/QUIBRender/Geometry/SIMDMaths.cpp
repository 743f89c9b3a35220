/*
 * Turns a rotation's columns into a quaternion and inverts general 4 × 4 matrices by Gauss-Jordan
 * elimination with row pivoting. The two functions are independent and keep no state.
 */
#include "QUIBRender/Geometry/SIMDMaths.hpp"

#include <utility>

namespace quib {

Quat quaternionFromColumns(Vec3 x, Vec3 y, Vec3 z) {
    // m(row, column); the branch on the largest diagonal term keeps the
    // square root away from zero.
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    if (trace > 0) {
        // In each branch s is four times the component being solved for, so 0.25 s recovers it and
        // the others divide by s. The identity has trace 3, giving s = 4 and r = 1.
        const float s = std::sqrt(trace + 1) * 2;
        return {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    }
    // A half turn about x has diagonal (1, -1, -1) and trace -1: s = 4 here, and the result is (1,
    // 0, 0, 0).
    if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
        return {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    if (m11 > m22) {
        const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
        return {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
    return {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
}

Mat4 inverted(const Mat4& m) {
    // Rows of the matrix on the left, the identity on the right; reducing the left half to the
    // identity turns the right half into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const Vec4& col = m.columns[c];
            const float v[4] = {col.x, col.y, col.z, col.w};
            a[r][c] = v[r];
            a[r][c + 4] = r == c ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-300) return Mat4{};
        if (pivot != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Copied first, because the loop below overwrites a[r][c] when k reaches c.
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    Mat4 out;
    for (int c = 0; c < 4; ++c)
        out.columns[c] = {float(a[0][c + 4]), float(a[1][c + 4]), float(a[2][c + 4]), float(a[3][c + 4])};
    return out;
}

} // namespace quib
