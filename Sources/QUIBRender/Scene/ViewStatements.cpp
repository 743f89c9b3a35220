/*
 * Walks a script's statements in order and applies those that concern the view to one camera, so
 * each works on what the ones before it left. The report gathers a line for each change, and for a
 * view or subject that could not be found. A statement with a missing or unreadable operand is
 * passed over without a line. Saved views are whole camera copies in a map local to the call, and
 * the two name readers decide which statements touch that map.
 */
#include "QUIBRender/Scene/ViewStatements.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// The plain decimal reading of a single-precision number.
std::optional<float> number(std::string_view text) {
    // The whole text must be a number: "12" gives 12, while "12x", an empty string or a value too
    // large for a float gives none. from_chars ignores the locale, so the decimal mark is always a
    // point.
    float value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

bool savesTheSession(const Statement& statement) {
    return statement.object && statement.object->nounPhrase() &&
           statement.object->nounPhrase()->entity == Entity::session;
}

} // namespace

// Matches the closing "view" and a leading "the" in any case, but keeps the name's own case.
// Repeated spaces collapse because empty words are dropped. "the view" leaves no words and so
// names nothing.
std::optional<std::string> ViewStatements::viewName(const Statement& statement) {
    if (statement.verb != Verb::use || !statement.object || statement.object->kind() != ObjectPhrase::Kind::literal)
        return std::nullopt;
    std::vector<std::string> words;
    for (std::string_view word : text::splitWords(statement.object->payload(), " "))
        if (!word.empty()) words.emplace_back(word);
    if (words.empty() || text::lowercased(words.back()) != "view") return std::nullopt;
    words.pop_back();
    if (!words.empty() && text::lowercased(words.front()) == "the") words.erase(words.begin());
    std::string name = text::join(words, " ");
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> ViewStatements::savedName(const Statement& statement) {
    if (statement.verb != Verb::save || savesTheSession(statement)) return std::nullopt;
    return statement.firstOperand(Modifier::Kind::asName);
}

// Goes by the verb alone except for `use`, which counts when it names a view. A `save` of the
// session therefore also gives true here, though savedName returns none for it.
bool ViewStatements::isCameraStatement(const Statement& statement) {
    switch (statement.verb) {
    case Verb::turn:
    case Verb::pan:
    case Verb::zoom:
    case Verb::save:
    case Verb::lookAt: return true;
    case Verb::use: return viewName(statement).has_value();
    default: return false;
    }
}

std::vector<std::string> ViewStatements::apply(const std::vector<Statement>& statements, Camera& camera, float aspect,
                                               float padding, Camera::Fit fit, const Spheres& spheres) {
    std::vector<std::string> report;
    std::map<std::string, Camera> saved;
    for (const Statement& statement : statements) {
        switch (statement.verb) {
        case Verb::lookAt: {
            // An axis settles the statement: the subject is not read and nothing is framed.
            if (const auto axis = statement.firstOperand(Modifier::Kind::alongAxis)) {
                camera.lookAlong(*axis);
                report.push_back("look along the " + *axis + " axis");
                break;
            }
            if (!statement.object) break;
            const std::string text = statement.object->text();
            // Calling an empty std::function would throw, so a missing callback is treated as a
            // subject that selects nothing.
            const auto points = spheres ? spheres(*statement.object) : std::nullopt;
            if (!points) {
                report.push_back("look at " + text + " selects nothing");
                break;
            }
            // The side is set before the framing below, so frame works on a camera that already
            // faces the new way.
            if (const auto side = statement.firstOperand(Modifier::Kind::fromDirection)) {
                camera.lookFrom(*side);
                report.push_back("look at " + text + " from the " + *side);
            } else {
                report.push_back("look at " + text);
            }
            camera.frame(*points, aspect, padding, Camera::lookAtMinimumExtent, fit);
            break;
        }
        case Verb::use: {
            const auto name = viewName(statement);
            if (!name) break;
            // Restoring replaces the whole camera, undoing every turn, pan and zoom since the
            // save. An unknown name leaves the camera as it is.
            if (const auto found = saved.find(*name); found != saved.end()) {
                camera = found->second;
                report.push_back("use the " + *name + " view");
            } else {
                report.push_back("no view called " + *name + " has been saved");
            }
            break;
        }
        case Verb::turn: {
            const auto angleText = statement.firstOperand(Modifier::Kind::byAngle);
            const auto angle = angleText ? number(*angleText) : std::nullopt;
            const Modifier* about = statement.firstModifier(Modifier::Kind::aboutAxis);
            const auto axis = about ? Camera::axis(about->operands) : std::nullopt;
            if (!angle || !axis) break;
            const float degrees = angle.value_or(0);
            camera.turn(degrees, *axis);
            report.push_back("turn " + numbers::shortestFloat(degrees) + "° " + Camera::axisPhrase(*axis));
            break;
        }
        case Verb::pan: {
            const Modifier* to = statement.firstModifier(Modifier::Kind::toPoint);
            if (!to || to->operands.size() != 3) break;
            const auto x = number(to->operands[0]), y = number(to->operands[1]), z = number(to->operands[2]);
            if (!x || !y || !z) break;
            // Only the target is assigned here; the operands are reported as the script wrote
            // them, not as parsed.
            camera.target = {*x, *y, *z};
            report.push_back("pan to " + to->operands[0] + " " + to->operands[1] + " " + to->operands[2]);
            break;
        }
        case Verb::zoom: {
            const auto distanceText = statement.firstOperand(Modifier::Kind::toDistance);
            const auto value = distanceText ? number(*distanceText) : std::nullopt;
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // distances.
            if (!value || !(*value > 0)) break;
            // zoom takes a ratio, wanted distance over current distance: 30 Å asked at a distance
            // of 60 passes 0.5. The floor of 0.0001 keeps a zero distance from dividing by zero.
            camera.zoom(*value / std::max(camera.distance, 0.0001f));
            report.push_back("zoom to " + *distanceText + " Å");
            break;
        }
        case Verb::save: {
            const auto name = savedName(statement);
            if (!name) break;
            // Stores a copy, so later moves do not alter the saved view. Saving under the same
            // name again replaces the earlier one.
            saved.insert_or_assign(*name, camera);
            report.push_back("save the view as " + *name);
            break;
        }
        default: break;
        }
    }
    return report;
}

} // namespace quib
