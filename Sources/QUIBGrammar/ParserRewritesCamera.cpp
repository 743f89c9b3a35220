/*
 * Edits the token list t in place so that several ways of phrasing a request end up in one form.
 * The steps test the leading verb first and leave t alone when the rest of the line does not fit.
 * They pass results to one another only through t, so their order matters: the export that
 * rewriteSaveAnImage builds may still end in "as a png file", which rewriteFormatTail shortens if
 * it runs later. Two steps can also end the parse by throwing a GrammarError, one for relative
 * camera moves and one for measurements that lack their two ends.
 */
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/TokenQueries.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

// Rewrite steps for the camera, pictures, loading and measurements.

namespace quib {

namespace {

using namespace tokens;

// The word itself, or a shorthand that stands for it.
bool isVerbOrSynonym(std::string_view word, std::string_view verb) {
    if (word == verb) return true;
    const std::string* replacement = lookup(Vocab::verbSynonyms(), word);
    return replacement && *replacement == verb;
}

constexpr std::array<std::string_view, 3> articles{"a", "an", "the"};
constexpr std::array<std::string_view, 9> pictureNouns{"image", "picture", "figure", "screenshot", "snapshot",
                                                       "png",   "photo",   "shot",   "render"};
constexpr std::array<std::string_view, 3> axisLetters{"x", "y", "z"};

// The format a file name ends in: the last dot-separated piece, lower-cased.
std::string extensionOf(std::string_view raw) {
    // "Figure.PDF" gives "pdf". A name without a dot comes back whole, so callers look for a dot
    // first.
    auto pieces = text::splitWords(raw, ".");
    if (pieces.empty()) return {};
    return text::lowercased(pieces.back());
}

// Replaces the half-open range from..to, so from == to is a plain insertion. Tokens shift or move
// in memory, so a reference into t taken earlier, such as one to the verb, must not be used
// afterwards.
void replaceRange(std::vector<Token>& t, std::size_t from, std::size_t to, Words words) {
    std::vector<Token> inserted;
    inserted.reserve(words.size());
    for (std::string_view w : words) inserted.push_back(Token::word(std::string(w)));
    t.erase(t.begin() + std::ptrdiff_t(from), t.begin() + std::ptrdiff_t(to));
    t.insert(t.begin() + std::ptrdiff_t(from), inserted.begin(), inserted.end());
}

// Pairs the words as typed with the name of the measurement; "h bonds" is two tokens, "h-bonds"
// one. The table is static, which lets rewriteShowAMeasurement hold a pointer to a name while it
// edits t.
const std::vector<std::pair<std::vector<std::string_view>, std::string_view>>& measurementPhrases() {
    static const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> table{
        {{"hydrogen", "bonds"}, "hydrogen bonds"},
        {{"hydrogen", "bond"}, "hydrogen bonds"},
        {{"h-bonds"}, "hydrogen bonds"},
        {{"hbonds"}, "hydrogen bonds"},
        {{"h", "bonds"}, "hydrogen bonds"},
        {{"contacts"}, "contacts"},
        {{"clashes"}, "clashes"},
    };
    return table;
}

} // namespace

// "rotate around the y axis" reads as "rotate about y".
void Parser::rewriteTurnAxis() {
    if (t.empty() || !oneOf(t[0].lower, {"turn", "rotate", "spin"})) return;
    for (Token& token : t)
        if (token.lower == "around") token = Token::word("about");
    // One compacting sweep: dropping "the" and "axis" can never form a new
    // match, and erasing in place would go quadratic on a long line.
    std::vector<Token> out;
    out.reserve(t.size());
    std::size_t k = 0;
    while (k < t.size()) {
        // "about the y axis" keeps its first and third tokens, and k jumps past all four. The
        // bound demands the complete phrase, so a line ending in "about the y" is copied
        // unchanged.
        if (k + 3 < t.size() && t[k].lower == "about" && t[k + 1].lower == "the" &&
            oneOf(t[k + 2].lower, axisLetters) && t[k + 3].lower == "axis") {
            out.push_back(std::move(t[k]));
            out.push_back(std::move(t[k + 2]));
            k += 4;
        } else {
            out.push_back(std::move(t[k]));
            ++k;
        }
    }
    t = std::move(out);
}

// Asking for a picture becomes "export the figure".
void Parser::rewriteSaveAnImage() {
    const std::size_t n = t.size();
    if (n < 2) return;
    const std::string& verb = t[0].lower;
    const std::size_t afterArticle = oneOf(t[1].lower, articles) ? 2 : 1;
    if (verb == "take") {
        // Words after the noun survive: "take a picture as png" becomes "export the figure as
        // png".
        if (wordAt(t, afterArticle, pictureNouns)) replaceRange(t, 0, afterArticle + 1, {"export", "the", "figure"});
    } else if (verb == "render" || verb == "draw") {
        // Here the noun must end the line. Otherwise "draw" turns into "show" and "render" stays
        // as it is.
        if (afterArticle + 1 == n && wordAt(t, afterArticle, pictureNouns))
            replaceRange(t, 0, n, {"export", "the", "figure"});
        else if (verb == "draw")
            t[0] = Token::word("show");
    } else if (verb == "save") {
        // Saving the view is a statement of its own.
        if (t[1].lower == "the" && wordIs(t, 2, "view")) return;
        const std::size_t d = afterArticle;
        if (d >= n) return;
        if (oneOf(t[d].lower, pictureNouns)) {
            replaceRange(t, 0, d + 1, {"export", "the", "figure"});
            return;
        }
        // A file name counts only directly after "save". "save fig.png" becomes "export the figure
        // as png": four words go in first, so index 4 is the place right after "as".
        if (d != 1 || t[d].raw.find('.') == std::string::npos) return;
        const std::string format = extensionOf(t[d].raw);
        if (!contains(Vocab::formats(), format)) return;
        replaceRange(t, 0, 2, {"export", "the", "figure", "as"});
        t.insert(t.begin() + 4, Token::word(format));
    }
}

// "as a PNG file" and "as figure.pdf" become "as png" and "as pdf".
void Parser::rewriteFormatTail() {
    if (t.empty()) return;
    bool becomesExport = false;
    if (isVerbOrSynonym(t[0].lower, "export")) {
        becomesExport = false;
    } else if (t[0].lower == "save") {
        if (wordIs(t, 1, "the") && wordAt(t, 2, {"view", "session"})) return;
        // The verb itself changes only on the last line, once a known format has been found, so a
        // "save" that fails a check below keeps its own meaning.
        becomesExport = true;
    } else {
        return;
    }
    std::size_t k = 0;
    while (k < t.size() && t[k].lower != "as") ++k;
    if (k + 1 >= t.size()) return;
    const bool dropArticle = oneOf(t[k + 1].lower, articles) && k + 2 < t.size();
    const Token& formatToken = t[dropArticle ? k + 2 : k + 1];
    // Held as a copy because erasing the article invalidates formatToken.
    const std::string format =
        formatToken.raw.find('.') != std::string::npos ? extensionOf(formatToken.raw) : formatToken.lower;
    if (!contains(Vocab::formats(), format)) return;
    if (dropArticle) t.erase(t.begin() + std::ptrdiff_t(k + 1));
    t[k + 1] = Token::word(format);
    // With the article gone, "as a png file" reads "as png file", and k + 2 is the noun after the
    // format.
    if (wordAt(t, k + 2, {"file", "files", "format", "image", "picture"})) t.erase(t.begin() + std::ptrdiff_t(k + 2));
    if (becomesExport) t[0] = Token::word("export");
}

// "load 1abc from the pdb": the archive is where accessions come from anyway.
void Parser::dropTheSourceAfterAnAccession() {
    if (t.empty() || !isVerbOrSynonym(t[0].lower, "load")) return;
    std::size_t from = 0;
    while (from < t.size() && t[from].lower != "from") ++from;
    if (from == t.size()) return;
    std::size_t b = from + 1;
    if (wordIs(t, b, "the")) ++b;
    // The source must be the last word: "load 1abc from the pdb" shrinks to "load 1abc", but a
    // line that goes on after the source keeps its tail.
    if (b + 1 == t.size() && wordAt(t, b, {"pdb", "rcsb", "pdbe", "pdbj", "wwpdb", "ebi", "alphafold", "afdb", "emdb"}))
        t.erase(t.begin() + std::ptrdiff_t(from), t.end());
}

// "chi 1" is the torsion "chi1".
void Parser::rewriteChiNumber() {
    if (t.size() < 3 || !isVerbOrSynonym(t[0].lower, "measure")) return;
    for (std::size_t k = 1; k + 1 < t.size(); ++k) {
        if (t[k].lower != "chi") continue;
        const Token& number = t[k + 1];
        if (number.kind != Token::Kind::number || !number.value) continue;
        const double v = *number.value;
        // Only whole numbers from 1 to 4 are joined, so "chi 5" and "chi 1.5" stay two tokens. NaN
        // fails the range test.
        if (!(v >= 1 && v <= 4) || v != std::floor(v)) continue;
        t[k] = Token::word("chi" + numbers::wholeOrShortest(v));
        t.erase(t.begin() + std::ptrdiff_t(k + 1));
        return;
    }
}

// Camera sentences are absolute: relative moves are refused, and the lenient
// forms of absolute ones are put into the shapes the parser reads.
void Parser::rewriteCameraLeniency() {
    if (t.empty()) return;
    const std::string verb = t[0].lower;

    if (t.size() > 1 && oneOf(verb, {"zoom", "pan", "move", "shift", "translate"}) &&
        oneOf(t[1].lower,
              {"in", "out", "closer", "further", "farther", "nearer", "back", "left", "right", "up", "down"})) {
        // Raised before any rewriting, and the message offers an absolute form instead: a distance
        // for zoom, a point to pan to for the other verbs.
        throw GrammarError::relativeCameraMove(
            verb + " " + t[1].lower, verb == "zoom" ? "zoom the view to <N> angstroms" : "pan the view to <x> <y> <z>");
    }

    if (verb == "look" && wordIs(t, 1, "down")) {
        t[1] = Token::word("along");
        return;
    }

    if (verb == "view" && wordIs(t, 1, "from")) {
        const std::size_t s = wordIs(t, 2, "the") ? 3 : 2;
        // Only a side word that ends the line qualifies. "view from the top" becomes "look along
        // the y axis", the form "look down the y axis" reaches through the branch above; an
        // unlisted side changes nothing.
        if (s + 1 != t.size()) return;
        const std::string& side = t[s].lower;
        const char* axis = oneOf(side, {"top", "above", "bottom", "below"})   ? "y"
                           : oneOf(side, {"front", "behind", "back", "rear"}) ? "z"
                           : oneOf(side, {"left", "right", "side"})           ? "x"
                                                                              : nullptr;
        if (axis) replaceRange(t, 0, t.size(), {"look", "along", "the", axis, "axis"});
        return;
    }

    if (oneOf(verb, {"centre", "center", "zoom", "focus", "orient", "look"})) {
        // "centre on chain A" loses its "on". For "look" the test sits one word later, so an "at"
        // directly after the verb is kept.
        const std::size_t q = verb == "look" ? 2 : 1;
        if (wordAt(t, q, {"on", "onto", "in", "upon", "at", "to", "towards", "toward"}) &&
            !(verb == "look" && t[q].lower == "at") && q + 1 < t.size())
            t.erase(t.begin() + std::ptrdiff_t(q));
    }

    if (!oneOf(verb, {"turn", "rotate", "pan", "zoom", "spin"}) || t.size() < 2) return;
    if (wordIs(t, 1, "the") && wordIs(t, 2, "view")) {
        if (wordIs(t, 3, "by")) t.erase(t.begin() + 3);
        return;
    }
    // "rotate x 90" is rebuilt as "turn the view 90 degrees about x", with number and unit in one
    // token. Exactly three tokens are required, so nothing further along a longer line is lost.
    if ((verb == "turn" || verb == "rotate") && t.size() == 3 && oneOf(t[1].lower, axisLetters) &&
        t[2].kind == Token::Kind::number) {
        const double v = t[2].value.value_or(0);
        // Saturates for huge and infinite angles; a NaN writes as 0.
        const std::string whole = numbers::integer(numbers::truncatedInt64(v).value_or(0)) + " degrees";
        Token angle{Token::Kind::number, whole, whole, v, std::string("degrees")};
        std::string axis = t[1].lower;
        t = {Token::word("turn"), Token::word("the"),   Token::word("view"),
             std::move(angle),    Token::word("about"), Token::word(std::move(axis))};
        return;
    }
    // A number straight after the verb means the view was left unnamed: "pan 1 2 3" becomes "pan
    // the view 1 2 3".
    if (t[1].kind == Token::Kind::number) t.insert(t.begin() + 1, {Token::word("the"), Token::word("view")});
}

// Showing hydrogen bonds, contacts or clashes is a measurement, and needs
// the two things it is between.
void Parser::rewriteShowAMeasurement() {
    if (t.empty()) return;
    if (!oneOf(t[0].lower, {"display", "draw", "render"}) && !isVerbOrSynonym(t[0].lower, "show")) return;
    // The measurement phrase has to start at p, after at most one of these words, so "show chain A
    // contacts" is left as an ordinary show.
    const std::size_t p = wordAt(t, 1, {"the", "all", "any"}) ? 2 : 1;
    if (p >= t.size()) return;

    const std::string_view* kind = nullptr;
    std::size_t e = 0;
    for (const auto& [words, phraseKind] : measurementPhrases()) {
        if (p + words.size() > t.size()) continue;
        bool match = true;
        for (std::size_t j = 0; j < words.size() && match; ++j) match = t[p + j].lower == words[j];
        if (match) {
            kind = &phraseKind;
            e = p + words.size();
            break;
        }
    }
    if (!kind) return;

    // "show the h bonds between chain A and chain B" has p = 2 and e = 4; the first four tokens
    // give way to "measure hydrogen bonds" and the rest stays. Without "between" the loop runs out
    // and the error below is thrown.
    for (std::size_t k = e; k < t.size(); ++k) {
        if (t[k].lower != "between") continue;
        std::vector<Token> head{Token::word("measure")};
        for (std::string_view w : text::splitWords(*kind, " ")) head.push_back(Token::word(std::string(w)));
        t.erase(t.begin(), t.begin() + std::ptrdiff_t(e));
        t.insert(t.begin(), head.begin(), head.end());
        return;
    }

    // Quote the line as the user typed it: by now a shorthand verb ("display",
    // "s") has been replaced by "show", and an inserted word would mislead.
    std::vector<std::string> typed;
    for (std::string_view w : text::splitWords(rawLine, " \t\n")) typed.emplace_back(w);
    // If the raw line yields no words, the tokens' own spelling is quoted instead.
    if (typed.empty())
        for (const Token& token : t) typed.push_back(token.raw);
    throw GrammarError::measurementNeedsTwo(text::join(typed, " "), std::string(*kind));
}

} // namespace quib
