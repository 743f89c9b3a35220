#pragma once

#include <array>

namespace quib {

// A rigid transform: a row-major 3 × 3 rotation, then a translation in Å.
// Assembly copies, symmetry mates and aligned structures are placed by one.
struct Transform {
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<float, 3> translation{0, 0, 0};

    static const Transform identity;

    std::array<float, 3> apply(float x, float y, float z) const;
    // Exact: an entry of 0.9999999 is not the identity; -0 counts as 0.
    bool isIdentity() const;
    // Transposes rather than inverts, so the rotation must be orthonormal.
    Transform inverted() const;

    // Exact float comparison: -0 equals 0, NaN equals nothing.
    friend bool operator==(const Transform&, const Transform&) = default;
};

inline const Transform Transform::identity{};

} // namespace quib
