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
    static const OrderedPhrases& table = PhraseOrder::ordered(Vocab::multiWordFlags());
    return table;
}

const OrderedPhrases& entityPhraseOrder() {
    static const OrderedPhrases& table = PhraseOrder::ordered([] {
        std::vector<std::string> phrases;
        for (const auto& row : Vocab::entityPhrases()) phrases.push_back(row.phrase);
        return phrases;
    }());
    return table;
}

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
    if (name.starts_with("the ") || name == "the" || name.find(' ') != std::string::npos) return false;
    for (char32_t c : text::decode(name))
        if (c != U'-' && !u_islower(UChar32(c))) return false;
    return true;
}

// Sets the stop-at-filters flag for one target phrase and puts it back
// however the read ends.
class StopAtFilters {
public:
    explicit StopAtFilters(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~StopAtFilters() { flag_ = saved_; }
    StopAtFilters(const StopAtFilters&) = delete;
    StopAtFilters& operator=(const StopAtFilters&) = delete;

private:
    bool& flag_;
    bool saved_;
};

} // namespace

bool Parser::isFilterKeyword(std::string_view word) {
    static const StringSet keywords{
        "in",           "of",          "within",  "touching", "named",   "when",    "from",    "that",
        "mutated",      "present",     "missing", "more",     "with",    "at",      "without", "through",
        "the",          "equivalent",  "in contact with",     "contacting",       "near",    "close",
        "coordinating", "coordinated",
    };
    return contains(keywords, text::lowercased(word));
}

std::optional<std::string> Parser::multiWordFlagHere(std::ptrdiff_t offset) const {
    if (auto hit = phraseAt(multiWordFlagOrder(), i + offset)) return std::move(hit->first);
    return std::nullopt;
}

std::optional<std::string> Parser::filterHead() const {
    const Token* tok = peek(0);
    if (!tok) return std::nullopt;
    const std::string& L = tok->lower;
    const Token* next = peek(1);
    const Token* after = peek(2);
    static const std::string none;
    const std::string& L1 = next ? next->lower : none;
    const std::string& L2 = after ? after->lower : none;

    if (L == "not" && next) {
        if (contains(Vocab::flagFilters(), L1) || isFilterKeyword(L1) || multiWordFlagHere(1)) return L;
        return std::nullopt;
    }
    if (next && ((L == "mutated" && L1 == "from") || (L == "present" && L1 == "in") || (L == "missing" && L1 == "from")))
        return L;
    if (contains(Vocab::flagFilters(), L)) return L;
    if (L == "in") {
        if (!next) return std::nullopt;
        if (L1 == "contact" && L2 == "with") return std::string("in contact with");
        if (L1 == "chain" || L1 == "chains") return L;
        // "in red" is the colour modifier.
        try {
            std::ptrdiff_t at = i + 1;
            if (colourAt(at)) return std::nullopt;
        } catch (const GrammarError&) {
        }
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
        if (next && (Vocab::isEntityPhrase(L1) || lookup(Vocab::entitySynonyms(), L1) ||
                     phraseAt(entityPhraseOrder(), i + 1)))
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
    static const StringSet ownHeads{"of",      "within",  "touching", "named", "when", "that",         "mutated",
                                    "present", "missing", "more",     "near",  "coordinating", "coordinated"};
    if (contains(ownHeads, L)) return L;
    if (L == "close") {
        if (L1 == "to") return L;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<Filter> Parser::parseFilters() {
    std::vector<Filter> filters;
    while (filterHead()) {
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
    if (!filters.empty() && !atEnd()) {
        const Token& tok = t[size_t(i)];
        if (tok.lower == "and" && andBeginsNounPhrase()) return filters;
        if (tok.lower == "and" || tok.lower == "or") throw GrammarError::nestedBoolean(tok.raw + " joining filters");
    }
    return filters;
}

std::optional<Filter> Parser::parseOneFilter(bool negated) {
    using Kind = Filter::Kind;
    if (atEnd()) return std::nullopt;
    const Token& T = t[size_t(i)];
    const std::string& L = T.lower;
    const Token* P1 = peek(1);
    auto filter = [negated](Kind kind, std::string canonical, std::vector<std::string> operands) {
        return Filter(kind, std::move(canonical), std::move(operands), negated);
    };
    auto numberRaw = [this](const char* what) {
        const Token* tok = peek(0);
        if (!tok || tok->kind != Token::Kind::number) throw GrammarError::expected(what, foundText("end"));
        ++i;
        return tok->raw;
    };

    if (auto flag = matchPhrase(multiWordFlagOrder())) {
        bool flagNegated = negated;
        std::string canonical = *flag;
        if (canonical.starts_with("not ")) {
            flagNegated = true;
            canonical.erase(0, 4);
        }
        return Filter(Kind::flag, canonical, {canonical}, flagNegated);
    }

    if (L == "without") {
        if (negated)
            throw GrammarError::expected("a filter after " + quoted("not") + " \u2014 " + quoted("without") +
                                             " is already a negation",
                                         T.raw);
        ++i;
        if (atEnd()) throw GrammarError::unexpectedEnd("an entity after " + quoted("without"));
        std::optional<std::string> entity = matchPhrase(entityPhraseOrder());
        if (!entity) {
            if (const std::string* phrase = lookup(Vocab::entitySynonyms(), t[size_t(i)].lower)) {
                ++i;
                entity = *phrase;
            }
        }
        if (!entity) throw GrammarError::expected("an entity", t[size_t(i)].raw);
        return Filter(Kind::without, "without " + *entity, {*entity}, false);
    }

    if (P1) {
        const std::string& L1 = P1->lower;
        std::optional<Kind> kind;
        if (L == "mutated" && L1 == "from") kind = Kind::mutatedFrom;
        else if (L == "present" && L1 == "in") kind = Kind::presentIn;
        else if (L == "missing" && L1 == "from") kind = Kind::missingFrom;
        if (kind) {
            std::string head = L + " " + L1;
            i += 2;
            std::string name = consumeName();
            return filter(*kind, head + " " + name, {name});
        }
    }

    if (contains(Vocab::flagFilters(), L)) {
        ++i;
        return filter(Kind::flag, L, {L});
    }

    if (L == "in") {
        if (isWord("contact", 1) && isWord("with", 2)) {
            i += 3;
            return contactFilter(negated);
        }
        if (styleAhead(1)) return std::nullopt;
        ++i;
        std::string name = consumeName();
        return filter(Kind::inScope, "in " + name, {name});
    }

    if (L == "of") {
        if (isWord("element", 1)) {
            if (const Token* word = peek(2)) {
                std::string symbol = text::uppercased(word->lower);
                if (isElementSymbol(symbol)) {
                    i += 3;
                    return filter(Kind::ofElement, "of element " + symbol, {symbol});
                }
            }
        }
        ++i;
        std::string name = consumeName();
        if (wantsArticle(name)) name = "the " + name;
        return filter(Kind::ofStructure, "of " + name, {name});
    }

    if (L == "named") {
        ++i;
        std::string name = consumeName();
        if (const std::string* code = lookup(Vocab::residueNameWords(), text::lowercased(name))) name = *code;
        return filter(Kind::named, "named " + name, {name});
    }

    if (L == "coordinating" || L == "coordinated") {
        ++i;
        if (isWord("by") || isWord("to")) ++i;
        return proximityFilter("2.8 \u00C5", negated);
    }
    if (L == "near") {
        ++i;
        if (isWord("to")) ++i;
        return proximityFilter("5 \u00C5", negated);
    }
    if (L == "close") {
        ++i;
        if (!isWord("to")) throw GrammarError::expected(quoted("close to"), foundText("end"));
        ++i;
        return proximityFilter("5 \u00C5", negated);
    }

    if (L == "within") {
        ++i;
        std::string distance = consumeMeasure();
        if (!isWord("of")) return filter(Kind::withinRadius, "within " + distance, {distance});
        ++i;
        return proximityFilter(distance, negated);
    }

    if (L == "more") {
        ++i;
        expect("than");
        std::string distance = consumeMeasure();
        if (isWord("of")) ++i;
        else expect("from");
        std::string name = consumeName();
        return filter(Kind::beyond, "more than " + distance + " from " + name, {distance, name});
    }

    if (L == "touching" || L == "contacting") {
        ++i;
        return contactFilter(negated);
    }

    if (L == "from") {
        ++i;
        std::string first = numberRaw("a residue number");
        expect("to");
        std::string last = numberRaw("a residue number");
        return filter(Kind::range, "from " + first + " to " + last, {first, last});
    }

    if (L == "with") {
        ++i;
        std::string property = consumeProperty();
        const Token* comparator = peek(0);
        if (!comparator || !Vocab::isComparator(comparator->lower))
            throw GrammarError::expected("above or below", foundText("end"));
        std::string relation = comparator->lower;
        ++i;
        const Token* value = peek(0);
        if (!value || (value->kind != Token::Kind::number && value->kind != Token::Kind::measure))
            throw GrammarError::expected("a value", foundText("end"));
        std::string amount = value->raw;
        ++i;
        return filter(Kind::withProperty, "with " + property + " " + relation + " " + amount,
                      {property, relation, amount});
    }

    if (L == "that") {
        ++i;
        expect("moved");
        std::string canonical = "that moved";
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
        return filter(Kind::thatMoved, canonical, operands);
    }

    if (L == "the" && !isWord("equivalent", 1)) throw GrammarError::expected("a filter", T.raw);

    if (L == "the" || L == "equivalent") {
        i += L == "the" ? 2 : 1;
        std::string what = consumeName();
        expect("of");
        std::string source = consumeName();
        return filter(Kind::equivalent, "the equivalent " + what + " of " + source, {what, source});
    }

    if (L == "present" || L == "missing") {
        ++i;
        const char* preposition = L == "present" ? "in" : "from";
        expect(preposition);
        std::string name = consumeName();
        return filter(L == "present" ? Kind::presentIn : Kind::missingFrom, L + " " + preposition + " " + name,
                      {name});
    }

    if (L == "at") {
        ++i;
        std::string member = advance().lower;
        std::string index = numberRaw("a member index");
        return filter(Kind::atMember, "at " + member + " " + index, {member, index});
    }

    if (L == "when") {
        ++i;
        static const StringSet stops{"as", "in", "with", "at", "by"};
        std::vector<std::string> words;
        while (!atEnd() && !contains(stops, t[size_t(i)].lower)) words.push_back(t[size_t(i++)].raw);
        if (words.empty()) throw GrammarError::expected("a condition after " + quoted("when"), foundText("end"));
        std::string condition = text::join(words, " ");
        return filter(Kind::when, "when " + condition, {condition});
    }

    return std::nullopt;
}

// A described target, or none with the cursor back where it began.
std::optional<std::pair<NounPhrase, std::string>> Parser::describedTargetIfAny() {
    try {
        return describedTarget();
    } catch (const GrammarError&) {
        return std::nullopt;
    }
}

Filter Parser::contactFilter(bool negated) {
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

std::pair<NounPhrase, std::string> Parser::describedTarget() {
    const std::ptrdiff_t start = i;
    StopAtFilters stop(stopAtFiltersStorage);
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
        if (!clause || (clause->kind != Filter::Kind::ofElement && clause->kind != Filter::Kind::named)) {
            i = clauseStart;
            break;
        }
        phrase->postFilters.push_back(std::move(*clause));
    }

    if (phrase->adjectives.empty() && phrase->postFilters.empty()) throw failure();
    std::string text = Renderer::noun(*phrase);
    return {std::move(*phrase), std::move(text)};
}

} // namespace quib
