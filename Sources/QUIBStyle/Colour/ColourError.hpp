#pragma once

// A colour word that names no colour, or a hex colour that is not #RRGGBB.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// A colour word that names no colour, or a hex colour that is not #RRGGBB.
class ColourError : public Error {
public:
    enum class Kind : std::uint8_t { unknownColour, badHex };

    static ColourError unknownColour(std::string text);
    static ColourError badHex(std::string text);

    Kind kind;
    std::string text; // the offending text, as typed

    friend bool operator==(const ColourError& a, const ColourError& b) { return a.kind == b.kind && a.text == b.text; }

private:
    ColourError(Kind kind, std::string text, std::string message)
        : Error(std::move(message)), kind(kind), text(std::move(text)) {}
};

} // namespace quib
