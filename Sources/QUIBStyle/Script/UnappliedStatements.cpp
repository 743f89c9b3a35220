/*
 * Collects notices about statements that had no effect on a figure and formats them as text lines.
 * forStill reports spinning in a still figure; forEmptyResolution asks the caller's resolver how
 * many atoms each remaining object selects, after actsOnNoAtoms has sorted out statements for
 * which that question does not apply. Both return the same kind of notice, which lines then
 * renders.
 */
#include "QUIBStyle/Script/UnappliedStatements.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

namespace {

std::string refusalReason(const std::string& line, const std::string& why) { return "`" + line + "` \u2014 " + why; }

} // namespace

bool UnappliedStatements::actsOnNoAtoms(const Statement& statement) {
    // forEmptyResolution relies on this answer: after a false result it dereferences the object
    // without testing it again.
    if (!statement.object) return true;
    const std::string object = statement.object->text();
    const std::string lower = text::lowercased(object);
    switch (statement.verb) {
    case Verb::show: return SceneState::namesSymmetryMates(statement) || SceneState::namesAFigurePart(object);
    // Labels and style names are exempt for hide but not for show, so a show with such an object
    // still goes to the resolver.
    case Verb::hide:
        return SceneState::namesTheLabels(object) || SceneState::namesAStyle(object).has_value() ||
               SceneState::namesSymmetryMates(statement) || SceneState::namesAFigurePart(object);
    // An empty selection is what these words ask for, so selecting no atoms must not be reported.
    case Verb::select: return lower == "nothing" || lower == "none";
    case Verb::colour: return SceneState::declaredGround(statement).has_value();
    case Verb::slice:
    case Verb::sharpen: return SceneState::namesTheMap(object);
    case Verb::load:
    case Verb::measure:
    case Verb::align:
    case Verb::unalign:
    case Verb::compare:
    case Verb::spin:
    case Verb::compute:
    case Verb::export_:
    case Verb::reResolve:
    case Verb::use:
    case Verb::turn:
    case Verb::pan:
    case Verb::zoom:
    case Verb::save: return true;
    // A verb not listed above has its object resolved. A new verb that does not work on atoms
    // needs a case here, or it may be reported as selecting none.
    default: return false;
    }
}

const std::string& UnappliedStatements::spinReason() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string reason =
        "a still figure cannot spin. It turns in the app's viewport; everything else in this script was applied.";
    return reason;
}

std::vector<UnappliedStatements::Notice> UnappliedStatements::forStill(const std::vector<Statement>& statements,
                                                                       bool animating) {
    if (animating) return {};
    // Returns at the first spin, so several of them still give a single notice.
    for (const Statement& statement : statements)
        if (statement.verb == Verb::spin) return {Notice{"spin", spinReason()}};
    return {};
}

std::vector<UnappliedStatements::Notice>
UnappliedStatements::forEmptyResolution(const std::vector<Statement>& statements, const Resolver& resolve) {
    std::vector<Notice> notices;
    for (const Statement& statement : statements) {
        if (actsOnNoAtoms(statement)) continue;
        const std::string verb(statement.verb.rawValue());
        const std::string line = statement.render(ScriptLocale::enGB);
        // Only the first binding's resolution is handed on; a statement without bindings passes
        // nothing.
        const std::optional<std::string> frozen =
            statement.bindings.empty() ? std::nullopt
                                       : std::optional<std::string>(statement.bindings.front().resolution);
        // Zero is a proper answer to a count, so just a refusal is reported. This stands before
        // the skip below, so a count is resolved even when that test would match it.
        if (statement.verb == Verb::count) {
            const EmptyOrCount outcome = resolve(*statement.object, frozen);
            if (outcome.kind() == EmptyOrCount::Kind::refused)
                notices.push_back({verb, refusalReason(line, outcome.why())});
            continue;
        }
        if (SceneState::namesSymmetryMates(statement) || statement.verbPhrase) continue;
        const EmptyOrCount outcome = resolve(*statement.object, frozen);
        // Refusal is tested first, because the number of atoms is read only from an outcome that
        // was not refused.
        if (outcome.kind() == EmptyOrCount::Kind::refused) {
            notices.push_back({verb, refusalReason(line, outcome.why())});
        } else if (outcome.atoms() <= 0) {
            notices.push_back({verb, "`" + statement.object->text() + "` selects no atoms, so `" + line +
                                         "` left the figure as it was"});
        }
    }
    return notices;
}

std::vector<std::string> UnappliedStatements::lines(const std::vector<Notice>& notices) {
    std::vector<std::string> out;
    out.reserve(notices.size());
    for (const Notice& notice : notices) {
        std::string verb = notice.verb;
        // Pads by visible characters rather than bytes: "spin" gets five spaces, and the text that
        // follows adds one more. A verb of nine or more characters is left as it is.
        for (std::size_t n = text::graphemeCount(verb); n < 9; ++n) verb += ' ';
        out.push_back(verb + " not applied \u2014 " + notice.reason);
    }
    return out;
}

} // namespace quib
