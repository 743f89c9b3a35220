/*
 * Reads what a statement acts on: a pronoun reference, one or more noun phrases joined by "and",
 * or failing those a literal name. parseNounPhrase runs its steps in a fixed order over the shared
 * cursor i: count, adjectives, a named reading or an entity word, then members and filters. Steps
 * that find nothing return empty, and the callers restore i before trying another reading. Errors
 * thrown inside a trial are caught where the trial starts, but parseObjectPhrase lets those of its
 * first noun phrase through. Whether an "and" joins phrases is settled by a trial parse whose
 * answers are remembered.
 */
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

// The entity-phrase table the noun-phrase parser matches against: every row
// but the style phrases ("ball and stick"), plus the multi-word rests of "the …" rows.
// The second variant also drops the solvent rows, for "solvent accessible".
std::vector<std::string> nounTable(bool withoutSolvent) {
    std::vector<std::string> out;
    for (const auto& row : Vocab::entityPhrases()) {
        if (Vocab::isStylePhrase(row.phrase)) continue;
        if (withoutSolvent && (row.phrase == "solvent" || row.phrase == "the solvent")) continue;
        out.push_back(row.phrase);
    }
    for (const auto& row : Vocab::entityPhrases()) {
        if (!row.phrase.starts_with("the ")) continue;
        std::string rest = row.phrase.substr(4);
        if (withoutSolvent && row.phrase == "the solvent") continue;
        // Only rests with a space or hyphen are added: "the a b" adds "a b", while "the a" adds
        // nothing. parseEntityWord puts the "the " back to find the row again.
        if (rest.find_first_of(" -") != std::string::npos) out.push_back(rest);
    }
    return out;
}

const OrderedPhrases& nounPhraseOrder(bool withoutSolvent) {
    // Both tables are built on the first call, whichever is asked for, and shared from then on.
    static const OrderedPhrases& full = PhraseOrder::ordered(nounTable(false));
    static const OrderedPhrases& noSolvent = PhraseOrder::ordered(nounTable(true));
    return withoutSolvent ? noSolvent : full;
}

bool isEntityWord(std::string_view w) { return Vocab::isEntityPhrase(w); }
bool isEntitySynonym(std::string_view w) { return lookup(Vocab::entitySynonyms(), w) != nullptr; }
bool isFlag(std::string_view w) { return contains(Vocab::flagFilters(), w); }

std::optional<std::int64_t> countOf(const Token& tok) {
    // A number token without a parsed value gives no count, the same as a word.
    if (tok.kind != Token::Kind::number || !tok.value) return std::nullopt;
    return numbers::truncatedInt64(*tok.value);
}

Filter flagFilter(std::string word, bool negated = false) {
    // The text and the argument are both the bare word, so "not" is recorded in the negated flag
    // alone.
    return Filter(Filter::Kind::flag, word, std::vector<std::string>{word}, negated);
}

// The multi-word flags with their words, in table order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& multiWordFlagWords() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = [] {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (const std::string& phrase : Vocab::multiWordFlags()) {
            std::vector<std::string> words;
            for (std::string_view w : text::splitWords(phrase, " ")) words.emplace_back(w);
            out.emplace_back(phrase, std::move(words));
        }
        return out;
    }();
    return table;
}

// Every "the " taken out, wherever it stands.
std::string withoutEveryThe(std::string_view s) {
    std::string bare;
    for (std::string_view piece = s;;) {
        auto at = piece.find("the ");
        if (at == std::string_view::npos) {
            bare += piece;
            break;
        }
        bare += piece.substr(0, at);
        // Drops the four characters of "the " and searches on in the remainder: "the a of the b"
        // becomes "a of b". The view shrinks each time, so the loop ends.
        piece.remove_prefix(at + 4);
    }
    return bare;
}

// Short atom-name codes: letters, digits and primes ("CA", "OG1", "C5'").
bool looksLikeAtomName(const Token& tok) {
    if (tok.kind != Token::Kind::word) return false;
    // Counts what a reader sees as characters rather than bytes, and allows at most four of them.
    if (text::graphemeCount(tok.raw) >= 5) return false;
    for (char32_t c : text::decode(tok.raw))
        if (!(text::isLetter(c) || text::hasNumericValue(c) || c == '\'')) return false;
    return true;
}

} // namespace

// The readings go from strict to loose: pronoun, noun phrase, literal name. A pronoun returns at
// once without conjoin, so an "and" after it is left at the cursor.
ObjectPhrase Parser::parseObjectPhrase() {
    skipDeterminer();
    std::ptrdiff_t start = i;
    if (!atEnd() && contains(Vocab::pronouns(), t[size_t(i)].lower)) {
        std::string name = t[size_t(i)].lower;
        ++i;
        // An entity word straight after the pronoun becomes part of the reference, so "those
        // residues" is one name and not a new selection.
        if (!atEnd() && isEntityWord(t[size_t(i)].lower)) {
            name += " " + t[size_t(i)].lower;
            ++i;
        }
        return ObjectPhrase::reference(std::move(name));
    }
    if (auto np = parseNounPhrase()) return conjoin(ObjectPhrase::noun(std::move(*np)));
    // parseNounPhrase skips a determiner of its own before it gives up, so the cursor has to be
    // put back here for the literal to keep its first words.
    i = start;
    return conjoin(ObjectPhrase::literal(consumeName()));
}

// Adds a further part for each "and" that a noun phrase follows. Later parts are never literals,
// and a lone part comes back unwrapped instead of as a conjunction of one.
ObjectPhrase Parser::conjoin(ObjectPhrase first) {
    std::vector<ObjectPhrase> parts{std::move(first)};
    while (isWord("and")) {
        std::ptrdiff_t at = i;
        ++i;
        std::optional<NounPhrase> np;
        try {
            np = parseNounPhrase();
        } catch (const GrammarError&) {
            np.reset();
        }
        if (!np) {
            // Back onto the "and" itself, so the caller can decide what it means.
            i = at;
            break;
        }
        parts.push_back(ObjectPhrase::noun(std::move(*np)));
    }
    if (parts.size() == 1) return std::move(parts.front());
    return ObjectPhrase::conjunction(std::move(parts));
}

// Joins raw words until something that cannot belong to the name. A comma, "and", "or" or "than"
// stops it at once; modifier and filter words stop it only after a first word other than "the", so
// a name may begin with one. It throws if no word was taken.
std::string Parser::consumeName() {
    std::vector<std::string> words;
    bool hasWord = false; // a word other than "the"
    if (isWord("the")) {
        words.push_back(t[size_t(i)].raw);
        ++i;
    }
    while (!atEnd()) {
        const Token& tok = t[size_t(i)];
        if (tok.kind == Token::Kind::comma) break;
        if (tok.lower == "and" || tok.lower == "or" || tok.lower == "than") break;
        if (verbTakesTarget && contains(Vocab::targetSynonyms(), tok.lower)) break;
        if (hasWord && (modifierHead(true) || filterHead())) break;
        words.push_back(tok.raw);
        if (tok.lower != "the") hasWord = true;
        ++i;
    }
    if (words.empty()) throw GrammarError::unexpectedEnd("a name");
    // A single word is replaced by its entity synonym, if it has one; names of several words keep
    // their spelling as typed.
    if (words.size() == 1)
        if (const std::string* replacement = lookup(Vocab::entitySynonyms(), text::lowercased(words[0])))
            return *replacement;
    return text::join(words, " ");
}

// Reads "equivalent <x> of <y>", with or without "the". Any failure, including an <x> that is no
// entity, restores the cursor and returns empty, so parseNounPhrase can try its ordinary reading.
std::optional<NounPhrase> Parser::parseEquivalentHead() {
    std::ptrdiff_t save = i;
    bool definite = false;
    if (isWord("the") && isWord("equivalent", 1)) {
        ++i;
        definite = true;
    }
    if (!isWord("equivalent")) {
        i = save;
        return std::nullopt;
    }
    ++i;
    std::string x, y;
    try {
        x = consumeName();
        if (x.empty()) throw GrammarError::unexpectedEnd("a name");
        expect("of");
        y = consumeName();
        if (y.empty()) throw GrammarError::unexpectedEnd("a name");
    } catch (const GrammarError&) {
        i = save;
        return std::nullopt;
    }
    std::string xl = text::lowercased(x);
    std::optional<Entity> entity = Vocab::entityOfPhrase(xl);
    // Some table rows exist only with the article, so the phrase is tried bare, then with "the ",
    // then through the synonyms.
    if (!entity) entity = Vocab::entityOfPhrase("the " + xl);
    if (!entity)
        if (const std::string* s = lookup(Vocab::entitySynonyms(), xl)) entity = Vocab::entityOfPhrase(*s);
    if (!entity) {
        i = save;
        return std::nullopt;
    }
    NounPhrase np(*entity);
    // Plural is judged by a final "s" on the name alone.
    np.plural = x.ends_with('s');
    np.definite = definite;
    np.postFilters.emplace_back(Filter::Kind::equivalent, "the equivalent " + x + " of " + y,
                                std::vector<std::string>{x, y});
    return np;
}

// Returns empty with the cursor at the phrase's start when no entity is found, but throws when
// filters are joined by "and" or "or". Callers that are only probing have to catch that.
std::optional<NounPhrase> Parser::parseNounPhrase() {
    skipDeterminer();
    const std::ptrdiff_t start = i;
    if (auto eq = parseEquivalentHead()) return eq;

    const bool definite = skipArticles();
    std::optional<CountSpec> count = parseCount();
    std::vector<Filter> adjectives = parseAdjectives();

    // Atom names, elements and residue names are read before the entity word.
    if (auto named = parseNamedReading()) {
        // This reading ends the phrase: it skips the member list, the filters and the check on
        // joined filters below, and leaves following words at the cursor.
        NounPhrase np(named->first);
        np.count = count;
        np.adjectives = std::move(adjectives);
        np.postFilters.push_back(std::move(named->second));
        return np;
    }

    auto entity = parseEntityWord();
    if (!entity) {
        // The count and adjectives may already be consumed, and parseEntityWord can move i before
        // it fails, so everything is undone here.
        i = start;
        return std::nullopt;
    }
    NounPhrase np(entity->first);
    np.count = count;
    np.plural = entity->second;
    np.definite = definite;
    np.adjectives = std::move(adjectives);

    if (np.entity == Entity::chains || np.entity == Entity::models || np.entity == Entity::frames) parseMemberList(np);
    if (np.entity == Entity::residues) parseResidueNumbers(np);

    // Filter words after a pocket or interface stay unread, as they do for any entity while the
    // stop flag is set.
    if (np.entity != Entity::pocket && np.entity != Entity::interface && !stopAtFiltersStorage) {
        std::vector<Filter> more = parseFilters();
        np.postFilters.insert(np.postFilters.end(), std::make_move_iterator(more.begin()),
                              std::make_move_iterator(more.end()));
    }

    // Filters cannot be joined by "and" or "or"; only noun phrases can.
    if (!np.adjectives.empty() || !np.postFilters.empty()) {
        // "surface residues or chains" is refused because the phrase carries a filter. With "and"
        // it passes if a noun phrase follows, since the "and" then joins two phrases for conjoin
        // to collect.
        if (isWord("or") || (isWord("and") && !andBeginsNounPhrase()))
            throw GrammarError::nestedBoolean(t[size_t(i)].raw + " joining filters");
    }
    return np;
}

// A superlative ("the top 5"), or a number just before the entity word.
std::optional<CountSpec> Parser::parseCount() {
    static const OrderedPhrases& superlatives =
        PhraseOrder::ordered(std::vector<std::string>{"top", "best", "worst", "first", "last"});
    if (auto sup = matchPhrase(superlatives)) {
        CountSpec c;
        // The article was skipped before this call, so it is written back: "the top 5" gives "the
        // top" with the number 5. The number is optional here.
        c.superlative = "the " + *sup;
        if (const Token* tok = peek(0))
            if (auto n = countOf(*tok)) {
                c.number = *n;
                ++i;
            }
        return c;
    }
    // A plain number counts only right before an entity word. In "residues 5" the number comes
    // afterwards and goes to parseResidueNumbers.
    if (const Token* tok = peek(0); tok && countOf(*tok) && peek(1) && isEntityWord(peek(1)->lower)) {
        CountSpec c;
        c.number = *countOf(*tok);
        ++i;
        return c;
    }
    return std::nullopt;
}

// Flag words written before the entity word.
std::vector<Filter> Parser::parseAdjectives() {
    std::vector<Filter> adjectives;
    while (auto adjective = parseAdjective()) adjectives.push_back(std::move(*adjective));
    return adjectives;
}

// One adjective, only where a flag, an entity word or a synonym follows it.
std::optional<Filter> Parser::parseAdjective() {
    if (atEnd()) return std::nullopt;
    // L refers to the token's string and not to the cursor, so it still names the flag after ++i
    // below.
    const std::string& L = t[size_t(i)].lower;
    const Token* next = peek(1);
    const Token* after = peek(2);
    // Two tokens must follow: the flag and something it can describe. "not" and the flag are
    // consumed, and the described word is left for the next step.
    if (L == "not" && next && isFlag(next->lower) && after && (isEntityWord(after->lower) || isFlag(after->lower))) {
        i += 2;
        return flagFilter(next->lower, true);
    }
    if (const std::string* phrase = multiWordAdjectiveHere()) return flagFilter(*phrase);
    // "surface" is an adjective only in front of an entity word or synonym, where "surface
    // residues" becomes the flag "exposed". Elsewhere it is left for the entity reading.
    if (L == "surface" && next && (isEntityWord(next->lower) || isEntitySynonym(next->lower))) {
        ++i;
        return flagFilter("exposed");
    }
    if (isFlag(L) && next && (isEntityWord(next->lower) || isFlag(next->lower) || isEntitySynonym(next->lower))) {
        ++i;
        return flagFilter(L);
    }
    return std::nullopt;
}

// A multi-word flag at the cursor, taken when what follows it could be
// described by it; the first such in table order.
const std::string* Parser::multiWordAdjectiveHere() {
    for (const auto& [phrase, words] : multiWordFlagWords()) {
        if (size_t(i) + words.size() > t.size()) continue;
        bool equal = true;
        for (size_t j = 0; j < words.size(); ++j)
            if (t[size_t(i) + j].lower != words[j]) {
                equal = false;
                break;
            }
        if (!equal) continue;
        const Token* following = peek(std::ptrdiff_t(words.size()));
        if (!following) continue;
        const std::string& f = following->lower;
        if (!(isEntityWord(f) || isEntitySynonym(f) || isFlag(f))) continue;
        // Consumes the flag's words but not the word that follows, which served only as a check.
        i += std::ptrdiff_t(words.size());
        // Points into the static table, so it stays valid after the call.
        return &phrase;
    }
    return nullptr;
}

// "alpha carbons", "iron", "CA atoms" or "lysines": an entity with the
// filter that names its members.
std::optional<std::pair<Entity, Filter>> Parser::parseNamedReading() {
    if (const Token* next = peek(1)) {
        // The pair is looked up before the first word alone. That peek(1) exists also means the
        // cursor itself is in range.
        if (const std::string* atom = lookup(Vocab::greekAtomWords(), t[size_t(i)].lower + " " + next->lower)) {
            i += 2;
            return std::pair(Entity(Entity::atoms), Filter(Filter::Kind::named, "named " + *atom, {*atom}));
        }
    }
    if (atEnd()) return std::nullopt;
    const Token& tok = t[size_t(i)];
    if (const std::string* symbol = lookup(Vocab::elementWords(), tok.lower)) {
        ++i;
        if (isWord("atoms") || isWord("atom")) ++i;
        return std::pair(Entity(Entity::atoms), Filter(Filter::Kind::ofElement, "of element " + *symbol, {*symbol}));
    }
    // "ca atoms" becomes "named CA". The exclusions keep flags, synonyms, residue names and entity
    // phrases such as a table row "<word> atoms" from being mistaken for an atom name; element
    // words have already returned above.
    if ((isWord("atoms", 1) || isWord("atom", 1)) && looksLikeAtomName(tok) && !isFlag(tok.lower) &&
        !isEntitySynonym(tok.lower) && !lookup(Vocab::residueNameWords(), tok.lower) && !isEntityWord(tok.lower) &&
        !isEntityWord(tok.lower + " " + peek(1)->lower)) {
        std::string name = text::uppercased(tok.raw);
        i += 2;
        return std::pair(Entity(Entity::atoms), Filter(Filter::Kind::named, "named " + name, {name}));
    }
    if (const std::string* code = lookup(Vocab::residueNameWords(), tok.lower)) {
        ++i;
        // Swallows the noun that may follow, so "lysine residues" and "lysines" give the same
        // filter.
        if (isWord("residues") || isWord("residue")) ++i;
        return std::pair(Entity(Entity::residues), Filter(Filter::Kind::named, "named " + *code, {*code}));
    }
    return std::nullopt;
}

// The entity word or phrase, or a synonym of one, and whether it was written plural.
std::optional<std::pair<Entity, bool>> Parser::parseEntityWord() {
    // In "solvent accessible" the first word belongs to a flag, so the table without the solvent
    // rows keeps it from being taken as the entity.
    bool withoutSolvent = isWord("solvent") && isWord("accessible", 1);
    if (auto m = matchPhrase(nounPhraseOrder(withoutSolvent))) {
        std::optional<Entity> entity = Vocab::entityOfPhrase(*m);
        if (!entity) entity = Vocab::entityOfPhrase("the " + *m);
        if (!entity) return std::nullopt;
        // Plural means that the matched phrase is the entity's canonical spelling. A synonym,
        // handled below, counts as plural in every case.
        return std::pair(*entity, *m == entity->canonical());
    }
    if (atEnd() || !isEntitySynonym(t[size_t(i)].lower)) return std::nullopt;
    std::string s = *lookup(Vocab::entitySynonyms(), t[size_t(i)].lower);
    ++i;
    std::optional<Entity> entity = Vocab::entityOfPhrase(s);
    // A synonym's phrase may carry articles that the entity table does not, so it is tried once
    // more without them.
    if (!entity) entity = Vocab::entityOfPhrase(withoutEveryThe(s));
    if (!entity) return std::nullopt;
    return std::pair(*entity, true);
}

// Explicit members: chains A and B, models 1, 2.
void Parser::parseMemberList(NounPhrase& np) {
    // "chains A and B" fills the list with A and B and marks it a union; "chains A or B" clears
    // the mark. The last connecting word read decides, and a comma leaves the mark alone.
    while (!atEnd()) {
        const Token& tok = t[size_t(i)];
        if (!(tok.isIdentifierish() || tok.kind == Token::Kind::number)) break;
        np.list.push_back(tok.raw);
        ++i;
        if (atEnd()) break;
        if (t[size_t(i)].kind == Token::Kind::comma)
            ++i;
        else if (isWord("and")) {
            np.listIsUnion = true;
            ++i;
        } else if (isWord("or")) {
            np.listIsUnion = false;
            ++i;
        } else
            break;
    }
    // One member has nothing to be joined to, so it is stored as a union whatever the flag held
    // before.
    if (np.list.size() == 1) np.listIsUnion = true;
}

// Residue numbers: one, a range, or a list.
void Parser::parseResidueNumbers(NounPhrase& np) {
    auto isSeparator = [this] {
        const Token* tok = peek(0);
        return tok && (tok->kind == Token::Kind::comma || tok->lower == "and" || tok->lower == "or");
    };
    auto isNumber = [this](std::ptrdiff_t offset) {
        const Token* tok = peek(offset);
        return tok && tok->kind == Token::Kind::number;
    };
    if (!isNumber(0)) return;
    std::string first = t[size_t(i)].raw;
    ++i;
    std::string last = first;
    // "to" is consumed only with a number behind it; otherwise it stays for the modifier clauses.
    // "10 to 20" sets first to 10 and last to 20.
    if (isWord("to") && isNumber(1)) {
        last = t[size_t(i) + 1].raw;
        i += 2;
    }
    std::vector<std::string> numbers{first};
    // Equal ends mean that no wider range was read, so a list may follow. After "10 to 20" a
    // separator is left at the cursor.
    if (last == first && isSeparator()) {
        while (isSeparator()) {
            if (isWord("and"))
                np.listIsUnion = true;
            else if (isWord("or"))
                np.listIsUnion = false;
            ++i;
            // The separator is already consumed here. In "residues 5, 50% transparent" the comma
            // is gone and the percentage remains, which modifierHead accepts without a comma.
            if (!isNumber(0)) break;
            numbers.push_back(t[size_t(i)].raw);
            ++i;
        }
    }
    if (numbers.size() < 2) {
        // A single number is stored as a range with equal ends: "residues 5" becomes "from 5 to
        // 5". Two or more numbers go into the list instead.
        np.postFilters.emplace_back(Filter::Kind::range, "from " + first + " to " + last,
                                    std::vector<std::string>{first, last});
    } else {
        np.list = std::move(numbers);
        np.listIsUnion = true;
    }
}

// Remembers answers by cursor position and stop flag, as both affect what a trial parse accepts.
// Each trial can ask the same of the next "and", so without the memory a long chain would be read
// again for every earlier phrase. The entries hold only for the current tokens.
bool Parser::andBeginsNounPhrase() {
    AndLookahead key{i, stopAtFiltersStorage};
    if (auto it = andLookahead.find(key); it != andLookahead.end()) return it->second;
    // Bounds the recursion through parseNounPhrase. This false means "not examined", so it sets
    // conjunctionOverrun and is not stored under this key.
    if (andDepth > conjunctLimit - 1) {
        conjunctionOverrun = true;
        return false;
    }
    ++andDepth;
    bool answer = andBeginsNounPhraseUncached();
    // Always reached after a GrammarError too, because the uncached call catches it, so the depth
    // stays balanced.
    --andDepth;
    andLookahead[key] = answer;
    return answer;
}

bool Parser::andBeginsNounPhraseUncached() {
    std::ptrdiff_t save = i;
    bool answer = false;
    if (isWord("and")) {
        ++i;
        try {
            answer = parseNounPhrase().has_value();
        } catch (const GrammarError&) {
            answer = false;
        }
    }
    // Restored after success as well as failure: this only asks, and conjoin later reads the
    // phrase for real.
    i = save;
    return answer;
}

} // namespace quib
