// The chat's own steps: whether the model is there, and checking what it suggests.

#include "QUIBApp/Session/Shell/ShellChat.hpp"

#include <algorithm>

#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBData/Selection/SelectionError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/UnappliedStatements.hpp"
#include "QUIBStyle/Script/UnknownClause.hpp"

namespace quib {

// Exchanges go into the log under a counter that only rises, and a later answer finds its exchange
// by that id, not by position. A log emptied in between therefore gives false and leaves newer
// exchanges untouched. Checking a suggestion is separate and static: the text is parsed, tested
// for clauses the grammar does not know and, given a structure, resolved against it.
std::int64_t ShellChat::open(std::string asked, std::string answer, std::optional<std::string> source) {
    lastID_ += 1;
    log_.push_back(ChatExchange{lastID_, std::move(asked), std::move(answer), std::move(source)});
    return lastID_;
}

bool ShellChat::answer(std::int64_t id, std::string answer, std::optional<std::string> source) {
    const auto exchange = std::find_if(log_.begin(), log_.end(), [&](const ChatExchange& e) { return e.id == id; });
    if (exchange == log_.end()) return false;
    exchange->answer = std::move(answer);
    exchange->source = std::move(source);
    return true;
}

bool ShellChat::modelAvailable() const { return model && model->isAvailable(); }

// MARK: suggestions

std::optional<std::string> ShellChat::validatedSuggestion(const std::string& candidate,
                                                          const std::optional<Structure>& against) {
    Statement statement;
    try {
        statement = Canon::parse(candidate);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (UnknownClause::refusal(statement)) return std::nullopt;
    if (against) {
        const SelectionEngine engine(*against);
        const auto notices = UnappliedStatements::forEmptyResolution(
            {statement}, [&](const ObjectPhrase& phrase, const std::optional<std::string>& record) {
                try {
                    return UnappliedStatements::EmptyOrCount::count(engine.resolve(phrase, record).count());
                } catch (const SelectionError& refusal) {
                    return UnappliedStatements::EmptyOrCount::refused(refusal.description());
                } catch (const std::exception&) {
                    // A failure that is not a selection refusal counts as one atom, not zero, so
                    // it is not taken for an empty selection.
                    return UnappliedStatements::EmptyOrCount::count(1);
                }
            });
        if (!notices.empty()) return std::nullopt;
    }
    // The parsed statement is rendered, not the candidate returned, so callers get one spelling in
    // a fixed locale whatever the input looked like.
    return statement.render(ScriptLocale::enGB);
}

} // namespace quib
