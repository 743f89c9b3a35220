#pragma once

// The figure-wide look: the background, and the default material and lighting.

#include <string>
#include <string_view>

#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Material.hpp"

namespace quib {

// The figure-wide look: the background as the statement worded it, and the
// material and lighting every subject takes unless told otherwise.
struct FigureAppearance {
    std::string background = "white";
    Material material = Material::matte;
    Lighting lighting = Lighting::threePoint;

    // The colour word of the application's own chrome.
    static constexpr std::string_view appChrome = "dark grey";

    // A figure on the chrome's own grey does not look on screen as it will
    // exported; the match is exact, so "Dark grey" is a different figure.
    bool isWYSIWYG() const { return background != appChrome; }
    // The colour the renderer clears to: the background word parsed as a
    // colour, or the palette's white when it is not one.
    Colour groundColour() const;
    // Exports keep the stated word, chrome grey included.
    const std::string& exportedBackground() const { return background; }

    friend bool operator==(const FigureAppearance&, const FigureAppearance&) = default;
};

} // namespace quib
