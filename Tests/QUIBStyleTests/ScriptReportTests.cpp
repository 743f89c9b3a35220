/*
 * Covers the text report that lets two runs of one script, app and cli, be compared. Outcome lines
 * and a geometry line are rendered to text and parsed back, and the divergence functions then turn
 * two parsed results into readable differences. Parsing skips lines it does not recognise, so a
 * report may carry headers and blank lines around the data.
 */
#include "QUIBStyle/Script/ScriptReport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quib {
namespace {

using ScriptReport::Geometry;
using ScriptReport::Line;
using ScriptReport::Outcome;

TEST(ScriptReport, OutcomesReadOnlyTheirExactWords) {
    const std::vector<std::string_view> words{"applied", "recorded", "said", "refused", "silent"};
    // This must be an ASSERT, because the loop indexes allCases by the positions in words, and a
    // shorter list would be read past its end.
    ASSERT_EQ(Outcome::allCases().size(), words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        EXPECT_EQ(Outcome::allCases()[k].rawValue(), words[k]);
        EXPECT_EQ(Outcome::fromRawValue(words[k]), Outcome::allCases()[k]);
    }
    EXPECT_EQ(Outcome::fromRawValue("Applied"), std::nullopt);
    EXPECT_EQ(Outcome::fromRawValue("applied "), std::nullopt);
}

// The statement starts in the tenth column: the longest word, "recorded", has eight letters and
// one space after it, so "said" gets five spaces. An atom count follows two spaces, and a count of
// 0 is printed, unlike an absent one. Both applied and recorded lines count as applied.
TEST(ScriptReport, LinesRenderInTheOutcomeColumnAndReadBack) {
    struct Case {
        Line line;
        std::string rendered;
        bool applied;
    };
    const Case cases[] = {
        {{Outcome::recorded, "show the protein as cartoon", std::nullopt},
         "recorded show the protein as cartoon",
         true},
        {{Outcome::recorded, "show the protein as cartoon", 1234}, "recorded show the protein as cartoon  1234", true},
        {{Outcome::applied, "colour the ligand in red", 0}, "applied  colour the ligand in red  0", true},
        {{Outcome::said, "count the waters", std::nullopt}, "said     count the waters", false},
        {{Outcome::refused, "frobnicate", std::nullopt}, "refused  frobnicate", false},
        {{Outcome::silent, "select the \u00C5ngstr\u00F6m set", -3},
         "silent   select the \u00C5ngstr\u00F6m set  -3",
         false},
    };
    // The heading, the blank line and the closing geometry line are there to be skipped, so parse
    // must return just the six case lines in order.
    std::string report = "script demo.quib: 6 lines\n\n";
    std::vector<Line> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rendered);
        EXPECT_EQ(c.line.rendered(), c.rendered);
        EXPECT_EQ(c.line.applied(), c.applied);
        report += c.rendered + "\n";
        lines.push_back(c.line);
    }
    report += "geometry atoms=10 visible=5 ribbon=0 colours=2 composed=0\n";
    EXPECT_EQ(ScriptReport::parse(report), lines);
}

TEST(ScriptReport, ParseTakesTheLastDoubleSpaceBeforeADecimalAsTheAtomCount) {
    struct Case {
        std::string text;
        std::string statement;
        std::optional<std::int64_t> atoms;
    };
    // Only the text after the last double space can be a count, and only if all of it is a signed
    // whole number. In "label residue  10  42" that gives 42 and leaves the earlier gap in the
    // statement; "10 x" and "1e3" fail, so they stay part of it. Blanks at either end of the
    // statement are dropped, and a bare outcome word gives an empty one.
    const Case cases[] = {
        {"applied  label residue  10  42", "label residue  10", 42},
        {"applied  label residue  10 x", "label residue  10 x", std::nullopt},
        {"applied  show water  +7", "show water", 7},
        {"applied  show water  1e3", "show water  1e3", std::nullopt},
        {"applied  show water  ", "show water", std::nullopt},
        {"applied \t show water\t", "show water", std::nullopt},
        {"said", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Line> lines = ScriptReport::parse(c.text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].statement, c.statement);
        EXPECT_EQ(lines[0].atoms, c.atoms);
    }
    // An outcome word counts only at the very start of a line, so the indented "applied x" is
    // passed over.
    EXPECT_TRUE(ScriptReport::parse("script 3 lines\n  applied x\nOK\n").empty());
}

TEST(ScriptReport, GeometryLineReadsOnlyWhenWhole) {
    // The five values are atoms, visible, ribbon, colours and composed, in that order; the total
    // adds the first and last, 120 + 30 = 150.
    const Geometry g{120, 100, 3456, 7, 30};
    EXPECT_EQ(g.rendered(), "geometry atoms=120 visible=100 ribbon=3456 colours=7 composed=30");
    EXPECT_EQ(g.totalAtoms(), 150);
    struct Case {
        std::string text;
        std::optional<Geometry> geometry;
    };
    // The first geometry line decides alone: when it lacks a field, the whole line after it is not
    // tried. Fields may come in another order, the first of a repeated field wins (atoms=1, not
    // 9), and names match whole, so "visibles=4" does not stand in for visible. An indented line
    // is not a geometry line.
    const Case cases[] = {
        {"applied  show water\n" + g.rendered() + "\n", g},
        {g.rendered() + "\ngeometry atoms=1 visible=1 ribbon=1 colours=1 composed=1", g},
        {"geometry atoms=1 visible=1 ribbon=1 colours=1\n" + g.rendered(), std::nullopt},
        {"geometry atoms=1 visible=x ribbon=1 colours=1 composed=1", std::nullopt},
        {"geometry composed=2 atoms=1 visible=1 ribbon=1 colours=1 atoms=9", Geometry{1, 1, 1, 1, 2}},
        {"geometry  atoms=1 visibles=4 visible=2 ribbon=0 colours=-1 composed=0", Geometry{1, 2, 0, -1, 0}},
        {"  geometry atoms=1 visible=1 ribbon=1 colours=1 composed=1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Geometry::parse(c.text), c.geometry);
    }
}

TEST(ScriptReport, LineDivergencesInStatementOrder) {
    const std::vector<Line> app{
        {Outcome::applied, "show water", 10},
        {Outcome::recorded, "colour the ligand in red", 5},
        {Outcome::said, "count the waters", std::nullopt},
        {Outcome::applied, "show the protein", 1},
        {Outcome::refused, "show the protein", 99}, // a repeat: the first line counts
    };
    const std::vector<Line> cli{
        {Outcome::recorded, "show water", 12},
        {Outcome::refused, "colour the ligand in red", 7},
        {Outcome::applied, "zoom the view to 40 angstroms", std::nullopt},
        {Outcome::applied, "show the protein", 1},
    };
    // A report compared with itself agrees even though "show the protein" occurs twice with
    // different outcomes and counts.
    EXPECT_TRUE(ScriptReport::divergences(app, app).empty());
    // Differences come sorted by statement text, not by position in either report, with the
    // outcome before the atom count. Applied against recorded is no outcome difference, so "show
    // water" reports only 10 against 12 atoms.
    EXPECT_EQ(ScriptReport::divergences(app, cli),
              (std::vector<std::string>{
                  "`colour the ligand in red` \u2014 app recorded, cli refused",
                  "`colour the ligand in red` \u2014 app touched 5 atoms, cli 7",
                  "`count the waters` \u2014 the cli did not report it at all",
                  "`show water` \u2014 app touched 10 atoms, cli 12",
                  "`zoom the view to 40 angstroms` \u2014 the app did not report it at all",
              }));
}

TEST(ScriptReport, GeometryDivergences) {
    const Geometry plain{100, 80, 500, 4, 0};
    struct Case {
        std::string name;
        std::optional<Geometry> app, cli;
        std::vector<std::string> lines;
    };
    // Atoms are compared by total, so 100 + 20 equals 120 + 0 and passes. Once either side has
    // composed atoms, visible atoms and colours are no longer compared, but ribbon triangles still
    // are, as 500 against 501 shows.
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, {}},
        {"one absent", plain, std::nullopt, {"only one binary reported its geometry"}},
        {"the same", plain, plain, {}},
        {"everything differs",
         plain,
         Geometry{90, 70, 400, 3, 0},
         {"atoms in the figure: app 100 (100 + 0 composed), cli 90 (90 + 0 composed)", "visible atoms: app 80, cli 70",
          "ribbon triangles: app 500, cli 400", "distinct colours: app 4, cli 3"}},
        {"composed atoms silence visible and colours", Geometry{100, 80, 500, 4, 20}, Geometry{120, 70, 500, 3, 0}, {}},
        {"same total, different split",
         Geometry{100, 80, 500, 4, 20},
         Geometry{110, 80, 501, 4, 10},
         {"ribbon triangles: app 500, cli 501"}},
        {"only visible atoms differ", plain, Geometry{100, 81, 500, 4, 0}, {"visible atoms: app 80, cli 81"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptReport::divergences(c.app, c.cli), c.lines);
    }
}

} // namespace
} // namespace quib
