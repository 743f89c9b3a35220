/*
 * Drives a JournalledScene with parsed lines and compares its script, statements, effects and
 * counters with expectations written out by hand. Lines go through Canon::parse into apply, or
 * into the replaceTrailing calls when a view change takes the place of an earlier one. The script,
 * statement and effect lists can differ in length, since a line may have no effect and binding
 * lines are script lines without a statement of their own. Removing a line lowers mutations but
 * raises revision, while figureRevision follows only what the figure is drawn from.
 */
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

// Applies the lines in order to an empty journal, so that the case tables can give a starting
// scene as plain text.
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

// This list may be shorter than statementLines for the same scene, because a background colour
// line leaves no effect behind.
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
        // Net change: a replacement takes one line out and puts one in, which gives 0, while an
        // append gives 1.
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
        // Both counters must be read before the replacement, which changes the journal in place.
        const std::int64_t mutations = journal.mutations(), revision = journal.scene().revision;
        const SceneEffect effect = journal.replaceTrailingCamera(Canon::parse(c.camera));
        // The returned effect describes the new line alone and is the same whether that line
        // replaced another or was appended.
        EXPECT_EQ(effect, SceneEffect(Canon::parse(c.camera).verb, c.camera, std::nullopt));
        EXPECT_EQ(journal.scene().script, c.script);
        EXPECT_EQ(statementLines(journal.scene()), c.script);
        EXPECT_EQ(effectLines(journal.scene()), c.effects);
        EXPECT_EQ(journal.mutations(), mutations + c.mutationsAdded);
        // Revision rises by 2 even when nothing was replaced, so it can't be used to tell a
        // replacement from an append.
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
    // The show line, its two binding lines and the new turn make four script lines, against two
    // statements and two effects. That mismatch is why the invariant does not hold here.
    EXPECT_EQ(journal.scene().script.size(), 4u);
    EXPECT_FALSE(journal.invariantHolds());
}

// The call still returns an effect for the refused line, so a returned effect is no proof that the
// scene changed. The whole scene is compared, revision included.
TEST(JournalledScene, ANonCameraStatementIsNotApplied) {
    JournalledScene journal = journalOf({turn90});
    const SceneState before = journal.scene();
    const SceneEffect effect = journal.replaceTrailingCamera(Canon::parse("show the ligand"));
    EXPECT_EQ(effect, SceneEffect(Verb::show, "show the ligand", std::nullopt));
    EXPECT_EQ(journal.scene(), before);
    EXPECT_EQ(journal.mutations(), 1);
}

// Unlike a replacement, a drop does not look past other camera lines: a turn followed by a zoom
// stays. An empty journal is left as it is.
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
        // For the last case this is 2 - 1 = 1. Two applies and one drop then give revision 3,
        // while mutations falls back to 1.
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

// A background colour line adds to the script without adding an effect, and that alone is enough
// to make the invariant fail.
TEST(JournalledScene, EarlyPathsBreakTheInvariant) {
    EXPECT_TRUE(journalOf({"show the ligand", turn90}).invariantHolds());
    EXPECT_FALSE(journalOf({"colour the background white"}).invariantHolds());
}

TEST(Spin, AxisNameAndRate) {
    // A missing axis means the line starts no spin, as with "spin nothing" or a turn, even one
    // that names y. A bare "spin" gives y, and the axis letter may be upper case.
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
    // With x and z both set, x is the name given.
    EXPECT_EQ(Spin::name({1, 0, 1}), "x");
    // 0.41887903 radians is 24 degrees. The comparison is exact, so a change in the order of the
    // float arithmetic could break it.
    EXPECT_EQ(Spin::radians(1.0), 0.41887903f);
    EXPECT_EQ(Spin::radians(0.0), 0.0f);
}

// Whether a line changed the figure is read from the figure revision, not
// from a copy of the scene taken before it: the two must agree after every
// line, for lines that change each kind of value and lines that change none.
TEST(JournalledScene, TheFigureRevisionRisesExactlyWhenWhatTheFigureIsDrawnFromChanges) {
    // Order matters, as the lines share one journal: "hide the labels" has labels to hide only
    // because of the lines before it. Many lines come twice so that the second meets a scene
    // already in that state.
    const std::vector<std::string> lines = {
        "show the protein as cartoon",
        "show the protein as cartoon",
        "colour residue 5 in red",
        "colour residue 5 in red",
        "colour residue 5 in glossy red",
        "colour the protein by b factor from 10 to 40",
        "colour the protein by b factor from 10 to 40",
        "colour the protein in grey",
        "select the ligand",
        "colour it in orange",
        "call that pocket",
        "show the ligand as sticks with green carbons",
        "show the ligand with shadows",
        "show the ligand without shadows",
        "show the ligand without shadows",
        "show the protein as surface, 50% transparent",
        "show the protein as surface, 50% transparent",
        "hide the water",
        "hide the water",
        "show the water",
        "hide cartoons",
        "hide cartoons",
        "label the ligand",
        "label residue 7 with names",
        "hide the labels",
        "hide the labels",
        "show the map at 2 sigma",
        "show the map at 2 sigma",
        "hide the map",
        "sharpen the map by 20",
        "sharpen the map by 20",
        "show the unit cell",
        "show symmetry mates within 8 angstroms",
        "hide symmetry mates",
        "colour the background in black",
        "colour the background in black",
        turn90,
        turn90,
        zoom30,
        "select nothing",
        "select nothing",
    };
    JournalledScene journal;
    for (const std::string& line : lines) {
        const SceneState before = journal.scene();
        journal.apply(Canon::parse(line), ScriptLocale::enGB, 3);
        // Only a difference is asked for, not a step of 1. A revision that rose without a visible
        // change fails here just as one that stayed still through a change.
        EXPECT_EQ(journal.scene().figureRevision != before.figureRevision,
                  !SceneState::drawsSameFigure(before, journal.scene()))
            << line;
    }
    Statement bound = Canon::parse("colour the pocket in red");
    // The binding is set by hand on the parsed statement, so the frozen residues take part in the
    // comparison. The second round applies the same statement with the same binding.
    bound.bindings = {FreezeBinding(std::nullopt, "A:45-52")};
    for (const char* time : {"first", "again"}) {
        const SceneState before = journal.scene();
        journal.apply(bound, ScriptLocale::enGB, 3);
        EXPECT_EQ(journal.scene().figureRevision != before.figureRevision,
                  !SceneState::drawsSameFigure(before, journal.scene()))
            << time;
    }
    // The colour line before these ends the camera run, so the first turn is appended, the second
    // replaces it and the pan is appended. None of these paths may touch the figure revision.
    for (const char* line : {turn45, turn45, pan123}) {
        const SceneState before = journal.scene();
        journal.replaceTrailingCamera(Canon::parse(line));
        EXPECT_EQ(journal.scene().figureRevision, before.figureRevision) << line;
        EXPECT_TRUE(SceneState::drawsSameFigure(before, journal.scene())) << line;
    }
    EXPECT_EQ(journal.statementCount(), journal.scene().statementCount());
}

// A rebuild puts a fresh scene in the window's place: the revision goes on
// from the old one's, rising only when the fresh one draws another figure.
TEST(JournalledScene, AReplacedSceneCarriesTheFigureRevisionOn) {
    JournalledScene journal = journalOf({"show the protein as cartoon", "colour the ligand in red"});
    const std::int64_t drawn = journal.scene().figureRevision;
    // The incoming journal was built separately and has its own count. Equal content must keep the
    // old number, so that nothing is taken as redrawn.
    journal.replace(journalOf({"show the protein as cartoon", "colour the ligand in red"}));
    EXPECT_EQ(journal.scene().figureRevision, drawn);
    journal.replace(journalOf({"show the protein as cartoon"}));
    EXPECT_EQ(journal.scene().figureRevision, drawn + 1);
    // An empty scene still draws another figure than the cartoon did, so the count goes on to
    // drawn + 2 and does not restart at zero.
    journal.replace(JournalledScene{});
    EXPECT_EQ(journal.scene().figureRevision, drawn + 2);
    EXPECT_EQ(journal.statementCount(), 0);
}
