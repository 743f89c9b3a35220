#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/TokenQueries.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

// Rewrite steps for residues, ranges and familiar spellings.
//
// Passes that insert or remove tokens all through the line build a new list
// in one sweep rather than erasing in place, so a long line stays linear.

namespace quib {

namespace {

using namespace tokens;

constexpr std::array<std::string_view, 5> rangeNouns{"residues", "residue", "res", "chains", "atoms"};
constexpr std::array<std::string_view, 7> comparatives{"greater", "less",  "larger", "smaller",
                                                       "higher",  "lower", "bigger"};
constexpr std::array<std::string_view, 4> upwardComparatives{"greater", "larger", "higher", "bigger"};
constexpr std::array<std::string_view, 2> chainWords{"chain", "chains"};
constexpr std::array<std::string_view, 3> residueWords{"residue", "residues", "res"};
constexpr std::array<std::string_view, 3> exclusionWords{"except", "excluding", "but"};
constexpr std::array<std::string_view, 4> totalityWords{"all", "everything", "atoms", "anything"};
constexpr std::array<std::string_view, 5> measuredNouns{"distance", "angle", "dihedral", "torsion", "rmsd"};
constexpr std::array<std::string_view, 3> relativePronouns{"that", "which", "who"};
constexpr std::array<std::string_view, 2> rangeWords{"through", "thru"};

// Finite and without a fractional part; an infinity is no residue number.
bool isWhole(double value) { return std::isfinite(value) && value == std::floor(value); }

bool allNumeric(std::u32string_view chars) {
    if (chars.empty()) return false;
    for (char32_t c : chars)
        if (!text::hasNumericValue(c)) return false;
    return true;
}

Token numberToken(std::string text, std::optional<double> value) {
    return Token{Token::Kind::number, text, text, value, std::nullopt};
}

// "residue", N, "named", CODE.
void appendResidueTokens(std::vector<Token>& out, const std::string& code, Token number) {
    out.push_back(Token::word("residue"));
    out.push_back(std::move(number));
    out.push_back(Token::word("named"));
    out.push_back(Token{Token::Kind::word, code, text::lowercased(code), std::nullopt, std::nullopt});
}

// The residue tokens for a number written in the line: a value prints as a
// whole number. Beyond the int64 range ("lys 1e30") the digits of the double
// are not what was typed, so the typed text stands.
void appendResidue(std::vector<Token>& out, const std::string& code, const Token& number) {
    constexpr double int64Limit = 9223372036854775808.0;
    const bool printable = number.value && std::fabs(*number.value) < int64Limit;
    std::string textForm = printable ? numbers::wholeOrShortest(*number.value) : number.raw;
    std::optional<double> value = printable ? numbers::parseDouble(textForm) : number.value;
    appendResidueTokens(out, code, numberToken(std::move(textForm), value));
}

// A number text as it reads in decimal; other numerals (superscripts,
// fractions, other scripts) have no value.
std::optional<double> decimalValue(const std::string& text) {
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return numbers::parseDouble(text);
}

} // namespace

void Parser::rewriteThroughRange() {
    if (t.size() < 3) return;
    for (std::size_t k = 1; k + 1 < t.size(); ++k) {
        if (oneOf(t[k].lower, rangeWords) && numberAt(t, k - 1) && numberAt(t, k + 1)) t[k] = Token::word("to");
    }
}

void Parser::dropAllBeforeTheArticle() {
    if (t.size() < 3 || !wordAt(t, 1, {"all", "every"})) return;
    if (wordIs(t, 2, "of") && wordIs(t, 3, "the")) {
        t.erase(t.begin() + 1, t.begin() + 3);
    } else if (wordIs(t, 2, "the") && t.size() > 3) {
        t.erase(t.begin() + 1);
    }
}

void Parser::rewriteResidueAndIonNames() {
    if (t.size() < 2) return;
    const StringMap& residues = Vocab::residueNameWords();
    const StringMap& elements = Vocab::elementWords();
    // Every rule below needs one of these; most lines have none and keep their list.
    bool any = false;
    for (std::size_t m = 1; m < t.size() && !any; ++m) {
        const std::string& w = t[m].lower;
        any = (w.find('-') != std::string::npos) || (numberAt(t, m + 1) && lookup(residues, w)) ||
              wordAt(t, m + 1, {"ion", "ions"}) || oneOf(w, {"aspartic", "glutamic", "water", "waters", "solvent"});
    }
    if (!any) return;
    std::vector<Token> out;
    out.reserve(t.size() + 8);
    out.push_back(std::move(t[0]));
    std::size_t m = 1;
    while (m < t.size()) {
        const std::string& w = t[m].lower; // not used once t[m] is moved
        std::size_t next = m + 1;
        // The chemical words that only restate the name.
        if (((w == "aspartic" || w == "glutamic") && wordAt(t, next, {"acid", "acids"})) ||
            (wordAt(t, next, {"ion", "ions"}) && lookup(elements, w)) ||
            (oneOf(w, {"water", "waters", "solvent"}) && wordAt(t, next, {"molecule", "molecules"})))
            ++next;

        // Name and number, "lysine 42". A plural takes no number, but the
        // codes that end in "s" are not plurals; a range is left alone.
        const std::string* code = nullptr;
        if (numberAt(t, next) && t[next].value && isWhole(*t[next].value) && *t[next].value >= 0 &&
            !wordAt(t, next + 1, {"to", "-"}) && (w.back() != 's' || oneOf(w, {"lys", "cys", "his"})))
            code = lookup(residues, w);
        if (code) {
            appendResidue(out, *code, t[next]);
            m = next + 1;
            continue;
        }

        // Hyphenated, "lys-42": exactly one dash, a name before and numerals after.
        std::size_t dash = w.find('-');
        if (dash != std::string::npos && w.find('-', dash + 1) == std::string::npos) {
            const std::string name = w.substr(0, dash);
            const std::string digits = w.substr(dash + 1);
            const std::string* hyphenCode = lookup(residues, name);
            if (hyphenCode && allNumeric(text::decode(digits))) {
                appendResidue(out, *hyphenCode, numberToken(digits, decimalValue(digits)));
                m = next;
                continue;
            }
        }

        out.push_back(std::move(t[m]));
        m = next;
    }
    t = std::move(out);
}

void Parser::dropRelativeClauseBeforeAFlag() {
    if (t.size() < 4) return;
    const StringSet& flags = Vocab::flagFilters();
    bool any = false;
    for (const Token& token : t) any = any || oneOf(token.lower, relativePronouns);
    if (!any) return;
    std::vector<Token> out;
    out.reserve(t.size());
    out.push_back(std::move(t[0]));
    std::size_t k = 1;
    while (k < t.size()) {
        if (k + 2 < t.size() && oneOf(t[k].lower, relativePronouns) && wordAt(t, k + 1, {"are", "is"}) &&
            (contains(flags, t[k + 2].lower) || t[k + 2].lower == "not")) {
            k += 2;
            continue;
        }
        out.push_back(std::move(t[k]));
        ++k;
    }
    t = std::move(out);
}

namespace {

// "lys42" or "42lys": the residue code and the numerals, when the word is one.
std::optional<std::pair<const std::string*, std::string>> residueCodeAndNumber(const Token& token) {
    const std::string& lower = token.lower;
    if (lower.size() < 4) return std::nullopt; // fewer bytes than four characters
    if (text::isAscii(lower)) {
        // Most words have no digits at either end; answer those without decoding.
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (!digit(lower.back()) && !digit(lower.front())) return std::nullopt;
    }
    const StringMap& residues = Vocab::residueNameWords();
    const std::u32string w = text::decode(lower);
    if (w.size() < 4) return std::nullopt;
    const std::u32string_view chars(w);
    if (const std::string* first = lookup(residues, text::encode(chars.substr(0, 3)))) {
        // Code first decides: "lysine42" is not read from its end.
        if (allNumeric(chars.substr(3))) return std::make_pair(first, text::encode(chars.substr(3)));
        return std::nullopt;
    }
    const std::u32string_view tail = chars.substr(chars.size() - 3);
    for (char32_t c : tail)
        if (!text::isLetter(c)) return std::nullopt;
    const std::string* last = lookup(residues, text::encode(tail));
    if (last && allNumeric(chars.substr(0, chars.size() - 3)))
        return std::make_pair(last, text::encode(chars.substr(0, chars.size() - 3)));
    return std::nullopt;
}

} // namespace

void Parser::rewriteResidueCodeAndNumber() {
    std::size_t first = 0;
    while (first < t.size() && !residueCodeAndNumber(t[first])) ++first;
    if (first == t.size()) return;
    std::vector<Token> out;
    out.reserve(t.size() + 8);
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (k >= first)
            if (auto found = residueCodeAndNumber(t[k])) {
                appendResidueTokens(out, *found->first, numberToken(found->second, decimalValue(found->second)));
                continue;
            }
        out.push_back(std::move(t[k]));
    }
    t = std::move(out);
}

void Parser::rewriteBareResidueNumber() {
    std::size_t d = 1;
    if (wordIs(t, 0, "look") && wordIs(t, 1, "at")) d = 2;
    if (d < t.size() && wordAt(t, d, {"the", "a", "an"})) ++d;
    if (!numberAt(t, d) || t[d].unit || !t[d].value || !isWhole(*t[d].value) || *t[d].value < 1) return;
    // "07" is a name or a code rather than a residue number.
    if (text::decode(t[d].raw).size() >= 2 && t[d].raw.front() == '0') return;
    if (d + 1 < t.size() && (t[d + 1].kind == Token::Kind::number || t[d + 1].unit)) return;
    t.insert(t.begin() + std::ptrdiff_t(d), Token::word("residue"));
}

void Parser::rewriteFamiliarSpellings() {
    if (t.empty()) return;
    const bool compares = t[0].lower == "compare";
    // Each rule below starts at one of these words; a line without them keeps its list.
    bool any = oneOf(t[0].lower, measuredNouns);
    for (const Token& token : t) {
        const std::string& w = token.lower;
        any = any || w.find('-') != std::string::npos || oneOf(w, comparatives) || w == "over" || w == "under" ||
              w == "b" || oneOf(w, chainWords) || oneOf(w, exclusionWords) || (compares && w == "and");
    }
    if (!any) return;

    std::vector<Token> out;
    out.reserve(t.size() + 8);
    std::size_t k = 0;
    // "distance between …" is a measurement.
    if (oneOf(t[0].lower, measuredNouns)) {
        out.push_back(Token::word("measure"));
        out.push_back(Token::word("the"));
        out.push_back(Token::word(t[0].lower == "torsion" ? "dihedral" : t[0].lower));
        k = 1;
    }

    bool sawWith = false;
    while (k < t.size()) {
        const std::string& w = t[k].lower;
        const bool first = out.empty();

        // "residues 10-20".
        if (!first && (t[k].kind == Token::Kind::word || t[k].kind == Token::Kind::number) &&
            w.find('-') != std::string::npos && oneOf(out.back().lower, rangeNouns)) {
            const std::size_t dash = w.find('-');
            std::vector<std::string_view> pieces;
            const std::string_view view(w);
            for (std::string_view piece : {view.substr(0, dash), view.substr(dash + 1)})
                if (!piece.empty()) pieces.push_back(piece);
            if (pieces.size() == 2) {
                auto from = numbers::parseInt64(pieces[0]);
                auto to = numbers::parseInt64(pieces[1]);
                if (from && to) {
                    out.push_back(Token::word("from"));
                    out.push_back(numberToken(numbers::integer(*from), double(*from)));
                    out.push_back(Token::word("to"));
                    out.push_back(numberToken(numbers::integer(*to), double(*to)));
                    ++k;
                    continue;
                }
            }
        }

        if (oneOf(w, comparatives) && wordIs(t, k + 1, "than")) {
            out.push_back(Token::word(oneOf(w, upwardComparatives) ? "above" : "below"));
            k += 2;
            continue;
        }

        if (!first && (w == "over" || w == "under") && sawWith && k + 1 < t.size() &&
            (t[k + 1].kind == Token::Kind::number || t[k + 1].kind == Token::Kind::percent)) {
            out.push_back(Token::word(w == "over" ? "above" : "below"));
            ++k;
            continue;
        }

        if (w == "b" && wordAt(t, k + 1, {"factor", "factors"})) {
            out.push_back(Token{Token::Kind::word, "B-factor", "b-factor", std::nullopt, std::nullopt});
            k += 2;
            continue;
        }

        // "chain A residue 42" puts the residue first: "residue 42 of chain A".
        if (oneOf(w, chainWords) && k + 3 < t.size() && oneOf(t[k + 2].lower, residueWords) && numberAt(t, k + 3)) {
            out.push_back(std::move(t[k + 2]));
            out.push_back(std::move(t[k + 3]));
            out.push_back(Token::word("of"));
            if (t[k + 1].lower == "with") sawWith = true;
            out.push_back(std::move(t[k]));
            out.push_back(std::move(t[k + 1]));
            k += 4;
            continue;
        }

        // "but" excludes only after a totality: "all but the ligand", not "the ligand but not water".
        if (!first && oneOf(w, exclusionWords) &&
            (w != "but" || (out.size() >= 2 && oneOf(out.back().lower, totalityWords)))) {
            out.push_back(Token::word("not"));
            out.push_back(Token::word("in"));
            ++k;
            continue;
        }

        if (w == "and" && compares) {
            out.push_back(Token::word("to"));
            ++k;
            continue;
        }

        if (w == "with") sawWith = true;
        out.push_back(std::move(t[k]));
        ++k;
    }
    t = std::move(out);
}

} // namespace quib
