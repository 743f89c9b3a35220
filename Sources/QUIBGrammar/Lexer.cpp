#include "QUIBGrammar/Lexer.hpp"

#include <functional>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBCore/TextEquality.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

const std::string angstrom = "\u00C5";
const std::string degree = "\u00B0";
const std::string squareAngstrom = "\u00C5\u00B2";

// Each user-perceived character of the word, as a view into it, until
// `visit` returns false; a cluster counts as numeric when its base does.
// Nothing is made per character: a word may be as long as the line.
void eachCharacter(std::string_view word, const std::function<bool(std::string_view)>& visit) {
    if (!text::isAscii(word)) return text::forEachGrapheme(word, visit);
    for (std::size_t k = 0; k < word.size(); ++k)
        if (!visit(word.substr(k, 1))) return;
}

bool isNumericCharacter(std::string_view character) {
    if (character.empty()) return false;
    return text::hasNumericValue(text::decodeAt(character, 0).first);
}

// True when the first user-perceived character is the bare sign and more follows;
// a sign with a combining mark (as in a decomposed "≯") is another character.
bool startsWithSign(std::string_view word, char sign) {
    if (word.size() < 2 || word.front() != sign) return false;
    std::size_t first = 0;
    eachCharacter(word, [&first](std::string_view c) {
        first = c.size();
        return false;
    });
    return first == 1;
}

std::string lowerForm(std::string_view raw) {
    std::string lower = text::lowercased(raw);
    if (!text::isAscii(lower)) lower = text::nfc(lower);
    // The American spellings are all plain words of four to nine letters.
    if (lower.size() >= 4 && lower.size() <= 9)
        if (const std::string* gb = lookup(ScriptLocale::usToGB(), lower)) return *gb;
    return lower;
}

Token make(Token::Kind kind, std::string_view raw, std::string lower, std::optional<double> value = {},
           std::optional<std::string> unit = {}) {
    return Token{kind, std::string(raw), std::move(lower), value, std::move(unit)};
}

} // namespace

bool Token::isIdentifierish() const {
    for (size_t k = 0; k < raw.size();) {
        auto [cp, len] = text::decodeAt(raw, k);
        k += len;
        if (cp == '.' || cp == '/' || cp == '*' || cp == '_') return true;
        if (text::isUppercaseLetter(cp) || text::hasNumericValue(cp)) return true;
    }
    return false;
}

bool operator==(const Token& a, const Token& b) {
    return a.kind == b.kind && sameText(a.raw, b.raw) && sameText(a.lower, b.lower) && a.value == b.value &&
           sameText(a.unit, b.unit);
}

std::vector<Token> Lexer::tokenise(std::string_view line) {
    std::vector<Token> tokens;
    const std::vector<std::string_view> words = text::splitWords(line, " \t\n");
    tokens.reserve(words.size() + 2);
    for (std::string_view word : words) {
        bool trailingComma = false;
        while (!word.empty() && word.back() == ',') {
            word.remove_suffix(1);
            trailingComma = true;
        }
        if (startsWithSign(word, '>')) {
            tokens.push_back(Token::word("more"));
            tokens.push_back(Token::word("than"));
            word.remove_prefix(1);
        } else if (startsWithSign(word, '<')) {
            tokens.push_back(Token::word("within"));
            word.remove_prefix(1);
        }
        if (!word.empty()) tokens.push_back(classify(word));
        if (trailingComma) tokens.push_back(Token{Token::Kind::comma, ",", ",", {}, {}});
    }
    return tokens;
}

Token Lexer::classify(std::string_view word) {
    std::string lower = lowerForm(word);

    // Dashes typed as minus signs.
    if (!text::isAscii(word)) {
        std::string dashed;
        bool changed = false;
        for (size_t k = 0; k < word.size();) {
            auto [cp, len] = text::decodeAt(word, k);
            if (cp == 0x2212 || cp == 0x2013 || cp == 0x2014) {
                dashed += '-';
                changed = true;
            } else {
                dashed.append(word.substr(k, len));
            }
            k += len;
        }
        if (changed)
            if (auto v = numbers::parseDouble(dashed)) return make(Token::Kind::number, word, lower, *v);
    }

    // The unit signs are not ASCII, so only such words need composing.
    if (!text::isAscii(word)) {
        std::string composed = text::nfc(word);
        if (composed == squareAngstrom) return make(Token::Kind::unit, word, lower, {}, squareAngstrom);
        if (composed == angstrom || composed == degree)
            return make(Token::Kind::unit, word, std::string(word), {}, composed);
    }
    if (lower == "a2" || lower == "ang2") return make(Token::Kind::unit, word, lower, {}, squareAngstrom);
    if (const std::string* symbol = lookup(Vocab::units(), lower))
        return make(Token::Kind::unit, word, lower, {}, *symbol);

    // A plain word that begins with a letter can only read as a number when it
    // is spelled inf, infinity or nan; everything below needs digits.
    if (text::isAscii(word)) {
        char c = word.front();
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter && c != 'i' && c != 'I' && c != 'n' && c != 'N') return make(Token::Kind::word, word, lower);
    }

    if (word.size() > 1 && word.back() == '%')
        if (auto v = numbers::parseDouble(word.substr(0, word.size() - 1)))
            return make(Token::Kind::percent, word, lower, *v, std::string("%"));

    // Before the dimension test, so hexadecimal numbers such as 0x10 stay numbers.
    if (auto v = numbers::parseDouble(word)) return make(Token::Kind::number, word, lower, *v);

    if (word.find('x') != std::string_view::npos) {
        bool allNumericOrX = true;
        eachCharacter(word, [&allNumericOrX](std::string_view c) {
            allNumericOrX = c == "x" || isNumericCharacter(c);
            return allNumericOrX;
        });
        if (allNumericOrX) {
            size_t pieces = 0;
            for (std::string_view piece : text::splitWords(word, "x")) {
                (void)piece;
                ++pieces;
            }
            if (pieces == 2) return make(Token::Kind::dimension, word, lower);
        }
    }

    // A measure: leading digits (and points) glued to a unit word.
    size_t used = 0;
    eachCharacter(word, [&used](std::string_view c) {
        if (c != "." && !isNumericCharacter(c)) return false;
        used += c.size();
        return true;
    });
    const std::string_view run = word.substr(0, used);
    if (!run.empty()) {
        if (auto v = numbers::parseDouble(run)) {
            std::string rest = text::nfc(text::lowercased(word.substr(used)));
            if (rest == "\u00E5" || rest == angstrom) return make(Token::Kind::measure, word, lower, *v, angstrom);
            if (const std::string* symbol = lookup(Vocab::units(), rest))
                return make(Token::Kind::measure, word, lower, *v, *symbol);
        }
    }
    return make(Token::Kind::word, word, lower);
}

std::string renderMeasure(double value, std::string_view unit) {
    return numbers::wholeOrShortest(value) + " " + std::string(unit);
}

} // namespace quib
