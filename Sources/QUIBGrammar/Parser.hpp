#pragma once

// The recursive-descent parser from one line of text to a statement, with its phrase tables.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Lexer.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBGrammar/StringTables.hpp"

namespace quib {

// The front door: one line of text to a statement, or to its canonical text.
struct Canon {
    Canon() = delete;
    // The longest line, in bytes, that is read as a statement: a longer one is
    // refused (GrammarError::lineTooLong) before it is tokenised. A typed
    // statement is a few hundred bytes, a generated one listing every residue
    // of a large complex some hundred kilobytes; reading a line costs many
    // times its length in memory.
    static constexpr std::size_t longestLine = 256 * 1024;
    // A line as an echo or refusal quotes it: whole up to longestLine, else
    // its first few words, an ellipsis and its length, so a refused line
    // never floods the card or the terminal.
    static std::string quotable(std::string_view line);
    static constexpr std::size_t quotedBeginning = 80;

    static Statement parse(std::string_view line);
    // The statement, or none when the line is refused.
    static std::optional<Statement> tryParse(std::string_view line);
    static std::string statement(std::string_view line, ScriptLocale locale);

    // Counts, by their text, the lines the front door reads on this thread
    // while it lives: how a test sees how often a road reads its line. An
    // inner count hides an outer one until it ends.
    class ReadCount {
    public:
        ReadCount();
        ~ReadCount();
        ReadCount(const ReadCount&) = delete;
        ReadCount& operator=(const ReadCount&) = delete;
        std::int64_t of(std::string_view line) const;

    private:
        friend struct Canon;
        std::map<std::string, std::int64_t, std::less<>> counts_;
        ReadCount* outer_;
    };
};

// A phrase table ordered for longest match: (phrase, its words), most words
// first, table order among equals; indexed by first word, since a match is
// tried at almost every word of a line.
struct OrderedPhrases : std::vector<std::pair<std::string, std::vector<std::string>>> {
    std::unordered_map<std::string, std::vector<std::uint32_t>, StringHash, std::equal_to<>> byFirstWord;
    std::vector<std::uint32_t> withoutWords; // an empty phrase matches anywhere, last
};

// The process-wide cache of ordered phrase tables, keyed by the whole table.
class PhraseOrder {
public:
    // The reference stays valid for the life of the process.
    static const OrderedPhrases& ordered(const std::vector<std::string>& phrases);
};

// Recursive-descent parser over one line's tokens. A value: it lives for one
// statement; an alternative is tried by saving and restoring the cursor.
class Parser {
public:
    // Front door.
    static Statement statement(std::string_view line);
    // Where a trailing comment's "#" stands in a line, if it has one.
    static std::optional<std::size_t> trailingCommentStart(std::string_view line);
    static bool parenthesesBelongToSMILES(std::string_view line);
    static Statement statementWithoutComment(std::string_view line);
    // One object phrase from a list of tokens; leftover tokens are refused.
    static ObjectPhrase objectPhrase(std::vector<Token> tokens);
    static bool beginsANounPhrase(std::string_view word);

    explicit Parser(std::vector<Token> tokens) : t(std::move(tokens)) {}

    Statement parseStatement(std::string_view raw);

    // Cursor.
    const Token* peek(std::ptrdiff_t offset = 0) const;
    bool isWord(std::string_view word, std::ptrdiff_t offset = 0) const;
    std::string advanceWord();
    Token advance();
    std::optional<std::string> matchPhrase(const std::vector<std::string>& phrases);
    std::optional<std::string> matchPhrase(const OrderedPhrases& ordered);
    // The phrase the tokens spell from `at`, and how many tokens it takes; never moves.
    std::optional<std::pair<std::string, std::size_t>> phraseAt(const OrderedPhrases& ordered, std::ptrdiff_t at) const;
    bool skipArticles();
    void skipDeterminer();
    bool atEnd() const { return i >= std::ptrdiff_t(t.size()); }
    // The raw text at the cursor, or `end` when no token is left (for error payloads).
    std::string foundText(std::string_view end = "end") const;

    // Noun phrases and object phrases.
    ObjectPhrase parseObjectPhrase();
    std::optional<NounPhrase> parseNounPhrase();
    ObjectPhrase conjoin(ObjectPhrase first);
    std::string consumeName();
    std::optional<NounPhrase> parseEquivalentHead();
    bool andBeginsNounPhrase();
    bool andBeginsNounPhraseUncached();

    // Modifier clauses.
    std::vector<Modifier> parseModifiers(std::optional<Verb> verb);
    std::optional<std::string> modifierHead(bool afterObject) const;
    std::optional<std::string> matchJournalPreset();
    std::optional<std::string> consumeColourProperty();
    std::optional<Modifier> matchColouredDecoration();
    std::optional<Modifier> matchCarveAround();
    bool measureOperandsAhead() const;

    // Noun-phrase filters.
    std::vector<Filter> parseFilters();
    std::optional<std::string> filterHead() const;
    std::optional<std::string> multiWordFlagHere(std::ptrdiff_t offset) const;
    std::optional<Filter> parseOneFilter(bool negated);
    Filter contactFilter(bool negated);
    Filter proximityFilter(const std::string& distance, bool negated);
    std::pair<NounPhrase, std::string> describedTarget();
    std::optional<std::pair<NounPhrase, std::string>> describedTargetIfAny();
    static bool isFilterKeyword(std::string_view word);

    // Operand readers.
    std::optional<std::string> matchColour();
    // The colour that begins at `at`, with `at` moved past it; never moves the cursor.
    std::optional<std::string> colourAt(std::ptrdiff_t& at) const;
    std::optional<std::string> matchStyle();
    bool styleAhead(std::ptrdiff_t offset) const;
    std::string consumeProperty();
    std::string consumeMeasure();
    Modifier consumePoint();
    Modifier consumeViewDistance();
    Modifier consumeAngle();
    void expect(std::string_view word);
    static std::string oneDecimal(double value);

    // Rewrite steps run by parseStatement, in their fixed order.
    void dropSetBeforeColour();
    void normaliseShorthandVerb();
    void rewriteMakeIntoItsMeaning();
    void dropColouredParticiple();
    void rewriteStyleFirst();
    void rewriteJoinedModifiers();
    void rewriteColourClause();
    void rewriteThroughRange();
    void dropAllBeforeTheArticle();
    void rewriteResidueAndIonNames();
    void dropRelativeClauseBeforeAFlag();
    void rewriteTurnAxis();
    void rewriteBareColourBy();
    void rewriteResidueCodeAndNumber();
    void rewriteBareResidueNumber();
    void rewriteSaveAnImage();
    void rewriteFormatTail();
    void dropTheSourceAfterAnAccession();
    void rewriteHowMany();
    void rewriteOnOffSwitches();
    void rewriteHideStyle();
    void rewriteStopSpinning();
    void rewriteAddHydrogens();
    void rewriteAddDensity();
    void rewriteChiNumber();
    void rewriteSelectionAlgebra();
    void rewriteCameraLeniency();
    void rewriteFamiliarSpellings();
    void rewriteShowAMeasurement();
    Statement refuseAScopedHideStyle(Statement statement) const;

    // State.
    struct AndLookahead {
        std::ptrdiff_t at = 0;
        bool stopAtFilters = false;
        friend bool operator==(const AndLookahead&, const AndLookahead&) = default;
    };
    struct AndLookaheadHash {
        std::size_t operator()(const AndLookahead& k) const noexcept {
            return std::hash<std::ptrdiff_t>()(k.at * 2 + (k.stopAtFilters ? 1 : 0));
        }
    };
    static constexpr int conjunctLimit = 8;

    bool stopAtFiltersStorage = false;
    // The line as typed, for refusals that quote it.
    std::string rawLine;
    std::vector<Token> t;
    std::ptrdiff_t i = 0;
    bool verbTakesTarget = false;
    bool verbIsMeasure = false;
    bool verbIsSpin = false;
    std::unordered_map<AndLookahead, bool, AndLookaheadHash> andLookahead;
    int andDepth = 0;
    bool conjunctionOverrun = false;
    // Set once no rewrite step will change the tokens again; until then
    // nothing derived from them is cached.
    bool tokensSettled = false;
    mutable std::vector<std::ptrdiff_t> materialRunEnd;
    mutable std::optional<std::ptrdiff_t> lastToIndex;

private:
    // The first word once "set" and shorthand verbs are dealt with, before
    // the other rewrite steps change it; several steps and the unknown-verb
    // refusal go by it.
    struct Opening {
        std::string raw;
        std::string lower;
        bool zoomTheView = false;
    };
    Opening opening;

    // parseStatement's parts: every rewrite step in order, then the verb
    // phrase, then what each kind of verb takes after it.
    void rewriteTokens();
    void dropMeAfterTheVerb();
    void refuseShowOnly();
    void rewriteColourWithoutTarget();
    void dropTheViewAfterReset();
    void replaceVerbSynonym();
    Statement parseVerbPhrase();
    static bool takesALiteral(const Statement& s);
    Statement parseLiteralObject(Statement s);
    Statement parseLookAlong(Statement s);
    Statement parsePanOrZoom(Statement s);
    Statement parseTurnOrSave(Statement s);
    Statement parseMeasure(Statement s);
    std::optional<Modifier> parseMeasureTarget();
    Statement parseSmiles(Statement s);
    Statement finishWithModifiers(Statement s);
    void appendModifiers(Statement& s);
    void expectEndOfStatement() const;

    // parseOneFilter's readers, one per head word.
    std::optional<Filter> withoutFilter(bool negated);
    std::optional<Filter> twoWordHeadFilter(bool negated);
    std::optional<Filter> inScopeFilter(bool negated);
    std::optional<Filter> ofFilter(bool negated);
    std::optional<Filter> namedFilter(bool negated);
    std::optional<Filter> coordinationFilter(bool negated);
    std::optional<Filter> nearFilter(bool negated);
    std::optional<Filter> closeToFilter(bool negated);
    std::optional<Filter> withinFilter(bool negated);
    std::optional<Filter> beyondFilter(bool negated);
    std::optional<Filter> touchingFilter(bool negated);
    std::optional<Filter> rangeFilter(bool negated);
    std::optional<Filter> withPropertyFilter(bool negated);
    std::optional<Filter> thatMovedFilter(bool negated);
    std::optional<Filter> equivalentFilter(bool negated);
    std::optional<Filter> presenceFilter(bool negated);
    std::optional<Filter> atMemberFilter(bool negated);
    std::optional<Filter> whenFilter(bool negated);
    std::string consumeNumberRaw(const char* what);

    // parseNounPhrase's parts, in the order the words come.
    std::optional<CountSpec> parseCount();
    std::vector<Filter> parseAdjectives();
    std::optional<Filter> parseAdjective();
    const std::string* multiWordAdjectiveHere();
    std::optional<std::pair<Entity, Filter>> parseNamedReading();
    std::optional<std::pair<Entity, bool>> parseEntityWord();
    void parseMemberList(NounPhrase& np);
    void parseResidueNumbers(NounPhrase& np);
};

} // namespace quib
