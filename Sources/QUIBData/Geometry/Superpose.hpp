#pragma once

// The least-squares fit of one point set onto another, with its Jacobi eigen-solver.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

// The least-squares fit of one point set onto another.
struct Superposition {
    Transform transform; // carries each mobile point onto its reference partner
    float rmsd = 0;      // Å, after the fit
    std::int64_t pairCount = 0;
};

struct Superpose {
    Superpose() = delete;

    using Point = Vec3;

    // Horn's closed-form unit-quaternion fit of mobile[i] onto reference[i].
    // None for fewer than three pairs, lists of different lengths, or
    // coordinates that are not finite.
    static std::optional<Superposition> horn(std::span<const Point> mobile, std::span<const Point> reference);
};

struct Jacobi {
    Jacobi() = delete;

    struct Eigenpair {
        double eigenvalue = 0;
        std::array<double, 4> eigenvector{}; // unit length, first component ≥ 0
    };

    // The largest eigenvalue of a symmetric 4 × 4 matrix (row-major) and its
    // eigenvector, by cyclic Jacobi rotations. None for a non-finite entry.
    // Ties go to the lowest index; stopping at the sweep limit is not an error.
    static std::optional<Eigenpair> largestEigenpair4(const std::array<double, 16>& matrix);
};

} // namespace quib
