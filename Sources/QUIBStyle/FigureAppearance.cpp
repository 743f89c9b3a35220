/*
 * Parses the background text anew on each call, and gives white when the parser throws a
 * ColourError.
 */
#include "QUIBStyle/FigureAppearance.hpp"

#include "QUIBStyle/ColourError.hpp"
#include "QUIBStyle/ColourParser.hpp"
#include "QUIBStyle/Palette.hpp"

namespace quib {

Colour FigureAppearance::groundColour() const {
    try {
        return ColourParser::parse(background);
    } catch (const ColourError&) {
        return Palette::white();
    }
}

} // namespace quib
