/*
 * Sends whole lines through Canon and Parser and checks what comes out: canonical text, statement
 * fields, or the kind and wording of a refusal. Canon::parse returns a Statement that renders in a
 * chosen locale or throws a GrammarError, and Canon::tryParse turns that refusal into none.
 * Further tests take single parts: cursor moves, the shared phrase order, the limit on line length
 * and the per-thread count of lines read. Long and extreme inputs check that work and numbers stay
 * bounded.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "LineResults.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

using namespace quib;
using namespace quib::testing;

namespace {

// The second text is the canonical line in one table and the full refusal message in another, so
// its meaning depends on the test that uses it.
struct LineCase {
    const char* line;
    const char* expected;
};

} // namespace

// The rows show what the canonical form adds or settles: "colour red" gains the object "atoms",
// "colour the ligand red" gains "in", and "fetch" and "superpose" turn into "load" and "align".
// Names and SMILES strings keep their capitals and brackets, because there the case carries
// meaning.
TEST(ParserFrontDoor, MainRoadLinesRenderCanonically) {
    const LineCase cases[] = {
        {"Show me the ligand", "show the ligand"},
        {"Show the ligand", "show the ligand"},
        {"show the protein as cartoon, 50% transparent", "show the protein as cartoon, 50% transparent"},
        {"select residues 45 and 46", "select residues 45 and 46"},
        {"load smiles CC(=O)O", "load smiles CC(=O)O"},
        {"colour red", "colour atoms in red"},
        {"colour the ligand red", "colour the ligand in red"},
        {"reset the ligand", "look at the ligand"},
        {"zoom the view to 40 \u00C5", "zoom the view to 40 angstroms"},
        {"look along x", "look along the x axis"},
        {"look along the y axis", "look along the y axis"},
        {"call that site A", "call that site A"},
        {"save the session", "save the session"},
        {"save the view", "save the view"},
        {"pan the view to 1 2 3", "pan the view to 1 2 3"},
        {"turn the view 90 degrees", "turn the view 90 degrees"},
        {"measure the distance between the ligand and residue 45",
         "measure the distance between the ligand and residue 45"},
        {"measure chi1 of the ligand", "measure chi 1 of the ligand"},
        {"measure rmsd within 5 \u00C5 of the ligand", "measure RMSD within 5 \u00C5 of the ligand"},
        {"load the map", "show the map"},
        {"load the difference map", "show the difference map"},
        {"unalign 1abc", "unalign 1abc"},
        {"use slide", "use slide"},
        {"fetch 1abc", "load 1abc"},
        {"superpose 1abc to 2xyz", "align 1abc to 2xyz"},
    };
    for (const LineCase& c : cases) EXPECT_TRUE(holdsInBothLocales(c.line, c.expected));
}

// Whole statements are compared, not just their text, so a reset must give the same verb, object
// and modifiers as the longer line.
TEST(ParserFrontDoor, ResetLooksAtEverything) {
    const Statement everything = Canon::parse("look at everything");
    for (const char* line : {"reset", "reset the view", "reset the camera", "Reset"})
        EXPECT_EQ(Canon::parse(line), everything) << line;
    // "everything" has no word of its own in the canonical form and is written as the plain noun
    // "atoms".
    EXPECT_EQ(everything.render(), "look at atoms");
}

// American spelling is accepted on input, but canonicalOf writes British unless a locale is given.
// Spelling is thus a matter of rendering, and one statement can be written either way.
TEST(ParserFrontDoor, AmericanSpellingInAndOut) {
    EXPECT_EQ(canonicalOf("color the protein gray"), "colour the protein in grey");
    EXPECT_EQ(canonicalOf("colour the protein in grey", ScriptLocale::enUS), "color the protein in gray");
}

TEST(ParserFrontDoor, StatementFields) {
    Statement look = Canon::parse("look along x");
    // "look along" shares its verb with "look at". The two are told apart by verbPhrase and by the
    // alongAxis modifier, which holds the axis while the object stays empty.
    EXPECT_EQ(look.verb, Verb::lookAt);
    EXPECT_EQ(look.verbPhrase, "look along");
    EXPECT_FALSE(look.object.has_value());
    ASSERT_EQ(look.modifiers.size(), 1u);
    EXPECT_EQ(look.modifiers[0].kind, Modifier::Kind::alongAxis);
    EXPECT_EQ(look.modifiers[0].operands, std::vector<std::string>{"x"});

    Statement call = Canon::parse("call that site A");
    EXPECT_EQ(call.verb, Verb::call);
    ASSERT_TRUE(call.object.has_value());
    EXPECT_EQ(call.object->kind(), ObjectPhrase::Kind::literal);
    // The determiner "that" is not part of the name, and the capital in "A" survives although
    // verbs are matched without regard to case.
    EXPECT_EQ(call.object->payload(), "site A");

    Statement zoom = Canon::parse("zoom the view to 40 \u00C5");
    EXPECT_EQ(zoom.verb, Verb::zoom);
    ASSERT_EQ(zoom.modifiers.size(), 1u);
    EXPECT_EQ(zoom.modifiers[0].kind, Modifier::Kind::toDistance);

    Statement measure = Canon::parse("measure chi1 of the ligand");
    ASSERT_EQ(measure.modifiers.size(), 1u);
    EXPECT_EQ(measure.modifiers[0].kind, Modifier::Kind::forTarget);
    // Operands hold canonical text with its article, not a parsed noun phrase.
    EXPECT_EQ(measure.modifiers[0].operands, std::vector<std::string>{"the ligand"});

    Statement within = Canon::parse("measure rmsd within 5 \u00C5 of the ligand");
    ASSERT_EQ(within.modifiers.size(), 1u);
    EXPECT_EQ(within.modifiers[0].kind, Modifier::Kind::withinOf);
    // The order is fixed: the distance with its unit comes first, then what it is measured from.
    EXPECT_EQ(within.modifiers[0].operands, (std::vector<std::string>{"5 \u00C5", "the ligand"}));

    Statement smiles = Canon::parse("load smiles CC(=O)O");
    EXPECT_EQ(smiles.object->kind(), ObjectPhrase::Kind::smiles);
    EXPECT_EQ(smiles.object->payload(), "CC(=O)O");

    Statement session = Canon::parse("save the session");
    EXPECT_EQ(session.object->nounPhrase()->entity, Entity::session);
}

// Messages are compared in full, so a change of wording has to be made here too. Blank lines read
// like empty ones. A bracket outside the SMILES word refuses the line and quotes it whole, and
// "show only" spells out the two statements to write instead. The end of the line appears as "end"
// or "end of statement" depending on which reader stopped there.
TEST(ParserFrontDoor, RefusalsCarryTheirMessages) {
    const LineCase cases[] = {
        {"", "Statement ended while expecting a verb."},
        {" \t ", "Statement ended while expecting a verb."},
        {"frobnicate the ligand", "\"frobnicate\" is not one of the 26 verbs."},
        {"show (the ligand)", "Nested boolean logic is not part of the grammar: \"show (the ligand)\".\n"
                              "Filters intersect by juxtaposition; build complex logic as named steps."},
        {"load smiles CC(=O)O (x)", "Nested boolean logic is not part of the grammar: \"load smiles CC(=O)O (x)\".\n"
                                    "Filters intersect by juxtaposition; build complex logic as named steps."},
        {"load CC(=O)O smiles", "Nested boolean logic is not part of the grammar: \"load CC(=O)O smiles\".\n"
                                "Filters intersect by juxtaposition; build complex logic as named steps."},
        {"show only the ligand",
         "\"show only the ligand\" is two statements, and a line is one. Write:\n  hide atoms not in the ligand\n"
         "  show the ligand"},
        {"look along q", "Expected an axis \u2014 x, y or z, found \"q\"."},
        {"look along", "Expected an axis \u2014 x, y or z, found \"end\"."},
        {"use slide, please", "Expected end of statement, found \",\"."},
        {"pan the view", "Expected \"to\", found \"end\"."},
        {"pan the camera to 1 2 3", "Expected \"the view\", found \"camera\"."},
        {"save the protein", "Expected \"the view\" or \"the session\", found \"protein\"."},
        {"load smiles", "Expected a SMILES string after \"smiles\", found \"end of statement\"."},
        {"show the ligand ligand", "Expected end of statement, found \"ligand\"."},
    };
    for (const LineCase& c : cases) EXPECT_EQ(errorOf(c.line), c.expected) << '"' << c.line << '"';
}

TEST(ParserFrontDoor, TryParseGivesTheStatementOrNone) {
    // Every refusal reads as none; an accepted line gives what parse gives, the
    // map rewrite included.
    for (const char* refused : {"", "frobnicate the ligand", "show (the ligand)", "show only the ligand"})
        EXPECT_FALSE(Canon::tryParse(refused).has_value()) << '"' << refused << '"';
    for (const char* line : {"Show me the ligand", "load the map", "colour the protein red"}) {
        const std::optional<Statement> statement = Canon::tryParse(line);
        // This has to be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(statement.has_value()) << line;
        EXPECT_EQ(statement->render(ScriptLocale::enGB), Canon::parse(line).render(ScriptLocale::enGB));
    }
}

// A line past the bound is refused before it is tokenised, whatever it
// holds; one at the bound is read as any other line. A refusal quotes an
// over-long line by its beginning and its length, cut between characters.
TEST(ParserFrontDoor, ALineLongerThanTheBoundIsRefusedUnreadAndQuotedShort) {
    const std::string head = "show residue 1 and ";
    // Filler brings the line to exactly longestLine bytes, the longest that is still read.
    std::string atBound = head + std::string(Canon::longestLine - head.size(), 'x');
    try {
        Canon::parse(atBound);
        FAIL();
    } catch (const GrammarError& e) {
        // The line is still refused, but for what it says and not for its length. Only 80
        // characters of the message are printed on failure, because a refusal may quote a very
        // long line.
        EXPECT_NE(e.kind(), GrammarError::Kind::lineTooLong) << e.description().substr(0, 80);
    }
    // One line is a single byte too long, one is all brackets and would be refused as nested logic
    // if it were read, and one passes the bound only through its comment, so comments count
    // towards the length.
    for (const std::string& over : {atBound + "x", std::string(Canon::longestLine + 1, '(') , atBound + " # a comment"}) {
        try {
            Canon::parse(over);
            FAIL();
        } catch (const GrammarError& e) {
            EXPECT_EQ(e.kind(), GrammarError::Kind::lineTooLong);
            // The bound is written out as 262144 so that a change to longestLine shows up here.
            // The message gives the line's real size next to it.
            EXPECT_EQ(e.description(), GrammarError::lineTooLong(std::int64_t(over.size()), 262144).description());
        }
    }

    // At the bound a line is quoted whole; one byte more and it is cut to quotedBeginning bytes
    // with the full size, 262145, added.
    EXPECT_EQ(Canon::quotable(atBound), atBound);
    EXPECT_EQ(Canon::quotable(atBound + "x"),
              head + std::string(Canon::quotedBeginning - head.size(), 'x') + "\u2026 (262145 bytes in all)");
    // "é" is two bytes; one that would be cut through is left out whole.
    std::string accents = std::string(Canon::quotedBeginning - 1, 'a') + "\u00e9";
    // The accented letter starts at the last byte that may be quoted and ends one byte after it.
    // The quotation therefore stops one byte early, as half a character would be invalid UTF-8.
    // The long tail is there to push the line past the bound.
    accents += std::string(Canon::longestLine, 'b');
    EXPECT_EQ(Canon::quotable(accents), std::string(Canon::quotedBeginning - 1, 'a') + "\u2026 (" +
                                            std::to_string(accents.size()) + " bytes in all)");
}

TEST(ParserFrontDoor, RefusalKinds) {
    // The same text can come from two different refusals; callers may rely on the kind.
    try {
        Canon::parse("use slide, please");
        FAIL();
    } catch (const GrammarError& e) {
        EXPECT_EQ(e.kind(), GrammarError::Kind::nothingMayFollow);
    }
    try {
        // Nothing follows "only", so there is no pair of statements to suggest. Being accepted or
        // being refused for another reason both pass.
        Canon::parse("show only");
        SUCCEED();
    } catch (const GrammarError& e) {
        EXPECT_NE(e.kind(), GrammarError::Kind::meansTwoStatements);
    }
}

// The check works on the raw text, before any tokens exist. It accepts "smiles" in either case and
// plain words after the string, but a bracket before it or in a later word makes the answer false.
TEST(ParserFrontDoor, ParenthesesBelongOnlyToTheWordAfterSmiles) {
    EXPECT_TRUE(Parser::parenthesesBelongToSMILES("load smiles CC(=O)O"));
    EXPECT_TRUE(Parser::parenthesesBelongToSMILES("load SMILES C1CC(N)CC1 as ring"));
    EXPECT_FALSE(Parser::parenthesesBelongToSMILES("load smiles CC(=O)O (x)"));
    EXPECT_FALSE(Parser::parenthesesBelongToSMILES("show (the ligand)"));
    EXPECT_FALSE(Parser::parenthesesBelongToSMILES("load (x) smiles"));
}

TEST(ParserFrontDoor, CursorOperations) {
    Parser p(Lexer::tokenise("look at the ligand"));
    // The longer phrase wins whatever the order of the list: "look" comes first here and second
    // below, and both calls take "look at".
    EXPECT_EQ(p.matchPhrase(std::vector<std::string>{"look", "look at"}), "look at");
    EXPECT_EQ(p.i, 2);
    Parser q(Lexer::tokenise("look at the ligand"));
    EXPECT_EQ(q.matchPhrase(std::vector<std::string>{"look at", "look"}), "look at");
    // The cursor is on "the", so "ligand" one token further on does not match and nothing is
    // consumed.
    EXPECT_FALSE(q.matchPhrase(std::vector<std::string>{"ligand"}).has_value());
    EXPECT_EQ(q.i, 2);
    EXPECT_TRUE(q.skipArticles());
    EXPECT_EQ(q.advanceWord(), "ligand");
    // At the end advanceWord gives an empty string, whereas advance throws. Code that loops on
    // advanceWord must therefore test for the empty word to stop.
    EXPECT_EQ(q.advanceWord(), "");
    try {
        q.advance();
        FAIL();
    } catch (const GrammarError& e) {
        EXPECT_EQ(e.description(), "Statement ended while expecting the statement ends after \"ligand\".");
    }
    // The usual message quotes the last token. With no tokens there is none to quote, so an empty
    // statement has its own text.
    Parser empty({});
    try {
        empty.advance();
        FAIL();
    } catch (const GrammarError& e) {
        EXPECT_EQ(e.text(), "the statement is empty");
    }
}

TEST(ParserFrontDoor, DeterminersAndNounPhraseStarts) {
    EXPECT_TRUE(Parser::beginsANounPhrase("protein"));  // through "the protein"
    EXPECT_TRUE(Parser::beginsANounPhrase("lig"));      // a synonym
    EXPECT_TRUE(Parser::beginsANounPhrase("buried"));   // a flag
    EXPECT_TRUE(Parser::beginsANounPhrase("glycines")); // a residue word
    EXPECT_FALSE(Parser::beginsANounPhrase("of"));
    // "all" adds nothing and is dropped. Before "CA atoms" the name becomes a filter on atoms and
    // is not taken for a residue or chain.
    EXPECT_EQ(canonicalOf("show all residues"), "show residues");
    EXPECT_EQ(canonicalOf("show all CA atoms"), "show atoms named CA");
}

TEST(ParserFrontDoor, PhraseOrderIsSharedAndStableAcrossThreads) {
    const std::vector<std::string> table{"a", "b c d", "e f", "g h i"};
    // Addresses are compared, not contents: four equal pointers prove that the threads share one
    // ordered list. Each thread writes only its own slot and all are joined before the slots are
    // read, so the test needs no lock. The list must also outlive the threads that asked for it.
    const OrderedPhrases* seen[4] = {};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) threads.emplace_back([&, k] { seen[k] = &PhraseOrder::ordered(table); });
    for (auto& th : threads) th.join();
    for (int k = 1; k < 4; ++k) EXPECT_EQ(seen[k], seen[0]);
    ASSERT_EQ(seen[0]->size(), 4u);
    // Phrases with more words come first, and equal counts keep their order in the table, so "b c
    // d" stays ahead of "g h i", with "e f" and then "a" after them.
    EXPECT_EQ((*seen[0])[0].first, "b c d");
    EXPECT_EQ((*seen[0])[1].first, "g h i");
    EXPECT_EQ((*seen[0])[3].first, "a");
}

TEST(ParserFrontDoor, LongLinesAreParsedOrRefusedWithoutCrashing) {
    std::string materials = "colour the ligand in";
    for (int k = 0; k < 20000; ++k) materials += " matte";
    // The line is already canonical, so only the 4 characters of " red" are added. The British
    // locale matters, as "color" would make the text one character shorter.
    EXPECT_EQ(Canon::statement(materials + " red", ScriptLocale::enGB).size(), materials.size() + 4);
    // With no colour at the end the words are a name the ligand is "in".
    EXPECT_EQ(Canon::parse(materials).object->nounPhrase()->postFilters.at(0).kind, Filter::Kind::inScope);

    std::string numbers = "select residues 1";
    for (int k = 2; k <= 20000; ++k) numbers += ", " + std::to_string(k);
    // The numbers are kept one by one; a run of neighbours is not folded into a range.
    EXPECT_EQ(Canon::parse(numbers).object->nounPhrase()->list.size(), 20000u);

    std::string articles = "show";
    for (int k = 0; k < 20000; ++k) articles += " the";
    EXPECT_NO_THROW(Canon::parse(articles));

    // Huge and special numbers become saturated or plain texts, never undefined behaviour.
    EXPECT_EQ(canonicalOf("select the top 1e30 residues"), "select the top 9223372036854775807 residues");
    EXPECT_EQ(canonicalOf("zoom the view to 1e30 angstroms"), "zoom the view to 1000000 angstroms");
    EXPECT_EQ(canonicalOf("turn the view 1e30 degrees"), "turn the view 1000000000000000019884624838656 degrees");
    EXPECT_EQ(canonicalOf("turn the view inf degrees"), "turn the view inf degrees");
    EXPECT_EQ(errorOf("zoom the view to nan angstroms"), "Expected a distance greater than zero, found \"nan\".");
    // Coordinates, unlike the view distance, have no upper limit, so large and infinite values are
    // written as they are.
    EXPECT_EQ(canonicalOf("pan the view to 1e20 -inf 2"), "pan the view to 100000000000000000000 -inf 2");
}

// What tests hold a road to: each line the front door reads, refused or not,
// counted by its text on the reading thread, an inner count hiding the outer.
TEST(ParserFrontDoor, AReadCountCountsEachLineReadOnItsThread) {
    // A count starts when the object is made and ends with its scope. The outer one must stay at 1
    // for "show the ligand": the second read goes to the inner count and the third happens on
    // another thread.
    const Canon::ReadCount outer;
    (void)Canon::tryParse("show the ligand");
    (void)Canon::tryParse("frobnicate the widget");
    {
        const Canon::ReadCount inner;
        (void)Canon::parse("show the ligand");
        EXPECT_EQ(inner.of("show the ligand"), 1);
    }
    std::thread([] { (void)Canon::tryParse("show the ligand"); }).join();
    EXPECT_EQ(outer.of("show the ligand"), 1);
    // The refused line counts as well, because the count is of lines read and not of lines
    // accepted.
    EXPECT_EQ(outer.of("frobnicate the widget"), 1);
    EXPECT_EQ(outer.of("hide water"), 0);
}
