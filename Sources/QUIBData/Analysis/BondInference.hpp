#pragma once

// Covalent radii and the covalent bonds inferred from a structure's geometry.

#include <cstdint>

#include "QUIBData/Model/Bond.hpp"

namespace quib {

struct Structure;

// Covalent radii in Å by atomic number.
struct CovalentRadius {
    CovalentRadius() = delete;
    // Carbon's 0.76 Å for an element outside the table.
    static float of(std::uint8_t z);
};

// Covalent bonds from geometry: two atoms are bonded when they lie within the
// sum of their covalent radii plus a tolerance, after which the long side of
// each bonded triangle is dropped and each hydrogen keeps only its nearest
// partner. Waters, lone hetero atoms (ions), alternate locations other than the
// first and atoms with non-finite coordinates take no part; atoms of different
// models never bond: each model is searched on its own, so superposed models
// cost no more than models apart. Runs in time linear in the atom count.
struct BondInference {
    BondInference() = delete;

    static constexpr float tolerance = 0.45f;         // between heavy atoms
    static constexpr float hydrogenTolerance = 0.25f; // when either atom is a hydrogen
    static constexpr float minimumSeparation = 0.45f; // closer pairs are overlapping copies, not bonds

    // Bonds sorted by (a, b); one partner list per atom slot.
    static BondTable infer(const Structure& structure);
};

} // namespace quib
