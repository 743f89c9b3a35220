#pragma once

// The rigid transform that places assembly copies, symmetry mates and aligned structures.

#include <array>

namespace quib {

// A rigid transform: a row-major 3 × 3 rotation, then a translation in Å.
// Assembly copies, symmetry mates and aligned structures are placed by one.
// The rotation is a fixed nine-entry array, so no transform can hold a
// malformed one.
struct Transform {
    // A rotation as a quaternion; it need not be a unit one.
    struct Quaternion {
        double w = 1, x = 0, y = 0, z = 0;
    };

    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 3> translation{0, 0, 0};

    static const Transform identity;

    Transform() = default;
    Transform(const std::array<float, 9>& rotation, const std::array<float, 3>& translation)
        : rotation(rotation), translation(translation) {}
    // Entries are built in double and rounded to float. A quaternion that is
    // not of unit length is taken as it is, so the result is not a rotation.
    Transform(const Quaternion& quaternion, const std::array<float, 3>& translation);

    std::array<float, 3> apply(float x, float y, float z) const;
    // Exact: an entry of 0.9999999 is not the identity; -0 counts as 0.
    bool isIdentity() const;
    // The transform that applies `other` first, then this one.
    Transform concatenated(const Transform& other) const;
    // Transposes rather than inverts, so the rotation must be orthonormal.
    Transform inverted() const;
    // Row-major 3 × 4 [r0 r1 r2 tx, r3 r4 r5 ty, r6 r7 r8 tz]: the per-instance
    // layout of the GPU instance buffers.
    std::array<float, 12> matrix12() const;

    // Exact float comparison: -0 equals 0, NaN equals nothing.
    friend bool operator==(const Transform&, const Transform&) = default;
};

inline const Transform Transform::identity{};

} // namespace quib
