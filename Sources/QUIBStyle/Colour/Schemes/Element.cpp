// Colour by element: the CPK-like hue of each atom's element; carbon and hydrogen keep the default grey.

#include <array>

#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

std::uint8_t elementSlot(int z) {
    const auto& table = ColourScheme::cpk();
    const auto it = table.find(z);
    if (it == table.end()) return baseSlot(10);
    return it->second == 0 ? 0 : baseSlot(it->second - 1);
}

// It has no legend.
class ElementScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "element"; }
    std::optional<std::string_view> spanNote() const override { return ""; }

    // Atomic numbers are stored in a byte, so one table of 256 slots serves every atom.
    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        std::array<std::uint8_t, 256> slots;
        for (int z = 0; z < int(slots.size()); ++z) slots[std::size_t(z)] = elementSlot(z);
        Slots out(std::size_t(s.atomCount()));
        for (std::int64_t a = 0; a < s.atomCount(); ++a) out[a] = slots[s.atoms.elementZ[a]];
        return out;
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& element() {
    static const ElementScheme scheme{};
    return scheme;
}
} // namespace schemes

const std::map<int, int>& ColourScheme::cpk() {
    // Hue numbers: orange 1, yellow 2, lime 3, green 4, blue 7, violet 9, red 0.
    static const std::map<int, int> table{{1, 0},  {6, 0},  {7, 8},  {8, 1},  {9, 4},
                                          {15, 2}, {16, 3}, {17, 5}, {35, 2}, {53, 10}};
    return table;
}

std::optional<Colour> ColourScheme::elementColour(int atomicNumber) {
    if (atomicNumber < 0 || atomicNumber > 255 || !cpk().contains(atomicNumber)) return std::nullopt;
    const std::uint8_t slot = elementSlot(atomicNumber);
    if (slot == 0) return std::nullopt;
    return Palette::all()[slot - 1].second;
}

} // namespace quib
