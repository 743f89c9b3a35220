#pragma once

// The margin panel's six feature tabs and what each one's button, title and empty state say.

#include <array>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

// The six features of the margin's panel. The raw value names a tab on the
// command line; the label is the button's tooltip, the symbol names its
// icon, the title heads the panel, and `requires` ends the sentence of the
// empty state, which begins "needs ".
struct FeatureTabCases {
    enum Value : std::uint8_t { chat, rama, matrix, header, ligand, plip };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"chat", "rama", "matrix", "header", "ligand", "plip"});
};

class FeatureTab : public RawValueEnum<FeatureTab, FeatureTabCases> {
public:
    using RawValueEnum::RawValueEnum;

    std::string_view id() const { return rawValue(); }
    std::string_view label() const { return labels[value()]; }
    std::string_view symbol() const { return symbols[value()]; }
    std::string_view title() const { return titles[value()]; }
    std::string_view requirement() const { return requirements[value()]; }

private:
    static constexpr auto labels =
        perCase<RawValueEnum, std::string_view>({"chat", "rama", "matrix", "header", "ligand", "contacts"});
    static constexpr auto symbols = perCase<RawValueEnum, std::string_view>(
        {"bubble.left.and.text.bubble.right", "chart.dots.scatter", "square.grid.3x3", "doc.text", "atom",
         "point.3.connected.trianglepath.dotted"});
    static constexpr auto titles = perCase<RawValueEnum, std::string_view>(
        {"chat", "ramachandran", "matrix", "pdb header", "ligands", "contacts"});
    static constexpr auto requirements = perCase<RawValueEnum, std::string_view>({
        "a loaded structure. Ask about its chains, residues, weight, resolution, authors or ligands, or type a "
        "statement to drive the figure.",
        "backbone phi and psi, which needs protein residues with their N, CA and C atoms.",
        "a PAE matrix from AlphaFold for a predicted model, or the wwPDB validation report for a deposited one.",
        "a deposited header. A file opened from disk without one has nothing here to show.",
        "a ligand or cofactor. Waters are left out; crystallisation additives are ranked last rather than hidden.",
        "a ligand, because these are the contacts between it and the protein around it.",
    });
};

} // namespace quib
