/*
 * Folds the `export` statements of a script into one set of wishes, in script order, so a later
 * value replaces an earlier one and fields left unmentioned keep what they had. Size comes from
 * one kind of modifier, while preset and format share another and are told apart by their operand.
 */
#include "QUIBStyle/Look/ExportClause.hpp"

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Look/FigureFormat.hpp"

namespace quib {

namespace {

bool isRequestableFormat(std::string_view word) {
    for (std::string_view format : FigureFormat::requestable)
        if (format == word) return true;
    return FigureFormat::isCoordinates(word);
}

} // namespace

ExportClause ExportClause::read(const std::vector<Statement>& statements) {
    ExportClause clause;
    for (const Statement& statement : statements) {
        if (statement.verb != Verb::export_) continue;
        for (const Modifier& modifier : statement.modifiers) {
            if (modifier.kind == Modifier::Kind::atSize && !modifier.operands.empty()) {
                clause.askedSize = modifier.operands.front();
                // The first size within a statement wins, whereas in the loop below the last
                // preset or format does.
                break;
            }
        }
        for (const Modifier& modifier : statement.modifiers) {
            if (modifier.kind != Modifier::Kind::asName || modifier.operands.empty()) continue;
            const std::string& operand = modifier.operands.front();
            // The preset is tried first and on the operand as written; only a word that names none
            // is lower-cased and tried as a format. A word that is neither is ignored.
            if (const auto preset = JournalPreset::fromRawValue(operand)) {
                clause.preset = *preset;
                clause.presetNamed = true;
                continue;
            }
            std::string lower = text::lowercased(operand);
            if (isRequestableFormat(lower)) {
                clause.format = std::move(lower);
                clause.formatNamed = true;
            }
        }
    }
    return clause;
}

std::optional<ObjectPhrase> ExportClause::objectPhraseOf(const std::vector<Statement>& statements) {
    std::optional<ObjectPhrase> object;
    for (const Statement& statement : statements)
        if (statement.verb == Verb::export_ && statement.object && !statement.object->text().empty())
            object = *statement.object;
    return object;
}

std::optional<std::string> ExportClause::objectOf(const std::vector<Statement>& statements) {
    const std::optional<ObjectPhrase> object = objectPhraseOf(statements);
    if (!object) return std::nullopt;
    return object->text();
}

bool ExportClause::sizeDiffersFromPreset() const {
    if (!askedSize) return false;
    // The "x" ends the number, so a width of 120 does not match "1200x900". The height is not
    // compared.
    const std::string prefix = numbers::integer(preset.pixelWidth()) + "x";
    return !text::lowercased(*askedSize).starts_with(prefix);
}

} // namespace quib
