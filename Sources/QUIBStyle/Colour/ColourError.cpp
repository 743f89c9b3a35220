/*
 * Builds the two colour errors, each pairing a message for the user with the offending text.
 */
#include "QUIBStyle/Colour/ColourError.hpp"

namespace quib {

ColourError ColourError::unknownColour(std::string text) {
    // The message must be put together before the return, where `text` is moved away; afterwards
    // it could no longer be relied on to hold the quoted word.
    std::string message = "'" + text + "' is not a colour QUIB knows. Colours are a hue (red, orange, " +
                          "yellow, lime, green, teal, cyan, blue, indigo, violet, magenta, " +
                          "pink), optionally with a step (pale, light, deep, dark), or " +
                          "grey N%, white, black, or a #RRGGBB hex.";
    return ColourError(Kind::unknownColour, std::move(text), std::move(message));
}

ColourError ColourError::badHex(std::string text) {
    std::string message = "'" + text + "' is not a #RRGGBB hex colour";
    return ColourError(Kind::badHex, std::move(text), std::move(message));
}

} // namespace quib
