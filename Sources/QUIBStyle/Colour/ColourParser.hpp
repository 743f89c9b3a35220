#pragma once

// A colour as written in a statement turned into a palette colour.

#include <string_view>

#include "QUIBStyle/Colour/Colour.hpp"

namespace quib {

// A colour as written in a statement ("light blue", "grey 30%", "#3B528B")
// turned into a palette colour. The vocabulary is exactly the palette's: older
// names are mapped by the statement language before a colour is stored, so
// there are no synonyms here. Stateless; callable from any thread.
struct ColourParser {
    ColourParser() = delete;

    // Throws ColourError::unknownColour carrying the text exactly as passed,
    // or for text beginning "#" whatever hex throws (with the text trimmed
    // and lower-cased).
    static Colour parse(std::string_view text);
    // Six or three hexadecimal digits, with or without a leading "#".
    // Throws ColourError::badHex carrying the text exactly as passed.
    static Colour hex(std::string_view text);
};

} // namespace quib
