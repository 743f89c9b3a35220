#pragma once

// The fixed layout of the renderer's 196-entry palette texture.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

// The layout of the renderer's 196-entry palette texture, which every atom,
// vertex and surface indexes with one byte. The slot numbers are a GPU
// format and must not move:
//   0          the default grey (L 0.8); uncoloured atoms keep it
//   1 ... 60   Palette::all() in order
//   61 ... 67  the seven greys
//   68 ... 131 64 samples of the rainbow ramp
//   132 ... 195 64 samples of the current colour scale
struct PaletteSlots {
    // Half-open, as a loop over the scale block wants it.
    struct SlotRange {
        int lowerBound;
        int upperBound;

        constexpr bool contains(int slot) const { return slot >= lowerBound && slot < upperBound; }
        constexpr int count() const { return upperBound - lowerBound; }
        friend bool operator==(const SlotRange&, const SlotRange&) = default;
    };

    PaletteSlots() = delete;

    static constexpr int paletteColourCount = int(Palette::hues.size()) * Palette::Step::caseCount;
    static constexpr std::array<float, 7> greys{0, 20, 30, 50, 80, 90, 100};
    static constexpr int greyBase = paletteColourCount + 1;
    static constexpr int rampSteps = 64;
    static constexpr int rainbowBase = paletteColourCount + 8;
    static constexpr int scaleBase = paletteColourCount + 72;
    static constexpr SlotRange scaleSlots{scaleBase, scaleBase + rampSteps};
    static constexpr int slotCount = scaleBase + rampSteps;

    // The hue number wraps at twelve; callers never pass a negative one.
    static constexpr std::uint8_t hue(int hueNumber, Palette::Step step) {
        return std::uint8_t(int(Palette::StepCases::Value(step)) * 12 + hueNumber % 12 + 1);
    }

    // None when t is not finite or the slot would not fit in a byte.
    static std::optional<std::uint8_t> rainbowSlot(float t);
    static std::optional<std::uint8_t> scaleSlot(float t);

    // The 64 colours of the scale block, across the ramp's domain or 0...1.
    static std::vector<Colour> scaleSamples(const Ramp& ramp);
};

} // namespace quib
