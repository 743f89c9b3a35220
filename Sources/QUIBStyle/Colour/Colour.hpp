#pragma once

// A delivered colour: sRGB channels with the OKLCh coordinates it was made from.

#include <cstddef>
#include <string>

namespace quib {

// A delivered colour: gamma-encoded sRGB channels in 0...1 together with the
// OKLCh coordinates it was made from. `L` and `H` are the request as asked
// (H is not normalised); `C` is the chroma actually delivered, which is lower
// than the request when the request lay outside sRGB (`gamutMapped`).
struct Colour {
    float r = 0, g = 0, b = 0;
    float L = 0, C = 0, H = 0;
    bool gamutMapped = false;

    // "#RRGGBB", upper-case; a channel at or above 1 is FF, below 0 (or NaN) is 00.
    std::string hex() const;
    // The OKLab lightness measured back from the channels: differs from `L`
    // only through rounding and clamping, and is what chooses ink over a colour.
    float measuredLightness() const;

    friend bool operator==(const Colour&, const Colour&) = default;
};

} // namespace quib

template <>
struct std::hash<quib::Colour> {
    // Both zeros hash alike, as they compare equal.
    std::size_t operator()(const quib::Colour& colour) const noexcept;
};
