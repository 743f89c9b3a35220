/*
 * Recognises short typed commands by matching whole phrases or exactly two words, ignoring case.
 * One path yields an action for the window; the other writes a pan sentence with absolute
 * coordinates, worked out from the camera values passed in. Both share the same pan verbs and
 * directions, and neither changes any state.
 */
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"

namespace quib {

namespace {

std::vector<std::string> lowerWords(std::string_view text) {
    // The views point into this copy, which must outlive the loop.
    const std::string lowered = text::lowercased(text);
    std::vector<std::string> words;
    for (std::string_view w : text::splitWords(lowered, " ")) words.emplace_back(w);
    return words;
}

} // namespace

const CommandLayer::Names& CommandLayer::panVerbs() {
    static const Names verbs{"pan", "move", "shift", "scroll"};
    return verbs;
}

const CommandLayer::Names& CommandLayer::panDirections() {
    static const Names directions{"left", "right", "up", "down"};
    return directions;
}

std::optional<CommandLayer::TypedAction> CommandLayer::typedAction(std::string_view text) {
    // Trimmed and lowered once, so the sets below need only lower-case phrases. The whole text
    // must match: "undo that" is an undo, "undo that line" is not.
    const std::string t = text::lowercased(text::trimmed(text));
    static const Names undoes{"undo", "undo that", "undo the last line"};
    static const Names redoes{"redo", "redo that"};
    static const Names opens{"show the sequence", "show sequence", "open the sequence"};
    static const Names closes{"hide the sequence", "hide sequence", "close the sequence"};
    if (undoes.contains(t)) return TypedAction::undo();
    if (redoes.contains(t)) return TypedAction::redo();
    if (opens.contains(t)) return TypedAction::sequence(true);
    if (closes.contains(t)) return TypedAction::sequence(false);
    const std::vector<std::string> words = lowerWords(t);
    // Both words must match, so "move left" is a pan while "move closer" falls through to none.
    if (words.size() == 2 && panVerbs().contains(words[0]) && panDirections().contains(words[1]))
        return TypedAction::pan(words[1]);
    return std::nullopt;
}

std::optional<std::string> CommandLayer::relativePan(std::string_view text, Vec3 target, Vec3 right, Vec3 up,
                                                     float halfHeight) {
    // Written as a negation so that NaN is turned away along with zero and negative heights.
    if (!(halfHeight > 0)) return std::nullopt;
    const std::vector<std::string> words = lowerWords(text);
    if (words.size() != 2 || !panVerbs().contains(words[0])) return std::nullopt;
    // The step scales with the visible height: a half height of 10 moves the target by 4.
    const float step = 0.4f * halfHeight;
    Vec3 direction;
    if (words[1] == "left")
        direction = -1.0f * right;
    else if (words[1] == "right")
        direction = right;
    else if (words[1] == "up")
        direction = up;
    else if (words[1] == "down")
        direction = -1.0f * up;
    else
        return std::nullopt;
    // With target (1, 2, 3), right (1, 0, 0) and a half height of 10, "pan right" gives (5, 2, 3).
    // Right and up are used as given, so their length scales the step.
    const Vec3 moved = target + direction * step;
    return "pan the view to " + coordinate(moved.x) + " " + coordinate(moved.y) + " " + coordinate(moved.z);
}

} // namespace quib
