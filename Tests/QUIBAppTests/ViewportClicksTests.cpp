/*
 * Checks that clicks, lasso drags and the viewport menu become statement text that names the
 * intended residues and that the parser accepts. Most tests drive ViewportClicks with a fake pick
 * source and gather what its callbacks report. The open-residues callback rewrites the script that
 * the next click receives, so a sequence of clicks carries its selection forward through that
 * script. Statements and the reason a click reached no residue collect in static members of
 * InteractionTest, which therefore have to be cleared between steps. The last test puts a drawn
 * engine frame in place of the fake and is skipped when no engine can be made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/ViewportClicks.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;

// Atoms: 0–1 LYS 45/A, 2 GLY 46/A, 3 ALA 47/A, 4 SER 50/A, 5 unnumbered ACE/A,
// 6 ALA 50/B; ids no statement can hold: 7 GLY 2 of chain "x y" and 8 GLY 47 of
// chain "A # B", which a statement would read as residue 47 of chain A.
Structure clicked() {
    // The order of the calls fixes the numbers the tests rely on. Atoms and residues count up as
    // they are added, so ACE is atom 5 but residue index 4, because LYS 45 holds two atoms.
    // Inserting a residue anywhere but at the end shifts the expected values below.
    return StructureBuilder("1ABC")
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .chain("A")
        .residue("LYS", 45)
        .atom("N", "N", 0, 0, 0)
        .atom("CA", "C", 1, 0, 0)
        .residue("GLY", 46)
        .atom("CA", "C", 2, 0, 0)
        .residue("ALA", 47)
        .atom("CA", "C", 3, 0, 0)
        .residue("SER", 50)
        .atom("CA", "C", 4, 0, 0)
        .residue("ACE")
        .atom("C", "C", 5, 0, 0)
        .chain("B")
        .residue("ALA", 50)
        .atom("CA", "C", 6, 0, 0)
        .chain("x y")
        .residue("GLY", 2)
        .atom("CA", "C", 7, 0, 0)
        .chain("A # B")
        .residue("GLY", 47)
        .atom("CA", "C", 8, 0, 0)
        .build();
}

// The id buffer as a table of pixels; the ray answers one atom everywhere.
struct FakePicks final : LivePicks {
    // Twice the 100 by 50 view that the lasso tests pass in, so the scaling from view points to
    // pixels shows up in the polygon.
    LayerHost::Size size{200, 100};
    // A pixel missing from the map is background.
    std::map<std::pair<int, int>, std::int64_t> ids;
    // Independent of the pixel and of the structure, so a test can also make the ray name an atom
    // the structure does not have.
    std::optional<std::int64_t> ray;
    // Returned for any polygon: the geometry of the loop is checked through lastPolygon, not
    // through which atoms come back.
    std::set<std::int64_t> lassoed;
    std::vector<Vec2> lastPolygon;
    std::vector<int> tolerances;

    LayerHost::Size drawableSize() const override { return size; }
    // The tolerance is recorded but not applied. Only the exact pixel in the table answers, so a
    // test has to click precisely where an atom was placed.
    std::optional<std::int64_t> idAt(int x, int y, int tolerance) override {
        tolerances.push_back(tolerance);
        const auto it = ids.find({x, y});
        if (it == ids.end()) return std::nullopt;
        return it->second;
    }
    std::set<std::int64_t> idsInside(const std::vector<Vec2>& polygon) override {
        lastPolygon = polygon;
        return lassoed;
    }
    std::optional<std::int64_t> rayAt(int, int, int, int, const Structure&) override { return ray; }
};

// A canvas wired as the window wires it: statements go through the road's
// harness observer, and the open residues become sticks in the script.
struct ClickTest : ::testing::Test {
    // inputs() passes the address of this member, so a test may assign another structure and the
    // next click reads that one.
    Structure structure = clicked();
    FakePicks picks;
    std::vector<Statement> script;
    // One entry for each callback, oldest first; back() is what the latest click left open.
    std::vector<std::vector<std::string>> opened;
    std::vector<std::optional<std::string>> pending;
    std::vector<std::string> refusals;
    // Engaged in SetUp and held until the fixture goes. The statement callback drops its text
    // whenever there is no current observer.
    std::optional<InteractionTest::Recording> recording;
    std::unique_ptr<ViewportClicks> clicks;

    void SetUp() override {
        InteractionTest::statements.clear();
        InteractionTest::clickWhyNot.reset();
        recording.emplace();
        ViewportClicks::Callbacks callbacks;
        callbacks.onStatement = [](const std::string& text) {
            if (auto* observer = SessionObserver::current()) observer->statementRan(text);
        };
        // Replaces the whole script with one `show … as sticks` line per open residue, the form
        // ViewportClicks::openedResidues reads back. An adding click can thus build on what the
        // previous click opened.
        callbacks.onOpenResidues = [this](const std::vector<std::string>& open) {
            opened.push_back(open);
            script.clear();
            for (const std::string& phrase : open) script.push_back(Canon::parse("show " + phrase + " as sticks"));
        };
        callbacks.onMeasurePending = [this](const std::optional<std::string>& label) { pending.push_back(label); };
        callbacks.onRefused = [this](const std::string& note) { refusals.push_back(note); };
        clicks = std::make_unique<ViewportClicks>(callbacks);
        // Atom k sits at pixel (10k, 5), so atom 6 is at (60, 5). Tests that need background use a
        // pixel off this row, such as (3, 90).
        for (std::int64_t atom = 0; atom < structure.atomCount(); ++atom) picks.ids[{int(atom) * 10, 5}] = atom;
    }
    // The list is static and outlives the fixture, so it is emptied for whichever test runs next.
    void TearDown() override { InteractionTest::statements.clear(); }

    ViewportClicks::Inputs inputs() { return {&picks, &structure, &script}; }
    void clickAtom(std::int64_t atom, bool adding = false) {
        clicks->handleViewportClick(int(atom) * 10, 5, adding, inputs());
    }
    const std::vector<std::string>& statements() const { return InteractionTest::statements; }
};

TEST_F(ClickTest, ClickSequencesBecomeSelectAndLookStatements) {
    struct Step {
        std::int64_t atom;
        bool adding;
        std::vector<std::string> statements;
        std::vector<std::string> open;
    };
    // The steps depend on each other. Adding SER 50 to LYS 45 gives a list within chain A, and
    // chain B then joins as a second phrase. Atom 0 is the other atom of LYS 45, so adding it
    // takes that residue out again. A plain click on SER 50, which is already open, closes
    // everything and writes `select nothing`. The last two steps show a plain click on a closed
    // residue opening it, and then another one replacing it.
    const std::vector<Step> steps = {
        {1, false, {"select residue 45 of chain A", "look at residue 45 of chain A"}, {"residue 45 of chain A"}},
        {4,
         true,
         {"select residues 45 and 50 of chain A", "look at residues 45 and 50 of chain A"},
         {"residue 45 of chain A", "residue 50 of chain A"}},
        {6,
         true,
         {"select residues 45 and 50 of chain A and residue 50 of chain B",
          "look at residues 45 and 50 of chain A and residue 50 of chain B"},
         {"residue 45 of chain A", "residue 50 of chain A", "residue 50 of chain B"}},
        {0,
         true,
         {"select residue 50 of chain A and residue 50 of chain B",
          "look at residue 50 of chain A and residue 50 of chain B"},
         {"residue 50 of chain A", "residue 50 of chain B"}},
        {4, false, {"select nothing"}, {}},
        {2, false, {"select residue 46 of chain A", "look at residue 46 of chain A"}, {"residue 46 of chain A"}},
        {3, false, {"select residue 47 of chain A", "look at residue 47 of chain A"}, {"residue 47 of chain A"}},
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        // Only the statements are reset, so the comparison sees this step alone while the script
        // keeps the open residues from the step before.
        InteractionTest::statements.clear();
        clickAtom(steps[k].atom, steps[k].adding);
        EXPECT_EQ(statements(), steps[k].statements) << "step " << k;
        EXPECT_EQ(opened.back(), steps[k].open) << "step " << k;
        // A click that lands on a nameable residue leaves no reason behind, even when it closes
        // the selection, as step 4 does.
        EXPECT_EQ(InteractionTest::clickWhyNot, std::nullopt) << "step " << k;
        for (const std::string& statement : statements()) EXPECT_TRUE(Canon::tryParse(statement)) << statement;
    }
    EXPECT_EQ(picks.tolerances.front(), 4);
}

TEST_F(ClickTest, ClicksThatReachNoResidueSayWhy) {
    struct Case {
        const char* name;
        int x, y;
        std::optional<std::int64_t> ray;
        bool withStructure;
        LayerHost::Size size;
        std::vector<std::string> statements;
        std::optional<std::string> why;
    };
    // Background and an atom past the structure both clear the selection with `select nothing`;
    // here the ray's 40 is beyond the nine atoms, 0 to 8. A missing structure, an unnumbered
    // residue or a drawable of zero width writes no statement at all, so the selection stays as it
    // was. At (60, 5) the table gives atom 6 and the ray atom 2, and the table's answer wins.
    const std::vector<Case> cases = {
        {"background",
         3,
         90,
         std::nullopt,
         true,
         {200, 100},
         {"select nothing"},
         "no atom at (3, 90): id buffer gave nothing, the ray gave nothing"},
        {"the ray's atom when the id buffer has none",
         3,
         90,
         2,
         true,
         {200, 100},
         {"select residue 46 of chain A", "look at residue 46 of chain A"},
         std::nullopt},
        {"the id buffer before the ray",
         60,
         5,
         2,
         true,
         {200, 100},
         {"select residue 50 of chain B", "look at residue 50 of chain B"},
         std::nullopt},
        {"an atom past the structure",
         3,
         90,
         40,
         true,
         {200, 100},
         {"select nothing"},
         "no atom at (3, 90): id buffer gave nothing, the ray gave 40"},
        {"no structure", 10, 5, std::nullopt, false, {200, 100}, {}, "no structure"},
        {"an unnumbered residue",
         50,
         5,
         std::nullopt,
         true,
         {200, 100},
         {},
         "residue index 4 has no author numbering to name it with"},
        {"no drawable", 10, 5, std::nullopt, true, {0, 100}, {}, "drawable is 0x100"},
    };
    for (const Case& c : cases) {
        InteractionTest::statements.clear();
        // Removes the sticks lines an earlier case left through the callback, so each case starts
        // with no residue open.
        script.clear();
        picks.ray = c.ray;
        picks.size = c.size;
        clicks->handleViewportClick(c.x, c.y, false, {&picks, c.withStructure ? &structure : nullptr, &script});
        EXPECT_EQ(statements(), c.statements) << c.name;
        EXPECT_EQ(InteractionTest::clickWhyNot, c.why) << c.name;
    }
    // The structure is present here, so the missing pick source alone has to account for the
    // reason.
    clicks->handleViewportClick(10, 5, false, {nullptr, &structure, &script});
    EXPECT_EQ(InteractionTest::clickWhyNot, "no engine");
}

TEST_F(ClickTest, AnAtomWhoseResidueIsOutsideTheTableSelectsNothing) {
    Structure broken = StructureBuilder().residue("GLY", 1).atom("CA", "C", 0, 0, 0).build();
    // The table has one residue, so the only valid index is 0. An index of 3 has to be caught
    // before the residue is looked up, and the click then counts as one on background, with its
    // own reason.
    broken.atoms.residueIndex = Column<std::int32_t>(std::vector<std::int32_t>{3});
    clicks->handleViewportClick(0, 5, false, {&picks, &broken, &script});
    EXPECT_EQ(statements(), std::vector<std::string>{"select nothing"});
    EXPECT_EQ(InteractionTest::clickWhyNot, "atom 0 has residue index 3, outside 0..<1");
}

TEST_F(ClickTest, MeasureToolPairsTwoClicksAndBackgroundCancels) {
    clicks->tool = Shell::Tool::measure;
    // The first click of a pair writes nothing; it only reports a label for the pending end. The
    // second click writes the statement and reports an empty label, which ends the pending state.
    clickAtom(1);
    EXPECT_TRUE(statements().empty());
    EXPECT_EQ(pending.back(), "LYS45/A");
    clickAtom(6);
    EXPECT_EQ(statements(),
              std::vector<std::string>{"measure distance between residue 45 of chain A and residue 50 of chain B"});
    EXPECT_EQ(pending.back(), std::nullopt);
    EXPECT_TRUE(Canon::tryParse(statements().back()));

    InteractionTest::statements.clear();
    clickAtom(2);
    // The pending end is kept as a residue index, not an atom: atom 2 belongs to GLY 46, the
    // second residue, hence 1.
    EXPECT_EQ(clicks->measureFrom(), 1);
    // Clicking background with a pending end drops that end and still writes `select nothing`,
    // just as it does with the select tool.
    clicks->handleViewportClick(3, 90, false, inputs());
    EXPECT_EQ(statements(), std::vector<std::string>{"select nothing"});
    EXPECT_EQ(clicks->measureFrom(), std::nullopt);
    EXPECT_EQ(pending.back(), std::nullopt);

    // Clicking one residue twice measures it against itself.
    InteractionTest::statements.clear();
    clickAtom(3);
    clickAtom(3);
    EXPECT_EQ(statements(),
              std::vector<std::string>{"measure distance between residue 47 of chain A and residue 47 of chain A"});
}

TEST_F(ClickTest, AChainIdNoStatementCanHoldIsRefusedWithANote) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {7, "Residue GLY2/x y cannot be selected by pointing: its chain id \"x y\" is not one plain word, so no "
            "statement can name it."},
        {8, "Residue GLY47/A # B cannot be selected by pointing: its chain id \"A # B\" is not one plain word, so no "
            "statement can name it."},
    };
    // The note goes to the callback and is also kept as the reason, and the residue is not opened.
    // Writing the statement instead would be wrong for atom 8, whose chain id would be read as
    // plain chain A.
    for (const auto& [atom, note] : cases) {
        refusals.clear();
        clickAtom(atom);
        EXPECT_TRUE(statements().empty()) << atom;
        EXPECT_EQ(refusals, std::vector<std::string>{note});
        EXPECT_EQ(InteractionTest::clickWhyNot, note);
        EXPECT_TRUE(opened.empty());
    }
    clicks->tool = Shell::Tool::measure;
    clickAtom(1);
    clickAtom(8);
    EXPECT_TRUE(statements().empty());
    // The loop leaves its last refusal in the list, and the second measuring click adds one more.
    // The first click, on LYS 45, is accepted and adds none.
    EXPECT_EQ(refusals.size(), 2u);
}

TEST(SelectionPhrase, SelectsExactlyOnlyWhenTheStatementReadsBackThoseResidues) {
    const Structure s = clicked();
    struct Case {
        std::string phrase;
        std::string chain;
        std::set<std::int64_t> numbers;
        bool exact;
    };
    // The phrase has to give back the whole set and nothing else. `residue 45` fails against {45,
    // 46} because it covers too little, and 99 fails because chain A has no such residue. The last
    // case has a chain id that itself reads as grammar: the text parses as two residues of two
    // chains, which is not residue 50 of one oddly named chain.
    const std::vector<Case> cases = {
        {"residue 45 of chain A", "A", {45}, true},
        {"residues 45 to 47 of chain A and residue 50 of chain A", "A", {45, 46, 47, 50}, true},
        {"residue 50 of chain B", "B", {50}, true},
        {"residue 45 of chain A", "A", {45, 46}, false},
        {"residue 99 of chain A", "A", {99}, false},
        {"residue 2 of chain x y", "x y", {2}, false},
        {"residue 47 of chain A # B", "A # B", {47}, false},
        {"residue 50 of chain B and residue 45 of chain A", "B and residue 45 of chain A", {50}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionPhrase::selectsExactly(c.phrase, s, c.chain, c.numbers), c.exact) << c.phrase;
    EXPECT_TRUE(SelectionPhrase::resolves("chain B", s));
    EXPECT_FALSE(SelectionPhrase::resolves("chain x y", s));
}

// One entry of one model, and an NMR entry whose twenty models repeat every residue.
TEST(SelectionPhrase, EveryResidueOfRealEntriesCanBeNamed) {
    for (const char* entry : {"1crn.cif", "1l2y.cif"}) {
        const Structure s = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / entry);
        ASSERT_GT(s.residueCount(), 19) << entry;
        std::int64_t named = 0;
        for (std::int64_t r = 0; r < s.residueCount(); ++r) {
            const Residue& residue = s.residues[std::size_t(r)];
            const std::optional<std::string> phrase = ResiduePhrase::of(r, s);
            // Takes every fifth residue and passes over those that have no phrase. The dereference
            // of authSeqID further down relies on a phrase implying an author number.
            if (!phrase || r % 5 != 0) continue;
            ++named;
            EXPECT_TRUE(SelectionPhrase::selectsExactly(
                *phrase, s, s.chains[std::size_t(residue.chainIndex)].authAsymID, {*residue.authSeqID}))
                << entry << ": " << *phrase;
        }
        // Keeps the loop from passing with nothing checked. At least 20 residues are required
        // above, so indices 0, 5, 10 and 15 offer four or more candidates.
        EXPECT_GT(named, 3) << entry;
    }
}

TEST(SelectionPhrase, RunsOfThreeOrMoreAreRanges) {
    // Two neighbours stay a list, as in `4 and 5`, and an empty set has no phrase. Among ranges of
    // equal length the lower numbers are kept: the last case has nine ranges, of which 40 to 43 is
    // the longest, so six of the eight short ones stay and 25 to 27 and 29 to 31 are spelled out
    // in the closing list.
    const std::vector<std::pair<std::set<std::int64_t>, std::optional<std::string>>> cases = {
        {{}, std::nullopt},
        {{7}, "residue 7 of chain A"},
        {{4, 5}, "residues 4 and 5 of chain A"},
        {{3, 4, 5}, "residues 3 to 5 of chain A"},
        {{3, 4, 5, 9}, "residues 3 to 5 of chain A and residue 9 of chain A"},
        {{-2, -1, 0, 1, 10, 11, 20, 21, 22},
         "residues -2 to 1 of chain A and residues 10 and 11 of chain A and residues 20 to 22 of chain A"},
        // A lasso chains at most eight phrases; a ninth puts every
        // number outside the seven longest ranges into one list.
        {{1, 2, 3, 5, 10, 11, 12, 14, 20, 21, 22, 24, 30, 31, 32, 34},
         "residues 1 to 3 of chain A and residue 5 of chain A and residues 10 to 12 of chain A and residue 14 of "
         "chain A and residues 20 to 22 of chain A and residue 24 of chain A and residues 30 to 32 of chain A and "
         "residue 34 of chain A"},
        {{1, 2, 3, 5, 10, 11, 12, 14, 20, 21, 22, 24, 30, 31, 32, 34, 40, 41, 42, 43},
         "residues 1 to 3 of chain A and residues 10 to 12 of chain A and residues 20 to 22 of chain A and residues "
         "30 to 32 of chain A and residues 40 to 43 of chain A and residues 5 and 14 and 24 and 34 of chain A"},
        {{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23, 25, 26, 27, 29, 30, 31, 40, 41, 42, 43},
         "residues 1 to 3 of chain A and residues 5 to 7 of chain A and residues 9 to 11 of chain A and residues 13 "
         "to 15 of chain A and residues 17 to 19 of chain A and residues 21 to 23 of chain A and residues 40 to 43 "
         "of chain A and residues 25 and 26 and 27 and 29 and 30 and 31 of chain A"},
    };
    for (const auto& [numbers, phrase] : cases) {
        EXPECT_EQ(SelectionPhrase::residues(numbers, "A"), phrase);
        // Every phrase is a statement subject that names just those residues of the chain.
        if (phrase) {
            const std::optional<Statement> statement = Canon::tryParse("select " + *phrase);
            ASSERT_TRUE(statement && statement->object) << *phrase;
            // Counts one chain filter for each part of the subject. A part without its own `of
            // chain A` would also take in residues with the same number in other chains.
            std::size_t ofChain = 0;
            for (const ObjectPhrase& part : statement->object->parts())
                for (const Filter& filter : part.nounPhrase()->filters()) ofChain += filter.canonical == "of chain A";
            EXPECT_EQ(ofChain, statement->object->parts().size()) << *phrase;
        }
    }
}

TEST_F(ClickTest, LassoSelectsTheResiduesOfTheLowestAtomsChain) {
    clicks->tool = Shell::Tool::lasso;
    struct Case {
        const char* name;
        std::set<std::int64_t> inside;
        std::vector<std::string> statements;
    };
    // The first numbered atom in ascending order fixes the chain, and atoms of other chains are
    // dropped: {6, 4, 2} starts at atom 2 in chain A, so atom 6 of chain B is left out. Atoms 0
    // and 1 share LYS 45, which is named once. Atom 99 is past the structure and is ignored. In
    // {8, 7} atom 7 comes first, and its chain `x y` cannot be written.
    const std::vector<Case> cases = {
        {"one chain, a run", {0, 1, 2, 3, 5}, {"select residues 45 to 47 of chain A"}},
        {"a run and one more", {1, 2, 3, 4}, {"select residues 45 to 47 of chain A and residue 50 of chain A"}},
        {"two chains: the lowest atom's", {6, 4, 2}, {"select residues 46 and 50 of chain A"}},
        {"an unnumbered first residue fixes no chain", {5, 6}, {"select residue 50 of chain B"}},
        {"no numbered residue", {5, 99}, {}},
        {"a chain no statement can hold", {8, 7}, {}},
    };
    for (const Case& c : cases) {
        InteractionTest::statements.clear();
        picks.lassoed = c.inside;
        for (const auto& [x, y] : {std::pair{10.0, 10.0}, {60.0, 12.0}, {30.0, 40.0}}) clicks->lassoDragged(x, y);
        // Three for every case, not a growing total, which also shows that the previous
        // finishLasso emptied the path.
        EXPECT_EQ(InteractionTest::lassoPathPoints, 3) << c.name;
        clicks->finishLasso(inputs(), 100, 50);
        EXPECT_EQ(statements(), c.statements) << c.name;
        EXPECT_TRUE(clicks->lasso().empty()) << c.name;
    }
    // Points of the view become pixels of the drawable, twice as wide here.
    EXPECT_EQ(picks.lastPolygon, (std::vector<Vec2>{{20, 20}, {120, 24}, {60, 80}}));
}

// 1aki's waters share chain A with the protein and are numbered after it, so
// a loop round the molecule meets many scattered runs: one statement still
// names exactly what it met.
TEST_F(ClickTest, ALassoOverManyScatteredRunsWritesOneStatementThatSelectsThem) {
    structure = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1aki.cif");
    clicks->tool = Shell::Tool::lasso;
    std::set<std::int64_t> numbers;
    picks.lassoed.clear();
    for (const Residue& residue : structure.residues) {
        // An unnumbered residue becomes 0 and is dropped by the n < 1 test along with any zero or
        // negative number.
        const std::int64_t n = residue.authSeqID.value_or(0);
        // The chain but for a few holes, and every third water.
        if (n < 1 || (n <= 129 ? n % 11 == 0 : n % 3 != 0)) continue;
        numbers.insert(n);
        // All atoms of a chosen residue go in; the upper end of the range is exclusive.
        for (std::int64_t atom = residue.atoms.lower; atom < residue.atoms.upper; ++atom) picks.lassoed.insert(atom);
    }
    // Leaving out the multiples of 11 keeps at most 118 of the numbers up to 129, so a count above
    // 130 proves that waters are part of the set.
    ASSERT_GT(numbers.size(), 130u);
    for (const auto& [x, y] : {std::pair{10.0, 10.0}, {60.0, 12.0}, {30.0, 40.0}}) clicks->lassoDragged(x, y);
    clicks->finishLasso(inputs(), 100, 50);
    // The streamed refusals.front() is evaluated only if the check fails, and then the list has an
    // entry to show.
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    ASSERT_EQ(statements().size(), 1u);
    const std::string& line = statements().front();
    ASSERT_TRUE(line.starts_with("select ")) << line;
    // Seven is the length of `select ` with its space, so the rest is the bare phrase. It must
    // read back as exactly the collected numbers, with no hole filled in and no water lost.
    EXPECT_TRUE(SelectionPhrase::selectsExactly(line.substr(7), structure, "A", numbers)) << line;
}

TEST_F(ClickTest, LassoNeedsThreePointsAndTheLassoTool) {
    // An atom is waiting inside the loop, so only the point count and the tool can keep a
    // statement from being written.
    picks.lassoed = {0};
    clicks->tool = Shell::Tool::lasso;
    clicks->lassoDragged(1, 1);
    clicks->lassoDragged(5, 5);
    clicks->finishLasso(inputs(), 100, 50);
    clicks->tool = Shell::Tool::select;
    // With the select tool the drags are not recorded at all. The empty path afterwards also shows
    // that the two points from the short lasso did not linger.
    for (int k = 0; k < 4; ++k) clicks->lassoDragged(k, k);
    EXPECT_TRUE(clicks->lasso().empty());
    clicks->finishLasso(inputs(), 100, 50);
    EXPECT_TRUE(statements().empty());
}

TEST(ViewportMenu, EntriesActOnTheSelectionOrThePolymer) {
    const ViewportMenu selected = ViewportMenu::make(std::string("residue 45 of chain A"), nullptr);
    EXPECT_EQ(selected.heading, "Selected: residue 45 of chain A");
    EXPECT_EQ(selected.showTitle, "Show residue 45 of chain A As");
    EXPECT_EQ(selected.show.size(), 12u);
    EXPECT_EQ(selected.show[6],
              (ViewportMenu::Entry{"Ball and Stick", "show residue 45 of chain A as ball and stick"}));
    EXPECT_EQ(selected.colourTitle, "Colour residue 45 of chain A");
    ASSERT_EQ(selected.colour.size(), 6u);
    EXPECT_EQ(selected.colour[0], (ViewportMenu::Entry{"By Chain", "colour residue 45 of chain A by chain"}));
    EXPECT_EQ(selected.colour[4].statement, "colour residue 45 of chain A by secondary structure");
    EXPECT_EQ(selected.hide, (ViewportMenu::Entry{"Hide residue 45 of chain A", "hide residue 45 of chain A"}));
    EXPECT_EQ(selected.lookAt, (ViewportMenu::Entry{"Look at residue 45 of chain A", "look at residue 45 of chain A"}));
    EXPECT_EQ(selected.selectNothing, (ViewportMenu::Entry{"Select Nothing", "select nothing"}));
    // Runs every entry of both lists through the parser, so a menu item whose text is not a
    // statement fails here even though only a few are spelled out above.
    for (const auto* entries : {&selected.show, &selected.colour})
        for (const ViewportMenu::Entry& entry : *entries)
            EXPECT_TRUE(Canon::tryParse(entry.statement)) << entry.statement;

    // With neither a selection nor a structure the menu falls back to the protein. A structure
    // whose only polymer is DNA changes the subject to the nucleic acid, as checked below.
    EXPECT_EQ(ViewportMenu::make(std::nullopt, nullptr).heading, "No selection \u2014 acting on the protein");
    const Structure dna = StructureBuilder()
                              .entity("1", EntityType::polymer, PolymerKind::dna)
                              .chain("A")
                              .residue("DA", 1)
                              .atom("P", "P", 0, 0, 0)
                              .build();
    const ViewportMenu nucleic = ViewportMenu::make(std::nullopt, &dna);
    EXPECT_EQ(nucleic.subject, "the nucleic acid");
    EXPECT_EQ(nucleic.hide.statement, "hide the nucleic acid");
}

TEST(ViewportClicks, OpenedResiduesAreTheResiduesShownAsSticks) {
    std::vector<Statement> script;
    for (const char* line :
         {"show residue 45 of chain A as sticks", "show the protein as cartoon", "show residue 9 of chain B as spheres",
          "show residue 45 of chain A as sticks", "show residues 3 to 5 of chain A as sticks",
          "colour residue 7 of chain A red", "show residue 12 of chain B as sticks"})
        script.push_back(Canon::parse(line));
    // Only single residues shown as sticks count: the range 3 to 5, the spheres, the cartoon and
    // the colour line are passed over. Script order is kept and so is the repeat of residue 45;
    // duplicates are not merged.
    EXPECT_EQ(ViewportClicks::openedResidues(script),
              (std::vector<std::string>{"residue 45 of chain A", "residue 45 of chain A", "residue 12 of chain B"}));
}

// The engine's live frame answers a click as the fake does: a drawn sphere's
// pixel names its atom, the ray through it finds an atom, and a lasso over the
// whole drawable holds it.
TEST(EnginePicks, AClickOnADrawnSphereSelectsItsResidue) {
    auto clock = std::make_shared<ManualClock>();
    MainActor::use(clock, std::make_shared<QueuedScheduler>(clock));
    const std::unique_ptr<CanvasEngine> engine = CanvasEngine::make();
    // make() returns null where there is no GL device, and the test then reports a skip instead of
    // a failure.
    if (!engine) GTEST_SKIP() << "no GL device";
    const Structure crambin = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif");
    JournalledScene journal;
    journal.apply(Canon::parse("show the protein as spheres"));
    const SceneState scene = journal.scene();
    Drawable drawable(engine->renderer().device() ? *engine->renderer().device() : *GLDevice::shared(), 96, 72);
    engine->host().resize(96, 72, 1);
    engine->apply(scene, crambin);
    CanvasEngine::FrameInputs frame;
    // The frame holds plain pointers, so the structure and the scene are named locals that last
    // through every drawFrame below.
    frame.structure = &crambin;
    frame.scene = &scene;
    engine->drawFrame(drawable, frame);

    EnginePicks picks(*engine);
    EXPECT_EQ(picks.drawableSize(), (LayerHost::Size{96, 72}));
    // A pixel inside a sphere's disc: it and the pixels two away show the same atom.
    std::optional<std::pair<int, int>> inside;
    std::optional<std::int64_t> centre;
    // The scan stops two pixels short of each edge so that the neighbours it probes stay inside
    // the 96 by 72 picture. Tolerance 0 asks for the exact pixel, because a wider search could
    // report an atom drawn next to it.
    for (int y = 2; y < 70 && !inside; ++y)
        for (int x = 2; x < 94 && !inside; ++x) {
            const auto id = picks.idAt(x, y, 0);
            if (!id) continue;
            bool same = true;
            for (const auto& [dx, dy] : {std::pair{-2, 0}, {2, 0}, {0, -2}, {0, 2}})
                same = same && picks.idAt(x + dx, y + dy, 0) == id;
            if (same) {
                inside = std::pair{x, y};
                centre = id;
            }
        }
    // Stops the test before either optional is dereferenced if no such pixel was found.
    ASSERT_TRUE(inside) << "spheres are drawn";
    ASSERT_LT(*centre, crambin.atomCount());
    const auto [x, y] = *inside;
    EXPECT_EQ(picks.rayAt(x, y, 96, 72, crambin), centre) << "the ray meets the sphere the id buffer shows";
    EXPECT_TRUE(picks.idsInside({{0, 0}, {96, 0}, {96, 72}, {0, 72}}).contains(*centre));
    EXPECT_EQ(picks.idAt(x, y, ViewportClicks::pickTolerance), centre);

    // The ray meets what each pixel shows, whatever the projection and the
    // shift that keeps the figure clear of the panels.
    struct View {
        const char* name;
        bool orthographic;
        double trailing, bottom;
    };
    // Kept so that each view starts from the same camera and no view inherits the shift or
    // projection of the one before. It also serves to restore the first picture at the end.
    const Camera drawn = engine->camera();
    for (const View& view :
         {View{"orthographic", true, 0, 0}, View{"perspective", false, 0, 0},
          View{"orthographic beside panels", true, 30, 20}, View{"perspective beside panels", false, 30, 20}}) {
        engine->camera() = drawn;
        engine->camera().isOrthographic = view.orthographic;
        ChromeInsets::trailing = view.trailing;
        ChromeInsets::bottom = view.bottom;
        engine->drawFrame(drawable, frame);
        // Both sides are yes-or-no values: the camera must be shifted exactly when a trailing
        // panel takes up room. This needs the frame just drawn with the new insets.
        EXPECT_EQ(engine->camera().viewportShift.x != 0, view.trailing != 0) << view.name;
        int shown = 0, met = 0;
        for (int py = 0; py < 72; ++py)
            for (int px = 0; px < 96; ++px)
                if (const auto id = picks.idAt(px, py, 0)) {
                    ++shown;
                    // Adds one when the ray names the same atom as the id buffer. Pixels where the
                    // buffer is empty are not counted either way.
                    met += picks.rayAt(px, py, 96, 72, crambin) == id;
                }
        // Makes the ratio below meaningful and rules out a division by zero.
        ASSERT_GT(shown, 200) << view.name;
        // A share is asked for, not full agreement, so up to a tenth of the shown pixels may
        // differ.
        EXPECT_GT(double(met) / shown, 0.9) << view.name << ": " << met << " of " << shown;
    }
    // The insets are static and would carry over into later tests. Camera and insets go back
    // together and the frame is drawn again, so that pixel (x, y) once more shows the atom found
    // at the start.
    ChromeInsets::trailing = ChromeInsets::bottom = 0;
    engine->camera() = drawn;
    engine->drawFrame(drawable, frame);

    std::vector<std::string> sent;
    // Only the statement callback is set. The other three are empty, so the click also has to cope
    // with callbacks nobody supplied.
    ViewportClicks clicks({[&](const std::string& text) { sent.push_back(text); }, {}, {}, {}});
    // An empty script means no residue is open, so the click selects the residue and does not
    // close it.
    const std::vector<Statement> script;
    clicks.handleViewportClick(x, y, false, {&picks, &crambin, &script});
    const std::string phrase = *ResiduePhrase::of(crambin.atoms.residueIndex[std::size_t(*centre)], crambin);
    EXPECT_EQ(sent, (std::vector<std::string>{"select " + phrase, "look at " + phrase}));
}

} // namespace
} // namespace quib
