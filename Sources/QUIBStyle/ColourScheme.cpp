/*
 * Maps a colour or a scale position to a one-byte palette slot. Colours are matched by searching
 * the named colours and then the greys, while scale positions go straight to the scale slots.
 */
#include "QUIBStyle/ColourScheme.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QUIBStyle/Palette.hpp"
#include "QUIBStyle/PaletteSlots.hpp"

namespace quib {

namespace {

// The squared distance; the root is left out because only the order matters.
float distance(const Colour& a, const Colour& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

} // namespace

std::uint8_t ColourScheme::nearestPaletteIndex(const Colour& colour) {
    int best = 1;
    float bestDistance = std::numeric_limits<float>::infinity();
    const auto& all = Palette::all();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const float d = distance(colour, all[k].second);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(k) + 1;
        }
    }
    for (std::size_t k = 0; k < PaletteSlots::greys.size(); ++k) {
        const float d = distance(colour, Palette::grey(PaletteSlots::greys[k]));
        if (d < bestDistance) {
            bestDistance = d;
            best = PaletteSlots::greyBase + int(k);
        }
    }
    // Capped so that the narrowing to a byte cannot wrap round to a low slot.
    return std::uint8_t(std::min(best, 255));
}

std::uint8_t ColourScheme::sequentialIndex(float value) {
    const float t = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return PaletteSlots::scaleSlot(t).value_or(0);
}

} // namespace quib
