/*
 * Checks the parser's colour rewrites, first one step at a time and then over whole lines. A step
 * is a member function of Parser that edits the token list `t` in place, so the helpers take a
 * pointer to it, run it on a freshly tokenised line and join the lower-case forms for comparison.
 * Each table pairs a typed line with its result, and a pair of equal texts says that the line must
 * be left alone. The tests that go through holdsInBothLocales and Canon::parse show what the steps
 * make of a line together.
 */
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBGrammar/Lexer.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "LineResults.hpp"

using namespace quib;
using namespace quib::testing;

namespace {

using Pass = void (Parser::*)();
using Cases = std::vector<std::pair<std::string, std::string>>;

// The tokens' lower-case forms after one step alone, so a case shows what
// that step does whatever the other steps make of the line.
std::string afterPass(Pass pass, const std::string& line) {
    Parser p(Lexer::tokenise(line));
    (p.*pass)();
    std::string out;
    // Punctuation is a token too, so an untouched "red, , the" reads back as "red , , the".
    for (const Token& T : p.t) {
        if (!out.empty()) out += ' ';
        out += T.lower;
    }
    return out;
}

void expectPass(Pass pass, const Cases& cases) {
    // EXPECT rather than ASSERT lets the remaining pairs run after a mismatch.
    for (const auto& [line, expected] : cases) EXPECT_EQ(afterPass(pass, line), expected) << line;
}

// Nothing is put between the copies, so a piece brings its own leading space: repeated(" in", 2)
// gives " in in".
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

// A lone verb has no neighbour to look at, so a step that read the next token without checking the
// length would run past the end here.
TEST(ColourRewrites, LinesOfOneTokenAreLeftAlone) {
    for (Pass pass : {&Parser::dropColouredParticiple, &Parser::rewriteJoinedModifiers, &Parser::rewriteColourClause,
                      &Parser::rewriteBareColourBy})
        for (const char* line : {"colour", "Color", "show"}) {
            Parser p(Lexer::tokenise(line));
            // This has to be a copy, because the step edits p.t in place.
            const std::vector<Token> before = p.t;
            (p.*pass)();
            EXPECT_EQ(p.t, before) << line;
        }
}

// The participle goes and a bare colour after it gains "in", while a preposition already there is
// kept, so "coloured in red" and "coloured by chain" just lose their first word. The line with two
// participles shows that the scan goes on after a hit.
TEST(ColourRewrites, ColouredAfterShowBecomesAColourClause) {
    expectPass(&Parser::dropColouredParticiple,
               {
                   {"show the ligand coloured red", "show the ligand in red"},
                   {"show the ligand colored light blue", "show the ligand in light blue"},
                   {"show the ligand coloured in red", "show the ligand in red"},
                   {"show the protein as cartoon coloured by chain", "show the protein as cartoon by chain"},
                   {"show the ligand coloured by chain coloured in red", "show the ligand by chain in red"},
                   // Only from the third word on, only before something, only after "show".
                   {"show coloured atoms", "show coloured atoms"},
                   {"show coloured red", "show coloured red"},
                   {"show the ligand coloured", "show the ligand coloured"},
                   {"show the ligand coloured nicely", "show the ligand coloured nicely"},
                   {"hide the ligand coloured red", "hide the ligand coloured red"},
               });
}

// What follows a joined "by" comes out under the property's full name: "byelem" and "byatom" both
// give "by element". A joined "non" becomes "atoms not in" plus the entity, with "the" for protein
// and ligand but not for water. A following "atoms" is absorbed, since the new phrase brings its
// own; otherwise "non-protein atoms" would end as "atoms not in the protein atoms".
TEST(ColourRewrites, JoinedWordsAreSplit) {
    expectPass(&Parser::rewriteJoinedModifiers,
               {
                   {"colour the protein bychain", "colour the protein by chain"},
                   {"colour bychains", "colour by chain"},
                   {"colour byelem", "colour by element"},
                   {"colour the ligand byatom", "colour the ligand by element"},
                   {"colour bybfactor", "colour by B-factor"},
                   {"show non-protein atoms", "show atoms not in the protein"},
                   {"hide nonwater", "hide atoms not in water"},
                   {"show nonprotein and non-water", "show atoms not in the protein and atoms not in water"},
                   // Only one "atoms" belongs to the joined word.
                   {"hide non-ligand atoms atoms", "hide atoms not in the ligand atoms"},
                   // "non" that names no entity stays a word of its own.
                   {"show non-polar residues", "show non-polar residues"},
                   {"show nonpolar residues", "show nonpolar residues"},
                   {"show nonx", "show nonx"},
                   {"show non-", "show non-"},
                   {"show non", "show non"},
               });

    // The property keeps the capital the table writes, in both forms.
    Parser p(Lexer::tokenise("colour byb"));
    p.rewriteJoinedModifiers();
    // ASSERT ends the test on a wrong size, so the indexing below stays within the vector.
    ASSERT_EQ(p.t.size(), 3u);
    EXPECT_EQ(p.t[1], Token::word("by"));
    EXPECT_EQ(p.t[2].raw, "B-factor");
    // A typed "B-factor" has the lower form "b-factor", so a comparison with that spelling would
    // not match this token.
    EXPECT_EQ(p.t[2].lower, "B-factor");
}

// Where the object is missing the step supplies "atoms". Before a colour, "with", "using" and "as"
// turn into "in", but "to" is kept, so "color to red" gives "colour atoms to red". With nothing
// after the preposition, as in "colour to", no object is inserted either.
TEST(ColourRewrites, ColourClauseTakesItsPreposition) {
    expectPass(&Parser::rewriteColourClause,
               {
                   {"colour in red", "colour atoms in red"},
                   {"colour with red", "colour atoms in red"},
                   {"color to red", "colour atoms to red"},
                   {"colour to", "colour to"},
                   {"colour the ligand with blue", "colour the ligand in blue"},
                   {"colour the ligand using blue", "colour the ligand in blue"},
                   {"colour the ligand as light blue", "colour the ligand in light blue"},
                   {"colour atoms using matte glossy red", "colour atoms in matte glossy red"},
                   // The preposition must follow an object, and the colour must end the line.
                   {"colour as red", "colour as red"},
                   {"colour the ligand with red stripes", "colour the ligand with red stripes"},
                   {"colour the protein red", "colour the protein red"},
                   {"colour red", "colour red"},
               });
}

// The colour is moved behind the object phrase with "in" before it. Joined entities count as one
// object, so "in light blue" lands after "the ligand and the protein", and a material word travels
// with its colour, as in "matte red".
TEST(ColourRewrites, LeadingColourMovesAfterItsObject) {
    expectPass(&Parser::rewriteColourClause,
               {
                   {"colour red the ligand", "colour the ligand in red"},
                   {"colour red, the ligand", "colour the ligand in red"},
                   {"colour light blue the ligand and the protein", "colour the ligand and the protein in light blue"},
                   {"colour matte red, the ligand", "colour the ligand in matte red"},
                   // Only one comma goes; the second makes the rest no object phrase.
                   {"colour red, , the ligand", "colour red , , the ligand"},
               });

    // The colour's own tokens move, as typed.
    Parser p(Lexer::tokenise("colour Light Blue the ligand"));
    p.rewriteColourClause();
    // The result is "colour the ligand in Light Blue", six tokens, with the colour at indexes 4
    // and 5. Joined lower-case forms would not show a lost capital, hence the look at the raw
    // texts.
    ASSERT_EQ(p.t.size(), 6u);
    EXPECT_EQ(p.t[4].raw, "Light");
    EXPECT_EQ(p.t[5].raw, "Blue");
}

// A connector may be one word or two, and even "in" counts as one when a property follows: "colour
// in chain" gives "by chain", whereas "in red" stays a colour. "based on their charge" shrinks
// from four tokens to "by charge". "colour hydrophobicity" and "colour chain" pass through here
// because rewriteBareColourBy takes canonical names.
TEST(ColourRewrites, TrailingPropertyGetsBy) {
    expectPass(&Parser::rewriteColourClause,
               {
                   // Straight after the verb: only a synonym that names no entity.
                   {"colour hydropathy", "colour atoms by hydropathy"},
                   {"colour hydrophobicity", "colour hydrophobicity"},
                   {"colour chain", "colour chain"},
                   {"colour b", "colour b"},
                   // After a connector, which becomes "by", possessive and all.
                   {"colour the protein by its hydrophobicity", "colour the protein by hydrophobicity"},
                   {"colour the ligand according to charge", "colour the ligand by charge"},
                   {"colour the protein based on their charge", "colour the protein by charge"},
                   {"colour the protein per chain", "colour the protein by chain"},
                   {"colour using hydrophobicity", "colour atoms by hydrophobicity"},
                   {"colour according to charge", "colour atoms by charge"},
                   {"colour in chain", "colour atoms by chain"},
                   // After a whole object phrase.
                   {"colour the protein hydrophobicity", "colour the protein by hydrophobicity"},
                   {"color the protein temperature", "colour the protein by temperature"},
                   {"colour the protein secondary structure", "colour the protein by secondary structure"},
                   // Neither: a chain of the protein, and a possessive without a connector.
                   {"colour the protein chain", "colour the protein chain"},
                   {"colour the protein its hydrophobicity", "colour the protein its hydrophobicity"},
                   {"show the protein hydrophobicity", "show the protein hydrophobicity"},
               });
}

// The name must match as a whole, so "secondary structure" gains "atoms by" and "secondary" does
// not. If "by" already follows the verb, just "atoms" is added, even when the line ends there.
TEST(ColourRewrites, BarePropertyAfterTheVerb) {
    expectPass(&Parser::rewriteBareColourBy, {
                                                 {"colour by", "colour atoms by"},
                                                 {"colour by chain", "colour atoms by chain"},
                                                 {"colour chain", "colour atoms by chain"},
                                                 {"color secondary structure", "colour atoms by secondary structure"},
                                                 {"colour plddt", "colour atoms by plddt"},
                                                 {"colour B-factor", "colour atoms by b-factor"},
                                                 // Only a canonical name that is the whole rest of the line.
                                                 {"colour hydropathy", "colour hydropathy"},
                                                 {"colour chain red", "colour chain red"},
                                                 {"colour secondary", "colour secondary"},
                                                 {"colour the protein by chain", "colour the protein by chain"},
                                                 {"show chain", "show chain"},
                                             });
}

// A line that one step leaves alone can still change here: rewriteColourClause keeps "colour red"
// as it is, yet the whole line gains "atoms in". "hydropathy" also ends as "hydrophobicity",
// though the single colour steps keep the typed word.
TEST(ColourRewrites, WholeLinesReachTheTwoColourClauses) {
    const Cases cases{
        {"show the ligand coloured red", "show the ligand in red"},
        {"show the protein as cartoon coloured by chain", "show the protein as cartoon by chain"},
        {"colour byb", "colour atoms by B-factor"},
        {"colour the protein bychain", "colour the protein by chain"},
        {"colour with red", "colour atoms in red"},
        {"colour red, the ligand", "colour the ligand in red"},
        {"colour the ligand using blue", "colour the ligand in blue"},
        {"colour red", "colour atoms in red"},
        // A synonym gets "by" from the colour clause, a canonical name from the bare-property step.
        {"colour hydropathy", "colour atoms by hydrophobicity"},
        {"colour hydrophobicity", "colour atoms by hydrophobicity"},
        {"colour chain", "colour atoms by chain"},
        {"colour the protein by its hydrophobicity", "colour the protein by hydrophobicity"},
        {"colour the ligand according to charge", "colour the ligand by charge"},
    };
    for (const auto& [line, expected] : cases) EXPECT_TRUE(holdsInBothLocales(line, expected));
}

// The first line shrinks from 40003 tokens to 20003, and the second grows from 20001 to 80001. A
// step that shifted the rest of the vector at each hit would do work growing with the square of
// the count.
TEST(ColourRewrites, LongLinesAreRewrittenWhole) {
    EXPECT_EQ(afterPass(&Parser::dropColouredParticiple, "show the ligand" + repeated(" coloured in", 20000)),
              "show the ligand" + repeated(" in", 20000));
    EXPECT_EQ(afterPass(&Parser::rewriteJoinedModifiers, "hide" + repeated(" nonwater", 20000)),
              "hide" + repeated(" atoms not in water", 20000));

    // A long run of material words before a colour that does not end the line.
    const std::string materials = repeated(" matte", 20000);
    // After "with", the colour is followed by "the protein", so the line must stay as typed.
    // Without "with", the same run is a leading colour and moves as a whole. Rescanning the run
    // from each "matte" would take about 200 million steps.
    const std::string line = "colour the ligand with" + materials + " red the protein";
    EXPECT_EQ(afterPass(&Parser::rewriteColourClause, line), line);
    EXPECT_EQ(afterPass(&Parser::rewriteColourClause, "colour" + materials + " red the protein"),
              "colour the protein in" + materials + " red");
}

} // namespace

// Every wording of colouring the ground reads as one statement with the colour
// in its `in` clause, the form the figure takes its ground from.
TEST(ColourRewrites, TheGroundInEveryWordingTakesItsColourInAnInClause) {
    // Article, preposition, verb spelling and capitals vary, and the result does not: "colour
    // background black" gains "the", and "to white" becomes "in white".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"colour the background white", "white"}, {"colour the background black", "black"},
        {"color the background black", "black"},  {"colour the background in white", "white"},
        {"colour background black", "black"},     {"colour the background to white", "white"},
        {"Colour the Background White", "white"}, {"colour the background light grey", "light grey"},
    };
    for (const auto& [line, colour] : cases) {
        SCOPED_TRACE(line);
        const Statement statement = Canon::parse(line);
        EXPECT_EQ(statement.render(ScriptLocale::enGB), "colour the background in " + colour);
        // The text alone would not show where the colour is stored; this checks that it sits in
        // the inColour modifier, as one operand even for "light grey".
        EXPECT_EQ(statement.firstOperand(Modifier::Kind::inColour), colour);
    }
}
