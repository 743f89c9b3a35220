#pragma once

// Pieces the colour-by scheme providers share: residue lookups, hue slots, the continuous ramp and name orders.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Colour/Schemes/ColourSchemeProvider.hpp"

namespace quib::schemes {

using Slots = std::vector<std::uint8_t>;
using Range = Ramp::Domain;

// The base-step slot of a hue number, which wraps at twelve.
std::uint8_t baseSlot(int hueNumber);
// The base step of a hue word; white should the palette lack the word.
Colour baseColour(std::string_view hue);
// The colour the figure draws a slot in; slot 0 and slots past the named
// colours read as the default grey.
Colour slotColour(std::uint8_t slot);
// Name i of an order in the base-step colour of hue i mod 12, as its atoms are drawn.
Colour orderColour(std::size_t i);

// The residue row of an atom, or none when its index is out of range.
inline std::optional<std::int64_t> residueOf(const Structure& s, std::int64_t atom) {
    const std::int64_t r = s.atoms.residueIndex[atom];
    if (r < 0 || r >= s.residueCount()) return std::nullopt;
    return r;
}

// The author chain name of a residue, "?" when its chain is out of range.
inline std::string chainLabel(const Structure& s, std::int64_t r) {
    const std::int64_t c = s.residues[r].chainIndex;
    return c >= 0 && c < std::int64_t(s.chains.size()) ? s.chains[c].authAsymID : "?";
}

// A per-residue rule applied to every atom; atoms without a residue keep 0.
// The rule runs once per residue, when its first atom is met, so rules that
// number what they meet (chains) still count in atom order.
template <class Rule>
Slots perResidue(const Structure& s, Rule rule) {
    Slots out(std::size_t(s.atomCount()), 0);
    std::vector<std::int16_t> known(std::size_t(s.residueCount()), -1);
    for (std::int64_t a = 0; a < s.atomCount(); ++a) {
        const auto r = residueOf(s, a);
        if (!r) continue;
        if (known[*r] < 0) known[*r] = rule(*r);
        out[a] = std::uint8_t(known[*r]);
    }
    return out;
}

// Scale slots for the first `count` values over the asked range, else the
// values' own (NaN passed over). Diverging puts 0 on the middle of the scale.
// None for a short column, or a range or data with no width.
std::optional<Slots> continuousRamp(const std::vector<float>& values, std::int64_t count, bool diverging,
                                    std::optional<Range> range);
// The minimum...maximum of a column covering every atom; none when it is
// absent, short, empty or constant.
std::optional<Range> columnRange(const Column<float>* column, const Structure& s);

// The names of an annotation by the lowest residue index carrying each.
std::vector<std::string> orderOf(const std::optional<std::map<std::int64_t, std::string>>& annotation);
std::map<std::string, Colour> coloursInOrder(const std::vector<std::string>& order);

} // namespace quib::schemes
