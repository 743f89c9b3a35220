#pragma once

#include <cstdint>

#include "QUIBStyle/Colour.hpp"

namespace quib {

// How colour-by schemes turn colours and scale positions into palette slots.
struct ColourScheme {
    // The slot of the named colour or grey nearest in gamma-encoded sRGB;
    // a tie between named colours goes to the earlier, and a grey must be
    // strictly nearer than the best named colour to win.
    static std::uint8_t nearestPaletteIndex(const Colour& colour);
    // The scale slot of the value clamped to 0...1; NaN counts as 0.
    static std::uint8_t sequentialIndex(float value);
};

} // namespace quib
