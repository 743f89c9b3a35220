// Colour by hydrophobicity: Kyte–Doolittle hydropathy in three classes, greasy, neutral and polar.

#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

// Shared by the slot search and the legend, so the neutral class cannot drift apart between
// drawing and key.
Colour neutralColour() { return OKLab::resolve(0.8f, 0, 0); }

// Residues outside the twenty amino acids have no value and keep the default grey.
class HydrophobicityScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "hydrophobicity"; }
    // Classes, not a scale: nothing was spread over a range.
    std::optional<std::string_view> spanNote() const override { return ""; }

    // Always returns slots. A structure without amino acids comes out wholly in slot 0, not as a
    // missing scheme.
    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        // The three slots are looked up once, before the residues are visited, since they do not
        // depend on the structure.
        const std::uint8_t greasy = ColourScheme::nearestPaletteIndex(baseColour("orange"));
        const std::uint8_t polar = ColourScheme::nearestPaletteIndex(baseColour("blue"));
        const std::uint8_t neutral = ColourScheme::nearestPaletteIndex(neutralColour());
        const auto& table = ColourScheme::kyteDoolittle();
        return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
            const auto it = table.find(s.residues[r].compID);
            if (it == table.end()) return 0;
            // Both limits are strict, so a value of exactly 1.5 or -1.5 would be neutral. Alanine
            // at 1.8 is greasy, tyrosine at -1.3 is neutral and proline at -1.6 is just polar.
            return it->second > 1.5f ? greasy : it->second < -1.5f ? polar : neutral;
        });
    }

    std::optional<Legend> legend(const Structure&, std::optional<Range>) const override {
        return ColourScheme::hydrophobicityLegend();
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& hydrophobicity() {
    static const HydrophobicityScheme scheme{};
    return scheme;
}
} // namespace schemes

// Higher values are more hydrophobic. Keys are upper-case three-letter codes and are matched
// exactly, so a name in another case or a modified residue is not found.
const std::map<std::string, float, std::less<>>& ColourScheme::kyteDoolittle() {
    static const std::map<std::string, float, std::less<>> table{
        {"ILE", 4.5f},  {"VAL", 4.2f},  {"LEU", 3.8f},  {"PHE", 2.8f},  {"CYS", 2.5f},  {"MET", 1.9f},  {"ALA", 1.8f},
        {"GLY", -0.4f}, {"THR", -0.7f}, {"SER", -0.8f}, {"TRP", -0.9f}, {"TYR", -1.3f}, {"PRO", -1.6f}, {"HIS", -3.2f},
        {"GLU", -3.5f}, {"GLN", -3.5f}, {"ASP", -3.5f}, {"ASN", -3.5f}, {"LYS", -3.9f}, {"ARG", -4.5f}};
    return table;
}

// The limits in these labels are plain text. If the 1.5 thresholds in the scheme's indices change,
// the labels must change with them. The colours are the ones the slots are matched against, so a
// drawn hue is the nearest palette entry to its swatch.
Legend ColourScheme::hydrophobicityLegend() {
    return Legend{.title = "hydrophobicity (Kyte\u2013Doolittle)",
                  .entries = {{"greasy, > +1.5", baseColour("orange")},
                              {"neutral", neutralColour()},
                              {"polar, < \u22121.5", baseColour("blue")}},
                  .note = std::nullopt,
                  .isSelfEvident = false};
}

} // namespace quib
