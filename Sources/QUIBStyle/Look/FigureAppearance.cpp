/*
 * Turns the background word into a colour; only a ColourError selects white, and any other
 * exception reaches the caller.
 */
#include "QUIBStyle/Look/FigureAppearance.hpp"

#include "QUIBStyle/Colour/ColourError.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

Colour FigureAppearance::groundColour() const {
    try {
        return ColourParser::parse(background);
    } catch (const ColourError&) {
        return Palette::white();
    }
}

} // namespace quib
