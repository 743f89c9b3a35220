#pragma once

// The flat five- and six-membered rings among chosen atoms, for the interaction profile.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Bond.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// A flat five- or six-membered ring of a structure.
struct PlanarRing {
    std::vector<std::int64_t> atoms; // ring order, from the lowest atom index
    Vec3 centroid;                   // mean position of the ring atoms
    Vec3 normal;                     // unit, by Newell's method; right-handed about the ring order
    float rms = 0;                   // Å off the plane through the centroid
    friend bool operator==(const PlanarRing&, const PlanarRing&) = default;
};

// The flat aromatic-size rings among chosen atoms, for the stacking and
// cation tests of the interaction profile. Rings through the backbone of a
// polymer residue (proline's) are not reported.
struct Rings {
    Rings() = delete;

    static constexpr std::array<std::uint8_t, 4> ringElements{6, 7, 8, 16}; // C, N, O, S
    static constexpr float flatWithin = 0.1f;                               // Å rms
    static constexpr std::size_t smallest = 5, largest = 6;

    static bool isRingElement(std::uint8_t z);

    // Rings of five or six selected C, N, O or S atoms whose rms is at most
    // flatWithin, by lowest atom ascending, then in the order found. Selected
    // indices outside the atom table, atoms without a partner list, rings with
    // a non-finite coordinate and degenerate rings give nothing.
    static std::vector<PlanarRing> planar(const Structure& structure, const BondTable& bonds, const Selection& atoms);

    // Every five- and six-atom cycle through `start` over atoms of `within`
    // (and of the atom table) that are ring elements with indices of at least
    // `start`: each ring once in each direction, in the bond table's order.
    static std::vector<std::vector<std::int64_t>> cycles(std::int64_t start, const BondTable& bonds,
                                                         const Selection& within, const Structure& structure);

    // Whether a ring atom is N, CA, C or O of a residue of a polymer entity.
    static bool closesOntoTheBackbone(const std::vector<std::int64_t>& ring, const Structure& structure);

    // Centroid, normal and rms of the atoms in order; none for fewer than five
    // atoms or a normal no longer than 1e-6.
    static std::optional<PlanarRing> measure(const std::vector<std::int64_t>& ring, const Structure& structure);
};

} // namespace quib
