/*
 * Turns one script line at a time into canonical text, using and updating what earlier lines left
 * behind. A line is trimmed, checked for "work on", parsed, completed with the working structure
 * and rendered. The rendered text then becomes the last result or is stored under a name, so lines
 * must be given in script order.
 */
#include "QUIBGrammar/Session.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Renderer.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

bool sessionHolds(const std::vector<std::string>& list, std::string_view text) {
    for (const std::string& item : list)
        if (item == text) return true;
    return false;
}

} // namespace

std::string Session::canonicalise(std::string_view line) {
    const std::string trimmedLine(text::trimmedSpacesAndTabs(line));
    if (text::startsWithIgnoringASCIICase(trimmedLine, "work on ")) {
        std::string name(text::trimmedSpacesAndTabs(std::string_view(trimmedLine).substr(8)));
        // If "ligand" was not loaded but "the ligand" was, the article is added. A name that
        // matches neither is still accepted as it stands.
        if (!name.starts_with("the ") && !sessionHolds(structures_, name) && sessionHolds(structures_, "the " + name))
            name = "the " + name;
        workingStructure = std::move(name);
        return {};
    }

    Statement statement = Canon::parse(trimmedLine);
    if (statement.object && statement.object->kind() == ObjectPhrase::Kind::reference) {
        const std::string& reference = statement.object->payload();
        const auto words = text::splitWords(reference, " ");
        const std::string first(words.empty() ? std::string_view(reference) : words.front());
        // Checked before any member is changed, so a failing line leaves the session as it was.
        if (Vocab::pronouns().contains(first) && !lastResult) throw GrammarError::danglingReference(reference);
    }
    if (statement.verb == Verb::load) {
        // The first "as" name is what gets recorded; without one, the literal or SMILES text
        // itself is the structure's name.
        const Modifier* asName = nullptr;
        for (const Modifier& modifier : statement.modifiers)
            if (modifier.kind == Modifier::Kind::asName) {
                asName = &modifier;
                break;
            }
        if (asName) {
            if (!asName->operands.empty()) structures_.push_back(asName->operands.front());
        } else if (statement.object && (statement.object->kind() == ObjectPhrase::Kind::literal ||
                                        statement.object->kind() == ObjectPhrase::Kind::smiles)) {
            structures_.push_back(statement.object->payload());
        }
    }
    // With "1abc" as working structure, "residues" becomes "residues of 1abc". Phrases that
    // already name a structure, and the entities protein and both, stay as they are.
    if (workingStructure && statement.object && statement.object->kind() == ObjectPhrase::Kind::noun) {
        // Works on a copy, which is then wrapped in a new object phrase.
        NounPhrase noun = *statement.object->nounPhrase();
        bool named = false;
        for (const Filter& filter : noun.filters()) named |= filter.kind == Filter::Kind::ofStructure;
        if (!named && noun.entity != Entity::protein && noun.entity != Entity::both) {
            noun.postFilters.emplace_back(Filter::Kind::ofStructure, "of " + *workingStructure,
                                          std::vector<std::string>{*workingStructure});
            statement.object = ObjectPhrase::noun(std::move(noun));
        }
    }
    // Rendered after the filter is added, so a stored result names its structure and means the
    // same once the working structure changes.
    const std::string rendered = Renderer::statement(statement, locale);
    switch (statement.verb) {
    case Verb::select:
    case Verb::measure:
    case Verb::align:
    case Verb::compare:
    case Verb::compute: lastResult = rendered; break;
    case Verb::call:
        if (!statement.object) break;
        if (!lastResult) throw GrammarError::danglingReference(statement.verbPhrase.value_or("call that"));
        // Using a name again replaces its earlier result. lastResult stays, so one result can be
        // given several names.
        names.insert_or_assign(statement.object->text(), *lastResult);
        break;
    default: break;
    }
    return rendered;
}

} // namespace quib
