// Colour by chain: successive author chains take hues five steps apart round the wheel.

#include <map>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

// Numbers chains by the order they first turn up and lets chainHue turn each number into a palette
// slot. The painting and the legend each do this numbering for themselves, one while visiting
// residues and the other while walking atoms. Both must meet the chains in the same order, or the
// key would show a hue the drawing does not use.
class ChainScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "chain"; }
    std::optional<Ramp> ramp() const override { return Ramps::categorical(); }
    std::optional<std::string_view> spanNote() const override { return ""; }
    bool leavesHeteroatomsToElement() const override { return true; }

    // The callback carries its counter from one residue to the next, so the slots depend on the
    // order of the visits.
    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        std::map<std::string, std::uint8_t, std::less<>> ordinals;
        std::uint8_t next = 0;
        return perResidue(s, [&](std::int64_t r) {
            // The ordinal is stored only for a label not seen before, so a chain that comes back
            // later in the file keeps its first number.
            auto [it, inserted] = ordinals.try_emplace(chainLabel(s, r), next);
            if (inserted) ++next;
            return ColourScheme::chainHue(it->second);
        });
    }

    std::optional<Legend> legend(const Structure& s, std::optional<Range>) const override {
        return ColourScheme::chainLegend(s);
    }

    // Only the chains the statement painted, each in the hue it has in the whole file.
    std::optional<Legend> paintedLegend(const Structure& s, std::optional<Range>,
                                        const std::vector<bool>& painted) const override {
        return ColourScheme::chainLegend(s, painted);
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& chain() {
    static const ChainScheme scheme{};
    return scheme;
}
} // namespace schemes

// Because 5 and 12 share no factor, the first twelve ordinals land on twelve different positions:
// 0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2, 7. Ordinal 12 gives 60 % 12 = 0 and starts the round again.
std::uint8_t ColourScheme::chainHue(std::uint8_t ordinal) { return baseSlot((5 * int(ordinal)) % 12); }

Legend ColourScheme::chainLegend(const Structure& s) {
    return chainLegend(s, std::vector<bool>(std::size_t(s.atomCount()), true));
}

Legend ColourScheme::chainLegend(const Structure& s, const std::vector<bool>& painted) {
    Legend legend{.title = "chain", .entries = {}, .note = std::nullopt, .isSelfEvident = false};
    // Hues follow every chain in file order, so a chain keeps its colour when others are left out.
    std::map<std::string, std::uint8_t, std::less<>> hue;
    std::set<std::string, std::less<>> listed;
    std::set<std::uint8_t> distinct;
    std::uint8_t next = 0;
    for (std::int64_t a = 0; a < s.atomCount(); ++a) {
        const auto r = residueOf(s, a);
        if (!r) continue;
        const std::string label = chainLabel(s, *r);
        auto found = hue.find(label);
        if (found == hue.end()) found = hue.emplace(label, chainHue(next++)).first;
        // An atom past the end of the mask counts as unpainted. The insert must stay last: it runs
        // only for painted atoms, so a chain whose first atoms are unpainted is still listed at
        // its first painted one.
        if (std::size_t(a) >= painted.size() || !painted[std::size_t(a)] || !listed.insert(label).second) continue;
        distinct.insert(found->second);
        legend.entries.push_back({label, slotColour(found->second)});
    }
    // Counts only the listed chains. Thirteen of them in a row give 13 entries on 12 slots and so
    // the wrapping note, while an empty mask gives no entries and no note.
    const std::size_t n = legend.entries.size();
    if (n == 1)
        legend.note = "one chain";
    else if (n > distinct.size())
        legend.note = numbers::integer(std::int64_t(n)) + " chains, " +
                      numbers::integer(std::int64_t(distinct.size())) +
                      " colours \u2014 the palette wraps at 12, so some share a hue";
    return legend;
}

} // namespace quib
