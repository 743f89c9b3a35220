/*
 * Edits the parser's token list `t` so that loosely worded commands open with a verb such as
 * "show", "colour", "count" or "select". The steps share nothing but `t`: each looks at its first
 * words, returns early when they don't match, and may leave a new verb for another step to find.
 * Order therefore matters: a step that wants "show" or "hide" in `t[0]` sees a line typed with
 * "make" or "turn off" only after the step that rewrites those words. Styles and colours are
 * probed without moving the cursor, and a trailing one decides several rewrites. The last method
 * differs in that it checks a parsed statement and throws.
 */
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/TokenQueries.hpp"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/StringTables.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

// Rewrite steps that decide the verb and the style of a statement. Each one
// recognises a familiar phrasing at the start of the line and rewrites the
// tokens into the grammar's own form; one that does not fit leaves them alone.

namespace quib {

namespace {

const StringSet& makeVerbs() {
    static const StringSet words{"make", "generate", "create", "build", "give"};
    return words;
}
const StringSet& transparencyWords() {
    static const StringSet words{"transparent", "see-through", "translucent"};
    return words;
}
// A word from this set just before a trailing style stops `rewriteStyleFirst` from inserting "as",
// since the style is already attached to something.
const StringSet& stylePrepositions() {
    static const StringSet words{"in", "as", "like", "with", "to", "of", "for", "by"};
    return words;
}
// These describe the style that follows them, so an "as" put between the two would cut the style
// phrase in half.
const StringSet& styleAdjectives() {
    static const StringSet words{"transparent", "translucent", "opaque", "shiny", "matte", "glossy",
                                 "smooth",      "flat",        "thick",  "thin",  "solid"};
    return words;
}
// `rewriteOnOffSwitches` tests a single token against this set, so a two-word switch such as
// "depth cue" is caught by its first word.
const StringSet& switchWords() {
    static const StringSet words{"shadows",    "shadow",      "depth",        "cue",   "fog",    "outline", "outlines",
                                 "silhouette", "silhouettes", "labels",       "label", "arrows", "ambient", "occlusion",
                                 "specular",   "antialias",   "antialiasing", "ray",   "shading"};
    return words;
}
const StringSet& stopVerbs() {
    static const StringSet words{"stop", "halt", "freeze"};
    return words;
}
const StringSet& spinWords() {
    static const StringSet words{"spinning", "spin", "rotating", "rotation", "turning", "spinning."};
    return words;
}
const StringSet& hydrogenWords() {
    static const StringSet words{"hydrogens", "hydrogen", "hs", "protons"};
    return words;
}
const StringSet& hydrogenDeterminers() {
    static const StringSet words{"the", "all", "some"};
    return words;
}
const StringSet& densityWords() {
    static const StringSet words{"density", "map", "electron", "2fo-fc", "2mfo-dfc", "difference"};
    return words;
}
// After "how many X are", one of these words shows that "are" only links the object to a
// condition, so `rewriteHowMany` can drop it.
const StringSet& countPrepositions() {
    static const StringSet words{"near",        "close", "within",   "in",         "inside", "of",
                                 "on",          "at",    "touching", "contacting", "bonded", "coordinating",
                                 "coordinated", "next",  "present",  "around",     "beyond", "outside",
                                 "between",     "from",  "with",     "part",       "buried", "exposed"};
    return words;
}
const StringSet& invertVerbs() {
    static const StringSet words{"invert", "inverse", "flip"};
    return words;
}
const StringSet& expandVerbs() {
    static const StringSet words{"expand", "grow", "extend"};
    return words;
}

// An index past the end answers false, so callers can pass `k + 1` or a position after an optional
// article without checking it first.
bool isIn(const std::vector<Token>& t, std::size_t at, const StringSet& words) {
    return at < t.size() && contains(words, t[at].lower);
}

using tokens::wordIs;

std::vector<Token> wordTokens(std::initializer_list<const char*> words) {
    std::vector<Token> out;
    out.reserve(words.size());
    for (const char* w : words) out.push_back(Token::word(w));
    return out;
}

// A style read at `at` without moving the parser's cursor: the style phrase
// and where its tokens end.
std::optional<std::pair<std::string, std::size_t>> styleAt(Parser& p, std::size_t at) {
    if (at >= p.t.size()) return std::nullopt;
    // `matchStyle` reads from the cursor and advances it, so the cursor is borrowed here and put
    // back whether or not a style was found. The returned end is one past the last token of the
    // style.
    const std::ptrdiff_t saved = p.i;
    p.i = std::ptrdiff_t(at);
    std::optional<std::string> style = p.matchStyle();
    const std::size_t end = std::size_t(p.i);
    p.i = saved;
    if (!style) return std::nullopt;
    return std::make_pair(std::move(*style), end);
}

bool styleReachesEnd(Parser& p, std::size_t at) {
    auto style = styleAt(p, at);
    return style && style->second == p.t.size();
}

// Answers, for rising positions over an unchanging token list, whether a
// colour read there ends the line. A run of material words is walked once, not
// once per position inside it, so a long run stays linear.
class ColourToEnd {
public:
    explicit ColourToEnd(const Parser& p) : p_(p) {}

    // Positions must not fall between calls, because any `g` below `runEnd_` is taken to lie in
    // the run already walked. If tokens 2 and 3 are material words, `at(2)` sets `runEnd_` to 4
    // and `at(3)` goes straight to token 4.
    bool at(std::size_t g) {
        const std::vector<Token>& t = p_.t;
        if (g >= t.size()) return false;
        std::size_t core = g;
        if (Vocab::isMaterial(t[g].lower)) {
            if (g >= runEnd_) {
                runEnd_ = g;
                while (runEnd_ < t.size() && Vocab::isMaterial(t[runEnd_].lower)) ++runEnd_;
            }
            core = runEnd_;
        }
        // A run of material words that reaches the end of the line has no colour after it.
        if (core >= t.size()) return false;
        std::ptrdiff_t end = std::ptrdiff_t(core);
        try {
            // `colourAt` moves `end` past what it read, so the comparison has to stay on the right
            // of `&&`, where it sees the moved value.
            return p_.colourAt(end).has_value() && std::size_t(end) == t.size();
        } catch (const GrammarError&) {
            return false;
        }
    }

private:
    // Held by reference, with `runEnd_` an index into its tokens: once the token list is edited,
    // this object must not be asked again.
    const Parser& p_;
    std::size_t runEnd_ = 0;
};

// Where the words "the selection", "my selection", "it" and the like end, if
// they begin at `at`.
std::optional<std::size_t> namesTheSelection(const std::vector<Token>& t, std::size_t at) {
    // The determiner is optional but not enough alone: "the" with nothing after it names no
    // selection.
    if (isIn(t, at, Vocab::selectionDeterminers())) ++at;
    if (at >= t.size()) return std::nullopt;
    if (contains(Vocab::selectionNouns(), t[at].lower) || contains(Vocab::pronouns(), t[at].lower)) return at + 1;
    return std::nullopt;
}

} // namespace

// Three tokens are required so that something still follows the colour word once "set" is gone.
void Parser::dropSetBeforeColour() {
    if (t.size() >= 3 && t[0].lower == "set" && (t[1].lower == "colour" || t[1].lower == "color")) t.erase(t.begin());
}

// Only synonyms of "show" and "colour" are replaced; a synonym of another verb stays as typed.
void Parser::normaliseShorthandVerb() {
    if (t.empty() || t[0].kind != Token::Kind::word) return;
    const std::string* verb = lookup(Vocab::verbSynonyms(), t[0].lower);
    if (verb && (*verb == "show" || *verb == "colour")) t[0] = Token::word(*verb);
}

// Tries each position from the left, so the longest tail that reads wholly as a style or a colour
// wins, with style tested first. "make the ligand red" matches at p = 3 and becomes "colour the
// ligand in red". Every edit is followed by a return, which keeps `colourToEnd` valid.
void Parser::rewriteMakeIntoItsMeaning() {
    if (t.empty() || !contains(makeVerbs(), t[0].lower)) return;
    ColourToEnd colourToEnd(*this);
    for (std::size_t p = 1; p < t.size(); ++p) {
        const std::size_t g = (wordIs(t, p, "a") || wordIs(t, p, "an")) ? p + 1 : p;
        if (styleReachesEnd(*this, g)) {
            // Removes the "a" or "an" before the style; without one, `p` equals `g` and nothing is
            // erased.
            t.erase(t.begin() + std::ptrdiff_t(p), t.begin() + std::ptrdiff_t(g));
            if (t[p - 1].lower != "as") t.insert(t.begin() + std::ptrdiff_t(p), Token::word("as"));
            // With no object typed, "as" has just gone in at index 1, so "atoms" is placed before
            // it: "make sticks" ends as "show atoms as sticks".
            if (p == 1) t.insert(t.begin() + 1, Token::word("atoms"));
            t[0] = Token::word("show");
            return;
        }
        if (colourToEnd.at(g)) {
            // "make red" says nothing about what to colour.
            if (p == 1) return;
            t.erase(t.begin() + std::ptrdiff_t(p), t.begin() + std::ptrdiff_t(g));
            if (t[p - 1].lower != "in") t.insert(t.begin() + std::ptrdiff_t(p), Token::word("in"));
            t[0] = Token::word("colour");
            return;
        }
    }
}

// Moves a leading style behind its object: "show sticks of the ligand" becomes "show the ligand as
// sticks", and "show sticks" alone becomes "show atoms as sticks". Failing that, it looks for a
// style ending the line and puts "as" before it. A line that already contains "as" is left alone.
void Parser::rewriteStyleFirst() {
    if (t.size() < 2 || t[0].lower != "show") return;
    for (std::size_t k = 1; k < t.size(); ++k)
        if (t[k].lower == "as") return;

    const std::size_t a = (contains(Vocab::articles(), t[1].lower) && t.size() > 2) ? 2 : 1;

    // The transparency word comes out on a copy: a style followed by anything
    // but "of"/"for" and an object leaves the line exactly as typed.
    std::optional<Parser> copy;
    std::vector<Token> tail;
    if (a + 1 < t.size() && contains(transparencyWords(), t[a].lower) && styleAt(*this, a + 1)) {
        copy.emplace(*this);
        copy->t.erase(copy->t.begin() + std::ptrdiff_t(a));
        tail.push_back(Token{Token::Kind::comma, ",", ",", std::nullopt, std::nullopt});
        tail.push_back(Token{Token::Kind::percent, "50%", "50%", 50.0, std::string("%")});
        tail.push_back(Token::word("transparent"));
    }

    Parser& work = copy ? *copy : *this;
    if (auto style = styleAt(work, a)) {
        const std::vector<Token>& w = work.t;
        const std::size_t B = style->second;
        // `w` may be this parser's own `t`, so the new line is built apart and assigned only after
        // the last read from `w`.
        std::vector<Token> line{w[0]};
        if (B == w.size()) {
            line.push_back(Token::word("atoms"));
        } else {
            if ((w[B].lower != "of" && w[B].lower != "for") || B + 1 >= w.size()) return;
            line.insert(line.end(), w.begin() + std::ptrdiff_t(B + 1), w.end());
        }
        line.push_back(Token::word("as"));
        line.insert(line.end(), w.begin() + std::ptrdiff_t(a), w.begin() + std::ptrdiff_t(B));
        line.insert(line.end(), tail.begin(), tail.end());
        t = std::move(line);
        return;
    }
    // The transparency word was followed by a style, so the search for a trailing style below is
    // not meant for this line.
    if (copy) return;

    // Starting at 2 leaves at least one token between the verb and the style to serve as the
    // object, as in "show ligand sticks".
    for (std::size_t j = 2; j < t.size(); ++j) {
        if (!styleReachesEnd(*this, j)) continue;
        if (contains(stylePrepositions(), t[j - 1].lower) || contains(styleAdjectives(), t[j - 1].lower)) return;
        t.insert(t.begin() + std::ptrdiff_t(j), Token::word("as"));
        return;
    }
}

// "how many waters are there" becomes "count waters", and "how many residues are near the ligand"
// becomes "count residues near the ligand".
void Parser::rewriteHowMany() {
    if (t.size() < 3 || t[0].lower != "how" || t[1].lower != "many") return;
    t.erase(t.begin() + 1);
    t[0] = Token::word("count");

    const std::size_t n = t.size();
    if (n >= 2 && t[n - 1].lower == "there" && (t[n - 2].lower == "are" || t[n - 2].lower == "is"))
        t.erase(t.end() - 2, t.end());

    for (std::size_t k = 1; k < t.size(); ++k) {
        if (t[k].lower != "are" && t[k].lower != "is") continue;
        if (isIn(t, k + 1, countPrepositions())) t.erase(t.begin() + std::ptrdiff_t(k));
        // Only the first "are" or "is" is considered; when no listed preposition follows, it stays
        // in the line.
        return;
    }
}

void Parser::rewriteOnOffSwitches() {
    if (t.size() < 3 || t[0].lower != "turn" || (t[1].lower != "on" && t[1].lower != "off")) return;
    const std::size_t h = (contains(Vocab::articles(), t[2].lower) && t.size() > 3) ? 3 : 2;
    // A rendering switch ("turn off the shadows") is the parser's to read.
    if (contains(switchWords(), t[h].lower)) return;
    // Read before the erase below, which removes the very token that says "on" or "off".
    const bool on = t[1].lower == "on";
    t.erase(t.begin() + 1);
    t[0] = Token::word(on ? "show" : "hide");
}

// Acts only when the style runs to the end of the line, so "hide" with anything after the style is
// not touched here.
void Parser::rewriteHideStyle() {
    if (t.size() < 2 || t[0].lower != "hide") return;
    const std::size_t e = (t[1].lower == "the" && t.size() > 2) ? 2 : 1;
    auto style = styleAt(*this, e);
    if (!style || style->second != t.size()) return;

    std::string typed;
    for (std::size_t k = e; k < t.size(); ++k) {
        if (k > e) typed += ' ';
        typed += t[k].lower;
    }
    // A plural counts as the phrase itself: one final "s" is taken off and the rest tried again.
    const bool namesAPhrase =
        Vocab::isStylePhrase(typed) ||
        (typed.ends_with('s') && Vocab::isStylePhrase(std::string_view(typed).substr(0, typed.size() - 1)));

    if (namesAPhrase) {
        // A single word that already names a style needs no change; a phrase of several words is
        // collapsed below into one token holding the matched style, with its article kept.
        if (typed.find(' ') == std::string::npos) return;
        t.erase(t.begin() + std::ptrdiff_t(e), t.end());
    } else {
        // A synonym ("the licorice") is replaced, article and all.
        t.erase(t.begin() + 1, t.end());
    }
    t.push_back(Token::word(style->first));
}

void Parser::rewriteStopSpinning() {
    if (t.size() < 2 || !contains(stopVerbs(), t[0].lower)) return;
    const std::size_t e = ((t[1].lower == "the" || t[1].lower == "it") && t.size() > 2) ? 2 : 1;
    // The spin word must be the last token, so "stop the spinning" is rewritten while a longer
    // line keeps its own words.
    if (e + 1 == t.size() && contains(spinWords(), t[e].lower)) t = wordTokens({"spin", "nothing"});
}

void Parser::rewriteAddHydrogens() {
    if (t.size() < 2 || t[0].lower != "add") return;
    const std::size_t h = contains(hydrogenDeterminers(), t[1].lower) ? 2 : 1;
    if (!isIn(t, h, hydrogenWords())) return;
    // Only the verb and the hydrogen word change; a determiner before it and everything after it
    // stay in place.
    t[0] = Token::word("compute");
    t[h] = Token::word("hydrogens");
}

void Parser::rewriteAddDensity() {
    if (t.size() < 2 || t[0].lower != "add") return;
    const std::size_t d = contains(Vocab::articles(), t[1].lower) ? 2 : 1;
    if (isIn(t, d, densityWords())) t[0] = Token::word("show");
}

// "invert the selection" becomes "select atoms not in it", but only when nothing follows. "expand
// the selection by 5" becomes "select residues within 5 of it"; the "by" may be missing, but a
// number must come next.
void Parser::rewriteSelectionAlgebra() {
    if (t.empty()) return;
    if (contains(invertVerbs(), t[0].lower)) {
        auto end = namesTheSelection(t, 1);
        if (end && *end == t.size()) t = wordTokens({"select", "atoms", "not", "in", "it"});
        return;
    }
    if (!contains(expandVerbs(), t[0].lower)) return;
    auto f = namesTheSelection(t, 1);
    if (!f || *f >= t.size()) return;
    std::size_t k = *f;
    if (t[k].lower == "by") ++k;
    if (k >= t.size() || t[k].kind != Token::Kind::number) return;
    std::vector<Token> line = wordTokens({"select", "residues", "within"});
    // Copies everything from the number onwards, so a unit typed after it goes along and "of it"
    // closes the line.
    line.insert(line.end(), t.begin() + std::ptrdiff_t(k), t.end());
    line.push_back(Token::word("of"));
    line.push_back(Token::word("it"));
    t = std::move(line);
}

// Passes a statement through unchanged unless it hides a style and also carries a modifier. The
// object text is reduced to a bare style name by resolving a synonym, then dropping "the " and a
// plural "s", so the message can quote that name.
Statement Parser::refuseAScopedHideStyle(Statement statement) const {
    if (statement.verb != Verb::hide || !statement.object || statement.modifiers.empty()) return statement;

    std::string T = text::lowercased(statement.object->text());
    if (const std::string* style = lookup(Vocab::styleSynonyms(), T)) T = *style;
    if (T.starts_with("the ")) T.erase(0, 4);
    if (T.ends_with('s') && Vocab::isStylePhrase(std::string_view(T).substr(0, T.size() - 1))) T.pop_back();
    if (!Vocab::isStylePhrase(T)) return statement;

    // Hiding a style takes it off everything; a narrower clause would be silently ignored.
    const std::string bq = "`";
    throw GrammarError::nothingMayFollow("end of statement \u2014 " + bq + "hide " + T + bq + " takes " + T + " off " +
                                             "everything, and has no narrower form. To change one thing, " +
                                             "show it another way: " + bq + "show <it> as <style>" + bq,
                                         statement.modifiers.front().canonical);
}

} // namespace quib
