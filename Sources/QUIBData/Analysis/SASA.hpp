#pragma once

// Solvent-accessible areas in Å² by the Shrake–Rupley method.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Solvent-accessible areas in Å².
struct SASA {
    std::vector<float> perAtom;                 // one per atom slot; 0 for atoms that took no part
    std::vector<float> perResidue;              // one per residue row
    std::vector<std::optional<float>> relative; // over the residue type's largest area; none when unknown

    // A residue whose relative area is below this counts as buried.
    static constexpr float buriedBelow = 0.25f;

    // Sum of perAtom, in 32-bit.
    float total() const;
    // None for a row outside `relative` or without a relative area.
    std::optional<bool> isBuried(std::int64_t residue) const;
};

struct ShrakeRupley {
    ShrakeRupley() = delete;

    static constexpr std::int64_t defaultPoints = 256;
    static constexpr float probeRadius = 1.4f;

    // Largest accessible area per component code (Tien et al. 2013, theoretical), MSE as MET.
    static const std::map<std::string, float, std::less<>>& maxASA();

    // Golden-spiral unit vectors from the pole y = +1 down to y = -1; empty for n <= 0.
    static std::vector<std::array<float, 3>> unitSphere(std::int64_t n);

    // Hydrogens never take part, nor waters unless solvent is included. With a
    // subset, only its atoms occlude one another, so a chain computed alone
    // regains the area its partners covered. Atoms occlude only atoms of their
    // own model: the models of an NMR ensemble lie on top of one another. A
    // point count below 1 gives no test points and so no area.
    static SASA compute(const Structure& structure, std::int64_t points, float probe, bool includeSolvent,
                        const std::optional<Selection>& subset);
};

} // namespace quib
