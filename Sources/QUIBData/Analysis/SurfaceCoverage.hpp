#pragma once

// Which atoms of a surfaced subject the molecular surface covers.

#include <cstdint>
#include <vector>

#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Which atoms of a surfaced subject the molecular surface covers: the
// macromolecule, not the waters and small molecules the subject also holds.
struct SurfaceCoverage {
    SurfaceCoverage() = delete;

    struct Result {
        std::vector<std::int64_t> atoms; // covered, in input order
        std::int64_t watersLeftOut = 0;
        std::int64_t othersLeftOut = 0;
        friend bool operator==(const Result&, const Result&) = default;
    };

    static constexpr const auto& waterNames = ComponentCodes::waters;

    // With polymer atoms present only they are covered; a subject of nothing
    // but water is covered whole; otherwise everything but the water. Duplicate
    // indices count one by one. An index outside the atom table is never
    // covered and counts among the others left out.
    static Result atoms(const std::vector<std::int64_t>& atoms, const Structure& structure);

    // Decided by the residue's entity when it has one with a type (and, for a
    // polymer, a kind); otherwise by a standard amino-acid or nucleotide code.
    static bool isPolymer(std::int64_t atom, const Structure& structure);
    // A residue of a polymer entity, or, where the file names no entity for
    // it, an amino acid or a nucleotide.
    static bool isPolymerResidue(const Residue& residue, const Structure& structure);
    static bool isWater(std::int64_t atom, const Structure& structure);
};

} // namespace quib
