#pragma once

// The record of what a structure says about itself, computed from its coordinates, and its kinds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct Structure;

// What the structure says about itself, computed from its coordinates; the
// derivation is DerivedAnnotations.
struct DerivedAnnotationKindCases {
    enum Value : std::uint8_t { disulphide, metalSite, ligandContact, motif, modifiedResidue, chainBreak };
    static constexpr auto rawValues = std::to_array<std::string_view>(
        {"disulphide", "metalSite", "ligandContact", "motif", "modifiedResidue", "chainBreak"});
};

class DerivedAnnotationKind : public RawValueEnum<DerivedAnnotationKind, DerivedAnnotationKindCases> {
public:
    using RawValueEnum::RawValueEnum;
    // The ribbon's mark: shapes rather than colours.
    char glyph() const;
    // The noun a count uses: "ligand site", "gap".
    std::string_view noun() const;
    // "1 gap", "3 ligand sites".
    std::string counted(std::int64_t count) const;
};

struct DerivedAnnotation {
    using Kind = DerivedAnnotationKind;
    Kind kind = Kind::disulphide;
    std::string label;
    std::vector<std::int64_t> residues; // residue rows
    std::string evidence;
    std::optional<std::string> subject; // the metal's or ligand's component id

    // A noun phrase of the statement language that selects the residues, for
    // "select " + phrase. None when the residues span chains or lack numbers,
    // or when an id is not 1–5 letters and digits: ids are read from the file,
    // and only such a word cannot change what the statement says.
    std::optional<std::string> phrase(const Structure& in) const;
    friend bool operator==(const DerivedAnnotation&, const DerivedAnnotation&) = default;
};

} // namespace quib
