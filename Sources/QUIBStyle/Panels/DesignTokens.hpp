#pragma once

// The design tokens every view shares: spacing, radii, opacities, theme colours and type scale.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Colour/Colour.hpp"

namespace quib {

// Spacing, radii and opacities every view shares, in points and fractions.
struct Chrome {
    Chrome() = delete;
    static constexpr double hair = 4, tight = 8, inner = 12, panel = 16;
    static constexpr double panelRadius = 16, wellRadius = 8, cellRadius = 4;
    static constexpr double scrim = 0.52, wellFill = 0.62;
};

// The interface colours of one appearance, resolved once from OKLCh.
struct Theme {
    struct AppearanceCases {
        enum Value : std::uint8_t { light, dark };
        static constexpr auto rawValues = std::to_array<std::string_view>({"light", "dark"});
    };
    class Appearance : public RawValueEnum<Appearance, AppearanceCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    Appearance appearance;
    Colour viewportGround, chromeGround, glass, chip, border, text, secondaryText, accent, warning, depthFar, depthNear;

    static const Theme& dark();
    static const Theme& light();
    static const Theme& of(Appearance appearance);
    // The preference when there is one, otherwise the system's appearance.
    static const Theme& of(std::optional<Appearance> preference, Appearance system);

    // The WCAG 2.0 contrast ratio, at least 1.
    static float contrast(const Colour& a, const Colour& b);
    // From depthNear at 0 to depthFar at 1, clamped, at depthNear's hue.
    Colour depthColour(float t) const;
    bool depthLightensTowardViewer() const;
    bool depthGainsChromaTowardViewer() const;

    friend bool operator==(const Theme&, const Theme&) = default;
};

struct TypeScale {
    TypeScale() = delete;
    static constexpr float body = 13;
    static constexpr float ratio = 1.2f;
    static constexpr bool tabularFigures = true;

    struct RoleCases {
        enum Value : std::uint8_t { caption, secondary, body, emphasis, title, display };
        static constexpr auto rawValues =
            std::to_array<std::string_view>({"caption", "secondary", "body", "emphasis", "title", "display"});
    };
    class Role : public RawValueEnum<Role, RoleCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    // A table, not powers of the ratio.
    static float size(Role role);
    // On the 100 to 900 scale.
    static int weight(Role role);
};

struct IconMetrics {
    IconMetrics() = delete;
    static constexpr float size = 17, strokeWidth = 1.6f, gridUnit = 8;
    // The nearest multiple of the grid unit, halves away from zero.
    static float snap(float x);
    static bool isOnGrid(float x);
};

struct WindowChrome {
    WindowChrome() = delete;
    // Whether a position measured down from the window's top lies in a title
    // strip of the given height (none when the height is 0).
    static bool titleStripOwns(double startY, double stripHeight);
};

} // namespace quib
