/*
 * Exercises the scene record of a script session: the map settings it starts with, the text it
 * writes out, the phrases it recognises and the order in which it lists keyed entries. Tests set
 * its public fields directly and then call its queries, so no parser or renderer takes part.
 * Phrase checks are static and need no scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QUIBStyle/Script/SceneState.hpp"

using namespace quib;

TEST(SceneState, StartsEmptyWithTheDefaultMap) {
    const SceneState scene;
    EXPECT_EQ(scene.revision, 0);
    EXPECT_TRUE(scene.script.empty());
    EXPECT_EQ(scene.mapKind, MapKind::twoFoFc);
    EXPECT_EQ(scene.mapSigma, 1.0f);
    EXPECT_EQ(scene.mapSharpenB, 0.0f);
    EXPECT_FALSE(scene.ground);
    EXPECT_FALSE(scene.symmetryMateRadius);
    EXPECT_EQ(scene.statementCount(), 0);
    // With no author and no lines, the text is the stamp alone, without a trailing newline.
    EXPECT_EQ(scene.scriptText(std::nullopt, ScriptLocale::enGB), "# quib 0.1 \u00b7 locale en-GB");
}

TEST(SceneState, ScriptTextStampsTheLocaleButKeepsLinesAsWritten) {
    SceneState scene;
    // Script lines are stored text, so "colour" must survive under en-US, where only the stamp
    // changes. The rendered binding brings three leading spaces of its own, and the two added here
    // make the five expected below.
    scene.script = {"colour the protein in grey", "  " + FreezeBinding("the pocket", "A:45-52").render()};
    EXPECT_EQ(scene.scriptText("a planner", ScriptLocale::enUS),
              "# quib 0.1 \u00b7 locale en-US \u00b7 authored with a planner\n"
              "colour the protein in grey\n"
              "     -> the pocket = A:45-52");
}

TEST(SceneState, StatementCountLeavesOutBindingLines) {
    SceneState scene;
    // Five lines less two bindings leave three. The single leading space of the last line is not
    // enough to make it a binding, so it still counts.
    scene.script = {"show the protein as cartoon", "     -> A:1-20", "     -> B:1-20", "show the ligand", " one space"};
    EXPECT_EQ(scene.statementCount(), 3);
}

TEST(SceneState, PhraseTests) {
    struct Case {
        const char* text;
        bool labels, background, pronoun;
    };
    // Label phrases are trimmed and matched whole in either case, while the background phrase
    // ignores case but not a leading space.
    const std::vector<Case> cases{
        {"  ALL THE LABELS \t", true, false, false},
        {"every label", true, false, false},
        {"the labels please", false, false, false},
        {"Background", false, true, false},
        {" background", false, false, false},
        {"THE BACKGROUND", false, true, false},
        {"It", false, false, true},
        {"THEM", false, false, true},
        {"these", false, false, true},
        {"this", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SceneState::namesTheLabels(c.text), c.labels);
        EXPECT_EQ(SceneState::namesTheBackground(c.text), c.background);
        EXPECT_EQ(SceneState::isPronoun(c.text), c.pronoun);
    }
    EXPECT_EQ(SceneState::pronouns().size(), 5u);
}

TEST(SceneState, InOrderFollowsFirstAssertionAndPutsUnassertedKeysLast) {
    SceneState scene;
    // The number is the rank of the key, lowest first; "water" has none and so falls behind both
    // ranked keys.
    scene.assertionOrder = {{"the ligand", 0}, {"the protein", 1}};
    const SceneState::Keyed<std::string> styles{
        {"water", "spheres"}, {"the protein", "cartoon"}, {"the ligand", "sticks"}};
    const auto ordered = scene.inOrder(styles);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"the ligand", "sticks"}, {"the protein", "cartoon"}, {"water", "spheres"}};
    EXPECT_EQ(ordered, expected);
    // Keys match exactly: another letter case counts as never named.
    const SceneState::Keyed<std::string> frozen{{"The Ligand", "A:1"}, {"the protein", "A"}};
    EXPECT_EQ(scene.inOrder(frozen).front().first, "the protein");
}

TEST(SceneState, CopiesAreSnapshots) {
    SceneState scene;
    scene.styles["the protein"] = "cartoon";
    const SceneState snapshot = scene;
    scene.styles["the protein"] = "sticks";
    scene.revision = 4;
    EXPECT_EQ(snapshot.styles.at("the protein"), "cartoon");
    EXPECT_EQ(snapshot.revision, 0);
    EXPECT_NE(snapshot, scene);
}
