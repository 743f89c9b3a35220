#pragma once

// Residues and atoms written back as statement text in the author numbering users type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Residues and atoms written back as statement text ("residue 45 of chain A"),
// in the author numbering and chain ids that users type. A residue without an
// author number has no phrase.
struct ResiduePhrase {
    ResiduePhrase() = delete;

    struct Parts {
        std::string number;
        std::string chain;
        friend bool operator==(const Parts&, const Parts&) = default;
    };

    static std::optional<std::string> of(std::int64_t residue, const Structure& structure);
    // "Residue ALA 45 of chain A": a label for reading, not a statement phrase.
    static std::optional<std::string> reading(std::int64_t residue, const Structure& structure);
    // One phrase per distinct usable residue, in order of first appearance.
    static std::vector<std::string> ofResidues(const std::vector<std::int64_t>& residues, const Structure& structure);
    static std::vector<std::string> observed(const std::vector<std::int64_t>& residues, const Structure& structure);
    static std::vector<std::string> ofAtoms(const std::vector<std::int64_t>& atoms, const Structure& structure);
    // One phrase naming them all, residues of one chain merged into a plural phrase.
    static std::string listed(const std::vector<std::string>& phrases);
    // Only the singular one-residue form reads.
    static std::optional<Parts> parts(std::string_view phrase);
};

} // namespace quib
