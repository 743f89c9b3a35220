#pragma once

// Single-precision vectors, quaternions and 4 × 4 matrices laid out as the GPU reads them.

#include <cmath>
#include <cstddef>

#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

// Single-precision vectors, quaternions and column-major 4 × 4 matrices for
// the camera and the shaders' uniform blocks. The layouts are what the GPU
// reads: a Vec4 is 16 bytes, a Mat4 four Vec4 columns. Sums run left to right
// so results are the same float values on every build.

struct Vec2 {
    float x = 0, y = 0;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr float& operator[](std::size_t k) { return k == 0 ? x : k == 1 ? y : k == 2 ? z : w; }
    constexpr float operator[](std::size_t k) const { return k == 0 ? x : k == 1 ? y : k == 2 ? z : w; }
    constexpr Vec3 xyz() const { return {x, y, z}; }
    friend constexpr Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend constexpr Vec4 operator*(float s, Vec4 v) { return {s * v.x, s * v.y, s * v.z, s * v.w}; }
    friend bool operator==(const Vec4&, const Vec4&) = default;
};
static_assert(sizeof(Vec4) == 16);

inline Vec3 normalize(Vec3 v) {
    const float n = norm(v);
    return v / n;
}

inline Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// A quaternion (ix, iy, iz, r); rotations are the unit ones.
struct Quat {
    float ix = 0, iy = 0, iz = 0, r = 1;

    static constexpr Quat identity() { return {0, 0, 0, 1}; }
    // Rotation by `radians` about a unit axis (right-hand rule).
    static Quat rotation(float radians, Vec3 axis) {
        const float s = std::sin(radians / 2), c = std::cos(radians / 2);
        return {axis.x * s, axis.y * s, axis.z * s, c};
    }
    static Quat rotationDegrees(float degrees, Vec3 axis) { return rotation(toRadians(degrees), axis); }

    constexpr Vec3 imag() const { return {ix, iy, iz}; }
    constexpr Quat conjugate() const { return {-ix, -iy, -iz, r}; }
    float length() const { return std::sqrt(ix * ix + iy * iy + iz * iz + r * r); }
    Quat inverse() const {
        const float n2 = ix * ix + iy * iy + iz * iz + r * r;
        return {-ix / n2, -iy / n2, -iz / n2, r / n2};
    }
    // Unit length; the identity for a zero (or non-finite) length.
    Quat normalized() const {
        const float n = length();
        if (!(n > 0) || !std::isfinite(n)) return identity();
        return {ix / n, iy / n, iz / n, r / n};
    }

    // Hamilton product: the rotation b first, then a.
    friend constexpr Quat operator*(Quat a, Quat b) {
        return {
            a.r * b.ix + a.ix * b.r + a.iy * b.iz - a.iz * b.iy, a.r * b.iy - a.ix * b.iz + a.iy * b.r + a.iz * b.ix,
            a.r * b.iz + a.ix * b.iy - a.iy * b.ix + a.iz * b.r, a.r * b.r - a.ix * b.ix - a.iy * b.iy - a.iz * b.iz};
    }
    // q ⊗ (v, 0) ⊗ conjugate(q), the vector part; not renormalised.
    constexpr Vec3 act(Vec3 v) const { return ((*this) * Quat{v.x, v.y, v.z, 0} * conjugate()).imag(); }

    friend bool operator==(const Quat&, const Quat&) = default;
};

// The unit quaternion of a proper rotation matrix given by its columns.
Quat quaternionFromColumns(Vec3 x, Vec3 y, Vec3 z);

struct Mat4 {
    Vec4 columns[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    constexpr Vec4& operator[](std::size_t c) { return columns[c]; }
    constexpr const Vec4& operator[](std::size_t c) const { return columns[c]; }

    friend constexpr Vec4 operator*(const Mat4& m, Vec4 v) {
        return v.x * m.columns[0] + v.y * m.columns[1] + v.z * m.columns[2] + v.w * m.columns[3];
    }
    friend constexpr Mat4 operator*(const Mat4& a, const Mat4& b) {
        Mat4 out;
        for (std::size_t c = 0; c < 4; ++c) out.columns[c] = a * b.columns[c];
        return out;
    }
    friend bool operator==(const Mat4&, const Mat4&) = default;
};
static_assert(sizeof(Mat4) == 64);

// The inverse of a 4 × 4 matrix, in double precision; the identity for a singular one.
Mat4 inverted(const Mat4& m);

} // namespace quib
