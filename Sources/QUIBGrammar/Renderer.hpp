#pragma once

// The one canonical text of statements and noun phrases.

#include <string>
#include <string_view>

#include "QUIBGrammar/Statement.hpp"

namespace quib {

// The one canonical text of statements and noun phrases.
struct Renderer {
    Renderer() = delete;
    static std::string statement(const Statement& statement, ScriptLocale locale);
    static std::string noun(const NounPhrase& phrase);
    static std::string localise(std::string_view line, ScriptLocale locale);
    static bool entityMatches(Entity entity, std::string_view text);
};

} // namespace quib
