/*
 * Turns numbers and names into the palette slots and colours that the schemes share. Measured
 * values go through continuousRamp, which settles a range, scales each value to 0...1 and hands it
 * to sequentialIndex for a slot. Names go through orderOf, whose positions coloursInOrder turns
 * into hues.
 */
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"

namespace quib {

namespace schemes {

std::uint8_t baseSlot(int hueNumber) { return PaletteSlots::hue(hueNumber % 12, Palette::Step::base); }

Colour baseColour(std::string_view hue) { return Palette::colour(hue, Palette::Step::base).value_or(Palette::white()); }

Colour slotColour(std::uint8_t slot) {
    // Slots count from 1, so slot 1 is the first named colour and 0 stays free for the default.
    const auto& all = Palette::all();
    if (slot == 0 || slot > all.size()) return OKLab::resolve(0.8f, 0, 0);
    return all[slot - 1].second;
}

// Relies on the twelve base-step colours lying together from entry 24 of the palette: name 13
// reads entry 25.
Colour orderColour(std::size_t i) { return Palette::all()[24 + i % 12].second; }

std::optional<Slots> continuousRamp(const std::vector<float>& values, std::int64_t count, bool diverging,
                                    std::optional<Range> range) {
    if (count <= 0 || std::int64_t(values.size()) < count) return std::nullopt;
    float lo, hi;
    if (range) {
        lo = range->min;
        hi = range->max;
    } else {
        lo = std::numeric_limits<float>::infinity();
        hi = -lo;
        for (std::int64_t k = 0; k < count; ++k) {
            if (std::isnan(values[k])) continue;
            lo = std::min(lo, values[k]);
            hi = std::max(hi, values[k]);
        }
    }
    // Written as a negation so that NaN bounds fail too, as do values that are all NaN, which
    // leave lo at infinity and hi at minus infinity.
    if (!(lo < hi)) return std::nullopt;
    const float m = std::max(std::abs(lo), std::abs(hi));
    if (diverging && !(m > 0)) return std::nullopt;
    Slots out(static_cast<std::size_t>(count), 0);
    for (std::int64_t k = 0; k < count; ++k) {
        const float v = values[k];
        // For a range of -2 to 4 the diverging scale uses m = 4, so -2 lands at 0.25, 0 at 0.5 and
        // 4 at 1. Values beyond an asked range are clamped in sequentialIndex.
        const float t = diverging ? (v / m + 1) / 2 : (v - lo) / (hi - lo);
        out[k] = ColourScheme::sequentialIndex(t);
    }
    return out;
}

std::optional<Range> columnRange(const Column<float>* column, const Structure& s) {
    if (!column || s.atomCount() == 0 || std::int64_t(column->size()) < s.atomCount()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(column->begin(), column->begin() + s.atomCount());
    if (!(*hi > *lo)) return std::nullopt;
    return Range{*lo, *hi};
}

std::vector<std::string> orderOf(const std::optional<std::map<std::int64_t, std::string>>& annotation) {
    std::vector<std::string> out;
    if (!annotation) return out;
    std::set<std::string, std::less<>> seen;
    // The map runs in ascending residue index, so the first sighting of a name is its lowest
    // residue.
    for (const auto& [residue, name] : *annotation)
        if (seen.insert(name).second) out.push_back(name);
    return out;
}

std::map<std::string, Colour> coloursInOrder(const std::vector<std::string>& order) {
    std::map<std::string, Colour> out;
    for (std::size_t i = 0; i < order.size(); ++i) out.emplace(order[i], orderColour(i));
    return out;
}

} // namespace schemes

// Beside the ramp that calls it once per atom.
std::uint8_t ColourScheme::sequentialIndex(float value) {
    // NaN is caught first because clamp would hand it back unchanged.
    const float t = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return PaletteSlots::scaleSlot(t).value_or(0);
}

} // namespace quib
