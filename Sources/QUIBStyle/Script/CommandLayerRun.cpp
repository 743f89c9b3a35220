/*
 * Carries out a compiled echo and words the card that reports it. A problem, or a lone count, is
 * answered without touching the scene; otherwise the lines are applied in order and their effects
 * gathered for the card. Style words that are kept but not drawn are collected on the way, and
 * they alter both the title and the chips.
 */
#include <algorithm>
#include <set>

#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

namespace {

using Card = CommandLayer::Card;
using Body = CommandLayer::Card::Body;
using Chip = CommandLayer::Chip;
using Problem = CommandLayer::Echo::Problem;

// Empty unless the echo names a model, so cards for text compiled without the translator carry no
// authored chip.
std::vector<Chip> authoredChip(const CommandLayer::Echo& echo) {
    if (!echo.authoredWith) return {};
    return {Chip(Chip::Source::authored, *echo.authoredWith)};
}

Card problemCard(const CommandLayer::Echo& echo, const Problem& problem) {
    switch (problem.kind) {
    case Problem::Kind::notUnderstood: return Card("Not understood", Body::error(problem.text), {});
    case Problem::Kind::question: return Card("Needs a criterion", Body::question(problem.text), authoredChip(echo));
    case Problem::Kind::refused: return Card("Out of scope", Body::refusal(problem.text), authoredChip(echo));
    case Problem::Kind::answered:
        return Card("What you can say", Body::note(problem.text), {Chip(Chip::Source::computed, "help")});
    }
    return Card("Not understood", Body::error(problem.text), {});
}

// The style words of the statement that the live renderer keeps but does not draw.
void collectUndrawnStyles(const Statement& statement, std::set<std::string>& undrawn) {
    for (const Modifier& modifier : statement.modifiers) {
        if (modifier.kind != Modifier::Kind::asStyle) continue;
        std::string_view word = modifier.canonical;
        // Drops the three characters of "as " so that the bare style word can be looked up; a word
        // that names no style is passed over.
        if (word.starts_with("as ")) word.remove_prefix(3);
        const std::optional<Style> style = Style::fromRawValue(word);
        if (style && (*style == Style::volume || *style == Style::slice)) undrawn.emplace(style->rawValue());
    }
}

} // namespace

CommandLayer::Card CommandLayer::run(const Echo& echo, JournalledScene& on, ScriptLocale locale, const AtomsIn& atomsIn,
                                     const TallyOf& tallyOf, const FrozenBindingOf& frozenBinding) {
    // The problem is tested first because an echo with a problem has no lines and would otherwise
    // throw on the next check.
    if (echo.problem) return problemCard(echo, *echo.problem);
    if (echo.lines.empty()) throw RunError::notRunnable();

    // Holds one entry for each line, in the same order, so said[k] always belongs to
    // echo.lines[k].
    std::vector<std::optional<Statement>> said = echo.lineStatements();
    if (echo.lines.size() == 1) {
        const std::optional<Statement>& lone = said.front();
        // Only a count standing alone is answered here; one among several lines goes through the
        // loop and is applied like the rest.
        if (lone && lone->verb == Verb::count) {
            const std::vector<Chip> chips{Chip(Chip::Source::computed, "count")};
            // A missing callback and a callback that returns none both end in the card below.
            if (tallyOf)
                if (const std::optional<std::string> tally = tallyOf(*lone))
                    return Card("Count", Body::note(*tally), chips);
            return Card("Nothing to count",
                        Body::note("there is no structure loaded, so \"" + echo.lines.front() + "\" has nothing to " +
                                   "count. Zero would be an answer, and it is " + "not this one."),
                        chips);
        }
    }

    std::vector<SceneEffect> effects;
    std::set<std::string> undrawn;
    for (std::size_t k = 0; k < echo.lines.size(); ++k) {
        std::optional<Statement>& statement = said[k];
        // What was applied before stays applied; its effects go unshown.
        if (!statement) return Card("Not understood", Body::error(echo.lines[k]), {});
        collectUndrawnStyles(*statement, undrawn);
        // Copied before any binding is attached, so both callbacks see the statement as it was
        // read, while the scene is given the one with the binding.
        const Statement asParsed = *statement;
        if (frozenBinding)
            if (std::optional<FreezeBinding> binding = frozenBinding(asParsed))
                statement->bindings = {std::move(*binding)};
        const std::optional<std::int64_t> atoms = atomsIn ? atomsIn(asParsed) : std::nullopt;
        // Nothing is caught here: if this throws, no card is returned and the lines before it stay
        // applied.
        const SceneEffect effect = on.apply(*statement, locale, atoms);
        // The effect is rebuilt so that it carries the statement's bindings along with what the
        // scene reported.
        effects.emplace_back(effect.verb(), effect.line(), effect.atomsAffected(), statement->bindings);
    }

    // The set has already removed duplicates and sorted the words, so the list does not depend on
    // the order of the statements.
    std::vector<std::string> undrawnWords(undrawn.begin(), undrawn.end());
    const std::string undrawnList = text::join(undrawnWords, ", ");
    std::vector<Chip> chips{Chip(Chip::Source::computed, std::to_string(effects.size()) + " statement(s)")};
    if (echo.authoredWith) chips.emplace_back(Chip::Source::authored, *echo.authoredWith);
    if (!undrawn.empty()) chips.emplace_back(Chip::Source::computed, "not drawn in v1: " + undrawnList);

    // Undrawn styles take precedence over atom counts. Without them, counts of none and 12 give
    // "Applied", while none and 0 give "Recorded", as a missing count is taken as zero.
    std::string title;
    if (!undrawn.empty())
        title = "Applied — " + undrawnList + " not drawn in v1";
    else if (std::any_of(effects.begin(), effects.end(),
                         [](const SceneEffect& e) { return e.atomsAffected().value_or(0) > 0; }))
        title = "Applied";
    else
        title = "Recorded";
    // The effects are moved out only now, after the chip has taken their number and the title has
    // looked at their counts.
    return Card(std::move(title), Body::effectsOf(std::move(effects)), std::move(chips));
}

} // namespace quib
