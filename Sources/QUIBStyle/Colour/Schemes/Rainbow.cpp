// Colour by rainbow: each residue's position along its chain, blue at the N-terminus to red at the C-terminus.

#include <algorithm>
#include <map>

#include "QUIBData/Analysis/SurfaceCoverage.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

class RainbowScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "rainbow"; }
    // The grammar turns "spectrum" into this scheme's name before a colour-by
    // sees it; a `by` clause elsewhere passes the word on as written.
    std::vector<std::string_view> rampAliases() const override { return {"spectrum"}; }
    std::optional<Ramp> ramp() const override { return Ramps::rainbow(); }
    std::optional<std::string_view> spanNote() const override { return "N\u2192C per chain (a position, not a scale)"; }

    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        // The ramp runs over a chain's polymer residues, so waters and ligands
        // filed under the same chain (as PDB files do) do not shorten it; they
        // take the position the polymer has reached. A chain with fewer than two
        // polymer residues runs over all its residues.
        std::map<std::int64_t, std::int64_t> counts, polymers;
        std::vector<std::int64_t> position(std::size_t(s.residueCount())), polymerPosition(position.size());
        for (std::int64_t r = 0; r < s.residueCount(); ++r) {
            const std::int64_t chain = s.residues[r].chainIndex;
            position[r] = counts[chain]++;
            polymerPosition[r] = polymers[chain];
            if (SurfaceCoverage::isPolymerResidue(s.residues[r], s)) ++polymers[chain];
        }
        return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
            const std::int64_t chain = s.residues[r].chainIndex;
            const bool polymer = polymers[chain] >= 2;
            const std::int64_t n = polymer ? polymers[chain] : counts[chain];
            if (n < 2) return 0;
            const float t = float(polymer ? polymerPosition[r] : position[r]) / float(n - 1);
            return PaletteSlots::rainbowSlot(std::clamp(t, 0.0f, 1.0f)).value_or(0);
        });
    }

    std::optional<Legend> legend(const Structure&, std::optional<Range>) const override {
        return ColourScheme::rainbowLegend();
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& rainbow() {
    static const RainbowScheme scheme{};
    return scheme;
}
} // namespace schemes

Legend ColourScheme::rainbowLegend() {
    const Ramp& rainbow = Ramps::rainbow();
    if (rainbow.stops.empty())
        return Legend{.title = "rainbow", .entries = {}, .note = std::nullopt, .isSelfEvident = false};
    return Legend{
        .title = "position in chain",
        .entries = {{"N-terminus", rainbow.stops.front().colour}, {"C-terminus", rainbow.stops.back().colour}},
        .note = "restarts at each chain",
        .isSelfEvident = true};
}

} // namespace quib
