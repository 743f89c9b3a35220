/*
 * Turns one line of script into a Statement. Canon is the entry that counts readings and renders
 * canonical text; Parser::statement checks the length, splits off a trailing comment and refuses
 * stray parentheses before the line is tokenised. A Parser then edits its token list t through a
 * fixed series of rewrites, matches the verb phrase from the front, and lets the verb choose the
 * method that reads the rest through the cursor i. Phrase tables are ordered once by PhraseOrder
 * and shared between threads. Refusals are thrown as GrammarError, and leftover tokens are refused
 * rather than ignored.
 */
#include "QUIBGrammar/Parser.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Renderer.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

// Gives "the view" and "the session" one singular, definite form, whether or not the line had the
// article.
NounPhrase fixedPhrase(Entity entity) {
    NounPhrase p(entity);
    p.plural = false;
    p.definite = true;
    return p;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAsciiAlphanumeric(char c) { return isHexDigit(c) || (c >= 'g' && c <= 'z') || (c >= 'G' && c <= 'Z'); }

// A "#" word that reads as a colour: three, four, six or eight hexadecimal digits.
bool hexColourAt(std::string_view line, std::size_t hash) {
    std::size_t end = hash + 1;
    while (end < line.size() && isHexDigit(line[end])) ++end;
    // For "#ff0000" the scan stops seven characters past the start, giving 6 digits and a colour;
    // for "# note" it gives 0 and no colour.
    std::size_t digits = end - hash - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return false;
    // The run must also end the word: "#fff," is a colour, but "#facts" has three hexadecimal
    // digits followed by "t" and is not.
    return end == line.size() || !isAsciiAlphanumeric(line[end]);
}

} // namespace

// The renderer writes a trailing comment as blanks, "#" and the text, so that
// is what marks one here: a "#" after white space that does not begin a
// hexadecimal colour. A "#" inside a word (a SMILES triple bond) is no marker.
std::optional<std::size_t> Parser::trailingCommentStart(std::string_view line) {
    // Starts at 1 because each test looks at the character before; a "#" that opens the line is
    // therefore never a trailing comment. In "colour it #ff0000 # note" the first "#" is passed
    // over as a colour and the second is returned.
    for (std::size_t k = 1; k < line.size(); ++k) {
        if (line[k] != '#') continue;
        if (line[k - 1] != ' ' && line[k - 1] != '\t') continue;
        if (!hexColourAt(line, k)) return k;
    }
    return std::nullopt;
}

namespace {

// The reference stays valid for the life of the program, so callers keep it in a static and pay
// for the lookup in the shared store once.
const OrderedPhrases& orderedOnce(std::initializer_list<const char*> phrases) {
    return PhraseOrder::ordered(std::vector<std::string>(phrases.begin(), phrases.end()));
}

// How a measured kind is written back: torsions and properties by their
// display names, some with an article.
std::string measureKindDisplay(const std::string& kind) {
    std::string display = kind;
    if (const std::string* torsion = lookup(Vocab::torsionDisplay(), kind))
        display = *torsion;
    else if (const std::string* property = lookup(Vocab::propertyDisplay(), kind))
        display = *property;
    // The article is looked up by the original kind, not by the display name that may have
    // replaced it.
    if (contains(Vocab::articledMeasureKinds(), kind)) display = "the " + display;
    return display;
}

} // namespace

// ---- Canon ----

namespace {

// One line as the grammar reads it, without its subjects' readings.
Statement lineStatement(std::string_view line) {
    Statement s = Parser::statement(line);
    if (s.verb == Verb::load && s.object) {
        // Loading a map that is already part of the entry means showing it.
        std::string text = s.object->text();
        const char* shown = text == "the map"              ? "show the map"
                            : text == "the difference map" ? "show the difference map"
                                                           : nullptr;
        // The replacement is parsed from fixed text and so has no comment; the one typed on the
        // line is carried over by hand.
        if (shown) {
            Statement show = Parser::statement(shown);
            show.trailingComment = std::move(s.trailingComment);
            return show;
        }
    }
    return s;
}

// What "<verb> <text>" has for its object.
void readSubject(const Statement& s, std::vector<SubjectReading>& into, std::string_view verb,
                 const std::string& text) {
    std::string line = std::string(verb) + " " + text;
    // One entry is kept per line, so a subject named twice in a statement is read once.
    for (const SubjectReading& reading : into)
        if (reading.line == line) return;
    std::optional<ObjectPhrase> object;
    // Saves a second parse when the statement has no modifiers, uses this very verb and has this
    // very object text.
    if (s.object && s.modifiers.empty() && s.verb.rawValue() == verb && text == s.object->text()) {
        object = s.object; // the statement is that line, and a canonical line reads back as itself
    } else {
        // A subject that does not parse still gets an entry, with an empty object, so the refusal
        // is remembered and not thrown at whoever asks for the readings.
        try {
            object = std::move(lineStatement(line).object);
        } catch (const GrammarError&) {}
    }
    into.push_back(SubjectReading{std::move(line), std::move(object)});
}

// The subject texts of a statement, each as the verb that later reads it reads it.
std::vector<SubjectReading> readSubjects(const Statement& s) {
    std::vector<SubjectReading> into;
    if (s.object) {
        const std::string object = s.object->text();
        readSubject(s, into, "show", object);
        // The same text is read under both verbs, as separate entries, because the reading depends
        // on the verb.
        if (s.verb == Verb::select) readSubject(s, into, "select", object);
        // "show the map within 2 Å of the ligand": the map is drawn around what the filter names.
        if (s.verb == Verb::show)
            for (const ObjectPhrase& part : s.object->parts())
                if (const NounPhrase* noun = part.nounPhrase();
                    noun && (noun->entity == Entity::map || noun->entity == Entity::differenceMap))
                    for (const Filter& filter : noun->filters())
                        if (filter.kind == Filter::Kind::within && filter.operands.size() == 2)
                            readSubject(s, into, "show", filter.operands[1]);
    }
    // Only the first such modifier of a compute statement gives its scope; the flag is set even
    // when that modifier has no operands, so a later one is not taken instead.
    bool scoped = false;
    for (const Modifier& m : s.modifiers) {
        using Kind = Modifier::Kind;
        if (s.verb == Verb::show && m.kind == Kind::withDecoration) {
            if (const std::optional<std::string> around = m.carvedAround()) readSubject(s, into, "show", *around);
        } else if (s.verb == Verb::slice && m.kind == Kind::throughPoint) {
            readSubject(s, into, "show", m.slicedThrough());
        } else if (s.verb == Verb::measure) {
            if (m.kind == Kind::betweenAnd)
                for (const std::string& operand : m.operands) readSubject(s, into, "show", operand);
            if (m.kind == Kind::forTarget && !m.operands.empty()) readSubject(s, into, "show", m.operands.front());
            // Two subjects are read here: the measured name in operands[1], then the one returned
            // by withinSubject().
            if (const std::optional<std::string> within = m.withinSubject()) {
                readSubject(s, into, "show", m.operands[1]);
                readSubject(s, into, "show", *within);
            }
        } else if (s.verb == Verb::compute && !scoped && (m.kind == Kind::forTarget || m.kind == Kind::forDuration)) {
            scoped = true;
            if (!m.operands.empty()) readSubject(s, into, "select", m.operands.front());
        }
    }
    return into;
}

} // namespace

// Reads the subjects on first use and keeps them. Once made_ is filled the argument is no longer
// looked at, so an object of this type must always be asked about the same statement. The returned
// reference outlives the local pointers because made_ holds its own share.
const std::vector<SubjectReading>& SubjectReadings::of(const Statement& statement) const {
    if (auto made = made_.load(std::memory_order_acquire)) return *made;
    auto fresh = std::make_shared<const std::vector<SubjectReading>>(readSubjects(statement));
    // Two threads may both read; the first to store wins and both return its readings.
    std::shared_ptr<const std::vector<SubjectReading>> expected;
    // On failure the exchange loads the winner's pointer into expected, which is why that value is
    // returned and fresh is dropped.
    if (!made_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return *expected;
    return *fresh;
}

namespace {
// Points to the innermost live ReadCount of this thread, or is null when nothing is being counted.
thread_local Canon::ReadCount* readCount = nullptr;
} // namespace

Statement Canon::parse(std::string_view line) {
    // Counts before parsing, so a line that is refused is counted too. Subjects read through
    // lineStatement() bypass this method and are not counted.
    if (readCount) {
        const auto found = readCount->counts_.find(line);
        if (found != readCount->counts_.end())
            ++found->second;
        else
            readCount->counts_.emplace(std::string(line), 1);
    }
    return lineStatement(line);
}

// Counters nest: the new one takes over and remembers its predecessor, which gets no counts until
// the destructor puts it back. They must therefore be destroyed in reverse order, on the thread
// that made them.
Canon::ReadCount::ReadCount() : outer_(std::exchange(readCount, this)) {}

Canon::ReadCount::~ReadCount() { readCount = outer_; }

std::int64_t Canon::ReadCount::of(std::string_view line) const {
    const auto found = counts_.find(line);
    return found == counts_.end() ? 0 : found->second;
}

std::string Canon::quotable(std::string_view line) {
    if (line.size() <= longestLine) return std::string(line);
    // Cut before a code point that begins there, never inside one.
    std::size_t cut = quotedBeginning;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text::trimmedSpacesAndTabs(line.substr(0, cut))) + "\u2026 (" +
           numbers::integer(std::int64_t(line.size())) + " bytes in all)";
}

// Only a grammar refusal becomes an empty result; other exceptions pass through.
std::optional<Statement> Canon::tryParse(std::string_view line) {
    try {
        return parse(line);
    } catch (const GrammarError&) {
        return std::nullopt;
    }
}

std::string Canon::statement(std::string_view line, ScriptLocale locale) {
    return Renderer::statement(parse(line), locale);
}

// ---- Phrase order ----

const OrderedPhrases& PhraseOrder::ordered(const std::vector<std::string>& phrases) {
    // Entries are never removed, and each is held by its own pointer, so references handed out
    // stay valid while the map grows. The lock covers the map alone; a stored table is const and
    // is read without it.
    static std::mutex lock;
    static std::map<std::vector<std::string>, std::unique_ptr<const OrderedPhrases>> store;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = store.find(phrases);
        if (it != store.end()) return *it->second;
    }
    // Order outside the lock; a racing thread computes an equal value.
    auto result = std::make_unique<OrderedPhrases>();
    result->reserve(phrases.size());
    for (const std::string& phrase : phrases) {
        std::vector<std::string> words;
        for (std::string_view w : text::splitWords(phrase, " ")) words.emplace_back(w);
        result->emplace_back(phrase, std::move(words));
    }
    // Phrases with more words come first so that the first match in phraseAt() is also the
    // longest; the stable sort keeps the given order among phrases of equal length.
    std::stable_sort(result->begin(), result->end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    // Indices are added in ascending order, so each first-word bucket inherits the longest-first
    // order. An empty phrase has no first word and is listed apart as a fallback.
    for (std::uint32_t k = 0; k < result->size(); ++k) {
        const auto& words = (*result)[k].second;
        if (words.empty())
            result->withoutWords.push_back(k);
        else
            result->byFirstWord[words.front()].push_back(k);
    }
    std::lock_guard<std::mutex> guard(lock);
    // Keep an entry another thread stored meanwhile: references to it are handed out.
    auto [it, inserted] = store.try_emplace(phrases, std::move(result));
    (void)inserted;
    return *it->second;
}

// ---- Front door ----

bool Parser::parenthesesBelongToSMILES(std::string_view line) {
    // Allows parentheses only in the word right after the first "smiles". "load smiles CC(=O)O"
    // passes; "load smiles CC(=O)O (big)" does not, because another word has them too.
    auto words = text::splitWords(line, " \t");
    size_t k = 0;
    for (; k < words.size(); ++k)
        if (text::lowercased(words[k]) == "smiles") break;
    if (k + 1 >= words.size()) return false;
    size_t smilesWord = k + 1;
    for (size_t j = 0; j < words.size(); ++j) {
        if (j == smilesWord) continue;
        if (words[j].find_first_of("()") != std::string_view::npos) return false;
    }
    return true;
}

Statement Parser::statement(std::string_view fullLine) {
    // The limit applies to the whole line, comment included, and is tested before any scanning.
    if (fullLine.size() > Canon::longestLine)
        throw GrammarError::lineTooLong(std::int64_t(fullLine.size()), std::int64_t(Canon::longestLine));
    // The comment is split off first, so parentheses or unknown words in it cannot cause a
    // refusal: in "show the ligand # (main)" only "show the ligand" reaches the grammar.
    auto hash = trailingCommentStart(fullLine);
    if (!hash) return statementWithoutComment(fullLine);
    std::string_view rest = fullLine.substr(*hash + 1);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    std::optional<std::string> comment = text::trimmed(rest);
    Statement s = statementWithoutComment(text::trimmed(fullLine.substr(0, *hash)));
    s.trailingComment = std::move(comment);
    return s;
}

Statement Parser::statementWithoutComment(std::string_view line) {
    if (line.find_first_of("()") != std::string_view::npos && !parenthesesBelongToSMILES(line))
        throw GrammarError::nestedBoolean(std::string(line));
    Parser p(Lexer::tokenise(line));
    // The overrun flag is tested on both ways out, because too many conjuncts may still leave a
    // statement that parses, or may cause some other refusal that would hide the real reason.
    try {
        Statement s = p.parseStatement(line);
        if (p.conjunctionOverrun) throw GrammarError::tooManyConjuncts(conjunctLimit);
        return s;
    } catch (const GrammarError&) {
        if (p.conjunctionOverrun) throw GrammarError::tooManyConjuncts(conjunctLimit);
        throw;
    }
}

// Reads tokens as a complete operand. The rewriting steps are not run here, so the tokens are
// marked as settled directly, and any token left over is refused.
ObjectPhrase Parser::objectPhrase(std::vector<Token> tokens) {
    Parser p(std::move(tokens));
    p.tokensSettled = true;
    ObjectPhrase o = p.parseObjectPhrase();
    if (!p.atEnd()) throw GrammarError::expected("end of operand", p.t[size_t(p.i)].raw);
    return o;
}

// The second test finds entities whose phrase is listed with its article, although the word is
// given here without it.
bool Parser::beginsANounPhrase(std::string_view word) {
    return Vocab::isEntityPhrase(word) || Vocab::isEntityPhrase("the " + std::string(word)) ||
           lookup(Vocab::entitySynonyms(), word) || contains(Vocab::flagFilters(), word) ||
           lookup(Vocab::residueNameWords(), word);
}

// ---- Cursor ----

const Token* Parser::peek(std::ptrdiff_t offset) const {
    // The sum is signed so that a negative offset can be recognised; both ends give null, which
    // lets isWord() look past the last token and simply answer false.
    std::ptrdiff_t at = i + offset;
    if (at < 0 || at >= std::ptrdiff_t(t.size())) return nullptr;
    return &t[size_t(at)];
}

bool Parser::isWord(std::string_view word, std::ptrdiff_t offset) const {
    const Token* tok = peek(offset);
    return tok && tok->lower == word;
}

// Gives an empty string at the end, where advance() throws; it also returns the lower-case form
// rather than the whole token.
std::string Parser::advanceWord() {
    if (atEnd()) return {};
    return t[size_t(i++)].lower;
}

Token Parser::advance() {
    if (atEnd()) {
        if (t.empty()) throw GrammarError::unexpectedEnd("the statement is empty");
        throw GrammarError::unexpectedEnd("the statement ends after " + quoted(t.back().raw));
    }
    return t[size_t(i++)];
}

std::string Parser::foundText(std::string_view end) const { return atEnd() ? std::string(end) : t[size_t(i)].raw; }

// Returns the longest phrase of the table that starts at this position, with its word count, and
// leaves the cursor alone.
std::optional<std::pair<std::string, std::size_t>> Parser::phraseAt(const OrderedPhrases& ordered,
                                                                    std::ptrdiff_t at) const {
    if (at < 0) return std::nullopt;
    if (size_t(at) < t.size()) {
        auto it = ordered.byFirstWord.find(t[size_t(at)].lower);
        if (it != ordered.byFirstWord.end()) {
            // Candidates keep the table's longest-first order.
            for (std::uint32_t k : it->second) {
                const auto& [phrase, words] = ordered[k];
                // Skips a phrase with more words than there are tokens left, which also keeps the
                // comparison below within t.
                if (size_t(at) + words.size() > t.size()) continue;
                bool all = true;
                // Starts at 1 because the bucket was chosen by the first word.
                for (size_t j = 1; j < words.size(); ++j)
                    if (t[size_t(at) + j].lower != words[j]) {
                        all = false;
                        break;
                    }
                if (all) return std::make_pair(phrase, words.size());
            }
        }
    }
    // An empty phrase matches anywhere, even past the last token, but only when nothing longer
    // did; its count of 0 leaves the cursor where it is.
    if (!ordered.withoutWords.empty()) return std::make_pair(ordered[ordered.withoutWords.front()].first, size_t(0));
    return std::nullopt;
}

std::optional<std::string> Parser::matchPhrase(const OrderedPhrases& ordered) {
    auto hit = phraseAt(ordered, i);
    if (!hit) return std::nullopt;
    i += std::ptrdiff_t(hit->second);
    return std::move(hit->first);
}

// Goes through the locked store on each call, so a table used often is better kept as
// OrderedPhrases and passed to the other overload.
std::optional<std::string> Parser::matchPhrase(const std::vector<std::string>& phrases) {
    return matchPhrase(PhraseOrder::ordered(phrases));
}

// Passes over a run of articles and reports whether "the" was among them, which callers cannot
// tell once the cursor has moved.
bool Parser::skipArticles() {
    bool sawThe = false;
    while (!atEnd() && contains(Vocab::articles(), t[size_t(i)].lower)) {
        if (t[size_t(i)].lower == "the") sawThe = true;
        ++i;
    }
    return sawThe;
}

void Parser::skipDeterminer() {
    const Token* tok = peek(0);
    if (!tok) return;
    static const StringSet determiners{"all", "everything", "every", "any", "each"};
    if (!contains(determiners, tok->lower)) return;
    const Token* next = peek(1);
    if (!next || next->kind != Token::Kind::word) return;
    // The determiner is dropped only when a noun phrase clearly follows. In "all selected atoms"
    // the word "atoms" at offset 2 is enough; a determiner that stands alone is left as the object
    // itself.
    if (beginsANounPhrase(next->lower) || isWord("atoms", 2) || isWord("atom", 2)) ++i;
}

// ---- Statement ----

Statement Parser::parseStatement(std::string_view raw) {
    rawLine = std::string(raw);
    // These two steps run before the opening is recorded, so the opening describes the line as
    // they leave it.
    dropSetBeforeColour();
    normaliseShorthandVerb();
    if (t.empty()) throw GrammarError::unexpectedEnd("a verb");
    // A copy of the first word, because later steps may replace t[0] while their tests and the
    // refusals still need what was there.
    opening = Opening{t[0].raw, t[0].lower,
                      t[0].lower == "zoom" && t.size() > 2 && t[1].lower == "the" && t[2].lower == "view"};
    rewriteTokens();

    Statement s = parseVerbPhrase();
    // The order of these tests matters: names taken as written go first, and "look along" is told
    // by its verbPhrase because its verb is the same as for "look at".
    if (takesALiteral(s)) return parseLiteralObject(std::move(s));
    if (s.verbPhrase == "look along") return parseLookAlong(std::move(s));
    if (s.verb == Verb::pan || s.verb == Verb::zoom) return parsePanOrZoom(std::move(s));
    if (s.verb == Verb::turn || s.verb == Verb::save) return parseTurnOrSave(std::move(s));
    if (s.verb == Verb::measure) return parseMeasure(std::move(s));
    if (s.verb == Verb::load && isWord("smiles")) return parseSmiles(std::move(s));
    // A modifier may follow the verb directly, in which case the statement has no object.
    if (!atEnd() && !modifierHead(false)) s.object = parseObjectPhrase();
    return finishWithModifiers(std::move(s));
}

// Each step sees the tokens as the steps before it left them, so the order is
// part of the grammar.
void Parser::rewriteTokens() {
    // rewriteStyleFirst is listed twice: its second turn sees the tokens as changed by the steps
    // in between, such as rewriteOnOffSwitches.
    static constexpr void (Parser::*steps[])() = {
        &Parser::dropMeAfterTheVerb,
        &Parser::rewriteMakeIntoItsMeaning,
        &Parser::dropColouredParticiple,
        &Parser::rewriteStyleFirst,
        &Parser::rewriteJoinedModifiers,
        &Parser::rewriteColourClause,
        &Parser::rewriteThroughRange,
        &Parser::dropAllBeforeTheArticle,
        &Parser::rewriteResidueAndIonNames,
        &Parser::dropRelativeClauseBeforeAFlag,
        &Parser::rewriteTurnAxis,
        &Parser::rewriteBareColourBy,
        &Parser::rewriteResidueCodeAndNumber,
        &Parser::rewriteBareResidueNumber,
        &Parser::rewriteSaveAnImage,
        &Parser::rewriteFormatTail,
        &Parser::dropTheSourceAfterAnAccession,
        &Parser::refuseShowOnly,
        &Parser::rewriteColourWithoutTarget,
        &Parser::rewriteHowMany,
        &Parser::rewriteOnOffSwitches,
        &Parser::rewriteStyleFirst,
        &Parser::rewriteHideStyle,
        &Parser::rewriteStopSpinning,
        &Parser::rewriteAddHydrogens,
        &Parser::rewriteAddDensity,
        &Parser::rewriteChiNumber,
        &Parser::rewriteSelectionAlgebra,
        &Parser::rewriteCameraLeniency,
        &Parser::rewriteFamiliarSpellings,
        &Parser::dropTheViewAfterReset,
        &Parser::replaceVerbSynonym,
        &Parser::rewriteShowAMeasurement,
    };
    // Unrolled, so that each step is a direct call.
    [this]<std::size_t... k>(std::index_sequence<k...>) { ((this->*steps[k])(), ...); }
    (std::make_index_sequence<std::size(steps)>());
    tokensSettled = true;
}

// "show me the ligand" is "show the ligand".
void Parser::dropMeAfterTheVerb() {
    static const StringSet meOpeners{"show", "give",   "make", "build",  "create", "generate", "display",
                                     "draw", "render", "find", "select", "colour", "color"};
    if (contains(meOpeners, opening.lower) && t.size() > 1 && t[1].lower == "me") t.erase(t.begin() + 1);
}

// "show only X" is two statements: hide what is not X, then show X.
void Parser::refuseShowOnly() {
    static const StringSet showOpeners{"show", "display", "draw", "render"};
    static const StringSet onlyWords{"only", "just", "solely"};
    // "show only" with nothing after it passes, since there is no X to build the two statements
    // from. "display only chain A" is refused with "hide atoms not in chain A" and "display chain
    // A".
    if (!contains(showOpeners, opening.lower) || t.size() <= 2 || !contains(onlyWords, t[1].lower)) return;
    std::vector<std::string> rest;
    for (size_t k = 2; k < t.size(); ++k) rest.push_back(t[k].raw);
    std::string restText = text::join(rest, " ");
    throw GrammarError::meansTwoStatements(opening.raw + " " + t[1].raw + " " + restText,
                                           "hide atoms not in " + restText, opening.lower + " " + restText);
}

// "colour red" colours every atom.
void Parser::rewriteColourWithoutTarget() {
    if ((opening.lower != "colour" && opening.lower != "color") || t.size() <= 1) return;
    std::ptrdiff_t at = 1;
    // colourAt() moves at past the colour, so the second test asks that nothing follows it. For
    // "colour red", at goes from 1 to 2, the size of t, and the line becomes "colour atoms in
    // red".
    if (colourAt(at) && at == std::ptrdiff_t(t.size()))
        t.insert(t.begin() + 1, {Token::word("atoms"), Token::word("in")});
}

// "reset the view" and "reset the camera" are "reset".
void Parser::dropTheViewAfterReset() {
    // Must run before replaceVerbSynonym(), which would otherwise take the words left after
    // "reset" for something to look at.
    if (opening.lower != "reset" || t.size() <= 2 || t[1].lower != "the") return;
    if (t[2].lower == "view" || t[2].lower == "camera") t.erase(t.begin() + 1, t.begin() + 3);
}

// A verb synonym becomes the verb it stands for; "reset" with more after it
// looks at what follows.
void Parser::replaceVerbSynonym() {
    // "zoom the view" is a statement in its own right, so its verb must not be exchanged for a
    // synonym's meaning.
    if (opening.zoomTheView) return;
    const std::string* replacement = lookup(Vocab::verbSynonyms(), opening.lower);
    if (!replacement) return;
    // "reset chain A" becomes "look at chain A", while "reset" alone takes the replacement from
    // the table.
    const bool resetWithMore = opening.lower == "reset" && t.size() > 1;
    std::string words = resetWithMore ? std::string("look at") : *replacement;
    if (t.empty()) throw GrammarError::unexpectedEnd("a verb");
    std::vector<Token> verbTokens;
    for (std::string_view w : text::splitWords(words, " ")) verbTokens.push_back(Token::word(std::string(w)));
    // Only the first token is replaced, but the replacement may be several words, so the tokens
    // after it can shift.
    t.erase(t.begin());
    t.insert(t.begin(), verbTokens.begin(), verbTokens.end());
}

// The verb phrase, by longest match, from the first token.
Statement Parser::parseVerbPhrase() {
    i = 0;
    Statement s;
    static const OrderedPhrases& callThat = orderedOnce({"call that"});
    static const OrderedPhrases& callThose = orderedOnce({"call those"});
    static const OrderedPhrases& lookAlong = orderedOnce({"look along"});
    static const std::vector<std::string> verbPhraseTexts = [] {
        std::vector<std::string> out;
        for (const auto& row : Vocab::verbPhrases()) out.push_back(row.phrase);
        return out;
    }();
    static const OrderedPhrases& verbTable = PhraseOrder::ordered(verbPhraseTexts);
    // These phrases are tried before the general table because they also set verbPhrase, which
    // parseStatement() and takesALiteral() use to choose the route.
    if (matchPhrase(callThat)) {
        s.verb = Verb::call;
        s.verbPhrase = "call that";
    } else if (matchPhrase(callThose)) {
        s.verb = Verb::call;
        s.verbPhrase = "call those";
    } else if (matchPhrase(lookAlong)) {
        s.verb = Verb::lookAt;
        s.verbPhrase = "look along";
    } else if (auto phrase = matchPhrase(verbTable)) {
        for (const auto& row : Vocab::verbPhrases())
            if (row.phrase == *phrase) {
                s.verb = row.verb;
                break;
            }
    } else {
        // Names the opening word as recorded before the rewrites, not whatever now stands first.
        throw GrammarError::unknownVerb(opening.raw);
    }
    verbTakesTarget = Vocab::takesTarget(s.verb);
    verbIsMeasure = s.verb == Verb::measure;
    verbIsSpin = s.verb == Verb::spin;
    return s;
}

// Verbs whose object is a name taken as written, not a noun phrase.
bool Parser::takesALiteral(const Statement& s) {
    return s.verbPhrase == "call that" || s.verbPhrase == "call those" || s.verb == Verb::unalign ||
           s.verb == Verb::reResolve || s.verb == Verb::use;
}

// No modifiers are read here, so anything after the name is refused.
Statement Parser::parseLiteralObject(Statement s) {
    s.object = ObjectPhrase::literal(consumeName());
    if (!atEnd()) throw GrammarError::nothingMayFollow("end of statement", t[size_t(i)].raw);
    return s;
}

Statement Parser::parseLookAlong(Statement s) {
    if (isWord("the")) ++i;
    if (atEnd() || !Vocab::isAxis(t[size_t(i)].lower))
        throw GrammarError::expected("an axis \u2014 x, y or z", foundText("end"));
    std::string axis = advanceWord();
    if (isWord("axis")) ++i;
    // "look along x" and "look along the x axis" both give the text "the x axis" with the operand
    // "x".
    s.modifiers.emplace_back(Modifier::Kind::alongAxis, "the " + axis + " axis", std::vector<std::string>{axis});
    expectEndOfStatement();
    return s;
}

// The article may be left out, but "view" and "to" are required. Pan then takes a point and zoom a
// distance, and nothing may follow.
Statement Parser::parsePanOrZoom(Statement s) {
    if (isWord("the")) ++i;
    if (!isWord("view")) throw GrammarError::expected(quoted("the view"), foundText("end"));
    ++i;
    s.object = ObjectPhrase::noun(fixedPhrase(Entity::view));
    if (!isWord("to")) throw GrammarError::expected(quoted("to"), foundText("end"));
    ++i;
    s.modifiers.push_back(s.verb == Verb::pan ? consumePoint() : consumeViewDistance());
    expectEndOfStatement();
    return s;
}

Statement Parser::parseTurnOrSave(Statement s) {
    if (isWord("the")) ++i;
    bool isSave = s.verb == Verb::save;
    if (isWord("view")) {
        s.object = ObjectPhrase::noun(fixedPhrase(Entity::view));
    } else if (isSave && isWord("session")) {
        s.object = ObjectPhrase::noun(fixedPhrase(Entity::session));
    } else {
        throw GrammarError::expected(isSave ? quoted("the view") + " or " + quoted("the session") : quoted("the view"),
                                     foundText("end"));
    }
    ++i;
    // The angle is read before the general modifiers, so it is the first modifier of a turn.
    if (!isSave) s.modifiers.push_back(consumeAngle());
    appendModifiers(s);
    expectEndOfStatement();
    return s;
}

Statement Parser::parseMeasure(Statement s) {
    static const OrderedPhrases& kinds = PhraseOrder::ordered(Vocab::measureKinds());
    // Drops "the" only if some kind begins with the text of the next word; matchPhrase() below
    // then decides whether a whole kind is there.
    if (isWord("the") && peek(1)) {
        const std::string& next = peek(1)->lower;
        for (const std::string& kind : Vocab::measureKinds())
            if (kind.starts_with(next)) {
                ++i;
                break;
            }
    }
    if (auto kind = matchPhrase(kinds)) {
        s.object = ObjectPhrase::literal(measureKindDisplay(*kind));
        if (auto target = parseMeasureTarget()) s.modifiers.push_back(std::move(*target));
    } else if (!atEnd() && !modifierHead(false)) {
        s.object = ObjectPhrase::literal(consumeName());
    }
    return finishWithModifiers(std::move(s));
}

// "of the ligand", "in chain A of 1abc" or "within 5 Å of the ligand" after a measured kind.
std::optional<Modifier> Parser::parseMeasureTarget() {
    if (isWord("in") || isWord("of")) {
        std::string preposition = advanceWord();
        std::string name = consumeName();
        // Rejoins a name that consumeName() ends at "of": "in chain A of 1abc" gives the single
        // operand "chain A of 1abc".
        while (isWord("of")) {
            ++i;
            name += " of " + consumeName();
        }
        return Modifier(Modifier::Kind::forTarget, preposition + " " + name, std::vector<std::string>{name});
    }
    if (isWord("within")) {
        ++i;
        std::string measure = consumeMeasure();
        expect("of");
        std::string name = consumeName();
        // The operand order is fixed, measure first and name second; readSubjects() takes the name
        // from operands[1].
        return Modifier(Modifier::Kind::withinOf, "within " + measure + " of " + name,
                        std::vector<std::string>{measure, name});
    }
    return std::nullopt;
}

Statement Parser::parseSmiles(Statement s) {
    ++i;
    if (atEnd()) throw GrammarError::expected("a SMILES string after " + quoted("smiles"), "end of statement");
    // Uses the raw text because case carries meaning in SMILES: "c" is an aromatic carbon and "C"
    // an aliphatic one.
    s.object = ObjectPhrase::smiles(t[size_t(i)].raw);
    ++i;
    return finishWithModifiers(std::move(s));
}

// The scoped-hide check comes last because it needs the object and all the modifiers in place.
Statement Parser::finishWithModifiers(Statement s) {
    appendModifiers(s);
    expectEndOfStatement();
    return refuseAScopedHideStyle(std::move(s));
}

// Adds behind the modifiers already read, such as a measurement's target, so their order follows
// the line.
void Parser::appendModifiers(Statement& s) {
    std::vector<Modifier> more = parseModifiers(s.verb);
    s.modifiers.insert(s.modifiers.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void Parser::expectEndOfStatement() const {
    if (!atEnd()) throw GrammarError::expected("end of statement", t[size_t(i)].raw);
}

} // namespace quib
