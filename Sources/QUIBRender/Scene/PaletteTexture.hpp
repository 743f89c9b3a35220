#pragma once

// The palette's one-dimensional texture, one texel per palette slot.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

// The one-dimensional RGBA8 texture whose texel x is the colour of palette
// slot x: the default grey, the named palette, seven greys, the rainbow and
// the current scale. Shaders read it with texelFetch by slot.
struct PaletteTexture {
    PaletteTexture() = delete;

    static constexpr auto greys = PaletteSlots::greys;
    static constexpr int rampSteps = PaletteSlots::rampSteps;

    // Every slot's colour; `scale` fills the scale slots, B-factor when absent.
    static std::vector<Colour> indices(const std::optional<Ramp>& scale);
    // The four bytes of a texel: each channel round(clamp(c, 0, 1) × 255), alpha 255.
    static std::array<std::uint8_t, 4> texel(const Colour& colour);

    // Four bytes per colour, each as `texel` gives it.
    static std::vector<std::uint8_t> bytes(const std::vector<Colour>& colours);

    // The first grey within half a percent, else none.
    static std::optional<std::uint8_t> greySlot(float percent);
    static std::vector<Colour> scaleSamples(const Ramp& ramp) { return PaletteSlots::scaleSamples(ramp); }
    static std::optional<std::uint8_t> rainbowSlot(float t) { return PaletteSlots::rainbowSlot(t); }
    static std::optional<std::uint8_t> scaleSlot(float t) { return PaletteSlots::scaleSlot(t); }
};

} // namespace quib
