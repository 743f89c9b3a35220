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

// What the structure says about itself, computed from its coordinates. Only
// the record and its kinds' words live here; the derivation arrives later.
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
    friend bool operator==(const DerivedAnnotation&, const DerivedAnnotation&) = default;
};

} // namespace quib
