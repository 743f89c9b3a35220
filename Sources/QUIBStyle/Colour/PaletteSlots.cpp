/*
 * Maps a position in 0...1 to a one-byte slot in a 64-entry block, and samples a ramp into the
 * colours for the scale block. Both use 63 equal intervals, so a position picks the sample nearest
 * to it.
 */
#include "QUIBStyle/Colour/PaletteSlots.hpp"

#include <algorithm>
#include <cmath>

namespace quib {

namespace {

std::optional<std::uint8_t> rampSlot(int base, float t) {
    // NaN has to be turned away before the conversion to int below, which is undefined for it.
    if (!std::isfinite(t)) return std::nullopt;
    const int last = PaletteSlots::rampSteps - 1;
    // std::round takes halves away from zero, so 0.5 lands on 32, not 31.
    const int k = t >= 1 ? last : int(std::round(std::max(t, 0.0f) * float(last)));
    const int slot = base + k;
    if (slot > 255) return std::nullopt;
    return std::uint8_t(slot);
}

} // namespace

std::optional<std::uint8_t> PaletteSlots::rainbowSlot(float t) { return rampSlot(rainbowBase, t); }

std::optional<std::uint8_t> PaletteSlots::scaleSlot(float t) { return rampSlot(scaleBase, t); }

std::vector<Colour> PaletteSlots::scaleSamples(const Ramp& ramp) {
    const float lo = ramp.domain ? ramp.domain->min : 0.0f;
    const float hi = ramp.domain ? ramp.domain->max : 1.0f;
    std::vector<Colour> samples;
    samples.reserve(rampSteps);
    // Dividing by 63, not 64, puts the last sample at hi.
    for (int i = 0; i < rampSteps; ++i)
        samples.push_back(ramp.colour(lo + (hi - lo) * float(i) / float(rampSteps - 1)));
    return samples;
}

} // namespace quib
