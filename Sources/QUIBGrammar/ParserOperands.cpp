/*
 * Reads operands from the token list t at the cursor i and returns them in one settled spelling,
 * as plain text or as a Modifier that carries it. The match functions return nothing when the
 * operand is absent, while the consume functions and expect throw a GrammarError naming what was
 * wanted. Colour reading runs on an index the caller supplies, so it can also look ahead without
 * moving i. For styles and properties, multi-word phrases are tried before single words, since a
 * single-word match could take the first word and strand the rest.
 */
#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

// Readers for the operands clauses share: colours, styles, properties,
// distances, camera points, view distances and angles.

namespace quib {

namespace {

// Every word-boundary prefix of the multi-word phrases, so that "does some
// phrase begin with W and a blank" is one hash lookup.
void addLeadingWords(StringSet& set, const std::string& phrase) {
    // For "a b c" this stores "a" and "a b" but not the whole phrase, so callers insert that
    // themselves.
    for (std::size_t at = phrase.find(' '); at != std::string::npos; at = phrase.find(' ', at + 1))
        set.insert(phrase.substr(0, at));
}

// Built once, on first use. styleAhead looks up a single token here, so a multi-word style is
// recognised by its first word alone, and a hit means only that a style may start there.
const StringSet& styleWordsAhead() {
    static const StringSet set = [] {
        StringSet s;
        for (const auto& [key, style] : Vocab::styleSynonyms()) {
            s.insert(key);
            addLeadingWords(s, key);
        }
        for (const std::string& phrase : Vocab::stylePhrases()) {
            s.insert(phrase);
            addLeadingWords(s, phrase);
        }
        return s;
    }();
    return set;
}

bool isNumeric(const Token& tok) { return tok.kind == Token::Kind::number || tok.kind == Token::Kind::measure; }

double valueOf(const Token& tok) { return tok.value.value_or(0.0); }

// The colour with no material words in front, at index k of the tokens.
std::optional<std::string> plainColourAt(const std::vector<Token>& t, std::size_t& k) {
    const Token& T = t[k];
    const std::string& L = T.lower;

    // Step and hue as two tokens. If the second is neither hue nor neutral, k has not moved and
    // the step word falls through to the tests below.
    if (Vocab::isStep(L) && k + 1 < t.size()) {
        std::string hue = t[k + 1].lower;
        if (const std::string* synonym = lookup(Vocab::hueSynonyms(), hue)) hue = *synonym;
        if (Vocab::isHue(hue) || Vocab::isNeutral(hue)) {
            k += 2;
            return L + " " + hue;
        }
    }
    if (Vocab::isHue(L)) {
        k += 1;
        return L;
    }
    if (const std::string* hue = lookup(Vocab::hueSynonyms(), L)) {
        k += 1;
        return *hue;
    }
    // Joined step words: "darkgreen", "lightgray".
    for (const std::string& step : Vocab::steps()) {
        // "darkgreen" starts with "dark", which leaves "green", and comes out as "dark green", the
        // same spelling the two-token form gives.
        if (!L.starts_with(step)) continue;
        std::string rest = L.substr(step.size());
        if (const std::string* synonym = lookup(Vocab::hueSynonyms(), rest))
            rest = *synonym;
        else if (rest == "gray")
            rest = "grey";
        if (Vocab::isHue(rest) || rest == "grey") {
            k += 1;
            return step + " " + rest;
        }
    }
    if (Vocab::isNeutral(L)) {
        k += 1;
        // A percent token right after a neutral belongs to the colour and is kept as typed, so
        // this case consumes two tokens.
        if (k < t.size() && t[k].kind == Token::Kind::percent) return L + " " + t[k++].raw;
        return L;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> Parser::matchColour() {
    std::ptrdiff_t at = i;
    std::optional<std::string> colour = colourAt(at);
    if (colour) i = at;
    return colour;
}

// On success at points just past the colour; on failure it is untouched, even if material words
// were skipped. For "matte glossy red" at index 0 the run ends at 2, "red" is read there, and at
// becomes 3.
std::optional<std::string> Parser::colourAt(std::ptrdiff_t& at) const {
    if (at < 0 || std::size_t(at) >= t.size()) return std::nullopt;
    // Material words stack ("matte glossy red"): skip the whole run in a loop,
    // so a long run costs no stack; once the tokens are settled the run's end
    // is remembered, so look-aheads from inside a run stay linear overall.
    const std::size_t start = std::size_t(at);
    std::size_t k = start;
    if (!Vocab::isMaterial(t[k].lower)) {
        // no material words in front
    } else if (tokensSettled) {
        // One entry per token, with -1 for a run end not yet worked out; a changed token count
        // discards the lot.
        if (materialRunEnd.size() != t.size()) materialRunEnd.assign(t.size(), -1);
        if (materialRunEnd[start] < 0) {
            std::size_t e = start;
            while (e < t.size() && Vocab::isMaterial(t[e].lower)) ++e;
            for (std::size_t j = start; j < e; ++j) materialRunEnd[j] = std::ptrdiff_t(e);
        }
        k = std::size_t(materialRunEnd[start]);
    } else {
        while (k < t.size() && Vocab::isMaterial(t[k].lower)) ++k;
    }
    if (k >= t.size()) return std::nullopt;
    const std::size_t runEnd = k;
    std::optional<std::string> colour;
    const Token& T = t[k];
    // Legacy names are looked up first, so they win over a hue or neutral spelled the same way.
    if (const std::string* legacy = lookup(Vocab::legacyColours(), T.lower)) {
        colour = *legacy;
        ++k;
    } else if (T.raw.starts_with('#')) {
        colour = T.raw;
        ++k;
    } else {
        colour = plainColourAt(t, k);
    }
    if (!colour) return std::nullopt;
    std::string materials;
    for (std::size_t j = start; j < runEnd; ++j) {
        materials += t[j].lower;
        materials += ' ';
    }
    at = std::ptrdiff_t(k);
    return materials + *colour;
}

std::optional<std::string> Parser::matchStyle() {
    static const OrderedPhrases& phrases = PhraseOrder::ordered(Vocab::stylePhrases());
    if (auto style = matchPhrase(phrases)) return style;

    static const OrderedPhrases& multiWordSynonyms = PhraseOrder::ordered([] {
        std::vector<std::string> keys;
        for (const auto& [key, style] : Vocab::styleSynonyms())
            if (key.find(' ') != std::string::npos) keys.push_back(key);
        // Longest first; the text breaks ties so the order never depends on hashing.
        std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        return keys;
    }());
    // The phrases were taken from the keys of styleSynonyms, which is why the lookup is
    // dereferenced without a test. The list must go on being built from that same map.
    if (auto key = matchPhrase(multiWordSynonyms)) return *lookup(Vocab::styleSynonyms(), *key);

    if (const Token* T = peek(0))
        if (const std::string* style = lookup(Vocab::styleSynonyms(), T->lower)) {
            ++i;
            return *style;
        }
    return std::nullopt;
}

bool Parser::styleAhead(std::ptrdiff_t offset) const {
    const Token* T = peek(offset);
    return T && contains(styleWordsAhead(), T->lower);
}

// Known names come back in their display spelling if they have one, otherwise in lower case. An
// unknown word is accepted as typed, capitals included; a token of another kind is refused unless
// it spells a known property.
std::string Parser::consumeProperty() {
    if (atEnd()) throw GrammarError::unexpectedEnd("a property");

    static const OrderedPhrases& multiWord = PhraseOrder::ordered([] {
        std::vector<std::string> phrases;
        for (const std::string& p : Vocab::properties())
            if (p.find(' ') != std::string::npos) phrases.push_back(p);
        return phrases;
    }());
    if (auto property = matchPhrase(multiWord)) {
        if (const std::string* display = lookup(Vocab::propertyDisplay(), *property)) return *display;
        return *property;
    }

    const Token& T = t[std::size_t(i)];
    if (const std::string* display = lookup(Vocab::propertyDisplay(), T.lower)) {
        ++i;
        return *display;
    }
    if (Vocab::isProperty(T.lower)) {
        ++i;
        return T.lower;
    }
    if (T.kind == Token::Kind::word) {
        ++i;
        return T.raw;
    }
    throw GrammarError::expected("a property", T.raw);
}

// Takes number and unit as two tokens or joined in one measure token, and renders both the same
// way. A number with no unit is read as ångströms.
std::string Parser::consumeMeasure() {
    if (atEnd()) throw GrammarError::unexpectedEnd("a distance");
    const Token& T = t[std::size_t(i)];
    if (T.kind == Token::Kind::number) {
        ++i;
        if (const Token* unit = peek(0); unit && unit->kind == Token::Kind::unit) {
            ++i;
            return renderMeasure(valueOf(T), unit->unit.value_or(unit->raw));
        }
        return renderMeasure(valueOf(T), "\u00C5");
    }
    if (T.kind == Token::Kind::measure) {
        ++i;
        return renderMeasure(valueOf(T), T.unit.value_or("\u00C5"));
    }
    throw GrammarError::expected("a distance", T.raw);
}

// Collects exactly three numeric tokens, each rounded to one decimal. After "10 20" the error asks
// for 3 - 2 = 1 more coordinate, and the two already read stay consumed.
Modifier Parser::consumePoint() {
    std::vector<std::string> coordinates;
    while (coordinates.size() < 3) {
        const Token* T = peek(0);
        if (!T || !isNumeric(*T)) {
            std::size_t missing = 3 - coordinates.size();
            std::string what = coordinates.empty() ? std::string("three coordinates")
                                                   : std::to_string(missing) + " more coordinate(s)";
            throw GrammarError::expected(std::move(what), foundText("end"));
        }
        coordinates.push_back(oneDecimal(valueOf(*T)));
        ++i;
    }
    return Modifier(Modifier::Kind::toPoint, "to " + text::join(coordinates, " "), coordinates);
}

Modifier Parser::consumeViewDistance() {
    const Token* T = peek(0);
    if (!T || !isNumeric(*T)) throw GrammarError::expected("a distance in \u00E5ngstr\u00F6ms", foundText("end"));
    const Token tok = *T;
    ++i;
    // Only a bare number can have its unit in the next token; a measure token already holds one.
    if (tok.kind == Token::Kind::number) {
        if (const Token* unit = peek(0);
            unit && (unit->kind == Token::Kind::unit || unit->lower == "angstroms" || unit->lower == "angstrom"))
            ++i;
    }
    double value = valueOf(tok);
    // NaN is not greater than zero either, so it is refused here too.
    if (!(value > 0)) throw GrammarError::expected("a distance greater than zero", tok.raw);
    // The cap also turns infinity into 1000000, so the distance written out is a finite number.
    std::string distance = oneDecimal(std::min(value, 1'000'000.0));
    return Modifier(Modifier::Kind::toDistance, "to " + distance + " angstroms", {distance});
}

// A bare number counts as degrees. Only a degree sign is absorbed after it, so a different unit
// stays in the tokens for the next reader, while a measure token with a different unit is refused.
Modifier Parser::consumeAngle() {
    if (atEnd()) throw GrammarError::unexpectedEnd("an angle");
    const Token T = t[std::size_t(i)];
    if (T.kind == Token::Kind::number) {
        ++i;
        if (const Token* unit = peek(0); unit && unit->kind == Token::Kind::unit && unit->unit == "\u00B0") ++i;
    } else if (T.kind == Token::Kind::measure && T.unit == "\u00B0") {
        ++i;
    } else {
        throw GrammarError::expected("an angle in degrees", T.raw);
    }
    std::string angle = numbers::wholeOrShortest(valueOf(T));
    return Modifier(Modifier::Kind::byAngle, angle + " degrees", {angle});
}

// When the word is absent i does not move, and the error gives both the word and what stood in its
// place.
void Parser::expect(std::string_view word) {
    if (isWord(word)) {
        ++i;
        return;
    }
    throw GrammarError::expected(quoted(word), foundText("end of statement"));
}

// Halves round away from zero: 1.25 scales to 12.5, rounds to 13 and gives 1.3, and -1.25 gives
// -1.3.
std::string Parser::oneDecimal(double value) {
    // From 2^52 up every double is whole, and scaling could only lose digits or overflow.
    if (!std::isfinite(value) || std::fabs(value) >= 4503599627370496.0) return numbers::wholeOrShortest(value);
    return numbers::wholeOrShortest(std::round(value * 10) / 10);
}

} // namespace quib
