#pragma once

// Whole-line results as one text each, so a table of cases can compare a
// parse and a refusal alike.

#include <string>

#include <gtest/gtest.h>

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

// The line's canonical form, checked in both spelling locales: the canonical
// text is a fixed point of the parser, and the American rendering reads back as
// the same statement and is a fixed point in its own locale.
inline ::testing::AssertionResult holdsInBothLocales(const std::string& line, const std::string& expected) {
    const std::string british = canonicalOf(line);
    if (british != expected)
        return ::testing::AssertionFailure()
               << '"' << line << "\" gives \"" << british << "\", not \"" << expected << '"';
    if (british.starts_with("refused: ")) return ::testing::AssertionSuccess();
    if (std::string again = canonicalOf(british); again != british)
        return ::testing::AssertionFailure()
               << '"' << british << "\" is not a fixed point: it gives \"" << again << '"';
    const std::string american = canonicalOf(line, ScriptLocale::enUS);
    if (std::string back = canonicalOf(american); back != british)
        return ::testing::AssertionFailure() << "the American \"" << american << "\" reads back as \"" << back << '"';
    if (std::string again = canonicalOf(american, ScriptLocale::enUS); again != american)
        return ::testing::AssertionFailure() << "the American \"" << american << "\" gives \"" << again << '"';
    return ::testing::AssertionSuccess();
}

} // namespace quib::testing
