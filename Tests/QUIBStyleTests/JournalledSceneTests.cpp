#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

using namespace quib;

namespace {

const char* const turn90 = "turn the view 90 degrees about y";
const char* const turn45 = "turn the view 45 degrees about x";
const char* const zoom30 = "zoom the view to 30 angstroms";
const char* const pan123 = "pan the view to 1 2 3";

JournalledScene journalOf(const std::vector<std::string>& lines) {
    JournalledScene journal;
    for (const std::string& line : lines) journal.apply(Canon::parse(line), ScriptLocale::enGB, 3);
    return journal;
}

// The lines the scene's statements render to, which must be its statement lines in order.
std::vector<std::string> statementLines(const SceneState& scene) {
    std::vector<std::string> lines;
    for (const Statement& statement : scene.statements) lines.push_back(statement.render(ScriptLocale::enGB));
    return lines;
}

std::vector<std::string> effectLines(const SceneState& scene) {
    std::vector<std::string> lines;
    for (const SceneEffect& effect : scene.effects) lines.push_back(effect.line());
    return lines;
}

} // namespace

// A camera line replaces the latest of its verb in the trailing camera run,
// taking that line's own effect with it, or is appended.
TEST(JournalledScene, CameraLinesReplaceTheirVerbInTheTrailingRun) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        const char* camera;
        std::vector<std::string> script;
        std::vector<std::string> effects;
        std::int64_t mutationsAdded;
    };
    const std::vector<Case> cases{
        {"an empty script takes the line", {}, turn90, {turn90}, {turn90}, 1},
        {"a turn replaces the turn", {turn90}, turn45, {turn45}, {turn45}, 0},
        {"a turn passes over a zoom", {turn90, zoom30}, turn45, {zoom30, turn45}, {zoom30, turn45}, 0},
        {"a zoom passes over a pan and a turn",
         {zoom30, pan123, turn90},
         zoom30,
         {pan123, turn90, zoom30},
         {pan123, turn90, zoom30},
         0},
        {"a show line ends the run",
         {turn90, "show the ligand"},
         turn45,
         {turn90, "show the ligand", turn45},
         {turn90, "show the ligand", turn45},
         1},
        {"an effectless line before the run shifts nothing",
         {"colour the background white", "show the ligand", turn90, zoom30},
         turn45,
         {"colour the background in white", "show the ligand", zoom30, turn45},
         {"show the ligand", zoom30, turn45},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalledScene journal = journalOf(c.before);
        const std::int64_t mutations = journal.mutations(), revision = journal.scene().revision;
        const SceneEffect effect = journal.replaceTrailingCamera(Canon::parse(c.camera));
        EXPECT_EQ(effect, SceneEffect(Canon::parse(c.camera).verb, c.camera, std::nullopt));
        EXPECT_EQ(journal.scene().script, c.script);
        EXPECT_EQ(statementLines(journal.scene()), c.script);
        EXPECT_EQ(effectLines(journal.scene()), c.effects);
        EXPECT_EQ(journal.mutations(), mutations + c.mutationsAdded);
        EXPECT_EQ(journal.scene().revision, revision + 2);
    }
}

TEST(JournalledScene, ReplacingAfterBindingLinesRemovesTheReplacedLinesOwnEffect) {
    JournalledScene journal;
    for (const Statement& statement :
         Script::parse("show the pocket\n   -> A:45-52\n   -> B:3\nturn the view 90 degrees about y").statements())
        journal.apply(statement);
    journal.replaceTrailingTurn(Canon::parse(turn45));
    EXPECT_EQ(effectLines(journal.scene()), (std::vector<std::string>{"show the pocket", turn45}));
    EXPECT_EQ(statementLines(journal.scene()), (std::vector<std::string>{"show the pocket", turn45}));
    EXPECT_EQ(journal.scene().script.size(), 4u);
    EXPECT_FALSE(journal.invariantHolds());
}

TEST(JournalledScene, ANonCameraStatementIsNotApplied) {
    JournalledScene journal = journalOf({turn90});
    const SceneState before = journal.scene();
    const SceneEffect effect = journal.replaceTrailingCamera(Canon::parse("show the ligand"));
    EXPECT_EQ(effect, SceneEffect(Verb::show, "show the ligand", std::nullopt));
    EXPECT_EQ(journal.scene(), before);
    EXPECT_EQ(journal.mutations(), 1);
}

TEST(JournalledScene, OnlyATrailingTurnIsDropped) {
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases{
        {{}, {}},
        {{turn90, zoom30}, {turn90, zoom30}},
        {{"show the ligand", pan123}, {"show the ligand", pan123}},
        {{"show the ligand", turn90}, {"show the ligand"}},
    };
    for (const Case& c : cases) {
        JournalledScene journal = journalOf(c.before);
        const auto removed = std::int64_t(c.before.size() - c.after.size());
        journal.dropTrailingTurn();
        EXPECT_EQ(journal.scene().script, c.after);
        EXPECT_EQ(statementLines(journal.scene()), c.after);
        EXPECT_EQ(journal.scene().effects.size(), c.after.size());
        EXPECT_EQ(journal.mutations(), std::int64_t(c.after.size()));
        EXPECT_EQ(journal.scene().revision, std::int64_t(c.before.size()) + removed);
        EXPECT_TRUE(journal.invariantHolds());
    }
}

TEST(JournalledScene, EarlyPathsBreakTheInvariant) {
    EXPECT_TRUE(journalOf({"show the ligand", turn90}).invariantHolds());
    EXPECT_FALSE(journalOf({"colour the background white"}).invariantHolds());
}

TEST(Spin, AxisNameAndRate) {
    const std::vector<std::pair<const char*, std::optional<Vec3>>> axes{
        {"spin nothing", std::nullopt},
        {"spin about y for 10 seconds", Vec3{0, 1, 0}},
        {"spin about x", Vec3{1, 0, 0}},
        {"spin about Z", Vec3{0, 0, 1}},
        {"spin about the axis 1 0 0", Vec3{0, 1, 0}},
        {"spin", Vec3{0, 1, 0}},
        {turn90, std::nullopt},
    };
    for (const auto& [line, axis] : axes) EXPECT_EQ(Spin::axis(Canon::parse(line)), axis) << line;

    EXPECT_EQ(Spin::name({0, 1, 0}), "y");
    EXPECT_EQ(Spin::name({0, 0, 1}), "z");
    EXPECT_EQ(Spin::name({1, 0, 1}), "x");
    EXPECT_EQ(Spin::radians(1.0), 0.41887903f);
    EXPECT_EQ(Spin::radians(0.0), 0.0f);
}
