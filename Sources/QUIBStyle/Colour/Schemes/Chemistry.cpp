// Colour by chemistry: the side-chain class of each amino acid (positive, negative, aromatic, ...).

#include <map>

#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/ResidueColouring.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

// Paints each residue with the palette slot nearest to its class colour, whereas the legend shows
// the class colour itself. Both start from ResidueColouring::colour, so a change there moves the
// two together.
class ChemistryScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "chemistry"; }
    // Classes, not a scale: nothing was spread over a range.
    std::optional<std::string_view> spanNote() const override { return ""; }

    // None when no residue has a class but other: there are no amino acids to tell apart.
    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        // Set from inside the callback, so it means something only once perResidue has returned.
        bool any = false;
        // Remembers the slot of each class, so the nearest-colour search runs once per class met
        // and not once per residue.
        std::map<ResidueColouring::Chemistry, std::uint8_t> slots;
        Slots out = perResidue(s, [&](std::int64_t r) {
            const auto chemistry = ResidueColouring::chemistry(s.residues[r].compID);
            // One classified residue is enough to keep the scheme. A protein with a bound ligand
            // is drawn, the ligand in the colour of other, while a file of nucleic acid alone
            // yields no slots.
            any = any || chemistry != ResidueColouring::Chemistry::other;
            auto it = slots.find(chemistry);
            if (it == slots.end())
                it = slots.emplace(chemistry, ColourScheme::nearestPaletteIndex(ResidueColouring::colour(chemistry)))
                         .first;
            return it->second;
        });
        if (!any) return std::nullopt;
        return out;
    }

    std::optional<Legend> legend(const Structure&, std::optional<Range>) const override {
        return ColourScheme::chemistryLegend();
    }

    std::optional<std::string> missingReason() const override {
        return "needs a polymer with amino acids in it: the classes are side-chain chemistry, and a nucleic acid or a "
               "lone ligand has none";
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& chemistry() {
    static const ChemistryScheme scheme{};
    return scheme;
}
} // namespace schemes

// The key is the same for every structure: it lists all six classes, including those with no
// residue in the file.
Legend ColourScheme::chemistryLegend() {
    using C = ResidueColouring::Chemistry;
    Legend legend{.title = "chemistry", .entries = {}, .note = std::nullopt, .isSelfEvident = false};
    // This order is the order of the rows in the key. A class added to the enum needs a row here
    // too, or it would be painted without being explained.
    const std::pair<std::string, C> rows[] = {{"positive", C::positive}, {"negative", C::negative},
                                              {"aromatic", C::aromatic}, {"hydrophobic", C::hydrophobic},
                                              {"polar", C::polar},       {"other", C::other}};
    for (const auto& [label, chemistry] : rows) legend.entries.push_back({label, ResidueColouring::colour(chemistry)});
    return legend;
}

} // namespace quib
