#pragma once

// The named colours: twelve hues at five steps each, plus greys, white and black.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Colour/Colour.hpp"

namespace quib {

// The named colours: twelve hues at fixed OKLCh angles, each at five steps of
// lightness and chroma, plus greys, white and black.
struct Palette {
    struct HueAngle {
        std::string_view word;
        float angle;
    };

    struct StepCases {
        enum Value : std::uint8_t { pale, light, base, deep, dark };
        static constexpr auto rawValues = std::to_array<std::string_view>({"pale", "light", "base", "deep", "dark"});
    };

    class Step : public RawValueEnum<Step, StepCases> {
    public:
        using RawValueEnum::RawValueEnum;

        constexpr float lightness() const { return rows[value()].lightness; }
        constexpr float chroma() const { return rows[value()].chroma; }
        // The word written in front of the hue in a colour's name; none at base.
        constexpr std::optional<std::string_view> word() const {
            if (rows[value()].word.empty()) return std::nullopt;
            return rows[value()].word;
        }

    private:
        struct Row {
            float lightness, chroma;
            std::string_view word;
        };
        static constexpr auto rows = perCase<RawValueEnum, Row>({
            {0.93f, 0.045f, "pale"},
            {0.82f, 0.095f, "light"},
            {0.68f, 0.17f, ""},
            {0.55f, 0.15f, "deep"},
            {0.40f, 0.11f, "dark"},
        });
    };

    Palette() = delete;

    // In hue-number order, the order the palette slots count in.
    static constexpr std::array<HueAngle, 12> hueAngles{{
        {"red", 27},
        {"orange", 55},
        {"yellow", 97},
        {"lime", 125},
        {"green", 148},
        {"teal", 178},
        {"cyan", 213},
        {"blue", 258},
        {"indigo", 282},
        {"violet", 305},
        {"magenta", 332},
        {"pink", 355},
    }};
    static constexpr std::array<std::string_view, 12> hues = [] {
        std::array<std::string_view, 12> words{};
        for (std::size_t k = 0; k < words.size(); ++k) words[k] = hueAngles[k].word;
        return words;
    }();

    // Exact, case-sensitive: callers lower-case first.
    static std::optional<float> angle(std::string_view hue);
    static std::optional<Colour> colour(std::string_view hue, Step step);

    // The 60 named colours, step-major ("pale red" ... "pale pink", "light red",
    // ..., "red", ..., "dark pink").
    static const std::vector<std::pair<std::string, Colour>>& all();

    static const Colour& white();
    static const Colour& black();
    // Clamped to 0...100 percent.
    static Colour grey(float percent);
};

} // namespace quib
