/*
 * Answers questions about a scene from its stored values, without changing them. One group matches
 * subject text against fixed phrases, lower-casing it first so that case does not matter. Another
 * walks the script, where indentation alone tells a binding line from a statement line, to count
 * statements, pair lines with them or write the text out. The figure comparison sets two scenes
 * side by side, value by value.
 */
#include "QUIBStyle/Script/SceneState.hpp"

#include <tuple>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

// Every White_Space character off both ends, line ends included.
std::string trimmedOfWhiteSpace(std::string_view utf8) {
    // Works on code points, since a white space character may take several bytes in UTF-8. For
    // text that is all white space, begin reaches end and the result is empty.
    const std::u32string points = text::decode(utf8);
    std::size_t begin = 0, end = points.size();
    while (begin < end && text::isWhiteSpace(points[begin])) ++begin;
    while (end > begin && text::isWhiteSpace(points[end - 1])) --end;
    return text::encode(std::u32string_view(points).substr(begin, end - begin));
}

} // namespace

std::int64_t SceneState::statementCount() const {
    std::int64_t count = 0;
    for (const std::string& line : script)
        if (!line.starts_with("  ")) ++count;
    return count;
}

bool SceneState::drawsSameFigure(const SceneState& a, const SceneState& b) {
    const auto drawn = [](const SceneState& s) {
        // std::tie holds references, so nothing is copied. A new field that affects the drawing
        // must be added here, or scenes differing only in it compare equal.
        return std::tie(s.ground, s.symmetryMateRadius, s.frozen, s.mapShown, s.unitCellShown, s.ramachandranShown,
                        s.mapKind, s.mapSigma, s.mapSharpenB, s.mapSliceThrough, s.rankingBy, s.assertionOrder,
                        s.styles, s.colours, s.names, s.lastSelection, s.selected, s.labelled, s.carbonColour,
                        s.decorations, s.carve, s.mapRegion, s.transparency, s.labelEachResidue, s.materials,
                        s.colourRanges, s.colourSchemes, s.hidden, s.mapSigmaChosen, s.assertionClock);
    };
    return drawn(a) == drawn(b);
}

const std::set<std::string, std::less<>>& SceneState::pronouns() {
    static const std::set<std::string, std::less<>> words{"it", "that", "them", "those", "these"};
    return words;
}

bool SceneState::isPronoun(std::string_view text) { return pronouns().contains(text::lowercased(text)); }

bool SceneState::namesTheSelection(std::string_view text) { return GrammarVocabulary::namesTheSelection(text); }

bool SceneState::namesTheLabels(std::string_view text) {
    static const std::set<std::string, std::less<>> phrases{"the labels", "labels",    "all the labels",
                                                            "all labels", "the label", "every label"};
    return phrases.contains(trimmedOfWhiteSpace(text::lowercased(text)));
}

bool SceneState::namesTheBackground(std::string_view text) {
    const std::string lower = text::lowercased(text);
    return lower == "the background" || lower == "background";
}

bool SceneState::namesSymmetryMates(const Statement& statement) {
    // A statement may have no object, and an object may be no noun phrase; both give false.
    if (!statement.object) return false;
    const NounPhrase* noun = statement.object->nounPhrase();
    return noun && noun->entity == Entity::symmetryMates;
}

std::vector<const Statement*> SceneState::statementOfEachLine() const {
    // Lines left without a statement stay null. For "show A", "  b", "hide C" the result is the
    // first statement, null, the second.
    std::vector<const Statement*> each(script.size(), nullptr);
    std::size_t k = 0;
    for (std::size_t line = 0; line < script.size() && k < statements.size(); ++line) {
        // Binding lines are indented under their statement.
        if (!script[line].empty() && script[line].front() == ' ') continue;
        each[line] = &statements[k++];
    }
    return each;
}

std::string SceneState::scriptText(std::optional<std::string> authoredWith, ScriptLocale locale) const {
    std::string out = ScriptStamp(ScriptStamp::currentVersion, locale, std::move(authoredWith)).render();
    for (const std::string& line : script) {
        // The line feed goes before each line, so an empty script gives the stamp alone.
        out += '\n';
        out += line;
    }
    return out;
}

} // namespace quib
