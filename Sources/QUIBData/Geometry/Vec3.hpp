#pragma once

// The three-float vector of positions and directions in Å, and the geometry over it.

#include <cmath>
#include <cstddef>
#include <numbers>

namespace quib {

// A position or direction in Å: three packed floats, so a vector of them is
// one x, y, z stream. Components are reachable by name or by index 0 to 2,
// the index unchecked (anything past 1 reads z).
//
// The operations work component by component in x, y, z order and each sum
// runs left to right: several results are compared to exact float values, and
// with contraction off this fixes every rounding.
struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr float& operator[](std::size_t k) { return k == 0 ? x : k == 1 ? y : z; }
    constexpr float operator[](std::size_t k) const { return k == 0 ? x : k == 1 ? y : z; }

    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
    friend constexpr Vec3 operator*(Vec3 v, float s) { return s * v; }
    // Divides each component, which rounds differently from multiplying by 1 / s.
    friend constexpr Vec3 operator/(Vec3 v, float s) { return {v.x / s, v.y / s, v.z / s}; }

    // Exact: -0 equals 0, NaN equals nothing.
    friend bool operator==(const Vec3&, const Vec3&) = default;
};
static_assert(sizeof(Vec3) == 3 * sizeof(float));

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float norm(Vec3 v) { return std::sqrt(dot(v, v)); }
inline bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Multiplied before divided, so π itself converts to exactly 180.
constexpr float toDegrees(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }
constexpr float toRadians(float degrees) { return degrees * (std::numbers::pi_v<float> / 180.0f); }

// The dihedral a–b–c–d in degrees, −180 < angle ≤ 180: positive when, looking
// along b→c, the bond c–d is turned clockwise from a–b. 0 when there is no
// plane to turn (coincident central atoms, or an outer bond parallel to the
// central one), NaN when a coordinate is not finite.
float dihedral(Vec3 a, Vec3 b, Vec3 c, Vec3 d);

// False when the four points fix no dihedral: a coordinate that is not
// finite, coincident central atoms, or an outer atom within a hair (1e-5 of
// its bond length) of the central axis, where the angle is rounding noise.
// Callers that report an angle ask this first.
bool definesDihedral(Vec3 a, Vec3 b, Vec3 c, Vec3 d);

} // namespace quib
