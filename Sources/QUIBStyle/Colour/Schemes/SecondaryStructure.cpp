// Colour by secondary structure: DSSP's helices, strands and the rest, each in one hue.

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

// Runs the DSSP assignment afresh for each call to indices and folds its classes into three hues.
// The legend needs no structure, as the three entries are fixed.
class SecondaryStructureScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "secondary structure"; }
    std::optional<Ramp> ramp() const override { return Ramps::categorical(); }
    std::optional<std::string_view> spanNote() const override { return ""; }

    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        const SecondaryStructure assigned = DSSP::assign(s);
        // The three slots are worked out once, outside the residue rule, because
        // nearestPaletteIndex searches the whole palette and its greys.
        const std::uint8_t helix = ColourScheme::nearestPaletteIndex(baseColour(ColourScheme::helixHue));
        const std::uint8_t strand = ColourScheme::nearestPaletteIndex(baseColour(ColourScheme::strandHue));
        const std::uint8_t loop = ColourScheme::nearestPaletteIndex(baseColour(ColourScheme::loopHue));
        return perResidue(s, [&](std::int64_t r) {
            // Helices of all three kinds share one slot, and an isolated bridge counts as strand.
            // Whatever else DSSP reports falls to the loop slot, so a residue without a helix or
            // strand is still coloured as loop rather than left at 0.
            switch (SecondaryStructureKind::Value(assigned.kind(r))) {
            case SecondaryStructureKind::alphaHelix:
            case SecondaryStructureKind::helix310:
            case SecondaryStructureKind::piHelix: return helix;
            case SecondaryStructureKind::betaStrand:
            case SecondaryStructureKind::isolatedBridge: return strand;
            default: return loop;
            }
        });
    }

    std::optional<Legend> legend(const Structure&, std::optional<Range>) const override {
        return ColourScheme::secondaryStructureLegend();
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& secondaryStructure() {
    static const SecondaryStructureScheme scheme{};
    return scheme;
}
} // namespace schemes

// Built from the same hue words as the slots in indices, so changing a hue constant moves the key
// and the figure together.
Legend ColourScheme::secondaryStructureLegend() {
    return Legend{
        .title = "secondary structure",
        .entries = {{"helix", baseColour(helixHue)}, {"strand", baseColour(strandHue)}, {"loop", baseColour(loopHue)}},
        .note = std::nullopt,
        .isSelfEvident = false};
}

} // namespace quib
