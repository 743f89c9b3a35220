#pragma once

// A figure as a `.quib` script file, with the stamp line at its top.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// The stamp line at the top of a script: format version, spelling locale and
// the tool that authored the statements, if one did.
struct ScriptStamp {
    static constexpr const char* currentVersion = "0.1";

    std::string version;
    ScriptLocale locale = ScriptLocale::enGB;
    std::optional<std::string> authoredWith;

    ScriptStamp(std::string version, ScriptLocale locale, std::optional<std::string> authoredWith = {})
        : version(std::move(version)), locale(locale), authoredWith(std::move(authoredWith)) {}

    // Statements written by hand replay deterministically.
    bool isDeterministicReplay() const { return !authoredWith.has_value(); }
    std::string render() const;
    // None when the line is not a stamp; never fails.
    static std::optional<ScriptStamp> parse(std::string_view line);

    friend bool operator==(const ScriptStamp& a, const ScriptStamp& b);
};

// A figure as a `.quib` file: comments, blank lines and statements with their frozen bindings.
struct Script {
    struct Line {
        enum class Kind : std::uint8_t { comment, statement, blank };
        Kind kind = Kind::blank;
        std::string comment;                // the line as read, for a comment
        std::optional<Statement> statement; // for a statement
        // For a statement read from text, that text (trimmed, its continuation
        // lines joined by a space); empty for one made in code. Not part of
        // the line's identity: two lines of the same statement are equal.
        std::string read;

        static Line makeComment(std::string text) { return Line{Kind::comment, std::move(text), std::nullopt, {}}; }
        static Line makeStatement(Statement s, std::string read = {}) {
            return Line{Kind::statement, {}, std::move(s), std::move(read)};
        }
        static Line makeBlank() { return Line{}; }

        friend bool operator==(const Line& a, const Line& b);
    };

    ScriptLocale locale = ScriptLocale::enGB;
    std::vector<Line> lines;

    // Throws the GrammarError of the first statement that does not parse, or
    // malformedBinding for a binding line with no statement above it.
    static Script parse(std::string_view text);
    // The frozen record a line holds for the statement above it: an indented
    // line opening with "->", the record its rest; none for any other line.
    static std::optional<FreezeBinding> bindingOf(std::string_view line);

    std::string text() const;
    std::vector<Statement> statements() const;
    std::optional<ScriptStamp> stamp() const;
    Script stamped(const ScriptStamp& stamp) const;
    std::string stampedText(std::optional<std::string> authoredWith, std::optional<ScriptLocale> locale) const;

    friend bool operator==(const Script& a, const Script& b);
};

} // namespace quib
