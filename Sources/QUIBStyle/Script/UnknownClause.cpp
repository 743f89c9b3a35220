/*
 * Turns a with-clause that would otherwise be dropped unnoticed into a refusal text: refusal walks
 * the statement's modifiers, consults isKnownDecoration for show and colour, and gives nullopt
 * when it finds nothing to refuse.
 */
#include "QUIBStyle/Script/UnknownClause.hpp"

#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

bool UnknownClause::isKnownDecoration(const Modifier& modifier) {
    const auto& words = Vocab::decorations();
    // This needs the last operand to equal a vocabulary word; the loop below is looser and accepts
    // a word anywhere in the canonical text, even inside a longer word.
    if (!modifier.operands.empty() && words.contains(modifier.operands.back())) return true;
    for (const std::string& word : words)
        if (modifier.canonical.find(word) != std::string::npos) return true;
    return modifier.canonical.starts_with("with their ");
}

std::optional<std::string> UnknownClause::refusal(const Statement& statement) {
    // A statement without an object still gets a readable sentence: `EVERY atom`.
    const std::string subject = statement.object ? statement.object->text() : "atom";
    if (statement.verb == Verb::show || statement.verb == Verb::colour) {
        for (const Modifier& modifier : statement.modifiers) {
            if (modifier.kind != Modifier::Kind::withDecoration || isKnownDecoration(modifier)) continue;
            // The first unknown clause ends the search, so a refusal names one clause.
            return "`" + modifier.canonical +
                   "` is neither a decoration QUIB draws nor a filter it computes. Applied as written it would "
                   "style EVERY " +
                   subject +
                   ", which is what it did until now \u2014 a figure of the whole protein captioned as a subset. "
                   "Decorations: `with outlines`, `with <colour> carbons`, `with N \u00c5 carve around X`. "
                   "Filters: `buried`, `exposed`, `with SASA above N`, `within N \u00c5 of X`.";
        }
        return std::nullopt;
    }
    if (statement.verb == Verb::select) {
        for (const Modifier& modifier : statement.modifiers) {
            // For select the vocabulary is not consulted: a clause that show would accept is
            // refused too.
            if (modifier.kind != Modifier::Kind::withDecoration) continue;
            return "`" + modifier.canonical + "` is not a filter QUIB knows. It would otherwise have selected EVERY " +
                   subject +
                   " \u2014 the whole point of the clause discarded. Computed filters that do work: `buried`, "
                   "`exposed`, `with SASA above N`, `not well supported by density`, `within N \u00c5 of X`.";
        }
    }
    return std::nullopt;
}

} // namespace quib
