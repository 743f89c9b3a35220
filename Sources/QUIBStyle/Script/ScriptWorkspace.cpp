/*
 * Holds a script as an ordered list of cards and changes, checks and writes out that list. Changes
 * addressed by identifier look the card up through position, which throws before anything is
 * altered. Removing and moving first use dependency to see whether a pronoun would lose the line
 * it refers to, and undo goes through the same removal check. Switched-off cards keep their place
 * and count in those checks; text writes them as comments, while activeStatements leaves them out.
 */
#include "QUIBStyle/Script/ScriptWorkspace.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

namespace quib {

ScriptWorkspace::ReorderError ScriptWorkspace::ReorderError::wouldChangeMeaning(std::string line, std::string pronoun,
                                                                                std::string remedy) {
    // The same text serves as message and as remedy, so it is copied before the remedy is moved
    // away below.
    std::string message = remedy;
    return ReorderError(Kind::wouldChangeMeaning, std::move(message), std::move(line), std::move(pronoun),
                        std::move(remedy), -1);
}

ScriptWorkspace::ReorderError ScriptWorkspace::ReorderError::noSuchCard(std::int64_t id) {
    return ReorderError(Kind::noSuchCard, "No card has the identifier " + std::to_string(id) + ".", {}, {}, {}, id);
}

// The index holds only until the list next changes, whereas the identifier stays with its card
// through moves.
std::size_t ScriptWorkspace::position(std::int64_t id) const {
    for (std::size_t k = 0; k < cards_.size(); ++k)
        if (cards_[k].id == id) return k;
    throw ReorderError::noSuchCard(id);
}

bool ScriptWorkspace::isCamera(const Statement& statement) {
    return statement.verb == Verb::turn || statement.verb == Verb::pan || statement.verb == Verb::zoom;
}

std::int64_t ScriptWorkspace::append(Statement statement) {
    const std::int64_t id = nextID_++;
    cards_.emplace_back(id, std::move(statement), true);
    return id;
}

std::optional<std::int64_t> ScriptWorkspace::replaceTrailingCamera(Statement statement) {
    if (!isCamera(statement)) return std::nullopt;
    // Walks back from the end and stops at the first card that is not a camera card. After load,
    // turn, zoom a new turn replaces the middle card; after load, turn, show it is appended,
    // because the show ends the run. Switched-off camera cards belong to the run too.
    for (auto card = cards_.rbegin(); card != cards_.rend() && isCamera(card->statement); ++card) {
        if (card->statement.verb != statement.verb) continue;
        card->statement = std::move(statement);
        // The gesture is what the user did last: a switched-off card that
        // stayed off would save it as a comment and lose it on replay.
        card->enabled = true;
        return card->id;
    }
    return append(std::move(statement));
}

void ScriptWorkspace::edit(std::int64_t id, std::string_view text) {
    const std::size_t k = position(id);
    // The assignment happens only once parsing has succeeded, so a failing text leaves the card as
    // it was. The card keeps its identifier, place and switch, but its old bindings go with the
    // old statement.
    cards_[k].statement = Canon::parse(text);
}

std::vector<std::int64_t> ScriptWorkspace::release(std::string_view subject) {
    const std::string key = text::lowercased(subject);
    std::vector<std::int64_t> released;
    for (Card& card : cards_) {
        // The key is in lower case, so the match relies on FrozenRecords::subject giving lower
        // case as well. Cards without bindings are passed over and do not appear among the
        // returned identifiers; switched-off cards are released like the others.
        if (card.statement.bindings.empty() || FrozenRecords::subject(card.statement) != key) continue;
        card.statement.bindings.clear();
        released.push_back(card.id);
    }
    return released;
}

void ScriptWorkspace::freeze(std::int64_t id, std::vector<FreezeBinding> bindings) {
    // Replaces the earlier bindings instead of adding to them, so an empty list unfreezes the
    // card.
    cards_[position(id)].statement.bindings = std::move(bindings);
}

void ScriptWorkspace::setEnabled(std::int64_t id, bool enabled) { cards_[position(id)].enabled = enabled; }

void ScriptWorkspace::remove(std::int64_t id) {
    const std::size_t k = position(id);
    // A pronoun refers to the line before it, so just the next card can be harmed. The last card
    // has none after it and can always go.
    if (k + 1 < cards_.size()) {
        const Card& next = cards_[k + 1];
        const Dependency d = dependency(next.statement);
        if (d.dependsOnPrevious())
            throw ReorderError::wouldChangeMeaning(next.line(), d.pronoun,
                                                   "name the result first: add `call that <name>` after \"" +
                                                       cards_[k].line() + "\", then refer to it by name");
    }
    cards_.erase(cards_.begin() + std::ptrdiff_t(k));
}

namespace {

// A template so that it takes both the const and the non-const list. The result is a reverse
// iterator, equal to rend when no card is enabled.
template <class Cards>
auto lastEnabled(Cards& cards) {
    return std::find_if(cards.rbegin(), cards.rend(), [](const auto& card) { return card.enabled; });
}

} // namespace

std::optional<Statement> ScriptWorkspace::undoLast() {
    if (!canUndo()) return std::nullopt;
    // A copy, because remove destroys the card in the list while its statement is still to be
    // returned. canUndo has already ruled out rend.
    const Card card = *lastEnabled(cards_);
    try {
        // Switched-off cards after this one stay. If the very next one uses a pronoun, the removal
        // is refused and undo returns nothing, although canUndo was true.
        remove(card.id);
    } catch (const ReorderError&) {
        return std::nullopt;
    }
    return card.statement;
}

bool ScriptWorkspace::canUndo() const {
    const auto card = lastEnabled(cards_);
    // The rend test must come first, since the iterator may not be dereferenced there.
    return card != cards_.rend() && card->statement.verb != Verb::load;
}

void ScriptWorkspace::move(std::int64_t id, std::ptrdiff_t index) {
    const std::ptrdiff_t j = std::ptrdiff_t(position(id));
    const std::ptrdiff_t count = std::ptrdiff_t(cards_.size());
    // position has found a card, so count is at least 1 and the clamp bounds are in order.
    const std::ptrdiff_t n = std::clamp<std::ptrdiff_t>(index, 0, count - 1);
    if (n == j) return;

    const Dependency own = dependency(cards_[std::size_t(j)].statement);
    // A card with a pronoun of its own cannot move at all, since it would follow a different line.
    if (own.dependsOnPrevious())
        throw ReorderError::wouldChangeMeaning(
            cards_[std::size_t(j)].line(), own.pronoun,
            "name what it refers to: add `call that <name>` after the line above it, then use the name here");

    // The cards passed over, the card that followed the moving one, and the
    // card that will follow it at its new place.
    std::vector<std::ptrdiff_t> checked;
    // Among five cards, moving 1 to 3 checks 2, 3, 4 and then 2 again; moving 3 to 1 checks 1, 2
    // and 4. A repeated index does no harm, as the loop below only reads.
    if (j < n) {
        for (std::ptrdiff_t k = j + 1; k <= n; ++k) checked.push_back(k);
        if (n + 1 < count) checked.push_back(n + 1);
    } else {
        for (std::ptrdiff_t k = n; k <= j - 1; ++k) checked.push_back(k);
    }
    if (j + 1 < count) checked.push_back(j + 1);

    for (std::ptrdiff_t k : checked) {
        const Card& card = cards_[std::size_t(k)];
        const Dependency d = dependency(card.statement);
        if (d.dependsOnPrevious())
            throw ReorderError::wouldChangeMeaning(
                card.line(), d.pronoun,
                "name the result it refers to with `call that <name>` and use the name, then this move is safe");
    }
    // All checks are done by now, so a refusal leaves the list untouched. The index n applies to
    // the list after the erase: moving A to 2 in A B C D gives B C D and then B C A D, so the card
    // ends at n in either direction.
    Card moving = std::move(cards_[std::size_t(j)]);
    cards_.erase(cards_.begin() + j);
    cards_.insert(cards_.begin() + n, std::move(moving));
}

// The object is looked at before the modifiers, and the first pronoun found is the one that errors
// quote.
ScriptWorkspace::Dependency ScriptWorkspace::dependency(const Statement& statement) {
    if (statement.object && statement.object->kind() == ObjectPhrase::Kind::reference)
        return Dependency::dependsOnPrevious(statement.object->payload());
    for (const Modifier& m : statement.modifiers)
        for (const std::string& operand : m.operands)
            if (GrammarVocabulary::isPronoun(operand)) return Dependency::dependsOnPrevious(operand);
    return Dependency::selfContained();
}

std::optional<ScriptWorkspace::Dependency> ScriptWorkspace::dependency(std::int64_t cardID) const {
    for (const Card& card : cards_)
        if (card.id == cardID) return dependency(card.statement);
    return std::nullopt;
}

bool ScriptWorkspace::isFullyReorderable() const {
    // Switched-off cards count as well, so a pronoun in one of them makes the script not fully
    // reorderable.
    return std::none_of(cards_.begin(), cards_.end(),
                        [](const Card& card) { return dependency(card.statement).dependsOnPrevious(); });
}

ScriptWorkspace::Header ScriptWorkspace::header() const {
    Header h;
    h.lines = int(cards_.size());
    for (const Card& card : cards_) {
        if (!card.enabled) ++h.disabled;
        if (!card.statement.bindings.empty()) ++h.frozen;
    }
    h.reorderable = isFullyReorderable();
    return h;
}

std::vector<ScriptWorkspace::FrozenEntry> ScriptWorkspace::everythingFrozen() const {
    std::vector<FrozenEntry> entries;
    // One entry for each binding: a card with two bindings gives two entries with the same line,
    // whether it is enabled or not.
    for (const Card& card : cards_)
        for (const FreezeBinding& b : card.statement.bindings) entries.push_back({card.line(), b});
    return entries;
}

std::string ScriptWorkspace::text() const {
    std::vector<std::string> lines{ScriptStamp(ScriptStamp::currentVersion, locale, authoredWith).render()};
    for (const Card& card : cards_) {
        // A switched-off card's bindings are switched off with it: a bare
        // binding line under a comment would make the whole file unreadable.
        const std::string off = card.enabled ? "" : "# off: ";
        lines.push_back(off + card.statement.render(locale));
        for (const FreezeBinding& b : card.statement.bindings) lines.push_back(off + "  " + b.render());
    }
    return text::join(lines, "\n");
}

std::vector<Statement> ScriptWorkspace::activeStatements() const {
    std::vector<Statement> statements;
    for (const Card& card : cards_)
        if (card.enabled) statements.push_back(card.statement);
    return statements;
}

} // namespace quib
