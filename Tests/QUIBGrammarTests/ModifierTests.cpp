/*
 * Checks how the clauses that qualify a statement are read, at three depths. Whole lines go
 * through the canonical and refusal helpers, which pin the final wording; a second table stops at
 * the parsed Modifier values and shows the kind and operands behind that wording. The remaining
 * tests build a Parser straight from tokens and call single readers, so whatever the verb would
 * have settled has to be supplied by hand. Many rows come in near pairs because the same words can
 * form different clauses under different verbs.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "LineResults.hpp"

using namespace quib;
using namespace quib::testing;

namespace {

// Gives the modifiers in the order the parser stored them and lets a GrammarError through, so a
// caller that expects success has to catch it to say which line was refused.
std::vector<Modifier> modifiersOf(const std::string& line) { return Canon::parse(line).modifiers; }

TEST(ModifierClauses, CanonicalWording) {
    // The pairs own their text as std::string because several rows are joined with A at run time;
    // a const char* into such a temporary would dangle once the table was built. The verb matters
    // when adding rows: "by their names" stays as typed under "show" but becomes "with their
    // names" under "label".
    const std::vector<std::pair<std::string, std::string>> cases{
        // Styles, with "in" and a dropped article.
        {"show the protein as cartoon", "show the protein as cartoon"},
        {"show the protein in cartoon", "show the protein as cartoon"},
        {"show the ligand as a ball and stick", "show the ligand as ball and stick"},
        {"show the protein as cpk", "show the protein as spheres"},
        // Colours: after "in", bare after the object, and "to" for the colour verb.
        {"show the protein in red", "show the protein in red"},
        {"show the protein in waxy deep blue", "show the protein in waxy deep blue"},
        {"colour the ligand red", "colour the ligand in red"},
        {"colour the ligand to red", "colour the ligand in red"},
        // Transparency is always written with its comma.
        {"show the protein as cartoon, 50% transparent", "show the protein as cartoon, 50% transparent"},
        {"show the protein as cartoon 50% transparent", "show the protein as cartoon, 50% transparent"},
        // Properties: colour-by names for show and colour only.
        {"colour the protein by temperature factor from 20 to 80", "colour the protein by B-factor from 20 to 80"},
        {"colour the protein by residue index", "colour the protein by rainbow"},
        {"select the protein by temperature", "select the protein by temperature"},
        {"select the protein by plddt", "select the protein by pLDDT"},
        {"show the protein by 2", "show the protein by 2"},
        {"show the protein by 500 " + A + "2", "show the protein by 500 " + A + "2"},
        {"show the atoms by their names", "show the atoms by their names"},
        {"label the residues by their names", "label the residues with their names"},
        // Decorations and files.
        {"show the protein with yellow carbons", "show the protein with yellow carbons"},
        {"show the protein with deep blue hydrogens", "show the protein with deep blue hydrogens"},
        {"show the protein with outlines", "show the protein with outlines"},
        {"show the protein with style.json", "show the protein with style.json"},
        {"show the protein without shadows", "show the protein without shadows"},
        {"show the protein without ambient occlusion", "show the protein without ambient occlusion"},
        // Targets.
        {"align A with B", "align A to B"},
        {"compare A vs B", "compare A to B"},
        {"align A onto B", "align A to B"},
        {"align A against B", "align A to B"},
        // Two operands.
        {"measure the distance from the ligand to residue 45",
         "measure the distance between the ligand and residue 45"},
        {"measure the distance between the ligand and residue 45",
         "measure the distance between the ligand and residue 45"},
        // Directions, axes and durations.
        {"look at the ligand from the left", "look at the ligand from the left"},
        {"look at the ligand from left", "look at the ligand from the left"},
        {"spin around y", "spin about y"},
        {"spin about y", "spin about y"},
        {"spin about the axis 0 1 0", "spin about the axis 0 1 0"},
        {"spin for 10 seconds as sticks", "spin for 10 seconds as sticks"},
        // "at" clauses.
        {"show the map at 1.5 sigma", "show the map at 1.5 sigma"},
        {"export at 300 dpi", "export at 300 dpi"},
        {"show the ligand at 12", "show the ligand at 12"},
        // Names, presets and formats.
        {"export as an Nature single column", "export as a Nature single column"},
        {"export as a eLife single column", "export as an eLife single column"},
        {"export as a slide", "export as a slide"},
        {"export as PNG", "export as png"},
        {"export as cartoon", "export as cartoon"},
        {"save the view as figure1", "save the view as figure1"},
        // With-clauses: files and decimal decorations are written as typed.
        {"load settings with style.json", "load settings with style.json"},
        {"show the surface with a 1.2 " + A + " probe", "show the surface with a 1.2 " + A + " probe"},
        {"show the map with 3.5 " + A + " carve around the ligand",
         "show the map with 3.5 " + A + " carve around the ligand"},
        // What a carve goes around is a whole noun phrase, filters and all, and a clause may follow it.
        {"show the map with 2 " + A + " carve around the residues named RET",
         "show the map with 2 " + A + " carve around the residues named RET"},
        {"show the map with 2 " + A + " carve around the sidechains within 4 " + A + " of the ligand at 1.5 sigma",
         "show the map with 2 " + A + " carve around the sidechains within 4 " + A + " of the ligand at 1.5 sigma"},
    };
    // The expected text is itself parsed again, so a right-hand side must be a line the grammar
    // accepts and leaves alone. For example, "as cpk" gives "as spheres", and "show the protein as
    // spheres" must then give itself.
    for (const auto& [line, expected] : cases) EXPECT_TRUE(holdsInBothLocales(line, expected));
}

// Compares structure as well as wording, since two clauses can render alike and still differ in
// kind or operands. The text in each expected Modifier is the canonical clause, not the typed one:
// "from left" is stored as "from the left", with the bare operand "left".
TEST(ModifierClauses, KindsOperandsAndCommaFlag) {
    using Kind = Modifier::Kind;
    // The trailing true on the transparency row is the comma flag: it is set although the line was
    // typed without a comma, and the comma is not in the clause's own text. Operands are split
    // only where the kind needs it: "by B-factor from 20 to 80" yields three, while a carve keeps
    // its whole phrase as one, including an "and" inside it, and ends before "in blue".
    const std::vector<std::pair<std::string, std::vector<Modifier>>> cases{
        {"show the protein as cartoon 50% transparent",
         {Modifier(Kind::asStyle, "as cartoon", {"cartoon"}),
          Modifier(Kind::transparency, "50% transparent", {"50%"}, true)}},
        {"colour the protein by temperature factor from 20 to 80",
         {Modifier(Kind::byProperty, "by B-factor from 20 to 80", {"B-factor", "20", "80"})}},
        {"show the protein by 500 " + A + "2", {Modifier(Kind::byProperty, "by 500 " + A + "2", {"500 " + A + "2"})}},
        {"show the protein with yellow carbons",
         {Modifier(Kind::withDecoration, "with yellow carbons", {"yellow", "carbons"})}},
        {"show the protein with style.json", {Modifier(Kind::withFile, "with style.json", {"style.json"})}},
        {"load settings with styles/figure.v2.json",
         {Modifier(Kind::withFile, "with styles/figure.v2.json", {"styles/figure.v2.json"})}},
        // A dot inside a number is no file extension.
        {"show the surface with a 1.2 " + A + " probe",
         {Modifier(Kind::withDecoration, "with a 1.2 " + A + " probe", {"a 1.2 " + A + " probe"})}},
        {"show the map with 3.5 " + A + " carve around the ligand",
         {Modifier(Kind::withDecoration, "with 3.5 " + A + " carve around the ligand",
                   {"3.5 " + A + " carve around the ligand"})}},
        {"show the map with 2 " + A + " carve around the residues named RET and the ligand in blue",
         {Modifier(Kind::withDecoration, "with 2 " + A + " carve around the residues named RET and the ligand",
                   {"2 " + A + " carve around the residues named RET and the ligand"}),
          Modifier(Kind::inColour, "in blue", {"blue"})}},
        {"show the protein without shadows", {Modifier(Kind::withDecoration, "without shadows", {"shadows"})}},
        {"label the residues by their names", {Modifier(Kind::withDecoration, "with their names", {"names"})}},
        {"show the atoms by their names", {Modifier(Kind::byAtoms, "by their names", {"names"})}},
        {"align A with B", {Modifier(Kind::toTarget, "to B", {"B"})}},
        {"measure the distance from the ligand to residue 45",
         {Modifier(Kind::betweenAnd, "between the ligand and residue 45", {"the ligand", "residue 45"})}},
        {"look at the ligand from left", {Modifier(Kind::fromDirection, "from the left", {"left"})}},
        {"spin about the axis 0 1 0", {Modifier(Kind::aboutAxis, "about the axis 0 1 0", {"0", "1", "0"})}},
        {"spin for 10 seconds as sticks",
         {Modifier(Kind::forDuration, "for 10 seconds", {"10 seconds"}),
          Modifier(Kind::asStyle, "as sticks", {"sticks"})}},
        {"show the map at 1.5 sigma", {Modifier(Kind::atSigma, "at 1.5 sigma", {"1.5"})}},
        {"export at 300 dpi", {Modifier(Kind::atResolution, "at 300 dpi", {"300"})}},
        {"show the ligand at 12", {Modifier(Kind::atSize, "at 12", {"12"})}},
        {"export as an Nature single column",
         {Modifier(Kind::asName, "as a Nature single column", {"Nature single column"})}},
        {"save the view as figure1", {Modifier(Kind::asName, "as figure1", {"figure1"})}},
    };
    for (const auto& [line, expected] : cases) {
        // The catch sits inside the loop so that a refused row is reported with its line and the
        // later rows still run; an exception leaving the loop would end the test at the first
        // refusal.
        try {
            // Vector equality also checks the number and order of clauses, so "spin for 10 seconds
            // as sticks" must give the duration first and the style second.
            EXPECT_EQ(modifiersOf(line), expected) << line;
        } catch (const GrammarError& e) {
            ADD_FAILURE() << line << ": " << e.description();
        }
    }
}

TEST(ModifierClauses, RefusalsNameWhatWasExpected) {
    // In the "found" messages the quoted word is the token at which reading stopped, or "end" when
    // none is left. "spin about the axis 0 1" takes two numbers and then finds "end", while "0 x
    // 1" already stops at "x". After "as cartoon," the comma commits the parser to a transparency
    // percentage, so even a valid colour such as "red" is refused there.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"show the ligand as a sticky thing", "Expected a style, found \"a\"."},
        {"show the protein as cartoon, red", "Expected a transparency percentage, found \"red\"."},
        {"show the protein as cartoon,", "Expected a transparency percentage, found \"end\"."},
        {"show the protein 50% opaque", "Expected \"transparent\", found \"opaque\"."},
        {"export as Nature single column", "Expected a format, found \"Nature\"."},
        {"export as", "Expected a format, found \"end\"."},
        {"colour the ligand to the protein", "Expected a colour, found \"the\"."},
        {"spin about the axis 0 1", "Expected three numbers after \"the axis\", found \"end\"."},
        {"spin about the axis 0 x 1", "Expected three numbers after \"the axis\", found \"x\"."},
        {"spin for as", "Expected a duration after \"for\", found \"as\"."},
        {"spin for", "Expected a duration after \"for\", found \"end\"."},
        {"measure the distance between the ligand",
         "Statement ended while expecting \"and\" and a second operand after \"between\"."},
        {"measure the distance between the ligand foo and water", "Expected end of operand, found \"foo\"."},
        {"show the ligand at", "Statement ended while expecting the statement ends after \"at\"."},
        {"show the protein by", "Statement ended while expecting a property."},
        {"show the protein by 5%", "Expected a property, found \"5%\"."},
        // A word that begins no clause ends the modifiers and is left for the end check.
        {"show the protein as cartoon and", "Expected end of statement, found \"and\"."},
        {"show the ligand around y", "Expected end of statement, found \"around\"."},
    };
    // If a line is accepted after all, errorOf returns "parsed as: " with the canonical text, so
    // the mismatch shows how it was read.
    for (const auto& [line, expected] : cases) EXPECT_EQ(errorOf(line), expected) << line;
}

// An operand rendering as "x and y" would make the clause read "between x and y and water", where
// the text no longer tells which "and" separates the two sides. The parser therefore has to refuse
// it instead of storing it.
TEST(ModifierClauses, BetweenRefusesAFirstOperandThatIsAList) {
    // A single token whose text holds " and " stands for an operand that renders as a list.
    Parser p({Token::word("between"), Token::word("x and y"), Token::word("and"), Token::word("water")});
    try {
        // The verb is passed in directly because the token list holds only the clause, with no
        // statement in front of it.
        p.parseModifiers(Verb::measure);
        // Reached only when nothing was thrown; without it an accepted list would let the test
        // pass unnoticed.
        ADD_FAILURE() << "not refused";
    } catch (const GrammarError& e) {
        // The error value is compared whole, not just its message, so the factory's arguments must
        // match too: first what is allowed, then the operand that broke the rule.
        EXPECT_EQ(e, GrammarError::nothingMayFollow(
                         "one thing on each side of the \"and\" in \"between \u2026 and \u2026\" \u2014 to measure "
                         "from a list, select it and `call that` a name first",
                         "x and y"));
    }
}

// The head is a label for the clause kind, not always the word typed: "in cartoon" gives "as", and
// "from top" gives "from-direction". A nullopt means that no clause starts here, so the words stay
// available to whatever reads next.
TEST(ModifierHead, NamesTheClauseAheadWithoutMoving) {
    struct Case {
        std::string line;
        std::optional<std::string> head;
        // Tells the parser whether an object has already been read. A bare "red" counts as a
        // colour clause only then; with false it yields no head.
        bool afterObject = true;
        // Makes "around" a spelling of "about". Without it "around y" begins no clause, which
        // matches the refusal of "show the ligand around y" above.
        bool spin = false;
        // Lets "from" introduce the first of two operands. It is not enough alone: "from A to B"
        // gives "from-operand", but "from A" has no "to" and gives nothing.
        bool measure = false;
    };
    // Columns after the head are afterObject, spin and measure, in that order, and are left out
    // when the defaults serve. Several rows turn on the word after the first: "with outlines" is a
    // clause but "with plddt below 70" is not, and "without shadows" is one but "without water" is
    // not.
    const std::vector<Case> cases{
        {"", std::nullopt},
        {", 50% transparent", ","},
        {"50% transparent", "%"},
        {"as cartoon", "as"},
        {"for 5 seconds", "for"},
        {"through the ligand", "through"},
        {"around y", std::nullopt},
        {"around y", "about", true, true},
        {"from the left", "from-direction"},
        {"from top", "from-direction"},
        {"from A to B", std::nullopt},
        {"from A to B", "from-operand", true, false, true},
        {"from A", std::nullopt, true, false, true},
        {"in cartoon", "as"},
        {"in ball and stick", "as"},
        {"in red", "in"},
        {"in water", std::nullopt},
        {"in", std::nullopt},
        {"with outlines", "with"},
        {"with plddt below 70", std::nullopt},
        {"without shadows", "without-decoration"},
        {"without ambient occlusion", "without-decoration"},
        {"without water", std::nullopt},
        {"without sparkle", std::nullopt},
        {"without", std::nullopt},
        {"at 1.5 sigma", "at-sigma"},
        {"at 300 dpi", "at-resolution"},
        {"at 12", "at"},
        {"at frame 5", std::nullopt},
        {"red", "bare-colour"},
        {"red", std::nullopt, false},
        {"protein", std::nullopt},
        {"and water", std::nullopt},
    };
    for (const Case& c : cases) {
        Parser p(Lexer::tokenise(c.line));
        // No verb has been parsed here, so the flags that depend on it are set by hand before the
        // lookahead runs.
        p.verbIsSpin = c.spin;
        p.verbIsMeasure = c.measure;
        EXPECT_EQ(p.modifierHead(c.afterObject), c.head) << c.line;
        // Checked for rows with and without a head, because a lookahead that consumed tokens would
        // make the reader called after it miss the start of the clause.
        EXPECT_EQ(p.i, 0) << c.line;
    }
}

// Each reader is tried on input it should take and on input it should decline. A declined read
// must leave the position at the start, so that another reading can be tried on the same words.
TEST(ModifierReaders, PresetsPropertiesAndColouredDecorations) {
    Parser preset(Lexer::tokenise("a nature double column"));
    // The article is consumed but left out of the result, and the name comes back in its canonical
    // capitals whatever was typed.
    EXPECT_EQ(preset.matchJournalPreset(), "Nature double column");
    EXPECT_EQ(preset.i, 4);
    // A preset needs its article: "nature single column" is declined here, in line with the
    // refusal of "export as Nature single column", which asks for a format instead. An article
    // with no preset after it is declined as well.
    for (const std::string line : {"a sticky thing", "nature single column", "an"}) {
        Parser p(Lexer::tokenise(line));
        EXPECT_EQ(p.matchJournalPreset(), std::nullopt) << line;
        EXPECT_EQ(p.i, 0) << line;
    }

    Parser property(Lexer::tokenise("temperature factor from 20"));
    EXPECT_EQ(property.consumeColourProperty(), "B-factor");
    // Only the two words of the name are taken. "from 20" is left for the range, which is how "by
    // temperature factor from 20 to 80" ends up with separate operands.
    EXPECT_EQ(property.i, 2);
    Parser unknown(Lexer::tokenise("sparkle"));
    EXPECT_EQ(unknown.consumeColourProperty(), std::nullopt);
    EXPECT_EQ(unknown.i, 0);

    // The finish and the colour form one operand, "glossy red", and the decorated atoms the other.
    // The reader gets the words after "with", yet the clause text it builds includes "with" again.
    Parser decoration(Lexer::tokenise("glossy red hydrogens"));
    EXPECT_EQ(decoration.matchColouredDecoration(),
              Modifier(Modifier::Kind::withDecoration, "with glossy red hydrogens", {"glossy red", "hydrogens"}));
    EXPECT_EQ(decoration.i, 3);
    // These fail at different points: "yellow sticks" has a colour but no decoration that takes
    // one, "yellow" ends after the colour, and "outlines" has no colour at all.
    for (const std::string line : {"yellow sticks", "yellow", "outlines"}) {
        Parser p(Lexer::tokenise(line));
        EXPECT_EQ(p.matchColouredDecoration(), std::nullopt) << line;
        EXPECT_EQ(p.i, 0) << line;
    }
}

} // namespace
