#pragma once

// The lexer: one line's text into tokens matched on their lower-case canonical form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// One lexical unit. `lower` is the form every match is made on: lower case,
// canonically composed, in British spelling.
struct Token {
    enum class Kind : std::uint8_t { word, number, measure, percent, dimension, comma, unit };

    Kind kind = Kind::word;
    std::string raw;
    std::string lower;
    std::optional<double> value;
    std::optional<std::string> unit;

    static Token word(std::string text) { return Token{Kind::word, text, text, std::nullopt, std::nullopt}; }

    // A name-like word: a capital, a numeric character, ".", "/", "*" or "_".
    bool isIdentifierish() const;

    friend bool operator==(const Token& a, const Token& b);
};

struct Lexer {
    Lexer() = delete;
    // Never fails in practice; declared throwing so the parser passes any failure on.
    static std::vector<Token> tokenise(std::string_view line);

private:
    static Token classify(std::string_view word);
};

// The canonical text of a measure: "5 Å", "2.5 °".
std::string renderMeasure(double value, std::string_view unit);

} // namespace quib
