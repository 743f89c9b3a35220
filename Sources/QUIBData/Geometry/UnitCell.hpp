#pragma once

// A crystal's unit cell: edges in Å, angles in degrees.

#include <array>
#include <string>
#include <utility>

namespace quib {

// A crystal's cell: edges in Å, angles in degrees.
struct UnitCell {
    double a = 0, b = 0, c = 0;
    double alpha = 0, beta = 0, gamma = 0;

    // "50.00 × 60.00 × 70.00 Å, 90° 90° 90°"
    std::string described() const;
    // The 1 Å cube that non-crystal entries (NMR, microscopy, models) carry
    // for want of a lattice; it describes no crystal.
    bool isPlaceholder() const;
    std::array<std::array<float, 3>, 8> corners() const;
    static const std::array<std::pair<int, int>, 12>& edges();
    friend bool operator==(const UnitCell&, const UnitCell&) = default;
};

} // namespace quib
