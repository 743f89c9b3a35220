/*
 * Edits the tail of a scene's script so that repeated camera moves replace one another, counts the
 * changes, and turns spin statements into an axis and an angle. Script lines, statements and
 * effects run side by side at the tail, so a removal takes the matching entry from each.
 * JournalledScene passes its edits to the SceneState it holds and keeps mutations_ in step: by one
 * for an apply, by the change in script length for the camera edits.
 */
#include "QUIBStyle/Script/JournalledScene.hpp"

#include <numbers>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

bool isCameraVerb(Verb verb) { return verb == Verb::turn || verb == Verb::pan || verb == Verb::zoom; }

bool isBindingLine(const std::string& line) { return line.starts_with("  "); }

} // namespace

SceneEffect SceneState::replaceTrailingCamera(const Statement& statement) {
    // Another verb leaves the scene untouched; the caller gets an effect that just echoes the
    // statement.
    if (!isCameraVerb(statement.verb))
        return SceneEffect(statement.verb, statement.render(ScriptLocale::enGB), std::nullopt);
    ++revision;
    // The trailing run holds camera statements only, each with one line and
    // one effect, so the replaced line's effect sits as far from the end of
    // effects as the line does from the end of the script.
    std::size_t said = statements.size();
    for (std::size_t k = script.size(); k-- > 0;) {
        if (isBindingLine(script[k]) || said == 0) break;
        const Verb verb = statements[--said].verb;
        if (!isCameraVerb(verb)) break;
        // Other camera verbs are stepped over, so after turn, zoom a new turn removes the old one
        // and lands behind the zoom.
        if (verb != statement.verb) continue;
        // With 5 lines and k = 3, fromEnd is 1 and the second-last effect goes.
        const std::size_t fromEnd = script.size() - 1 - k;
        script.erase(script.begin() + std::ptrdiff_t(k));
        statements.erase(statements.begin() + std::ptrdiff_t(said));
        if (fromEnd < effects.size()) effects.erase(effects.end() - std::ptrdiff_t(fromEnd) - 1);
        break;
    }
    return apply(statement, ScriptLocale::enGB, std::nullopt);
}

void SceneState::dropTrailingTurn() {
    if (script.empty() || isBindingLine(script.back()) || statements.empty() || statements.back().verb != Verb::turn)
        return;
    ++revision;
    script.pop_back();
    statements.pop_back();
    if (!effects.empty()) effects.pop_back();
}

SceneEffect JournalledScene::apply(const Statement& statement, ScriptLocale locale,
                                   std::optional<std::int64_t> atomsAffected) {
    ++mutations_;
    return scene_.apply(statement, locale, atomsAffected);
}

SceneEffect JournalledScene::replaceTrailingCamera(const Statement& statement) {
    const auto before = std::int64_t(scene_.script.size());
    SceneEffect effect = scene_.replaceTrailingCamera(statement);
    // Removing one line and writing one nets 0; a plain append of one line nets 1.
    mutations_ += std::int64_t(scene_.script.size()) - before;
    return effect;
}

void JournalledScene::dropTrailingTurn() {
    const auto before = std::int64_t(scene_.script.size());
    scene_.dropTrailingTurn();
    mutations_ -= before - std::int64_t(scene_.script.size());
}

void JournalledScene::replace(JournalledScene other) {
    // Worked out before the move, which overwrites the scene it compares with. From revision 7 the
    // result is 7 for the same figure and 8 for another; mutations_ comes over with the other
    // scene.
    other.scene_.figureRevision =
        scene_.figureRevision + (SceneState::drawsSameFigure(scene_, other.scene_) ? 0 : 1);
    *this = std::move(other);
}

bool JournalledScene::invariantHolds() const {
    return mutations_ == std::int64_t(scene_.script.size()) && mutations_ == std::int64_t(scene_.effects.size());
}

std::optional<Vec3> Spin::axis(const Statement& statement) {
    if (statement.verb != Verb::spin) return std::nullopt;
    if (text::lowercased(statement.object ? statement.object->text() : std::string()) == "nothing") return std::nullopt;
    if (const std::optional<std::string> about = statement.firstOperand(Modifier::Kind::aboutAxis)) {
        const std::string named = text::lowercased(*about);
        if (named == "x") return Vec3{1, 0, 0};
        if (named == "z") return Vec3{0, 0, 1};
    }
    // `y`, an unknown axis name and no name at all end here.
    return Vec3{0, 1, 0};
}

std::string Spin::name(const Vec3& axis) {
    if (axis.x != 0) return "x";
    return axis.z == 0 ? "y" : "z";
}

float Spin::radians(double secondsOfFrame) {
    // Half a second gives 12 degrees, about 0.209 radians.
    return float(secondsOfFrame * degreesPerSecond * std::numbers::pi / 180.0);
}

} // namespace quib
