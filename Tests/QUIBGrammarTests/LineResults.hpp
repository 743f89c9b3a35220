#pragma once

// Whole-line results as one text each, so a table of cases can compare a
// parse and a refusal alike.

#include <string>

#include "QUIBGrammar/Parser.hpp"

namespace quib::testing {

inline const std::string A = "\u00C5"; // Å

// The canonical line, or "refused: " and the message.
inline std::string canonicalOf(const std::string& line, ScriptLocale locale = ScriptLocale::enGB) {
    try {
        return Canon::statement(line, locale);
    } catch (const GrammarError& e) {
        return "refused: " + e.description();
    }
}

// The refusal's message, or "parsed as: " and the canonical line.
inline std::string errorOf(const std::string& line) {
    try {
        return "parsed as: " + Canon::statement(line, ScriptLocale::enGB);
    } catch (const GrammarError& e) {
        return e.description();
    }
}

} // namespace quib::testing
