#pragma once

// A unit cell as a Cartesian frame, turning fractional operators into rigid transforms.

#include <array>
#include <cstdint>
#include <optional>

#include "QUIBData/Geometry/Symop.hpp"
#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Geometry/UnitCell.hpp"

namespace quib {

// A unit cell as a Cartesian frame: a along x, b in the x-y plane. Turns a
// fractional operator and a whole-cell shift into a rigid transform in Å.
struct CrystalFrame {
    using Matrix = std::array<std::array<double, 3>, 3>; // [row][column]

    Matrix toCartesian{};  // columns are the cell vectors a, b and c
    Matrix toFractional{}; // the inverse of toCartesian
    UnitCell cell;

    // None for a cell that cannot be orthogonalised: an edge that is not
    // positive and finite, |sin gamma| ≤ 1e-9, or angles that span no volume.
    static std::optional<CrystalFrame> of(const UnitCell& cell);

    // toCartesian · rows · toFractional, and toCartesian · (translation + shift),
    // rounded to single precision; the identity with no shift is exactly
    // Transform::identity.
    Transform cartesianTransform(const Symop& op, const std::array<std::int64_t, 3>& shift) const;
};

} // namespace quib
