/*
 * Checks the rewriting that settles a line's verb and style, at two levels. The step tests lex a
 * line, build a Parser from the tokens, call one member function through a pointer and look at
 * what is left in parser.t. The later tests hand whole lines to the parser and compare canonical
 * text or refusal text, so they also depend on the order in which the steps run. The two levels
 * meet at "hide" with a style: the step leaves a following clause in place, and the whole-line
 * tests then expect that clause to be refused. Each step run gets a parser of its own, so no state
 * passes from one case to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LineResults.hpp"
#include "QUIBGrammar/Lexer.hpp"
#include "QUIBGrammar/Parser.hpp"

// The rewrite steps that decide the verb and the style: each step alone on a
// token list, then whole lines through the parser, then the refusal of a
// narrowed "hide" of a style.

namespace quib {
namespace {

using testing::canonicalOf;
using testing::errorOf;
using testing::holdsInBothLocales;
using Step = void (Parser::*)();
// A line and what the step leaves; an empty expectation means the tokens are
// exactly the lexer's, untouched.
using Cases = std::vector<std::pair<std::string, std::string>>;

// The tokens a step leaves, as their raw texts joined by blanks; a token that
// holds blanks of its own is shown in brackets.
std::string afterStep(const std::string& line, Step step) {
    // The step edits the parser's token list in place, so a parser is built for this one call and
    // dropped afterwards.
    Parser parser(Lexer::tokenise(line));
    // The constructor receives the tokens alone, so the source text is assigned separately for a
    // step that reads it.
    parser.rawLine = line;
    (parser.*step)();
    // A blank goes in only once something has been written, so an empty token list gives an empty
    // string and a single token gets no stray blank.
    std::string out;
    for (const Token& token : parser.t) {
        if (!out.empty()) out += ' ';
        // The brackets tell one token from several with the same text. "hide [ball and stick]" is
        // two tokens, while "show the ligand as ball and stick" is seven.
        out += token.raw.find(' ') == std::string::npos ? token.raw : "[" + token.raw + "]";
    }
    return out;
}

// Runs one step over a table in one of two ways. A row with an expectation compares joined raw
// texts; a row without one compares the token lists themselves. A table therefore cannot describe
// a step that is meant to leave no tokens, because the empty string already has another meaning.
void expectStep(Step step, const Cases& cases) {
    for (const auto& [line, expected] : cases) {
        // The continue matters: falling through would also demand that a rewritten line be equal
        // to its own lexer output.
        if (!expected.empty()) {
            EXPECT_EQ(afterStep(line, step), expected) << line;
            continue;
        }
        // Comparing tokens is stricter than comparing text, since a step that replaced a token by
        // one with the same raw text but another field that takes part in equality would still be
        // caught.
        Parser parser(Lexer::tokenise(line));
        (parser.*step)();
        // The message runs the step a second time through afterStep to show the changed line. The
        // streamed part is evaluated only when the expectation fails, so passing rows do not pay
        // for it.
        EXPECT_EQ(parser.t, Lexer::tokenise(line)) << line << " changed to " << afterStep(line, step);
    }
}

// Builds the expected refusal with the same GrammarError factory and description() that produce
// real messages, so the tests pin the arguments and not the sentence around them. The style must
// be given in canonical form: for "hide licorice by chain" it is "sticks", which then appears
// twice in the text, and found is "by chain".
std::string scopedHideRefusal(const std::string& style, const std::string& found) {
    return GrammarError::nothingMayFollow("end of statement \u2014 `hide " + style + "` takes " + style +
                                              " off everything, and has no narrower form. To change one thing, "
                                              "show it another way: `show <it> as <style>`",
                                          found)
        .description();
}

// Guards the steps against reading a first token that is not there. A step that indexed the list
// without checking its length would go wrong here rather than on a blank line typed by a user.
TEST(RewriteVerbSteps, EveryStepLeavesAnEmptyLineEmpty) {
    // The list is kept by hand, so a new rewrite step is covered by this test only after its
    // pointer has been added.
    const Step steps[] = {
        &Parser::dropSetBeforeColour, &Parser::normaliseShorthandVerb, &Parser::rewriteMakeIntoItsMeaning,
        &Parser::rewriteStyleFirst,   &Parser::rewriteHowMany,         &Parser::rewriteOnOffSwitches,
        &Parser::rewriteHideStyle,    &Parser::rewriteStopSpinning,    &Parser::rewriteAddHydrogens,
        &Parser::rewriteAddDensity,   &Parser::rewriteSelectionAlgebra};
    for (Step step : steps) {
        Parser parser({});
        (parser.*step)();
        EXPECT_TRUE(parser.t.empty());
    }
}

// Both steps touch the start of the line and leave the rest as typed, capitals and spelling
// included.
TEST(RewriteVerbSteps, SetBeforeColourAndShorthandVerbs) {
    // "set" goes only when a colour word follows it and more follows that. "Set color the ligand
    // red" loses one token and keeps "color"; "set colour" has nothing left to colour and stays
    // whole.
    expectStep(&Parser::dropSetBeforeColour, {
                                                 {"set colour the ligand red", "colour the ligand red"},
                                                 {"Set color the ligand red", "color the ligand red"},
                                                 {"set colour", ""},
                                                 {"set the ligand red", ""},
                                             });
    // The row for "show" spells out its result, so only raw texts are compared there, while the
    // rows with an empty expectation demand equal tokens. The line starting with 5 covers a first
    // token that is no verb at all.
    expectStep(&Parser::normaliseShorthandVerb, {
                                                    {"Display the ligand", "show the ligand"},
                                                    {"paint the protein red", "colour the protein red"},
                                                    // Verbs that map to anything else wait for the verb-synonym step.
                                                    {"reset the view", ""},
                                                    {"show the ligand", "show the ligand"},
                                                    {"5 the ligand", ""},
                                                });
}

// The last words of the line choose the meaning: a style turns the verb into "show ... as", a
// colour into "colour ... in".
TEST(RewriteVerbSteps, MakeBecomesShowAsOrColourIn) {
    // Whatever stands between the verb and the style or colour becomes the object, and an article
    // before the style or colour is dropped: "give the ligand an orange" gives "colour the ligand
    // in orange". An "in" already typed is not doubled. Without an object a style falls back to
    // "atoms", but a lone colour is left alone, as in "make red". The match must reach the end of
    // the line, so a closing "please" prevents the rewrite.
    expectStep(&Parser::rewriteMakeIntoItsMeaning,
               {
                   {"make cartoon", "show atoms as cartoon"},
                   {"make a cartoon", "show atoms as cartoon"},
                   {"Make the Protein a cartoon", "show the Protein as cartoon"},
                   {"create the ligand as sticks", "show the ligand as sticks"},
                   {"make it a cartoon", "show it as cartoon"},
                   {"build the ligand ball and stick", "show the ligand as ball and stick"},
                   {"make the protein red", "colour the protein in red"},
                   {"make the protein in red", "colour the protein in red"},
                   {"give the ligand an orange", "colour the ligand in orange"},
                   // The first position that reaches the end wins, material words and all.
                   {"make the protein matte glossy red", "colour the protein in matte glossy red"},
                   {"make red", ""},
                   {"make a red", ""},
                   {"make the protein cartoon please", ""},
                   {"make the protein matte", ""},
                   {"show the protein red", ""},
                   {"make", ""},
               });
}

// Covers three shapes that end up in one form: a style alone, a style followed by "of" or "for"
// and an object, and an object followed directly by a style.
TEST(RewriteVerbSteps, StyleFirstMovesTheStyleBehindAs) {
    // A style alone is given "atoms" as its object. In "show cartoon of the protein" the object
    // moves in front and "as cartoon" follows it. A transparency word is taken out and comes back
    // as a tail, so "show a transparent surface" ends in ", 50% transparent". Lines that already
    // hold "as" or "in", or that end before an object, as "show cartoon of" does, stay untouched.
    expectStep(&Parser::rewriteStyleFirst,
               {
                   {"show cartoon", "show atoms as cartoon"},
                   {"show the cartoon", "show atoms as cartoon"},
                   {"show a transparent surface", "show atoms as surface , 50% transparent"},
                   {"show cartoon of the protein", "show the protein as cartoon"},
                   {"show surface for the ligand and the protein", "show the ligand and the protein as surface"},
                   {"show a transparent surface of the ligand", "show the ligand as surface , 50% transparent"},
                   {"show the protein cartoon", "show the protein as cartoon"},
                   {"show the ligand ball and stick", "show the ligand as ball and stick"},
                   {"show the protein in cartoon", ""},
                   {"show the protein thin tube", ""},
                   {"show the ligand as sticks", ""},
                   {"show the", ""},
                   {"show transparent", ""},
                   {"show cartoon of", ""},
                   // A style followed by anything but "of" or "for" leaves the line as typed,
                   // its transparency word included.
                   {"show a transparent surface near the ligand", ""},
                   {"show cartoon near the ligand", ""},
                   {"colour cartoon", ""},
               });
}

// Compares whole tokens where the table above compares joined text, because the tail is made by
// the step and does not come from the typed line. A tail with the right text but other token
// fields would pass the table and fail here.
TEST(RewriteVerbSteps, TransparencyTailIsTheLexersOwnTokens) {
    Parser parser(Lexer::tokenise("show a see-through cartoon"));
    parser.rewriteStyleFirst();
    EXPECT_EQ(parser.t, Lexer::tokenise("show atoms as cartoon , 50% transparent"));
}

// These three steps turn everyday wording into the verbs count, show, hide and spin.
TEST(RewriteVerbSteps, HowManyOnOffAndStopSpinning) {
    // A closing "are there" or "is there" is dropped, and so is an "are" that leads into a
    // condition: "residues are within 5 of the ligand" becomes "residues within 5 of the ligand".
    // When "are there" is followed by more words it stays, as the row about chains shows.
    expectStep(&Parser::rewriteHowMany,
               {
                   {"how many waters are there", "count waters"},
                   {"how many residues are within 5 of the ligand", "count residues within 5 of the ligand"},
                   {"how many chains are there in the model", "count chains are there in the model"},
                   {"how many ions is there", "count ions"},
                   // Only the first "are" is looked at.
                   {"how many waters are there are near it", "count waters are there are near it"},
                   {"how many", ""},
                   {"how much water", ""},
               });
    // "on" gives "show" and "off" gives "hide", with the rest of the line kept. Shadows, ambient
    // occlusion and labels are exceptions that must stay as typed, with or without an article. At
    // least one word has to follow the switch, though a bare article is enough: "turn off the"
    // gives "hide the".
    expectStep(&Parser::rewriteOnOffSwitches, {
                                                  {"turn on the ligand", "show the ligand"},
                                                  {"turn off waters", "hide waters"},
                                                  {"turn on a light", "show a light"},
                                                  {"turn off the", "hide the"},
                                                  {"turn off the shadows", ""},
                                                  {"turn on ambient occlusion", ""},
                                                  {"turn off labels", ""},
                                                  {"turn on", ""},
                                                  {"turn the view", ""},
                                              });
    // The whole line has to be about spinning. A word such as "the" or "it" may stand in between
    // and a full stop may close the line, but an object after "spinning" prevents the rewrite, so
    // the request is not silently widened to everything.
    expectStep(&Parser::rewriteStopSpinning, {
                                                 {"stop spinning", "spin nothing"},
                                                 {"halt the rotation", "spin nothing"},
                                                 {"freeze it spinning.", "spin nothing"},
                                                 {"stop it", ""},
                                                 {"stop spinning the protein", ""},
                                                 {"stop", ""},
                                             });
}

// The step only swaps the name of the style; the verb and a typed article stay where they are.
TEST(RewriteVerbSteps, HideStyleKeepsOnlyTheCanonicalStyle) {
    // A synonym gives way to the canonical name, as "licorice" does to "sticks". "ball and stick"
    // arrives as three tokens and leaves as one, hence the brackets. The plural "cartoons" is not
    // changed at this stage. A clause after the style, as in "hide cartoon in red", stops the
    // step, and the line is left for the refusal tested further down.
    expectStep(&Parser::rewriteHideStyle, {
                                              {"hide sticks", ""},
                                              {"hide the cartoons", ""},
                                              {"hide ball and stick", "hide [ball and stick]"},
                                              {"hide the ball and stick", "hide the [ball and stick]"},
                                              {"hide the licorice", "hide sticks"},
                                              {"hide the space filling", "hide spheres"},
                                              {"hide the", ""},
                                              {"hide cartoon in red", ""},
                                              {"hide the ligand", ""},
                                          });
}

// "add" has no single meaning here: hydrogens are computed, whereas a density is shown.
TEST(RewriteVerbSteps, AddHydrogensAndDensity) {
    // The noun is normalised along with the verb, so "protons" and "Hs" both come out as
    // "hydrogens", and an "all" in front of it is kept.
    expectStep(&Parser::rewriteAddHydrogens, {
                                                 {"add hydrogens", "compute hydrogens"},
                                                 {"add all protons", "compute all hydrogens"},
                                                 {"add Hs", "compute hydrogens"},
                                                 {"add all", ""},
                                                 {"add the ligand", ""},
                                             });
    // Here only the verb changes and the name of the map stays as typed. An article may come first
    // but "all" may not, which is the opposite of what the hydrogens step allows for "all".
    expectStep(&Parser::rewriteAddDensity, {
                                               {"add the density", "show the density"},
                                               {"add a difference map", "show a difference map"},
                                               {"add 2fo-fc", "show 2fo-fc"},
                                               {"add the", ""},
                                               {"add all density", ""},
                                           });
}

// The rewritten lines refer to the current selection as "it", so they carry no name of their own.
TEST(RewriteVerbSteps, SelectionAlgebraIsRelativeToIt) {
    // Inverting gives "not in it". Growing gives a "within" clause that takes over the typed
    // amount with its unit, and "by" is optional: "extend my selection 3" gives "within 3 of it".
    // An amount with the unit glued on, or no amount at all, leaves the line alone. So does
    // anything after the selection word, as in "invert the selection of chain A".
    expectStep(&Parser::rewriteSelectionAlgebra,
               {
                   {"invert the selection", "select atoms not in it"},
                   {"flip it", "select atoms not in it"},
                   {"inverse my selection", "select atoms not in it"},
                   {"invert those", "select atoms not in it"},
                   {"expand the selection by 5", "select residues within 5 of it"},
                   {"grow it by 4 angstroms", "select residues within 4 angstroms of it"},
                   {"extend my selection 3", "select residues within 3 of it"},
                   {"expand the selection by 5\u00C5", ""},
                   {"expand the selection", ""},
                   {"expand the selection by", ""},
                   {"invert this", ""},
                   {"invert the selection of chain A", ""},
                   {"invert the protein", ""},
               });
}

// Runs the steps together, where the result of one is the input of another, and checks the
// canonical line rather than tokens.
TEST(RewriteVerbLines, ReachTheParserInTheGrammarsOwnForm) {
    // The expected texts can differ from those of the single steps because parsing adds its own
    // form: the first row gains "in" before "red", and the comma of the transparency tail closes
    // up to the word before it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"set colour the ligand red", "colour the ligand in red"},
        {"paint the protein red", "colour the protein in red"},
        {"display cartoon", "show atoms as cartoon"},
        {"make cartoon", "show atoms as cartoon"},
        {"make the protein a cartoon", "show the protein as cartoon"},
        {"make the protein red", "colour the protein in red"},
        {"show a transparent surface of the ligand", "show the ligand as surface, 50% transparent"},
        {"show surface for the ligand and the protein", "show the ligand and the protein as surface"},
        {"show the protein cartoon", "show the protein as cartoon"},
        // The second style-first run sees what "turn on" became.
        {"turn on cartoon", "show atoms as cartoon"},
        {"turn on the ligand", "show the ligand"},
        {"stop spinning", "spin nothing"},
        {"add hydrogens", "compute hydrogens"},
        {"invert the selection", "select atoms not in it"},
        {"hide the licorice", "hide sticks"},
    };
    for (const auto& [line, expected] : cases) EXPECT_TRUE(holdsInBothLocales(line, expected));
}

// Hiding a style has no narrower form, so a clause behind it must end in an error instead of being
// dropped, which would hide more than was asked.
TEST(RefuseAScopedHideStyle, AClauseAfterAHiddenStyleIsRefused) {
    // The message names the canonical style, not the typed one: "cartoons" is reported as
    // "cartoon" and "licorice" as "sticks". The clause is quoted without the comma that introduced
    // it, so the surface row expects "50% transparent".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"hide cartoon in red", scopedHideRefusal("cartoon", "in red")},
        {"hide the cartoons in red", scopedHideRefusal("cartoon", "in red")},
        {"hide licorice by chain", scopedHideRefusal("sticks", "by chain")},
        {"hide surface, 50% transparent", scopedHideRefusal("surface", "50% transparent")},
        {"hide cartoon as sticks", scopedHideRefusal("cartoon", "as sticks")},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(errorOf(line), expected) << line;

    // The loop above compares text alone; this part also pins the kind, which a caller can test
    // without reading the message.
    try {
        Canon::parse("hide cartoon in red");
        // Without this line a parse that succeeded would skip the catch block and the test would
        // pass without having checked anything.
        ADD_FAILURE() << "parsed";
    } catch (const GrammarError& e) {
        EXPECT_EQ(e.kind(), GrammarError::Kind::nothingMayFollow);
    }
}

// The counterpart to the refusals: each line lacks one of the conditions. The first two have no
// clause, the third hides an object rather than a style, and the last shows instead of hiding.
TEST(RefuseAScopedHideStyle, OnlyAHiddenStyleWithAClauseIsRefused) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"hide cartoon", "hide cartoon"},
        {"hide the sticks", "hide the sticks"},
        {"hide the ligand in red", "hide the ligand in red"},
        {"show cartoon in red", "show cartoon in red"},
    };
    for (const auto& [line, expected] : cases) EXPECT_TRUE(holdsInBothLocales(line, expected));
}

} // namespace
} // namespace quib
