/*
 * Turns the tokens after a statement's object into a vector of Modifier values, each with a kind,
 * a normalised text and its bare arguments. modifierHead only looks: it maps the words at the
 * cursor i to a tag such as "at-sigma", and parseModifiers then moves the cursor past those words
 * and builds the clause. The tag fixes how many tokens a branch may skip, so the two must change
 * together. The match helpers advance i on success and leave or put it back otherwise, which lets
 * them be tried in turn. A malformed clause throws GrammarError, while a word that opens no clause
 * ends the loop and stays unread for the caller.
 */
#include <algorithm>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

// Modifier clauses after a statement's object: the look-ahead that names the
// clause ahead, and the loop that reads clause after clause.

namespace quib {

namespace {

// Each decoration and every word-boundary prefix of one, for "without <decoration>".
const StringSet& decorationWordsAhead() {
    // Built once, on first use. A decoration "a b c" contributes "a", "a b" and "a b c", so
    // modifierHead can recognise it from the single token after "without".
    static const StringSet set = [] {
        StringSet s;
        for (const std::string& decoration : Vocab::decorations()) {
            s.insert(decoration);
            for (std::size_t at = decoration.find(' '); at != std::string::npos; at = decoration.find(' ', at + 1))
                s.insert(decoration.substr(0, at));
        }
        return s;
    }();
    return set;
}

bool isNumberToken(const Token* tok) { return tok && tok->kind == Token::Kind::number; }

// A with-clause names a file when its last "." opens an extension ("json",
// "mp4"): letters and digits, at least one letter. A dot inside a number, as
// in "a 1.2 Å probe" or "3.5 Å carve", leaves the clause a decoration.
bool namesAFile(std::string_view name) {
    // Only the last dot counts. "map.json" gives "json" and names a file; "3.5 Å carve" gives "5 Å
    // carve", where the space fails the test; "1.2" gives "2", which has no letter. A name ending
    // in a dot has an empty extension and is no file either.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    bool hasLetter = false;
    for (char c : extension) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9')) return false;
        hasLetter = hasLetter || letter;
    }
    return hasLetter;
}

} // namespace

// Classifies the clause at the cursor without moving it; an empty result means that no clause
// starts here. consumeName asks the same question before it takes a further word, so a head added
// here also shortens the names that the noun parser accepts.
std::optional<std::string> Parser::modifierHead(bool afterObject) const {
    const Token* T = peek(0);
    if (!T) return std::nullopt;
    if (T->kind == Token::Kind::comma) return std::string(",");
    if (T->kind == Token::Kind::percent) return std::string("%");
    const std::string& L = T->lower;

    static const StringSet ownHeads{"as", "to", "over", "between", "about", "for", "by"};
    if (contains(ownHeads, L)) return L;
    // For a spin verb "around" shares the "about" branch; for other verbs it opens no modifier.
    if (L == "around") {
        if (verbIsSpin) return std::string("about");
        return std::nullopt;
    }
    if (L == "through") return L;
    // The direction test comes first, so "from the <direction>" keeps that meaning even in a
    // measuring statement. Otherwise "from" opens a clause only when a "to" is still ahead.
    if (L == "from") {
        const Token* next = peek(1);
        const Token* after = peek(2);
        if (next &&
            (Vocab::isDirection(next->lower) || (next->lower == "the" && after && Vocab::isDirection(after->lower))))
            return std::string("from-direction");
        if (measureOperandsAhead()) return std::string("from-operand");
        return std::nullopt;
    }
    if (L == "in") {
        if (styleAhead(1)) return std::string("as");
        // colourAt takes its position by reference and moves it past the colour, so it gets a
        // copy: a look-ahead must leave i alone.
        std::ptrdiff_t at = i + 1;
        if (colourAt(at)) return L;
        return std::nullopt;
    }
    if (L == "with") {
        // Here the word opens a filter on the object, so it belongs to the noun phrase and not to
        // a modifier.
        if (filterHead()) return std::nullopt;
        return L;
    }
    if (L == "without") {
        if (filterHead()) return std::nullopt;
        const Token* next = peek(1);
        if (next && contains(decorationWordsAhead(), next->lower)) return std::string("without-decoration");
        return std::nullopt;
    }
    if (L == "at") {
        // Tested before filterHead, so "at 1.5 sigma" gets its own tag whatever filterHead would
        // answer. Both tokens after "at" must exist, and parseModifiers relies on that when it
        // skips three.
        if (isNumberToken(peek(1)) && peek(2)) {
            if (peek(2)->lower == "sigma") return std::string("at-sigma");
            if (peek(2)->lower == "dpi") return std::string("at-resolution");
        }
        if (filterHead()) return std::nullopt;
        return L;
    }
    // Tried last, since a colour without a preposition has no head word of its own to be
    // recognised by.
    if (afterObject) {
        std::ptrdiff_t at = i;
        if (colourAt(at)) return std::string("bare-colour");
    }
    return std::nullopt;
}

// In tokens "distance from A to B" with i at 1, the last "to" is at 3, and 3 >= 1 makes "from"
// open an operand pair. With no "to" the index is -1, which is below every cursor position.
bool Parser::measureOperandsAhead() const {
    if (!verbIsMeasure) return false;
    auto lastTo = [this] {
        // k is unsigned, so it is tested before it is decremented; that way index 0 is still
        // visited and the loop ends there.
        for (std::size_t k = t.size(); k-- > 0;)
            if (t[k].lower == "to") return std::ptrdiff_t(k);
        return std::ptrdiff_t(-1);
    };
    // Asked at every word of a name, so remember the answer once the tokens are settled.
    if (!tokensSettled) return lastTo() >= i;
    // A result of -1 is stored too, so a missing "to" is searched for only once. The stored index
    // holds only as long as the tokens do not change.
    if (!lastToIndex) lastToIndex = lastTo();
    return *lastToIndex >= i;
}

// Needs the article: without "a" or "an" nothing is tried. Matching ignores case, and the second
// pass over the presets recovers the spelling the vocabulary uses. On failure the cursor returns
// to the article, so the caller can test for a plain format.
std::optional<std::string> Parser::matchJournalPreset() {
    if (!isWord("a") && !isWord("an")) return std::nullopt;
    static const std::vector<std::string>& presets = Vocab::journalPresets();
    static const OrderedPhrases& lowered = PhraseOrder::ordered([] {
        std::vector<std::string> out;
        for (const std::string& preset : presets) out.push_back(text::lowercased(preset));
        return out;
    }());
    const std::ptrdiff_t start = i;
    ++i;
    if (auto match = matchPhrase(lowered))
        for (const std::string& preset : presets)
            if (text::lowercased(preset) == *match) return preset;
    i = start;
    return std::nullopt;
}

// Takes the first spelling whose words equal the tokens at the cursor and which has a canonical
// name. The cursor moves only then, so parseModifiers can fall back on consumeProperty.
std::optional<std::string> Parser::consumeColourProperty() {
    for (const std::vector<std::string>& words : ColourProperty::spellingsByLength()) {
        // The length test keeps the comparison below inside t. An empty spelling is skipped
        // because it would match anywhere.
        if (words.empty() || std::size_t(i) + words.size() > t.size()) continue;
        bool equal = true;
        for (std::size_t j = 0; j < words.size() && equal; ++j) equal = t[std::size_t(i) + j].lower == words[j];
        if (!equal) continue;
        if (auto name = ColourProperty::canonical(text::join(words, " "))) {
            i += std::ptrdiff_t(words.size());
            return name;
        }
    }
    return std::nullopt;
}

// Reads a colour and then exactly one decoration token: "red labels" becomes the text "with red
// labels" with the arguments "red" and "labels", if "labels" is colourable. i stays put until both
// have matched, because colourAt works on the local position.
std::optional<Modifier> Parser::matchColouredDecoration() {
    std::ptrdiff_t at = i;
    std::optional<std::string> colour = colourAt(at);
    if (!colour || at >= std::ptrdiff_t(t.size())) return std::nullopt;
    const std::string& decoration = t[std::size_t(at)].lower;
    if (!contains(Vocab::colourableDecorations(), decoration)) return std::nullopt;
    i = at + 1;
    return Modifier(Modifier::Kind::withDecoration, "with " + *colour + " " + decoration, {*colour, decoration});
}

// "N Å carve around <subject>" after "with": what is carved around is a whole
// object phrase, filters and all ("the residues named RET"), where a plain
// name would stop at its first filter word.
std::optional<Modifier> Parser::matchCarveAround() {
    constexpr std::size_t longestRadius = 3; // "2", "2 Å", "a 2 Å"
    const std::size_t from = std::size_t(i);
    // Starts one past the cursor, so at least one token must stand before "carve". For "a 2 Å
    // carve around" at 0, carve stops at 3, the furthest position allowed.
    std::size_t carve = from + 1;
    while (carve < t.size() && carve <= from + longestRadius && t[carve].lower != "carve") ++carve;
    // The bounds are tested before t[carve] and t[carve + 1] are read, because the search may have
    // run off the end of the tokens.
    if (carve > from + longestRadius || carve + 1 >= t.size() || t[carve].lower != "carve" ||
        t[carve + 1].lower != "around")
        return std::nullopt;
    std::vector<std::string> radius;
    for (std::size_t k = from; k < carve; ++k) {
        if (t[k].kind == Token::Kind::comma) return std::nullopt;
        radius.push_back(t[k].raw);
    }
    i = std::ptrdiff_t(carve + 2);
    std::string around;
    try {
        if (!atEnd()) around = parseObjectPhrase().text();
    } catch (const GrammarError&) {
        around.clear();
    }
    // Reached with nothing after "around" as well as after a failed parse, which may have left i
    // anywhere. Going back to the radius lets the caller read the words as a plain name.
    if (around.empty()) {
        i = std::ptrdiff_t(from);
        return std::nullopt;
    }
    const std::string name = text::join(radius, " ") + " carve around " + around;
    return Modifier(Modifier::Kind::withDecoration, "with " + name, {name});
}

// Returns the clauses in written order. Without a verb, target words, verb-specific synonyms and
// "as <name>" are all switched off. Every branch that goes round again has moved i forward, which
// is what ends the loop.
std::vector<Modifier> Parser::parseModifiers(std::optional<Verb> verb) {
    using Kind = Modifier::Kind;
    std::vector<Modifier> clauses;
    const bool isExport = verb && *verb == Verb::export_;

    auto named = [&clauses](Kind kind, std::string head, std::string name) {
        clauses.emplace_back(kind, head + " " + name, std::vector<std::string>{name});
    };

    while (true) {
        std::optional<std::string> head = modifierHead(true);
        if (!head) {
            // A word that is no modifier by itself may still introduce the target of a verb that
            // takes one. It becomes the head as written, and the synonym table below can turn it
            // into a head that a branch handles.
            if (!verb || !Vocab::takesTarget(*verb) || atEnd() ||
                !contains(Vocab::targetSynonyms(), t[std::size_t(i)].lower))
                return clauses;
            head = t[std::size_t(i)].lower;
        }
        if (verb)
            if (const StringMap* replacements = Vocab::prepositionSynonyms(*verb))
                if (const std::string* replacement = lookup(*replacements, *head)) head = *replacement;
        const std::string& H = *head;

        if (H == "%" || H == ",") {
            if (H == ",") ++i;
            const Token* P = peek(0);
            // Past a comma only a percentage is accepted, so a comma before another kind of clause
            // is an error.
            if (!P || P->kind != Token::Kind::percent)
                throw GrammarError::expected("a transparency percentage", foundText("end"));
            std::string percent = P->raw;
            ++i;
            expect("transparent");
            clauses.emplace_back(Kind::transparency, percent + " transparent", std::vector<std::string>{percent}, true);
        } else if (H == "as") {
            ++i;
            // "as a ball and stick" drops the article; for export it may begin a journal preset.
            if (!isExport && (isWord("a") || isWord("an")) && styleAhead(1)) ++i;
            // Styles are tried before names, so a style word after "as" is a style even for load,
            // annotate and save.
            if (auto style = matchStyle()) {
                named(Kind::asStyle, "as", *style);
            } else if (verb && (*verb == Verb::load || *verb == Verb::annotate || *verb == Verb::save)) {
                named(Kind::asName, "as", consumeName());
            } else if (isExport) {
                if (auto preset = matchJournalPreset()) {
                    // The article is rebuilt from the preset's first letter, whichever one was
                    // typed: a preset starting with "N" gives "as a", one starting with "A" gives
                    // "as an".
                    bool vowel = std::string_view("aeiouAEIOU").find(preset->front()) != std::string_view::npos;
                    named(Kind::asName, vowel ? "as an" : "as a", *preset);
                } else {
                    const Token* format = peek(0);
                    if (!format || !contains(Vocab::formats(), format->lower))
                        throw GrammarError::expected("a format", foundText("end"));
                    ++i;
                    named(Kind::asName, "as", format->lower);
                }
            } else {
                throw GrammarError::expected("a style", foundText("end"));
            }
        } else if (H == "in" || H == "bare-colour") {
            // A bare colour has no preposition to skip. Both forms end up with the same "in
            // <colour>" text.
            if (H == "in") ++i;
            std::optional<std::string> colour = matchColour();
            if (!colour) throw GrammarError::expected("a colour", foundText("end"));
            named(Kind::inColour, "in", *colour);
        } else if (H == "by") {
            const Token* V = peek(1);
            if (isWord("their", 1)) {
                i += 2;
                named(Kind::byAtoms, "by their", consumeName());
            } else if (V && (V->kind == Token::Kind::number || V->kind == Token::Kind::measure)) {
                // A number is taken with the unit after it, if there is one: "by 5 Å" becomes the
                // single argument "5 Å", still filed as byProperty.
                std::string value = V->raw;
                i += 2;
                if (const Token* U = peek(0);
                    U && (U->raw.starts_with("\u00C5") || U->lower == "a2" || U->kind == Token::Kind::unit)) {
                    value += " " + U->raw;
                    ++i;
                }
                named(Kind::byProperty, "by", value);
            } else {
                ++i;
                std::optional<std::string> property;
                if (verb && (*verb == Verb::show || *verb == Verb::colour)) property = consumeColourProperty();
                if (!property) property = consumeProperty();
                // All four tokens must fit, as in "from 10 to 50", which gives the arguments
                // property, "10" and "50". Otherwise "from" is left for the next round of the
                // loop.
                if (isWord("from") && isNumberToken(peek(1)) && isWord("to", 2) && isNumberToken(peek(3))) {
                    std::string from = peek(1)->raw, to = peek(3)->raw;
                    i += 4;
                    clauses.emplace_back(Kind::byProperty, "by " + *property + " from " + from + " to " + to,
                                         std::vector<std::string>{*property, from, to});
                } else {
                    named(Kind::byProperty, "by", *property);
                }
            }
        } else if (H == "with") {
            if (isWord("their", 1)) {
                i += 2;
                named(Kind::withDecoration, "with their", consumeName());
                continue;
            }
            ++i;
            // The special forms go before consumeName, which accepts nearly any words and would
            // leave them nothing to match.
            if (auto decoration = matchColouredDecoration()) {
                clauses.push_back(std::move(*decoration));
                continue;
            }
            if (auto carve = matchCarveAround()) {
                clauses.push_back(std::move(*carve));
                continue;
            }
            std::string name = consumeName();
            named(namesAFile(name) ? Kind::withFile : Kind::withDecoration, "with", name);
        } else if (H == "without-decoration") {
            ++i;
            // Shares its kind and argument with the "with" form; the text "without <name>" is what
            // tells them apart.
            named(Kind::withDecoration, "without", consumeName());
        } else if (H == "to" || H == "over" || H == "through") {
            ++i;
            Kind kind = H == "to" ? Kind::toTarget : H == "over" ? Kind::overFrames : Kind::throughPoint;
            named(kind, H, consumeName());
        } else if (H == "at-sigma" || H == "at-resolution") {
            std::string value = peek(1)->raw;
            // Skips "at", the number and the unit word, which modifierHead has already seen.
            i += 3;
            if (H == "at-sigma")
                clauses.emplace_back(Kind::atSigma, "at " + value + " sigma", std::vector<std::string>{value});
            else
                clauses.emplace_back(Kind::atResolution, "at " + value + " dpi", std::vector<std::string>{value});
        } else if (H == "at") {
            ++i;
            named(Kind::atSize, "at", advance().raw);
        } else if (H == "from-direction") {
            ++i;
            if (isWord("the")) ++i;
            std::string direction = advanceWord();
            named(Kind::fromDirection, "from the", direction);
        } else if (H == "from-operand" || H == "between") {
            const bool between = H == "between";
            const std::string separator = between ? "and" : "to";
            const std::string headWord = between ? "between" : "from";
            ++i;
            // Splits at the first separator and gives everything after it to the second operand,
            // so this clause uses up the statement. "from A to B" is stored in the same "between A
            // and B" form.
            std::size_t at = std::size_t(i);
            while (at < t.size() && t[at].lower != separator) ++at;
            if (at >= t.size())
                throw GrammarError::unexpectedEnd(quoted(separator) + " and a second operand after " +
                                                  quoted(headWord));
            std::vector<Token> first(t.begin() + i, t.begin() + std::ptrdiff_t(at));
            std::vector<Token> second(t.begin() + std::ptrdiff_t(at) + 1, t.end());
            std::string a = objectPhrase(std::move(first)).text();
            std::string b = objectPhrase(std::move(second)).text();
            // The split was made at the first "and" token, so this tests the operand's parsed
            // text, which can differ from its tokens.
            if (between && a.find(" and ") != std::string::npos)
                throw GrammarError::nothingMayFollow("one thing on each side of the " + quoted("and") + " in " +
                                                         quoted("between \u2026 and \u2026") +
                                                         " \u2014 to measure from a list, select it and `call that` a "
                                                         "name first",
                                                     a);
            i = std::ptrdiff_t(t.size());
            clauses.emplace_back(Kind::betweenAnd, "between " + a + " and " + b, std::vector<std::string>{a, b});
        } else if (H == "about") {
            // "about the axis 0 0 1" needs exactly three number tokens and keeps them as separate
            // arguments; any other "about" takes a single token.
            if (isWord("the", 1) && isWord("axis", 2)) {
                i += 3;
                std::vector<std::string> axis;
                for (int k = 0; k < 3; ++k) {
                    if (!isNumberToken(peek(0)))
                        throw GrammarError::expected("three numbers after " + quoted("the axis"), foundText("end"));
                    axis.push_back(advance().raw);
                }
                clauses.emplace_back(Kind::aboutAxis, "about the axis " + text::join(axis, " "), axis);
            } else {
                ++i;
                named(Kind::aboutAxis, "about", advance().raw);
            }
        } else if (H == "for") {
            static const StringSet stops{"about", "as", "in", "with", "at", "by", "to", "from"};
            ++i;
            std::vector<std::string> words;
            // The duration runs to the next stop word or the end, so "for 2 s about y" yields "2
            // s" and leaves "about" for the next round.
            while (!atEnd() && !contains(stops, t[std::size_t(i)].lower)) {
                words.push_back(t[std::size_t(i)].raw);
                ++i;
            }
            if (words.empty()) throw GrammarError::expected("a duration after " + quoted("for"), foundText("end"));
            named(Kind::forDuration, "for", text::join(words, " "));
        } else {
            // Reached when a target word was not replaced by a head known above. It has not been
            // consumed, so the caller still finds it at the cursor.
            return clauses;
        }
    }
}

} // namespace quib
