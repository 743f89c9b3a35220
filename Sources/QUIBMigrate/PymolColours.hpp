#pragma once

// PyMOL colour names and the colour phrases of the statement language they become.

#include "QUIBGrammar/StringTables.hpp"

namespace quib {

struct PymolColours {
    PymolColours() = delete;
    // PyMOL colour name, lower case → colour phrase; 74 names, made once.
    static const StringMap& map();
};

} // namespace quib
