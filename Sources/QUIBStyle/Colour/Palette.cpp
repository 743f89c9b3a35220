/*
 * Turns hue words and steps into colours by looking up an angle and passing it to OKLab::resolve
 * with the step's lightness and chroma. The full list, white and black are built on first call and
 * returned by reference from then on, while single lookups and greys are computed per call.
 */
#include "QUIBStyle/Colour/Palette.hpp"

#include <algorithm>

#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {

std::optional<float> Palette::angle(std::string_view hue) {
    for (const HueAngle& entry : hueAngles)
        if (entry.word == hue) return entry.angle;
    return std::nullopt;
}

std::optional<Colour> Palette::colour(std::string_view hue, Step step) {
    const std::optional<float> degrees = angle(hue);
    if (!degrees) return std::nullopt;
    return OKLab::resolve(step.lightness(), step.chroma(), *degrees);
}

const std::vector<std::pair<std::string, Colour>>& Palette::all() {
    static const std::vector<std::pair<std::string, Colour>> colours = [] {
        std::vector<std::pair<std::string, Colour>> list;
        list.reserve(Step::allCases().size() * hueAngles.size());
        // Steps must stay the outer loop, because PaletteSlots::hue computes step * 12 + hue + 1.
        // "light orange" is at index 13 here and so has slot 14.
        for (Step step : Step::allCases())
            for (const HueAngle& hue : hueAngles) {
                // The base step has no word, so its names are the bare hue with no leading space.
                std::string name = step.word() ? std::string(*step.word()) + " " : std::string();
                name += hue.word;
                list.emplace_back(std::move(name), OKLab::resolve(step.lightness(), step.chroma(), hue.angle));
            }
        return list;
    }();
    return colours;
}

const Colour& Palette::white() {
    static const Colour colour = OKLab::resolve(1, 0, 0);
    return colour;
}

const Colour& Palette::black() {
    static const Colour colour = OKLab::resolve(0, 0, 0);
    return colour;
}

Colour Palette::grey(float percent) { return OKLab::resolve(std::min(std::max(percent, 0.0f), 100.0f) / 100, 0, 0); }

} // namespace quib
