/*
 * Checks the parser steps that turn loose wordings for residues, ions, ranges and comparisons into
 * one fixed form. Most tests run a single step, passed as a pointer to a Parser member function,
 * on a newly tokenised line and compare the joined raw texts, so capitals such as those in "LYS"
 * count. Others look at the kind, value and unit of the inserted tokens, run the steps in sequence
 * on one long line, or check whole lines through holdsInBothLocales. Cases whose two texts are
 * equal mark where a step must hold back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LineResults.hpp"
#include "QUIBGrammar/Lexer.hpp"
#include "QUIBGrammar/Parser.hpp"

using namespace quib;
using namespace quib::testing;

namespace {

using Pass = void (Parser::*)();

// The line's tokens after one rewrite step, as their raw texts.
std::string after(Pass pass, const std::string& line) {
    Parser parser(Lexer::tokenise(line));
    (parser.*pass)();
    std::string out;
    // The raw text is joined here, not the lower form, so "chain A" and "named LYS" must keep
    // their capitals to match.
    for (const Token& token : parser.t) out += (out.empty() ? "" : " ") + token.raw;
    return out;
}

// Hands back the tokens themselves, for checks on kind, value and unit that the joined text cannot
// show.
std::vector<Token> tokensAfter(Pass pass, const std::string& line) {
    Parser parser(Lexer::tokenise(line));
    (parser.*pass)();
    return parser.t;
}

// The step is stored with each case, so one table can cover several steps.
struct PassCase {
    Pass pass;
    const char* line;
    const char* expected;
};

void expectAll(std::initializer_list<PassCase> cases) {
    for (const PassCase& c : cases) EXPECT_EQ(after(c.pass, c.line), c.expected) << c.line;
}

} // namespace

// The range step needs a number on both sides of "through". "all" goes only when an article and a
// further word follow, so "all waters" and "all the" stay. The clause step removes "that are"
// before a flag and keeps a "not", giving "residues not conserved"; "near the ligand" is no flag,
// so there the clause stays whole. A clause that opens the line has no noun before it and is kept.
TEST(RewriteResidues, RangesLeadingAllAndRelativeClauses) {
    const Pass range = &Parser::rewriteThroughRange;
    const Pass all = &Parser::dropAllBeforeTheArticle;
    const Pass clause = &Parser::dropRelativeClauseBeforeAFlag;
    expectAll({
        {range, "show residues 10 through 20", "show residues 10 to 20"},
        {range, "show residues 10 thru 20 of chain A", "show residues 10 to 20 of chain A"},
        {range, "show 1 thru 2 and 3 through 4", "show 1 to 2 and 3 to 4"},
        {range, "show residues through 20", "show residues through 20"},
        {range, "show 10 through", "show 10 through"},
        {range, "through 20", "through 20"},
        {all, "show all of the waters", "show the waters"},
        {all, "show every of the waters", "show the waters"},
        {all, "show all the waters", "show the waters"},
        {all, "show all waters", "show all waters"},
        {all, "show all the", "show all the"},
        {all, "show all of waters", "show all of waters"},
        {all, "show all", "show all"},
        {clause, "show residues that are charged", "show residues charged"},
        {clause, "select residues which are not conserved", "select residues not conserved"},
        {clause, "show atoms who is buried and residues that are polar", "show atoms buried and residues polar"},
        {clause, "show waters that are near the ligand", "show waters that are near the ligand"},
        {clause, "show that are", "show that are"},
        {clause, "that are charged", "that are charged"},
    });
}

TEST(RewriteResidues, ResidueAndIonNames) {
    const Pass names = &Parser::rewriteResidueAndIonNames;
    expectAll({
        {names, "show zinc ions", "show zinc"},
        {names, "show chloride ion and zinc", "show chloride and zinc"},
        {names, "hide water molecules", "hide water"},
        {names, "hide solvent molecule", "hide solvent"},
        {names, "show glutamic acids", "show glutamic"},
        {names, "show aspartic acid 25", "show residue 25 named ASP"},
        {names, "colour lysine 42 red", "colour residue 42 named LYS red"},
        {names, "show his 57 and cys 3", "show residue 57 named HIS and residue 3 named CYS"},
        {names, "show lys 0", "show residue 0 named LYS"},
        {names, "show lys 42.0", "show residue 42 named LYS"},
        {names, "show lysines 42", "show lysines 42"},
        {names, "show lys 10 to 20", "show lys 10 to 20"},
        {names, "show lys 10 - 20", "show lys 10 - 20"},
        {names, "show lys 4.5", "show lys 4.5"},
        {names, "show lys -3", "show lys -3"},
        {names, "show lys-42", "show residue 42 named LYS"},
        {names, "show lysine-42", "show residue 42 named LYS"},
        {names, "show lys-007", "show residue 7 named LYS"},
        {names, "show lys-", "show lys-"},
        {names, "show -42", "show -42"},
        {names, "show lys--42", "show lys--42"},
        {names, "show lys-4a", "show lys-4a"},
        {names, "show zinc-42", "show zinc-42"},
        // The first token is the verb's place, never a residue.
        {names, "lys 42", "lys 42"},
    });
}

// The joined form takes the three-letter code on either side of the digits and keeps the digits as
// typed: "LYS007" gives "residue 007", where "lys-007" in the step for names gives 7. The
// bare-number step is stricter, leaving 0, 07 and 4.5 alone, as well as a number with a unit, a
// percent sign or another number beside it.
TEST(RewriteResidues, JoinedCodesAndBareNumbers) {
    const Pass joined = &Parser::rewriteResidueCodeAndNumber;
    const Pass bare = &Parser::rewriteBareResidueNumber;
    expectAll({
        {joined, "show lys42", "show residue 42 named LYS"},
        {joined, "show 42lys", "show residue 42 named LYS"},
        {joined, "colour his57 red", "colour residue 57 named HIS red"},
        {joined, "show LYS007 and 3ala", "show residue 007 named LYS and residue 3 named ALA"},
        {joined, "show lysine42", "show lysine42"},
        {joined, "show lys42a", "show lys42a"},
        {joined, "show lys", "show lys"},
        {joined, "show 42xyz", "show 42xyz"},
        {bare, "show 42", "show residue 42"},
        {bare, "look at 42", "look at residue 42"},
        {bare, "colour the 42 red", "colour the residue 42 red"},
        {bare, "show a 7", "show a residue 7"},
        {bare, "show 42 named foo", "show residue 42 named foo"},
        {bare, "show 0", "show 0"},
        {bare, "show 07", "show 07"},
        {bare, "show 4.5", "show 4.5"},
        {bare, "show 42 43", "show 42 43"},
        {bare, "show 42 \u00C5", "show 42 \u00C5"},
        {bare, "show the", "show the"},
        {bare, "show 5%", "show 5%"},
    });
}

// "greater than" becomes "above" wherever it stands, but "over" and "under" change only between a
// property and a number, so "residues over 5" and "occupancy under half" stay. A hyphen is read as
// a range only after "residues" and between exactly two numbers; in "10--20" the second hyphen is
// a minus sign, giving "from 10 to -20". "and" turns into "to" for "compare", since in "show model
// 1 and model 2" it merely lists.
TEST(RewriteResidues, FamiliarSpellings) {
    const Pass familiar = &Parser::rewriteFamiliarSpellings;
    expectAll({
        {familiar, "distance between the ligand and the protein",
         "measure the distance between the ligand and the protein"},
        {familiar, "torsion of residue 5", "measure the dihedral of residue 5"},
        {familiar, "show residues 10-20", "show residues from 10 to 20"},
        {familiar, "show residues 10--20", "show residues from 10 to -20"},
        {familiar, "show residues 10-20-30", "show residues 10-20-30"},
        {familiar, "show residues -20", "show residues -20"},
        {familiar, "show 10-20", "show 10-20"},
        {familiar, "show residues with b factor greater than 50", "show residues with B-factor above 50"},
        {familiar, "show atoms with b factors less than 5", "show atoms with B-factor below 5"},
        {familiar, "show greater than 5", "show above 5"},
        {familiar, "show b", "show b"},
        {familiar, "show residues with occupancy under 0.5", "show residues with occupancy below 0.5"},
        {familiar, "show residues with accessibility over 20%", "show residues with accessibility above 20%"},
        {familiar, "show residues over 5", "show residues over 5"},
        {familiar, "show residues with occupancy under half", "show residues with occupancy under half"},
        {familiar, "colour chain A residue 42 red", "colour residue 42 of chain A red"},
        {familiar, "show chain A residue", "show chain A residue"},
        {familiar, "hide everything except water", "hide everything not in water"},
        {familiar, "hide except water", "hide not in water"},
        {familiar, "except water", "except water"},
        {familiar, "show all but the ligand", "show all not in the ligand"},
        {familiar, "show the ligand but not water", "show the ligand but not water"},
        {familiar, "but all", "but all"},
        {familiar, "compare model 1 and model 2", "compare model 1 to model 2"},
        {familiar, "show model 1 and model 2", "show model 1 and model 2"},
    });
}

TEST(RewriteResidues, InsertedTokensCarryKindValueAndCode) {
    // "residue", N, "named", CODE: the number is a number, the code keeps its capitals.
    const struct {
        Pass pass;
        const char* line;
    } residues[] = {
        {&Parser::rewriteResidueAndIonNames, "show lysine 42"},
        {&Parser::rewriteResidueAndIonNames, "show lys-42"},
        {&Parser::rewriteResidueCodeAndNumber, "show lys42"},
    };
    // Three spellings, handled by two steps, have to give the same five tokens, so later code need
    // not know which one was typed.
    for (const auto& [pass, line] : residues) {
        const std::vector<Token> t = tokensAfter(pass, line);
        ASSERT_EQ(t.size(), 5u) << line;
        EXPECT_EQ(t[1], Token::word("residue")) << line;
        EXPECT_EQ(t[2].kind, Token::Kind::number) << line;
        EXPECT_EQ(t[2].lower, "42") << line;
        EXPECT_EQ(t[2].value, 42.0) << line;
        EXPECT_FALSE(t[2].unit) << line;
        EXPECT_EQ(t[3], Token::word("named")) << line;
        EXPECT_EQ(t[4].raw, "LYS") << line;
        EXPECT_EQ(t[4].lower, "lys") << line;
    }

    // Numerals other than decimal digits have no value, and keep their text.
    const std::vector<Token> superscript = tokensAfter(&Parser::rewriteResidueAndIonNames, "show lys-\u00B2");
    ASSERT_EQ(superscript.size(), 5u);
    EXPECT_EQ(superscript[2].raw, "\u00B2");
    EXPECT_FALSE(superscript[2].value);

    // The result is "show residues from 10 to 20", which puts the bounds at indexes 3 and 5. The
    // leading zero of "010" is gone from the raw text as well as from the value.
    const std::vector<Token> range = tokensAfter(&Parser::rewriteFamiliarSpellings, "show residues 010-20");
    ASSERT_EQ(range.size(), 6u);
    EXPECT_EQ(range[3].kind, Token::Kind::number);
    EXPECT_EQ(range[3].raw, "10");
    EXPECT_EQ(range[3].value, 10.0);
    EXPECT_EQ(range[5].value, 20.0);

    const std::vector<Token> bFactor =
        tokensAfter(&Parser::rewriteFamiliarSpellings, "show atoms with B Factor above 5");
    // The two typed words "B Factor" have become one token at index 3, so the size must exceed 3
    // before it is read.
    ASSERT_GT(bFactor.size(), 3u);
    EXPECT_EQ(bFactor[3].raw, "B-factor");
    EXPECT_EQ(bFactor[3].lower, "b-factor");
}

TEST(RewriteResidues, EveryOccurrenceInALongLineIsRewritten) {
    std::string line = "show";
    for (int k = 0; k < 4000; ++k) line += " residues that are charged lys-5 10 thru 20 chain A residue 7";
    const std::vector<Token> original = Lexer::tokenise(line);
    // One parser goes through the steps in turn, so each works on what the previous ones left. The
    // article step finds no "all" here and has to leave the line as it is. In the bare-number
    // step, "10 to 20" must not gain a "residue", or the count below would be off.
    Parser parser(original);
    parser.rewriteThroughRange();
    parser.dropAllBeforeTheArticle();
    parser.rewriteResidueAndIonNames();
    parser.dropRelativeClauseBeforeAFlag();
    parser.rewriteResidueCodeAndNumber();
    parser.rewriteBareResidueNumber();
    parser.rewriteFamiliarSpellings();
    // Each group of twelve tokens: two dropped, lys-5 grows by three, the chain phrase by one.
    ASSERT_EQ(parser.t.size(), 1u + 4000u * 14u);
    // Both ends are checked, so a step that stopped partway would be noticed: the line starts
    // "show residues charged" and closes with "of chain A", whose "of" is third from the end.
    EXPECT_EQ(parser.t[1].raw, "residues");
    EXPECT_EQ(parser.t[2].raw, "charged");
    EXPECT_EQ(parser.t.back().raw, "A");
    EXPECT_EQ(parser.t[parser.t.size() - 3].raw, "of");
}

// With the steps acting together, a line settled by one must not be spoilt by another: "show
// 42lys" becomes a named residue and does not gain a second "residue" before its number. "show
// lysine42" stays as typed, since the joined form is accepted for codes and not for full names.
TEST(RewriteResidues, WholeLines) {
    const struct {
        const char* line;
        std::string expected;
    } cases[] = {
        {"show aspartic acid 25", "show residue 25 named ASP"},
        {"show his 57", "show residue 57 named HIS"},
        {"show lysine-42", "show residue 42 named LYS"},
        {"show 42lys", "show residue 42 named LYS"},
        // Named residues start with "residue", so the bare-number step leaves them alone.
        {"show lys 0", "show residue 0 named LYS"},
        {"show 0", "show 0"},
        {"show 42", "show residue 42"},
        {"look at 42", "look at residue 42"},
        {"show lysine42", "show lysine42"},
        {"hide water molecules", "hide water"},
        {"show residues that are charged", "show residues charged"},
        {"show residues with b factor greater than 50", "show residues with B-factor above 50"},
        {"torsion of residue 5", "measure the dihedral of residue 5"},
        {"compare model 1 and model 2", "compare model 1 to model 2"},
        // Beyond the int64 range the typed digits stand.
        {"show lys 1e30", "show residue 1e30 named LYS"},
        {"show lys-99999999999999999999999999", "show residue 99999999999999999999999999 named LYS"},
    };
    for (const auto& c : cases) EXPECT_TRUE(holdsInBothLocales(c.line, c.expected));
}
