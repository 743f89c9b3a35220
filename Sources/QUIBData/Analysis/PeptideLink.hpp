#pragma once

// Whether two residue rows are joined by a peptide bond.

#include <cstdint>
#include <optional>
#include <string_view>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Whether two residue rows are joined by a peptide bond. The row after a
// residue is not its bonded neighbour across a gap in the chain, so backbone
// analyses ask this before they pair a residue with the next one.
struct PeptideLink {
    PeptideLink() = delete;

    // Longest C–N distance still read as a peptide bond, Å.
    static constexpr float maximumLength = 2.0f;

    // The first atom of the row with this name (any alternate location).
    static std::optional<std::int64_t> atomNamed(const Structure& structure, std::int64_t residueRow,
                                                 std::string_view name);
    // The C of `previous` lies within maximumLength of the N of `next`, and
    // both rows are observed residues of one chain. Rows outside the
    // structure are never linked.
    static bool links(const Structure& structure, std::int64_t previous, std::int64_t next);
};

} // namespace quib
