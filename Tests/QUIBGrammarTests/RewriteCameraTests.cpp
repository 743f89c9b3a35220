/*
 * Checks token rewrites that turn loose phrasing into forms the grammar reads. A step is a Parser
 * member function that edits the token list t in place, so most tests run one through a member
 * pointer and compare the tokens that remain. Rows whose two texts are equal matter as much as the
 * others: they fix where a step must leave a line alone. The whole-line tests then show the steps
 * combined with parsing and rendering, and the refusals some of them raise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "LineResults.hpp"
#include "QUIBGrammar/Lexer.hpp"
#include "QUIBGrammar/Parser.hpp"

// The rewrite steps for the camera, pictures, loading and measurements: each
// step alone on a token list, then whole lines through the parser.

namespace quib {
namespace {

using testing::canonicalOf;
using testing::errorOf;
using testing::holdsInBothLocales;
using Cases = std::vector<std::pair<std::string, std::string>>;

// The tokens one step leaves, as their lower forms joined by blanks.
std::string afterStep(const std::string& line, void (Parser::*step)()) {
    Parser parser(Lexer::tokenise(line));
    parser.rawLine = line;
    (parser.*step)();
    std::string out;
    // Comparing lower forms hides differences of case. The joined text does not show token borders
    // either: a number token can hold "90 degrees" with its unit inside, so tests that care about
    // borders look at t itself.
    for (const Token& token : parser.t) out += (out.empty() ? "" : " ") + token.lower;
    return out;
}

// The line is printed on failure, since one call covers a whole table.
void expectStep(void (Parser::*step)(), const Cases& cases) {
    for (const auto& [line, expected] : cases) EXPECT_EQ(afterStep(line, step), expected) << line;
}

// The expected text comes from the same factory as the refusal, so these tests fix the quoted
// phrase and the kind of measurement but not the wording around them.
std::string measurementRefusal(const std::string& phrase, const std::string& kind) {
    return GrammarError::measurementNeedsTwo(phrase, kind).description();
}

// "around" becomes "about" even with nothing after it, but "the" and "axis" go only when both
// surround x, y or z: "about the x" and "about the q axis" stay. Every such phrase in the line is
// treated. After "show" the words are left alone, as the line is no turn.
TEST(RewriteTurnAxis, AroundBecomesAboutAndTheAxisWordsGo) {
    expectStep(&Parser::rewriteTurnAxis,
               {
                   {"rotate the protein around the y axis by 90", "rotate the protein about y by 90"},
                   {"spin about the x axis", "spin about x"},
                   {"turn around", "turn about"},
                   {"turn about the x axis about the z axis", "turn about x about z"},
                   {"rotate about the q axis", "rotate about the q axis"},
                   {"rotate about the x", "rotate about the x"},
                   {"show the protein around the y axis", "show the protein around the y axis"},
               });
}

TEST(RewriteTurnAxis, LongLineIsRewrittenThroughout) {
    std::string line = "spin";
    for (int k = 0; k < 5000; ++k) line += " around the x axis";
    Parser parser(Lexer::tokenise(line));
    parser.rewriteTurnAxis();
    // Each "around the x axis" shrinks from four tokens to two, so 5000 of them and the verb leave
    // 10001. The size is asserted first because the loop below reads pairs at k and k + 1,
    // starting after the verb.
    ASSERT_EQ(parser.t.size(), 1u + 2u * 5000u);
    for (std::size_t k = 1; k < parser.t.size(); k += 2) {
        EXPECT_EQ(parser.t[k].lower, "about");
        EXPECT_EQ(parser.t[k + 1].lower, "x");
    }
}

// What follows the picture word decides. After "take" the rest of the line is kept, while "render
// an image" is rewritten only when nothing follows. A file name counts by its last extension, in
// lower case, so "Figure.Final.TIFF" gives "tiff" and "notes.txt" is left alone. An article before
// a file name also prevents the change, and a bare "draw" or "take" stays as typed.
TEST(RewriteSaveAnImage, PicturesBecomeExportTheFigure) {
    expectStep(&Parser::rewriteSaveAnImage,
               {
                   {"take a picture", "export the figure"},
                   {"take the snapshot", "export the figure"},
                   {"take a screenshot of the protein", "export the figure of the protein"},
                   {"render an image", "export the figure"},
                   {"render an image of the protein", "render an image of the protein"},
                   {"draw the protein as cartoon", "show the protein as cartoon"},
                   {"render the protein", "render the protein"},
                   {"save an image", "export the figure"},
                   {"save the picture as pdf", "export the figure as pdf"},
                   {"save figure1.png", "export the figure as png"},
                   {"save Figure.Final.TIFF at once", "export the figure as tiff at once"},
                   {"save notes.txt", "save notes.txt"},
                   {"save a figure1.png", "save a figure1.png"},
                   {"save the view", "save the view"},
                   {"save the session", "save the session"},
                   {"take", "take"},
                   {"take the", "take the"},
                   {"draw", "draw"},
                   {"save", "save"},
               });
}

// An article before the format and a closing "file" or "format" are dropped, and a file name is
// cut to its extension. A session or a view keeps its tail, because there the words after "as" do
// not choose a picture format. In "as big as png" the first "as" has no format after it, and the
// line stays whole.
TEST(RewriteFormatTail, TheFormatAfterAsIsReducedToItsWord) {
    expectStep(&Parser::rewriteFormatTail, {
                                               {"save as png", "export as png"},
                                               {"export the figure as a PNG file", "export the figure as png"},
                                               {"export the figure as figure.pdf", "export the figure as pdf"},
                                               {"exp the figure as an svg format", "exp the figure as svg"},
                                               {"save the session as backup.png", "save the session as backup.png"},
                                               {"save the view as png", "save the view as png"},
                                               {"save as a picture", "save as a picture"},
                                               {"export the figure as", "export the figure as"},
                                               {"export the figure as a", "export the figure as a"},
                                               {"export the figure as big as png", "export the figure as big as png"},
                                               {"colour the figure as png", "colour the figure as png"},
                                           });
}

// The archive name has to be the last word, so "from the pdb archive" stays, and so does a "from"
// with nothing useful after it. Only loading lines are touched: the same tail after "show" is
// kept.
TEST(DropTheSourceAfterAnAccession, OnlyATrailingArchiveNameGoes) {
    expectStep(&Parser::dropTheSourceAfterAnAccession,
               {
                   {"load 1abc from the pdb", "load 1abc"},
                   {"fetch 4hhb from rcsb", "fetch 4hhb"},
                   {"load 1abc from alphafold", "load 1abc"},
                   {"load 1abc from the pdb archive", "load 1abc from the pdb archive"},
                   {"load 1abc from the", "load 1abc from the"},
                   {"load 1abc from", "load 1abc from"},
                   {"show 1abc from the pdb", "show 1abc from the pdb"},
               });
}

// The number is judged by value, so "4.0" joins as chi4, while 0, 5, 2.5, 1e300 and nan do not.
// One join is made per line: "chi 5 and chi 2" passes over the first and joins the second, but in
// "chi 1 and chi 2" the second stays as typed.
TEST(RewriteChiNumber, ChiAndAWholeNumberFromOneToFourJoin) {
    expectStep(&Parser::rewriteChiNumber, {
                                              {"measure chi 1 of residue 42", "measure chi1 of residue 42"},
                                              {"m chi 4.0", "m chi4"},
                                              {"measure chi 5 and chi 2", "measure chi 5 and chi2"},
                                              {"measure chi 1 and chi 2", "measure chi1 and chi 2"},
                                              {"measure chi 5", "measure chi 5"},
                                              {"measure chi 0", "measure chi 0"},
                                              {"measure chi 2.5", "measure chi 2.5"},
                                              {"measure chi 1e300", "measure chi 1e300"},
                                              {"measure chi nan", "measure chi nan"},
                                              {"measure chi", "measure chi"},
                                              {"show chi 1", "show chi 1"},
                                          });
}

// Joining the tokens is only an inner step: the finished statement writes the torsion with a blank
// again, as "chi 1". What it is measured on becomes a modifier instead of part of the object.
TEST(RewriteChiNumber, TheTorsionTakesItsTarget) {
    const Statement s = Canon::parse("measure chi 1 of the ligand");
    ASSERT_TRUE(s.object);
    EXPECT_EQ(s.object->payload(), "chi 1");
    ASSERT_EQ(s.modifiers.size(), 1u);
    EXPECT_EQ(s.modifiers[0], Modifier(Modifier::Kind::forTarget, "of the ligand", {"the ligand"}));
}

// Named sides map to an axis without a direction, so front and behind both give z. The side must
// end the line: "left side" and "top please" are not rewritten. "on" and "to" are dropped only
// when something follows them, and "the view" is added after "zoom" or "pan" only before a number.
// In "rotate y 90" the axis moves behind the angle.
TEST(RewriteCameraLeniency, LenientCameraFormsAreRewritten) {
    expectStep(&Parser::rewriteCameraLeniency, {
                                                   {"look down", "look along"},
                                                   {"look down the z axis", "look along the z axis"},
                                                   {"view from the top", "look along the y axis"},
                                                   {"view from above", "look along the y axis"},
                                                   {"view from the front", "look along the z axis"},
                                                   {"view from behind", "look along the z axis"},
                                                   {"view from the left", "look along the x axis"},
                                                   {"view from the left side", "view from the left side"},
                                                   {"view from the top please", "view from the top please"},
                                                   {"view from", "view from"},
                                                   {"view from the", "view from the"},
                                                   {"centre on the ligand", "centre the ligand"},
                                                   {"zoom to the ligand", "zoom the ligand"},
                                                   {"focus on", "focus on"},
                                                   {"look at the ligand", "look at the ligand"},
                                                   {"turn the view by 90", "turn the view 90"},
                                                   {"rotate y 90", "turn the view 90 degrees about y"},
                                                   {"Rotate Y 90", "turn the view 90 degrees about y"},
                                                   {"turn x 90 degrees", "turn x 90 degrees"},
                                                   {"zoom 20", "zoom the view 20"},
                                                   {"pan 1 2 3", "pan the view 1 2 3"},
                                                   {"rotate by 90", "rotate by 90"},
                                                   {"zoom", "zoom"},
                                                   {"pan", "pan"},
                                               });
}

// The angle token carries two versions of the number: a text cut to whole degrees and the exact
// value.
TEST(RewriteCameraLeniency, TurnByAnAxisWritesTheWholeDegreesAndKeepsTheValue) {
    const struct {
        std::string line;
        std::string raw;
        double value;
    } cases[]{
        {"turn x 45.5", "45 degrees", 45.5},
        {"rotate y -30.9", "-30 degrees", -30.9},
        {"turn z 1e300", "9223372036854775807 degrees", 1e300},
    };
    for (const auto& c : cases) {
        Parser parser(Lexer::tokenise(c.line));
        parser.rewriteCameraLeniency();
        // The six tokens are "turn", "the", "view", the angle with its unit, "about" and the axis,
        // which is why the angle is at index 3.
        ASSERT_EQ(parser.t.size(), 6u) << c.line;
        const Token& angle = parser.t[3];
        EXPECT_EQ(angle.kind, Token::Kind::number) << c.line;
        // The text is cut towards zero, so 45.5 gives 45 and -30.9 gives -30, and 1e300 stops at
        // the largest 64-bit integer.
        EXPECT_EQ(angle.raw, c.raw) << c.line;
        EXPECT_EQ(angle.lower, c.raw) << c.line;
        // The untouched value is what later rendering needs: the whole line "turn x 45.5" below
        // comes out with 45.5 degrees, not 45.
        EXPECT_EQ(angle.value, c.value) << c.line;
        EXPECT_EQ(angle.unit, "degrees") << c.line;
    }
    // Angles no integer can hold still parse.
    for (const char* line : {"turn x 1e30", "rotate y inf", "rotate y -inf", "rotate y nan"})
        EXPECT_EQ(errorOf(line).rfind("parsed as: turn the view ", 0), 0u) << line << ": " << errorOf(line);
}

// The refusal quotes only the verb and the direction, in lower case, and leaves out the rest of
// the line. Zooming is pointed to a distance, and "move", "pan" and "shift" to a point. A bare
// "pan" has no direction to refuse and meets the parser's ordinary error.
TEST(RewriteCameraLeniency, RelativeMovesAreRefusedWithTheAbsoluteForm) {
    const std::string zoomTo = "zoom the view to <N> angstroms";
    const std::string panTo = "pan the view to <x> <y> <z>";
    const Cases cases{
        {"zoom in", GrammarError::relativeCameraMove("zoom in", zoomTo).description()},
        {"Zoom In on the ligand", GrammarError::relativeCameraMove("zoom in", zoomTo).description()},
        {"move left", GrammarError::relativeCameraMove("move left", panTo).description()},
        {"pan closer", GrammarError::relativeCameraMove("pan closer", panTo).description()},
        {"shift up by 5", GrammarError::relativeCameraMove("shift up", panTo).description()},
        {"pan", "Expected \"the view\", found \"end\"."},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(errorOf(line), expected) << line;
}

// Some lines need more than one change. "turn the view 90 around the y axis" gets "about y" and a
// unit for its bare angle, and "save the picture as a PNG file" is changed both in its verb and
// object and in its format. Others end further from the step's own result, as "centre the ligand"
// is rendered "look at the ligand".
TEST(RewriteCameraLeniency, WholeLines) {
    const Cases cases{
        {"look down the z axis", "look along the z axis"},
        {"view from the top", "look along the y axis"},
        {"view from the front", "look along the z axis"},
        {"centre on the ligand", "look at the ligand"},
        {"turn the view by 90", "turn the view 90 degrees"},
        {"rotate y 90", "turn the view 90 degrees about y"},
        {"turn x 45.5", "turn the view 45.5 degrees about x"},
        {"turn the view 90 around the y axis", "turn the view 90 degrees about y"},
        {"spin about the x axis", "spin about x"},
        {"take a picture", "export the figure"},
        {"render an image", "export the figure"},
        {"save figure1.png", "export the figure as png"},
        {"save the picture as a PNG file", "export the figure as png"},
        {"save the view", "save the view"},
        {"save the session", "save the session"},
        {"draw the protein as cartoon", "show the protein as cartoon"},
        {"load 1abc from the pdb", "load 1abc"},
        {"fetch 4hhb from rcsb", "load 4hhb"},
    };
    for (const auto& [line, expected] : cases) EXPECT_TRUE(holdsInBothLocales(line, expected));
}

// The measurement has to come directly after the verb and an optional "the" or "all", so contacts
// named later in the line do not count. Spellings such as "h-bonds" and "h bonds" become "hydrogen
// bonds", and words between the measurement and "between" are kept. The step asks only for the
// word "between"; whether two sides follow is left to the parser.
TEST(RewriteShowAMeasurement, ShowingAMeasurementBetweenTwoThingsMeasuresIt) {
    expectStep(
        &Parser::rewriteShowAMeasurement,
        {
            {"show hydrogen bonds between", "measure hydrogen bonds between"},
            {"show the h-bonds between a and b", "measure hydrogen bonds between a and b"},
            {"show all hydrogen bond between a and b", "measure hydrogen bonds between a and b"},
            {"render h bonds of the ligand between a and b", "measure hydrogen bonds of the ligand between a and b"},
            {"show hydrogen", "show hydrogen"},
            {"show the", "show the"},
            {"show the ligand and its contacts between a and b", "show the ligand and its contacts between a and b"},
            {"hide hydrogen bonds", "hide hydrogen bonds"},
        });
    // Here the rewritten lines must also parse, and a plain "show the ligand" must come through as
    // a show.
    const Cases cases{
        {"show hydrogen bonds between the ligand and the protein",
         "measure hydrogen bonds between the ligand and the protein"},
        {"show the h-bonds between chain A and chain B", "measure hydrogen bonds between chain A and chain B"},
        {"display clashes between the ligand and the protein", "measure clashes between the ligand and the protein"},
        {"show the ligand", "show the ligand"},
    };
    for (const auto& [line, expected] : cases) EXPECT_TRUE(holdsInBothLocales(line, expected));
}

// The phrase is quoted as typed apart from blanks, since the double one in "display  hbonds"
// becomes single. The kind is the full name, so "hbonds" is reported as "hydrogen bonds". Naming
// one side, as in "of the ligand", is not enough to measure between two things.
TEST(RewriteShowAMeasurement, WithoutTwoSidesItIsRefusedQuotingTheLineAsTyped) {
    const Cases cases{
        {"show hydrogen bonds", measurementRefusal("show hydrogen bonds", "hydrogen bonds")},
        {"show all contacts of the ligand", measurementRefusal("show all contacts of the ligand", "contacts")},
        {"show any clashes", measurementRefusal("show any clashes", "clashes")},
        // The shorthand verb and the comma are quoted as typed, not as rewritten.
        {"display  hbonds", measurementRefusal("display hbonds", "hydrogen bonds")},
        {"s hbonds, please", measurementRefusal("s hbonds, please", "hydrogen bonds")},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(errorOf(line), expected) << line;
}

} // namespace
} // namespace quib
