/*
 * Checks how short typed phrases become either an action (undo, redo, showing or hiding the
 * sequence, panning) or a complete pan sentence. typedAction needs only the text, while
 * relativePan also takes the camera's target, axes and half height, and turns a direction into
 * absolute coordinates. Both give nullopt for a phrase they do not hold, such as "pan left now".
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"

using namespace quib;

namespace {

using Action = CommandLayer::TypedAction;

TEST(CommandLayerTypedAction, RecognisedPhrases) {
    // Case, outer blanks and runs of spaces do not matter, but the words must match as a whole:
    // "REDO that" is held while "undo it" is not.
    const std::pair<const char*, std::optional<Action>> cases[] = {
        {"  Undo ", Action::undo()},
        {"undo the last line", Action::undo()},
        {"\tREDO that  ", Action::redo()},
        {"undo it", std::nullopt},
        {"open the sequence", Action::sequence(true)},
        {"Show Sequence", Action::sequence(true)},
        {"close the sequence", Action::sequence(false)},
        {"hide the sequence", Action::sequence(false)},
        {"scroll DOWN", Action::pan("down")},
        {"shift   left", Action::pan("left")},
        {"move up", Action::pan("up")},
        {"pan left now", std::nullopt},
        {"pan north", std::nullopt},
        {"move closer", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, action] : cases) EXPECT_EQ(CommandLayer::typedAction(text), action) << text;
}

TEST(CommandLayerTypedAction, RelativePansFromTheLiveCamera) {
    const Vec3 origin{0, 0, 0}, right{1, 0, 0}, up{0, 1, 0};
    struct Case {
        const char* text;
        Vec3 target;
        float halfHeight;
        std::optional<std::string> sentence;
    };
    // The step is 0.4 of the half height along right or up: 10 gives 4, and 2.5 gives 1. From x =
    // 1.234 a half height of 1 gives 1.634, written 1.63. A half height of zero or less gives no
    // sentence.
    const Case cases[] = {
        {"pan left", origin, 10, "pan the view to -4 0 0"},
        {"pan up", origin, 10, "pan the view to 0 4 0"},
        {"Scroll down", origin, 10, "pan the view to 0 -4 0"},
        {"pan right", origin, 2.5f, "pan the view to 1 0 0"},
        {"pan right", {1.234f, 0, 0}, 1, "pan the view to 1.63 0 0"},
        {"pan right", origin, 0, std::nullopt},
        {"pan right", origin, -1, std::nullopt},
        {"pan north", origin, 10, std::nullopt},
        {"zoom left", origin, 10, std::nullopt},
        {"pan left now", origin, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> sentence =
            CommandLayer::relativePan(c.text, c.target, right, up, c.halfHeight);
        EXPECT_EQ(sentence, c.sentence) << c.text;
        // The sentence is submitted in place of the typed text, so it must be a statement.
        if (sentence) {
            EXPECT_EQ(Canon::parse(*sentence).verb, Verb::pan) << *sentence;
        }
    }
}

TEST(CommandLayerTypedAction, PanWordSets) {
    // The comparison is exact, so adding or dropping a word in the layer fails here until the list
    // follows.
    EXPECT_EQ(CommandLayer::panVerbs(), (CommandLayer::Names{"move", "pan", "scroll", "shift"}));
    EXPECT_EQ(CommandLayer::panDirections(), (CommandLayer::Names{"down", "left", "right", "up"}));
}

} // namespace
