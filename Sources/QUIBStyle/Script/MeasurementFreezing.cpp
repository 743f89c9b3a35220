/*
 * Turns a measured result into script text that keeps its record, and decides for statements read
 * back whether that record still stands. Freezing copies the statement, appends a binding and
 * renders both; reading back compares a statement's key with the set of re-resolved keys. Both
 * sides lower-case their keys, and the match fails if only one of them changes.
 */
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

namespace MeasurementFreezing {

FreezeBinding binding(const MeasureResult& result) {
    return FreezeBinding(std::nullopt, result.frozenRecord(), result.frozen);
}

Statement freeze(const Statement& statement, const MeasureResult& result) {
    Statement frozen = statement;
    frozen.bindings.push_back(binding(result));
    return frozen;
}

std::vector<std::string> scriptLines(const Statement& statement, const MeasureResult& result, ScriptLocale locale) {
    const Statement frozen = freeze(statement, result);
    std::vector<std::string> lines{frozen.render(locale)};
    for (const FreezeBinding& b : frozen.bindings) lines.push_back("  " + b.render());
    return lines;
}

bool carriesCriteria(const Statement& statement) {
    if (statement.verb != Verb::measure) return true;
    // One binding with visible text is enough; bindings that render as nothing do not count.
    for (const FreezeBinding& b : statement.bindings)
        if (!b.render().empty()) return true;
    return false;
}

} // namespace MeasurementFreezing

namespace FrozenRecords {

std::string subject(const Statement& statement) {
    // An annotate without a name falls through to its object text.
    if (statement.verb == Verb::annotate)
        if (const std::optional<std::string> name = statement.firstOperand(Modifier::Kind::asName))
            return text::lowercased(*name);
    if (statement.object) return text::lowercased(statement.object->text());
    return {};
}

// A re-resolve without an object is skipped, since its empty key would match every statement that
// has no subject.
std::unordered_set<std::string> reResolved(const std::vector<Statement>& statements) {
    std::unordered_set<std::string> subjects;
    for (const Statement& s : statements)
        if (s.verb == Verb::reResolve && s.object) subjects.insert(text::lowercased(s.object->text()));
    return subjects;
}

// The set holds no positions, so a re-resolve counts whether it stands before or after the frozen
// statement.
bool isFrozen(const Statement& statement, const std::unordered_set<std::string>& reResolved) {
    if (statement.bindings.empty()) return false;
    if (statement.verb != Verb::measure && statement.verb != Verb::annotate) return false;
    return !reResolved.contains(subject(statement));
}

// The statement is rendered in British spelling whatever locale the script uses.
std::string note(const Statement& statement) {
    std::vector<std::string> renderings;
    for (const FreezeBinding& b : statement.bindings) renderings.push_back(b.render());
    return statement.render(ScriptLocale::enGB) + " \u2014 " + text::join(renderings, "; ") +
           " (frozen; `re-resolve` to update)";
}

} // namespace FrozenRecords

} // namespace quib
