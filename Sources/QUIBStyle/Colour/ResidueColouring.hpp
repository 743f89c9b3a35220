#pragma once

// What the sequence letters are coloured by, and a residue's chemistry class.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Colour/Colour.hpp"

namespace quib {

// What the sequence letters are coloured by, in menu order.
struct SequenceColouringCases {
    enum Value : std::uint8_t { bfactor, domain, motif, chemistry, secondary, figure };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"bfactor", "domain", "motif", "chemistry", "secondary", "figure"});
};

class SequenceColouring : public RawValueEnum<SequenceColouring, SequenceColouringCases> {
public:
    using RawValueEnum::RawValueEnum;
    std::string_view label() const;
    // The statement that colours the structure the same way; none for the figure's own colours.
    std::optional<std::string_view> structureStatement() const;
};

struct ResidueChemistryClassCases {
    enum Value : std::uint8_t { positive, negative, aromatic, hydrophobic, polar, other };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"positive", "negative", "aromatic", "hydrophobic", "polar", "other"});
};

// The chemistry class of a residue: one answer for a letter of the ribbon and
// an atom of the canvas.
struct ResidueColouring {
    ResidueColouring() = delete;

    class Chemistry : public RawValueEnum<Chemistry, ResidueChemistryClassCases> {
    public:
        using RawValueEnum::RawValueEnum;
        std::string_view label() const { return rawValue(); }
    };

    // The twenty one-letter codes to their three-letter codes.
    static const std::map<char, std::string>& threeLetter();
    // Any case; a name outside the twenty standard residues is `other`.
    static Chemistry chemistry(std::string_view ofResidueName);
    static Chemistry chemistry(char ofOneLetter);
    static Colour colour(Chemistry chemistry);
};

} // namespace quib
