/*
 * Lists the colour of every palette slot in slot order and packs such lists into RGBA8 texels. The
 * position in the list is the slot number, so the pushes in `indices` must keep the order that
 * PaletteSlots numbers by.
 */
#include "QUIBRender/Scene/PaletteTexture.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

std::vector<Colour> PaletteTexture::indices(const std::optional<Ramp>& scale) {
    std::vector<Colour> colours;
    colours.reserve(std::size_t(PaletteSlots::slotCount));
    // Slot 0, the default grey, has the same lightness of 0.8 that `Scene::resolved` starts every
    // atom with.
    colours.push_back(OKLab::resolve(0.8f, 0, 0));
    for (const auto& named : Palette::all()) colours.push_back(named.second);
    for (float percent : PaletteSlots::greys)
        colours.push_back(OKLab::resolve(std::clamp(percent / 100.0f, 0.0f, 1.0f), 0, 0));
    for (const Colour& c : PaletteSlots::scaleSamples(Ramps::rainbow())) colours.push_back(c);
    for (const Colour& c : PaletteSlots::scaleSamples(scale ? *scale : Ramps::bFactor())) colours.push_back(c);
    return colours;
}

// Clamping comes before the cast, so a channel outside the range cannot wrap: 1.2 gives 255, and
// 0.5 gives 127.5, which rounds to 128.
std::array<std::uint8_t, 4> PaletteTexture::texel(const Colour& colour) {
    // std::round rounds halves away from zero.
    auto byte = [](float c) { return std::uint8_t(std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    return {byte(colour.r), byte(colour.g), byte(colour.b), 255};
}

std::vector<std::uint8_t> PaletteTexture::bytes(const std::vector<Colour>& colours) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(colours.size() * 4);
    for (const Colour& c : colours)
        for (std::uint8_t b : texel(c)) bytes.push_back(b);
    return bytes;
}

std::optional<std::uint8_t> PaletteTexture::greySlot(float percent) {
    for (std::size_t k = 0; k < PaletteSlots::greys.size(); ++k)
        if (std::fabs(PaletteSlots::greys[k] - percent) < 0.5f) return std::uint8_t(PaletteSlots::greyBase + int(k));
    return std::nullopt;
}

} // namespace quib
