/*
 * Pins down the texts, kinds and equality of the errors that GrammarError's factory functions
 * build. Each test fills a table or makes errors directly, then compares kind(), description() and
 * what() with values written out by hand. One test takes every message word for word with ordinary
 * payloads, and the next feeds odd payloads through the same templates. The last two look at line
 * breaks and at operator==, which must not be judged by the message alone. A change of wording in
 * the grammar therefore has to be made here too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "QUIBGrammar/GrammarError.hpp"

using namespace quib;

namespace {

// Built from the pieces the messages are made of, so a lost or doubled blank shows.
const std::string dq = "\"";
const std::string bq = "`";
const std::string emDash = "\u2014";
const std::string ellipsis = "\u2026";

// Splits at line feeds, starting from one empty line, so the result is never empty. "a\nb" gives
// two entries, "" gives one, and a text ending in a line feed gets an empty last entry, which lets
// a stray break at the end of a message show up in the counts.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Checked while compiling, so cutting the inheritance stops the build before any test runs.
static_assert(std::is_base_of_v<Error, GrammarError>);

} // namespace

TEST(GrammarError, EveryMessageWordForWord) {
    // The kind is stored beside the text because the text cannot identify it: expected and
    // nothingMayFollow share the form "Expected ..., found ...".
    struct Case {
        GrammarError error;
        GrammarError::Kind kind;
        std::string expected;
    };
    // One row for each of thirteen kinds. The payloads are ordinary phrases, so a blank or full
    // stop that goes astray belongs to the template and not to the payload.
    const std::vector<Case> cases = {
        {GrammarError::unknownWord("frobnicate"), GrammarError::Kind::unknownWord,
         "I don't know the word " + dq + "frobnicate" + dq + "."},
        {GrammarError::unknownVerb("Paint"), GrammarError::Kind::unknownVerb,
         dq + "Paint" + dq + " is not one of the 26 verbs."},
        {GrammarError::nestedBoolean("show (a or b)"), GrammarError::Kind::nestedBoolean,
         "Nested boolean logic is not part of the grammar: " + dq + "show (a or b)" + dq +
             ".\nFilters intersect by juxtaposition; build complex logic as named steps."},
        {GrammarError::danglingReference("it"), GrammarError::Kind::danglingReference,
         dq + "it" + dq + " has nothing to refer to yet. Select something first."},
        {GrammarError::expected("a colour", "loudly"), GrammarError::Kind::expected,
         "Expected a colour, found " + dq + "loudly" + dq + "."},
        {GrammarError::unexpectedEnd("a style"), GrammarError::Kind::unexpectedEnd,
         "Statement ended while expecting a style."},
        {GrammarError::malformedBinding("-> = ["), GrammarError::Kind::malformedBinding,
         "Malformed frozen binding: " + dq + "-> = [" + dq + "."},
        {GrammarError::relativeCameraMove("zoom in a bit", "zoom to 40 \u00C5"), GrammarError::Kind::relativeCameraMove,
         "QUIB's camera sentences are absolute, so " + dq + "zoom in a bit" + dq + " has no size. Say " + dq +
             "zoom to 40 \u00C5" + dq + " " + emDash +
             " a script has to be able to reproduce the figure, and a relative step only means something if you "
             "know where the camera was."},
        {GrammarError::meansTwoStatements("show and colour it", "show it", "colour it red"),
         GrammarError::Kind::meansTwoStatements,
         dq + "show and colour it" + dq + " is two statements, and a line is one. Write:\n  show it\n  colour it red"},
        {GrammarError::measurementNeedsTwo("show hydrogen bonds", "hydrogen bonds"),
         GrammarError::Kind::measurementNeedsTwo,
         dq + "show hydrogen bonds" + dq +
             " names a measurement without the two things it is between, and QUIB will not choose them. Say " + dq +
             "measure hydrogen bonds between <this> and <that>" + dq + " " + emDash + " for example " + bq +
             "measure hydrogen bonds between the ligand and the protein" + bq +
             ". The dashed lines are drawn and the criteria that produced them travel with the figure."},
        {GrammarError::tooManyConjuncts(8), GrammarError::Kind::tooManyConjuncts,
         "More than 8 things joined by " + dq + "and" + dq +
             " in one statement. Residues of the same chain go in one phrase " + emDash + " " + bq +
             "select residues 45 and 46 and 47 of chain A" + bq + " " + emDash +
             " which has no such limit; or name the set once with " + bq + "call " + ellipsis + " " + bq +
             " and use the name."},
        {GrammarError::nothingMayFollow("the end of the line after the file name", "now"),
         GrammarError::Kind::nothingMayFollow,
         "Expected the end of the line after the file name, found " + dq + "now" + dq + "."},
        {GrammarError::lineTooLong(31457280, 65536), GrammarError::Kind::lineTooLong,
         "This line is 31457280 bytes long, and a statement is at most 65536 bytes, so it was not read. Write one "
         "statement a line."},
    };
    // Counts the rows of this table, not the enumerators of Kind. A new kind leaves the number as
    // it is, so its row and this count have to be added by hand.
    ASSERT_EQ(cases.size(), 13u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.expected);
        // Code that catches the error through what() must get the same words as code that calls
        // description().
        EXPECT_EQ(std::string(c.error.what()), c.expected);
    }
}

// The factories neither trim, escape nor reject what they are given.
TEST(GrammarError, PayloadsArePassedThroughUnchanged) {
    // Empty texts keep their quotes; quotes, backticks and line ends inside a payload are not escaped.
    struct Case {
        GrammarError error;
        std::string expected;
    };
    // The row with two empty payloads shows how expected() treats them: the first goes in bare and
    // the second in quotes, giving "Expected , found" and then an empty pair of quotes. Blanks and
    // the tab in the malformed binding must survive as they are.
    const std::vector<Case> cases = {
        {GrammarError::unknownWord(""), "I don't know the word \"\"."},
        {GrammarError::expected("", ""), "Expected , found \"\"."},
        {GrammarError::danglingReference("\"x\""), "\"\"x\"\" has nothing to refer to yet. Select something first."},
        {GrammarError::malformedBinding("  a\tb  "), "Malformed frozen binding: \"  a\tb  \"."},
        {GrammarError::unknownVerb("  "), "\"  \" is not one of the 26 verbs."},
        {GrammarError::meansTwoStatements("", "", ""), "\"\" is two statements, and a line is one. Write:\n  \n  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.error.description(), c.expected);
    }
    // The largest 64-bit value would come out wrong if the limit passed through a narrower integer
    // on its way into the text. The -3 below shows that the sign is printed and no range is
    // imposed. The start of the message is enough here, since the table above covers the rest.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE(GrammarError::tooManyConjuncts(big).description().starts_with("More than 9223372036854775807 things"));
    EXPECT_TRUE(GrammarError::tooManyConjuncts(-3).description().starts_with("More than -3 things"));
}

// The payloads here hold no line feeds, so each line counted comes from the message template.
TEST(GrammarError, LineStructureOfMultiLineMessages) {
    const auto nested = lines(GrammarError::nestedBoolean("a (b)").description());
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_TRUE(nested[0].ends_with(": \"a (b)\"."));

    // Three lines are the explanation and the two suggested statements. Each suggestion is
    // indented by two blanks, which the comparisons below include.
    const auto two = lines(GrammarError::meansTwoStatements("p", "show it", "hide it").description());
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[1], "  show it");
    EXPECT_EQ(two[2], "  hide it");

    // These messages are long but must stay on one line, so a break added to one of them for width
    // would fail here.
    for (const GrammarError& single : {GrammarError::relativeCameraMove("a", "b"),
                                       GrammarError::measurementNeedsTwo("a", "b"), GrammarError::tooManyConjuncts(8)})
        EXPECT_EQ(lines(single.description()).size(), 1u) << single.description();
}

// Two errors are equal when their kinds match and their payloads match as text, with case counting
// and canonically equivalent Unicode spellings taken as the same.
TEST(GrammarError, EqualityIsCaseAndPayloads) {
    struct Case {
        const char* name;
        GrammarError a, b;
        bool equal;
    };
    // The second row has both sides reading "Expected a noun, found" and a quoted x, yet they must
    // differ, so equality cannot be a comparison of descriptions. The last two rows go the other
    // way: U+212B equals U+00C5, and an e with a combining acute equals the single character, so a
    // comparison byte by byte would fail them.
    const std::vector<Case> cases = {
        {"same case, same payload", GrammarError::unknownWord("x"), GrammarError::unknownWord("x"), true},
        {"same message, different case", GrammarError::expected("a noun", "x"),
         GrammarError::nothingMayFollow("a noun", "x"), false},
        {"different payload", GrammarError::unknownWord("x"), GrammarError::unknownWord("y"), false},
        {"payload differs only in case", GrammarError::unknownWord("x"), GrammarError::unknownWord("X"), false},
        {"same text, different case", GrammarError::unknownWord("x"), GrammarError::unknownVerb("x"), false},
        {"second payload differs", GrammarError::expected("a", "b"), GrammarError::expected("a", "c"), false},
        {"third payload differs", GrammarError::meansTwoStatements("p", "f", "s"),
         GrammarError::meansTwoStatements("p", "f", "t"), false},
        {"payloads swapped", GrammarError::relativeCameraMove("a", "b"), GrammarError::relativeCameraMove("b", "a"),
         false},
        {"limits differ", GrammarError::tooManyConjuncts(8), GrammarError::tooManyConjuncts(9), false},
        {"limits equal", GrammarError::tooManyConjuncts(8), GrammarError::tooManyConjuncts(8), true},
        {"angstrom sign and A with ring", GrammarError::unknownWord("5\u212B"), GrammarError::unknownWord("5\u00C5"),
         true},
        {"decomposed and composed", GrammarError::measurementNeedsTwo("caf\u00E9", "k"),
         GrammarError::measurementNeedsTwo("cafe\u0301", "k"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are tried, because a comparison that normalised just one side could pass in
        // one direction and fail in the other.
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}
