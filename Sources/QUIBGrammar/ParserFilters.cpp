/*
 * Reads the clauses that narrow a noun phrase, such as "of element ZN" or "within 5 Å of"
 * something, into Filter values holding a kind, canonical text, operands and a negation flag.
 * parseFilters drives the work: filterHead peeks to decide whether a clause starts at the cursor,
 * then parseOneFilter consumes it through a reader picked by the head word, until one of the two
 * declines. Contact and distance readers first try a described target, a nested noun phrase, and
 * fall back to a plain name. The methods share the parser's tokens and its cursor `i`, so whoever
 * gives up on a clause must put the cursor back.
 */
#include <unicode/uchar.h>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Renderer.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

// Filter clauses written after a noun phrase's entity word, and the look-ahead
// that tells them from modifiers beginning with the same word.

namespace quib {

namespace {

const OrderedPhrases& multiWordFlagOrder() {
    // Kept in a static because the cache is keyed by the whole table: without it, each look-ahead
    // would search the cache with the full phrase list again.
    static const OrderedPhrases& table = PhraseOrder::ordered(Vocab::multiWordFlags());
    return table;
}

const OrderedPhrases& entityPhraseOrder() {
    // The phrase list is built once, on first use, and is a temporary that dies with this
    // initialisation. The reference outlives it because PhraseOrder keeps its orderings for the
    // life of the process.
    static const OrderedPhrases& table = PhraseOrder::ordered([] {
        std::vector<std::string> phrases;
        for (const auto& row : Vocab::entityPhrases()) phrases.push_back(row.phrase);
        return phrases;
    }());
    return table;
}

// Matches symbols exactly as the element table spells them, so ofFilter uppercases the typed word
// first. The set holds the table's symbols, not the words that map to them.
bool isElementSymbol(std::string_view symbol) {
    static const StringSet symbols = [] {
        StringSet set;
        for (const auto& [word, sym] : Vocab::elementWords()) set.insert(sym);
        return set;
    }();
    return contains(symbols, symbol);
}

// The words that make "at …" a filter rather than a size or a sigma level.
bool isMemberWord(std::string_view word) {
    static const StringSet words{"frame", "model", "seed", "class", "state"};
    return contains(words, word);
}

// A bare lower-case structure name ("apo") reads as "the apo"; accessions,
// names with capitals or several words stay as typed.
bool wantsArticle(const std::string& name) {
    // A name that already starts with "the" is left alone, so reading canonical text back doesn't
    // add a second article.
    if (name.starts_with("the ") || name == "the" || name.find(' ') != std::string::npos) return false;
    // Works on decoded code points, not bytes, so a lower-case letter outside ASCII counts as one
    // letter. "apo" passes; "1abc" fails on its digit and "Apo" on its capital.
    for (char32_t c : text::decode(name))
        if (c != U'-' && !u_islower(UChar32(c))) return false;
    return true;
}

// A multi-word flag written with "not" in it is the negated flag.
Filter multiWordFlagFilter(std::string canonical, bool negated) {
    // The four characters erased are "not ", so the flag's canonical text and operand name the
    // positive flag and the negation lives in `negated` alone.
    if (canonical.starts_with("not ")) {
        negated = true;
        canonical.erase(0, 4);
    }
    return Filter(Filter::Kind::flag, canonical, {canonical}, negated);
}

// Sets the stop-at-filters flag for one target phrase and puts it back
// however the read ends.
class StopAtFilters {
public:
    // Saves the old value instead of assuming false, since one target can be read while another is
    // still open; the inner guard's end must not clear the outer one's flag.
    explicit StopAtFilters(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~StopAtFilters() { flag_ = saved_; }
    // A copy would write the saved value back a second time, at whatever moment the copy died.
    StopAtFilters(const StopAtFilters&) = delete;
    StopAtFilters& operator=(const StopAtFilters&) = delete;

private:
    bool& flag_;
    bool saved_;
};

} // namespace

// A looser test than filterHead: it looks at one word and ignores what follows. filterHead uses it
// for the word after "not".
bool Parser::isFilterKeyword(std::string_view word) {
    static const StringSet keywords{
        "in",      "of",         "within",          "touching",   "named", "when",  "from",         "that",
        "mutated", "present",    "missing",         "more",       "with",  "at",    "without",      "through",
        "the",     "equivalent", "in contact with", "contacting", "near",  "close", "coordinating", "coordinated",
    };
    return contains(keywords, text::lowercased(word));
}

std::optional<std::string> Parser::multiWordFlagHere(std::ptrdiff_t offset) const {
    // Hands back the phrase and drops its token count, since callers here need a yes or no.
    // parseOneFilter matches the phrase again with matchPhrase, which moves the cursor.
    if (auto hit = phraseAt(multiWordFlagOrder(), i + offset)) return std::move(hit->first);
    return std::nullopt;
}

// Pure look-ahead over at most a few tokens: returns the word that heads a filter clause, or none
// when the words belong to a modifier or to the caller. A returned head is a promise to try, not a
// guarantee; parseOneFilter may still decline it, as with "in" before a style.
std::optional<std::string> Parser::filterHead() const {
    const Token* tok = peek(0);
    if (!tok) return std::nullopt;
    const std::string& L = tok->lower;
    const Token* next = peek(1);
    const Token* after = peek(2);
    // Stands in for a token past the end of the line, so L1 and L2 can be references and simply
    // compare unequal to the words tested below.
    static const std::string none;
    const std::string& L1 = next ? next->lower : none;
    const std::string& L2 = after ? after->lower : none;

    // After "not" a keyword is enough, whatever comes behind it. "not with" passes here without a
    // comparator in sight, which is why withPropertyFilter tests for one itself.
    if (L == "not" && next) {
        if (contains(Vocab::flagFilters(), L1) || isFilterKeyword(L1) || multiWordFlagHere(1)) return L;
        return std::nullopt;
    }
    if (next &&
        ((L == "mutated" && L1 == "from") || (L == "present" && L1 == "in") || (L == "missing" && L1 == "from")))
        return L;
    if (contains(Vocab::flagFilters(), L)) return L;
    if (L == "in") {
        if (!next) return std::nullopt;
        if (L1 == "contact" && L2 == "with") return std::string("in contact with");
        // Decided before the colour test, so a chain scope never depends on how the colour reader
        // takes the words after "in".
        if (L1 == "chain" || L1 == "chains") return L;
        // "in red" is the colour modifier.
        try {
            // colourAt advances this local index, not the cursor. If it throws, the words are
            // taken as no colour and "in" remains a filter head, leaving consumeName to judge what
            // follows.
            std::ptrdiff_t at = i + 1;
            if (colourAt(at)) return std::nullopt;
        } catch (const GrammarError&) {}
        return L;
    }
    if (L == "contacting") return L;
    if (L == "with") {
        // Only "with <property> above|below <value>" filters; "with outlines" is a modifier.
        if (after && Vocab::isComparator(L2)) return L;
        return std::nullopt;
    }
    if (L == "at") {
        if (!next) return std::nullopt;
        // The second test lets in multi-word flags that begin with "at"; parseOneFilter matches
        // those before it would reach atMemberFilter.
        if (isMemberWord(L1) || multiWordFlagHere(0)) return L;
        return std::nullopt;
    }
    if (L == "well" || L == "a") {
        if (multiWordFlagHere(0)) return L;
        return std::nullopt;
    }
    if (L == "without") {
        // "without water" filters; "without shadows" is a modifier. A phrase of
        // several words ("without the ligand") is how the filter renders, so it
        // must read back as the filter.
        if (next &&
            (Vocab::isEntityPhrase(L1) || lookup(Vocab::entitySynonyms(), L1) || phraseAt(entityPhraseOrder(), i + 1)))
            return L;
        return std::nullopt;
    }
    if (L == "the") {
        if (L1 == "equivalent") return L;
        return std::nullopt;
    }
    if (L == "equivalent") return L;
    if (L == "from") {
        // "from the left" is the direction modifier.
        if (next && Vocab::isDirection(L1)) return std::nullopt;
        if (L1 == "the" && after && Vocab::isDirection(L2)) return std::nullopt;
        return L;
    }
    static const StringSet ownHeads{"of",      "within",  "touching", "named", "when",         "that",       "mutated",
                                    "present", "missing", "more",     "near",  "coordinating", "coordinated"};
    if (contains(ownHeads, L)) return L;
    if (L == "close") {
        if (L1 == "to") return L;
        return std::nullopt;
    }
    return std::nullopt;
}

// Collects clauses until filterHead or a reader declines. A reader that throws ends the whole
// read, because the error is not caught here.
std::vector<Filter> Parser::parseFilters() {
    std::vector<Filter> filters;
    while (filterHead()) {
        // Taken before "not" is consumed, so restoring it returns the negation together with the
        // clause it stood before.
        const std::ptrdiff_t clauseStart = i;
        bool negated = false;
        if (isWord("not")) {
            ++i;
            negated = true;
        }
        std::optional<Filter> filter = parseOneFilter(negated);
        if (!filter) {
            // Leave a "not" that negates nothing to the caller rather than drop it silently.
            i = clauseStart;
            break;
        }
        filters.push_back(std::move(*filter));
    }
    // Checked just when at least one filter was read. An "and" that starts another noun phrase
    // stays for the caller to conjoin; any other "and", and "or" in every case, is refused rather
    // than given a grouping the statement cannot express.
    if (!filters.empty() && !atEnd()) {
        const Token& tok = t[size_t(i)];
        if (tok.lower == "and" && andBeginsNounPhrase()) return filters;
        if (tok.lower == "and" || tok.lower == "or") throw GrammarError::nestedBoolean(tok.raw + " joining filters");
    }
    return filters;
}

std::optional<Filter> Parser::parseOneFilter(bool negated) {
    if (atEnd()) return std::nullopt;
    // Comes first because a multi-word flag may begin with a word that is also a reader's head,
    // such as "at"; the reader would otherwise take the phrase apart.
    if (auto flag = matchPhrase(multiWordFlagOrder())) return multiWordFlagFilter(std::move(*flag), negated);
    const std::string& head = t[size_t(i)].lower;
    if (head == "without") return withoutFilter(negated);
    // Leaves the cursor alone when it returns none, so `head` still names the current token in the
    // tests below.
    if (auto filter = twoWordHeadFilter(negated)) return filter;
    if (contains(Vocab::flagFilters(), head)) {
        ++i;
        return Filter(Filter::Kind::flag, head, {head}, negated);
    }
    // The rest are told apart by their head word alone.
    using Reader = std::optional<Filter> (Parser::*)(bool negated);
    // A new head word needs an entry here and a case in filterHead, which decides whether this
    // function is reached at all; to work after "not" it must be in isFilterKeyword too.
    static const std::unordered_map<std::string, Reader, StringHash, std::equal_to<>> readers{
        {"in", &Parser::inScopeFilter},
        {"of", &Parser::ofFilter},
        {"named", &Parser::namedFilter},
        {"coordinating", &Parser::coordinationFilter},
        {"coordinated", &Parser::coordinationFilter},
        {"near", &Parser::nearFilter},
        {"close", &Parser::closeToFilter},
        {"within", &Parser::withinFilter},
        {"more", &Parser::beyondFilter},
        {"touching", &Parser::touchingFilter},
        {"contacting", &Parser::touchingFilter},
        {"from", &Parser::rangeFilter},
        {"with", &Parser::withPropertyFilter},
        {"that", &Parser::thatMovedFilter},
        {"the", &Parser::equivalentFilter},
        {"equivalent", &Parser::equivalentFilter},
        {"present", &Parser::presenceFilter},
        {"missing", &Parser::presenceFilter},
        {"at", &Parser::atMemberFilter},
        {"when", &Parser::whenFilter},
    };
    if (auto reader = readers.find(head); reader != readers.end()) return (this->*reader->second)(negated);
    return std::nullopt;
}

// Each reader below starts with the cursor on its head word.

std::optional<Filter> Parser::withoutFilter(bool negated) {
    if (negated)
        throw GrammarError::expected("a filter after " + quoted("not") + " \u2014 " + quoted("without") +
                                         " is already a negation",
                                     t[size_t(i)].raw);
    ++i;
    if (atEnd()) throw GrammarError::unexpectedEnd("an entity after " + quoted("without"));
    // Tries entity phrases first, longest match winning, then a one-word synonym, which is swapped
    // for the entity phrase it maps to. The operand is thus in the table's own wording either way.
    std::optional<std::string> entity = matchPhrase(entityPhraseOrder());
    if (!entity) {
        if (const std::string* phrase = lookup(Vocab::entitySynonyms(), t[size_t(i)].lower)) {
            ++i;
            entity = *phrase;
        }
    }
    if (!entity) throw GrammarError::expected("an entity", t[size_t(i)].raw);
    return Filter(Filter::Kind::without, "without " + *entity, {*entity}, false);
}

// "mutated from", "present in" and "missing from": tried before the flag
// words, since "mutated" alone is one.
std::optional<Filter> Parser::twoWordHeadFilter(bool negated) {
    const Token* next = peek(1);
    if (!next) return std::nullopt;
    const std::string& L = t[size_t(i)].lower;
    const std::string& L1 = next->lower;
    std::optional<Filter::Kind> kind;
    if (L == "mutated" && L1 == "from")
        kind = Filter::Kind::mutatedFrom;
    else if (L == "present" && L1 == "in")
        kind = Filter::Kind::presentIn;
    else if (L == "missing" && L1 == "from")
        kind = Filter::Kind::missingFrom;
    if (!kind) return std::nullopt;
    std::string head = L + " " + L1;
    // Both words are known by now, so the cursor skips them together; from here a bad name is an
    // error and no longer a reason to return none.
    i += 2;
    std::string name = consumeName();
    return Filter(*kind, head + " " + name, {name}, negated);
}

std::optional<Filter> Parser::inScopeFilter(bool negated) {
    // "in contact with" is three tokens and means the same as "touching", so it joins the shared
    // contact reader.
    if (isWord("contact", 1) && isWord("with", 2)) {
        i += 3;
        return contactFilter(negated);
    }
    // "in" before a style is a modifier. filterHead does not test for this, so the clause is
    // declined here with the cursor unmoved and parseFilters stops.
    if (styleAhead(1)) return std::nullopt;
    ++i;
    std::string name = consumeName();
    return Filter(Filter::Kind::inScope, "in " + name, {name}, negated);
}

std::optional<Filter> Parser::ofFilter(bool negated) {
    if (isWord("element", 1)) {
        if (const Token* word = peek(2)) {
            // "of element zn" becomes the operand "ZN" and takes three tokens. If the word is no
            // known symbol, the cursor has not moved and "element" is read as the start of a
            // structure name.
            std::string symbol = text::uppercased(word->lower);
            if (isElementSymbol(symbol)) {
                i += 3;
                return Filter(Filter::Kind::ofElement, "of element " + symbol, {symbol}, negated);
            }
        }
    }
    ++i;
    std::string name = consumeName();
    // "of apo" turns into "of the apo", in the operand as well as in the canonical text.
    if (wantsArticle(name)) name = "the " + name;
    return Filter(Filter::Kind::ofStructure, "of " + name, {name}, negated);
}

std::optional<Filter> Parser::namedFilter(bool negated) {
    ++i;
    std::string name = consumeName();
    // A residue word found in the table is replaced by its code; any other name keeps the case it
    // was typed in.
    if (const std::string* code = lookup(Vocab::residueNameWords(), text::lowercased(name))) name = *code;
    return Filter(Filter::Kind::named, "named " + name, {name}, negated);
}

std::optional<Filter> Parser::coordinationFilter(bool negated) {
    ++i;
    if (isWord("by") || isWord("to")) ++i;
    // Coordination is kept as a plain distance: "coordinated by X" and "within 2.8 Å of X" produce
    // the same kind, text and operands.
    return proximityFilter("2.8 \u00C5", negated);
}

std::optional<Filter> Parser::nearFilter(bool negated) {
    ++i;
    if (isWord("to")) ++i;
    return proximityFilter("5 \u00C5", negated);
}

std::optional<Filter> Parser::closeToFilter(bool negated) {
    ++i;
    if (!isWord("to")) throw GrammarError::expected(quoted("close to"), foundText("end"));
    ++i;
    return proximityFilter("5 \u00C5", negated);
}

std::optional<Filter> Parser::withinFilter(bool negated) {
    ++i;
    std::string distance = consumeMeasure();
    // Without "of" there is no target, and the clause is a radius with the distance as its single
    // operand.
    if (!isWord("of")) return Filter(Filter::Kind::withinRadius, "within " + distance, {distance}, negated);
    ++i;
    return proximityFilter(distance, negated);
}

std::optional<Filter> Parser::beyondFilter(bool negated) {
    ++i;
    expect("than");
    std::string distance = consumeMeasure();
    // Accepts "of" or "from" but writes "from", so both spellings share one canonical text. The
    // target is a plain name here, with no attempt at a described one.
    if (isWord("of"))
        ++i;
    else
        expect("from");
    std::string name = consumeName();
    return Filter(Filter::Kind::beyond, "more than " + distance + " from " + name, {distance, name}, negated);
}

std::optional<Filter> Parser::touchingFilter(bool negated) {
    ++i;
    return contactFilter(negated);
}

std::optional<Filter> Parser::rangeFilter(bool negated) {
    ++i;
    // Both ends stay as typed text: "from 10 to 50" gives the operands "10" and "50".
    std::string first = consumeNumberRaw("a residue number");
    expect("to");
    std::string last = consumeNumberRaw("a residue number");
    return Filter(Filter::Kind::range, "from " + first + " to " + last, {first, last}, negated);
}

std::optional<Filter> Parser::withPropertyFilter(bool negated) {
    ++i;
    std::string property = consumeProperty();
    const Token* comparator = peek(0);
    // filterHead has made this test for a bare "with", but not for "not with", nor for a property
    // that spans more than one token.
    if (!comparator || !Vocab::isComparator(comparator->lower))
        throw GrammarError::expected("above or below", foundText("end"));
    std::string relation = comparator->lower;
    ++i;
    const Token* value = peek(0);
    if (!value || (value->kind != Token::Kind::number && value->kind != Token::Kind::measure))
        throw GrammarError::expected("a value", foundText("end"));
    std::string amount = value->raw;
    ++i;
    return Filter(Filter::Kind::withProperty, "with " + property + " " + relation + " " + amount,
                  {property, relation, amount}, negated);
}

std::optional<Filter> Parser::thatMovedFilter(bool negated) {
    ++i;
    expect("moved");
    std::string canonical = "that moved";
    // Holds zero, one or two operands, distance before name. With a single operand, its position
    // doesn't tell which of the two it is; the canonical text does.
    std::vector<std::string> operands;
    if (isWord("more")) {
        ++i;
        expect("than");
        std::string distance = consumeMeasure();
        canonical += " more than " + distance;
        operands.push_back(distance);
    }
    if (isWord("from")) {
        ++i;
        std::string name = consumeName();
        canonical += " from " + name;
        operands.push_back(name);
    }
    return Filter(Filter::Kind::thatMoved, canonical, operands, negated);
}

// "the equivalent X of Y", or "equivalent X of Y"; any other "the" heads no filter.
std::optional<Filter> Parser::equivalentFilter(bool negated) {
    const bool article = isWord("the");
    // Reached through "not the", which filterHead lets pass on the keyword alone.
    if (article && !isWord("equivalent", 1)) throw GrammarError::expected("a filter", t[size_t(i)].raw);
    i += article ? 2 : 1;
    std::string what = consumeName();
    expect("of");
    std::string source = consumeName();
    return Filter(Filter::Kind::equivalent, "the equivalent " + what + " of " + source, {what, source}, negated);
}

// "present" or "missing" without the preposition that makes it a filter.
std::optional<Filter> Parser::presenceFilter(bool negated) {
    const bool present = isWord("present");
    ++i;
    const char* preposition = present ? "in" : "from";
    expect(preposition);
    std::string name = consumeName();
    return Filter(present ? Filter::Kind::presentIn : Filter::Kind::missingFrom,
                  std::string(present ? "present" : "missing") + " " + preposition + " " + name, {name}, negated);
}

std::optional<Filter> Parser::atMemberFilter(bool negated) {
    ++i;
    std::string member = advance().lower;
    std::string index = consumeNumberRaw("a member index");
    return Filter(Filter::Kind::atMember, "at " + member + " " + index, {member, index}, negated);
}

std::optional<Filter> Parser::whenFilter(bool negated) {
    ++i;
    // Words that open the next clause end the condition: "when ligand bound as cartoon" keeps
    // "ligand bound" and leaves "as" at the cursor. A condition therefore cannot contain one of
    // them.
    static const StringSet stops{"as", "in", "with", "at", "by"};
    std::vector<std::string> words;
    while (!atEnd() && !contains(stops, t[size_t(i)].lower)) words.push_back(t[size_t(i++)].raw);
    if (words.empty()) throw GrammarError::expected("a condition after " + quoted("when"), foundText("end"));
    std::string condition = text::join(words, " ");
    return Filter(Filter::Kind::when, "when " + condition, {condition}, negated);
}

// A number token's text as written, past it.
std::string Parser::consumeNumberRaw(const char* what) {
    const Token* tok = peek(0);
    if (!tok || tok->kind != Token::Kind::number) throw GrammarError::expected(what, foundText("end"));
    ++i;
    return tok->raw;
}

// A described target, or none with the cursor back where it began.
std::optional<std::pair<NounPhrase, std::string>> Parser::describedTargetIfAny() {
    // Relies on describedTarget resetting the cursor before it throws; callers go on to read a
    // name from the same token.
    try {
        return describedTarget();
    } catch (const GrammarError&) {
        return std::nullopt;
    }
}

Filter Parser::contactFilter(bool negated) {
    // On success the filter carries the parsed noun phrase as well as its rendered text; the name
    // path below has text alone.
    if (auto target = describedTargetIfAny())
        return Filter(Filter::Kind::touching, "touching " + target->second, {target->second}, negated,
                      std::move(target->first));
    std::string name = consumeName();
    return Filter(Filter::Kind::touching, "touching " + name, {name}, negated);
}

Filter Parser::proximityFilter(const std::string& distance, bool negated) {
    if (auto target = describedTargetIfAny())
        return Filter(Filter::Kind::within, "within " + distance + " of " + target->second, {distance, target->second},
                      negated, std::move(target->first));
    std::string name = consumeName();
    return Filter(Filter::Kind::within, "within " + distance + " of " + name, {distance, name}, negated);
}

// Reads a noun phrase that something narrows: an adjective, an element clause or a name clause.
// Its failures are GrammarErrors thrown with the cursor back at `start`.
std::pair<NounPhrase, std::string> Parser::describedTarget() {
    const std::ptrdiff_t start = i;
    StopAtFilters stop(stopAtFiltersStorage);
    // Resets the cursor before building the error, so the text quoted is where the target began
    // and not where reading stopped.
    auto failure = [this, start] {
        i = start;
        return GrammarError::expected("a described target", foundText("end"));
    };

    std::optional<NounPhrase> phrase;
    try {
        phrase = parseNounPhrase();
    } catch (const GrammarError&) {
        phrase.reset();
    }
    if (!phrase) throw failure();

    // Only element and name clauses describe the target; anything else
    // belongs to the phrase the target is part of.
    while (true) {
        std::optional<std::string> head = filterHead();
        if (!head || (*head != "of" && *head != "named")) break;
        const std::ptrdiff_t clauseStart = i;
        std::optional<Filter> clause;
        try {
            clause = parseOneFilter(false);
        } catch (const GrammarError&) {
            clause.reset();
        }
        // "of" also heads structure clauses. For "within 5 Å of" a described target followed by
        // "of apo", the clause is read, found to be ofStructure and given back, so parseFilters
        // then applies "of apo" to the outer phrase.
        if (!clause || (clause->kind != Filter::Kind::ofElement && clause->kind != Filter::Kind::named)) {
            i = clauseStart;
            break;
        }
        phrase->postFilters.push_back(std::move(*clause));
    }

    // A bare noun is not enough: it fails here so that the caller reads the same words as a name.
    if (phrase->adjectives.empty() && phrase->postFilters.empty()) throw failure();
    // Rendered before the phrase is moved into the result, which would leave nothing reliable to
    // render.
    std::string text = Renderer::noun(*phrase);
    return {std::move(*phrase), std::move(text)};
}

} // namespace quib
