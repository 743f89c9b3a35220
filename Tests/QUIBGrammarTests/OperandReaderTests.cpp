/*
 * Drives the parser's operand readers directly on short lines, with no verb read first, and checks
 * the returned value together with the cursor p.i. Most tests are tables: a line is tokenised,
 * handed to a fresh parser, read once and compared, so no case can disturb the next. The match
 * readers answer a miss with an empty optional and an unmoved cursor. The consume readers throw a
 * GrammarError instead, which errorFrom turns into a value that can be compared whole.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "LineResults.hpp"

using namespace quib;
using namespace quib::testing;

namespace {

// Cursor positions in the tables count the tokens the lexer makes here, not the words typed:
// "gray80" is one token, while "grey 50%" is two.
Parser parserOver(const std::string& line) { return Parser(Lexer::tokenise(line)); }

// The error a reader raises, or none.
std::optional<GrammarError> errorFrom(const std::function<void()>& read) {
    // Only a GrammarError is caught; another exception would escape and fail the test. A reader
    // that wrongly succeeds gives none, which then differs from the expected error, so no separate
    // check that it threw is needed.
    try {
        read();
    } catch (const GrammarError& e) {
        return e;
    }
    return std::nullopt;
}

// One line, the text a reader should give and the token index it should stop at. An empty expected
// means a miss and suits the match readers only: the tests of consume readers dereference it, so
// their rows must hold a value.
struct MatchCase {
    std::string line;
    std::optional<std::string> expected;
    std::ptrdiff_t cursorAfter;
};

// Synonyms are replaced inside a phrase too, so "deep purple" gives "deep violet". Material words
// may stack before a colour, and "matte glossy red" takes three tokens, but without a colour after
// them the whole run is a miss. A shade joined to its colour is read in "darkgreen" yet not in
// "darkwhite" or "paleblack", though "pale white" as two words is.
TEST(OperandColour, MatchesColourPhrasesAndStopsPastThem) {
    const std::vector<MatchCase> cases{
        {"light purple", "light violet", 2},
        {"deep purple", "deep violet", 2},
        {"pale white", "pale white", 2},
        {"red", "red", 1},
        {"purple", "violet", 1},
        {"slate", "light indigo", 1},
        {"#ff8800 sticks", "#ff8800", 1},
        {"#", "#", 1},
        {"gray80", "grey 80%", 1},
        {"grey 50%", "grey 50%", 2},
        {"white 50%", "white 50%", 2},
        {"black sticks", "black", 1},
        {"darkgreen", "dark green", 1},
        {"lightgray", "light grey", 1},
        {"deeppurple", "deep violet", 1},
        {"waxy deep blue", "waxy deep blue", 3},
        {"glossy slate", "glossy light indigo", 2},
        {"matte glossy red", "matte glossy red", 3},
        {"frosted #00ff00", "frosted #00ff00", 2},
        // Not colours: the cursor stays put.
        {"waxy protein", std::nullopt, 0},
        {"matte glossy", std::nullopt, 0},
        {"light protein", std::nullopt, 0},
        {"light", std::nullopt, 0},
        {"darkwhite", std::nullopt, 0},
        {"paleblack", std::nullopt, 0},
        {"protein", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const MatchCase& c : cases) {
        Parser p = parserOver(c.line);
        EXPECT_EQ(p.matchColour(), c.expected) << c.line;
        // The cursor is checked on misses as well: a reader that gave none but had stepped over
        // "waxy" would make the next reader start one word late.
        EXPECT_EQ(p.i, c.cursorAfter) << c.line;
    }
}

// The token is made by hand because going through parserOver would change its spelling before the
// reader saw it.
TEST(OperandColour, BareGrayTokenIsNotAColour) {
    // The lexer folds "gray" to "grey"; a token still spelled "gray" is no colour of its own.
    Parser p({Token::word("gray")});
    EXPECT_EQ(p.matchColour(), std::nullopt);
    EXPECT_EQ(p.i, 0);
}

// The index is passed by reference and plays the part of the cursor. Starting at 3, the two words
// "deep blue" move it to 5, while the parser's own cursor stays at 0, so callers can look ahead
// without having to restore anything.
TEST(OperandColour, ColourAtReadsFromAnIndexWithoutMovingTheCursor) {
    Parser p = parserOver("show it in deep blue");
    std::ptrdiff_t at = 3;
    EXPECT_EQ(p.colourAt(at), "deep blue");
    EXPECT_EQ(at, 5);
    EXPECT_EQ(p.i, 0);

    at = 1;
    EXPECT_EQ(p.colourAt(at), std::nullopt);
    EXPECT_EQ(at, 1);
    // The line has five tokens, so 5 is one past the last, and -1 and 99 lie further out. Each
    // must give none and come back unchanged instead of reading outside the token list.
    for (std::ptrdiff_t outside : {std::ptrdiff_t(-1), std::ptrdiff_t(5), std::ptrdiff_t(99)}) {
        at = outside;
        EXPECT_EQ(p.colourAt(at), std::nullopt);
        EXPECT_EQ(at, outside);
    }
}

// A reader that called itself once per material word would need 200000 nested calls here, so the
// run has to be walked in a loop. Both outcomes are tried, since the miss has to give back the
// whole run and the hit has to build one long text.
TEST(OperandColour, LongRunsOfMaterialWordsDoNotExhaustTheStack) {
    const std::size_t n = 200000;
    std::vector<Token> tokens(n, Token::word("matte"));
    Parser withoutColour(tokens);
    EXPECT_EQ(withoutColour.matchColour(), std::nullopt);
    EXPECT_EQ(withoutColour.i, 0);

    tokens.push_back(Token::word("red"));
    Parser withColour(tokens);
    std::optional<std::string> colour = withColour.matchColour();
    ASSERT_TRUE(colour);
    // Each "matte " is 6 characters and "red" is 3, so the text is 200000 * 6 + 3 = 1200003
    // characters long.
    EXPECT_EQ(colour->size(), n * std::string("matte ").size() + 3);
    EXPECT_TRUE(colour->ends_with("matte matte red"));
    EXPECT_EQ(withColour.i, std::ptrdiff_t(n + 1));
}

// The cursor counts the words typed, not those returned: "secondary structure" gives the single
// word "cartoon" but moves by 2. A phrase has to be complete, so "ball" and "solvent accessible"
// alone are misses although styles begin with them.
TEST(OperandStyle, MatchesPhrasesAndSynonyms) {
    const std::vector<MatchCase> cases{
        {"cartoons", "cartoon", 1},
        {"ball and stick", "ball and stick", 3},
        {"ball & stick", "ball and stick", 3},
        {"solvent accessible surface", "surface", 3},
        {"c alpha trace", "trace", 3},
        {"secondary structure", "cartoon", 2},
        {"cpk", "spheres", 1},
        {"sticks please", "sticks", 1},
        {"ball", std::nullopt, 0},
        {"solvent accessible", std::nullopt, 0},
        {"protein", std::nullopt, 0},
    };
    for (const MatchCase& c : cases) {
        Parser p = parserOver(c.line);
        EXPECT_EQ(p.matchStyle(), c.expected) << c.line;
        EXPECT_EQ(p.i, c.cursorAfter) << c.line;
    }
}

// This is a weaker test than matchStyle: one word that can begin a style is enough, so "ball"
// counts here and is refused there. A word from the middle of a phrase, such as "and", does not
// count, and an offset past the last token gives false.
TEST(OperandStyle, StyleAheadSeesTheFirstWordOfAStyle) {
    struct Case {
        std::string line;
        std::ptrdiff_t offset;
        bool ahead;
    };
    const std::vector<Case> cases{
        {"ball", 0, true},     {"solvent", 0, true},     {"c", 0, true},          {"space", 0, true},
        {"cartoon", 0, true},  {"cpk", 0, true},         {"in cartoon", 1, true}, {"ball and", 1, false},
        {"protein", 0, false}, {"in cartoon", 2, false},
    };
    for (const Case& c : cases) {
        Parser p = parserOver(c.line);
        EXPECT_EQ(p.styleAhead(c.offset), c.ahead) << c.line << " at " << c.offset;
        EXPECT_EQ(p.i, 0);
    }
}

// A known name comes back in its display form whatever the typed case, as "plddt" gives "pLDDT"
// and "Flexibility" gives "flexibility". An unknown name such as "MyScore" is accepted and keeps
// its capitals.
TEST(OperandProperty, ReadsListedDisplayedAndUnlistedNames) {
    const std::vector<MatchCase> cases{
        {"b-factor", "B-factor", 1},
        {"bfactor", "B-factor", 1},
        {"plddt below 70", "pLDDT", 1},
        {"secondary structure", "secondary structure", 2},
        {"local resolution", "local resolution", 2},
        {"Flexibility", "flexibility", 1},
        {"MyScore", "MyScore", 1},
    };
    for (const MatchCase& c : cases) {
        Parser p = parserOver(c.line);
        EXPECT_EQ(p.consumeProperty(), *c.expected) << c.line;
        EXPECT_EQ(p.i, c.cursorAfter) << c.line;
    }
}

// A wrong token and a missing one raise different errors: the first names what was found, the
// second says the statement ended. The wrong token is not consumed.
TEST(OperandProperty, RefusesNumbersAndTheEnd) {
    Parser number = parserOver("5");
    EXPECT_EQ(errorFrom([&] { number.consumeProperty(); }), GrammarError::expected("a property", "5"));
    EXPECT_EQ(number.i, 0);
    Parser empty = parserOver("");
    EXPECT_EQ(errorFrom([&] { empty.consumeProperty(); }), GrammarError::unexpectedEnd("a property"));
}

// A bare number gets A as its unit, while a degree sign that was typed is kept. Large values are
// written out digit by digit, so 1e30 shows the exact value of the nearest double, not a rounded
// power of ten.
TEST(OperandMeasure, RendersDistancesWithTheirUnit) {
    const std::vector<MatchCase> cases{
        {"4", "4 " + A, 1},           {"4.5 of", "4.5 " + A, 1},  {"4 \u00B0", "4 \u00B0", 2},
        {"4 angstroms", "4 " + A, 2}, {"4.5" + A, "4.5 " + A, 1}, {"1e30", "1000000000000000019884624838656 " + A, 1},
    };
    for (const MatchCase& c : cases) {
        Parser p = parserOver(c.line);
        EXPECT_EQ(p.consumeMeasure(), *c.expected) << c.line;
        EXPECT_EQ(p.i, c.cursorAfter) << c.line;
    }
    Parser word = parserOver("near");
    EXPECT_EQ(errorFrom([&] { word.consumeMeasure(); }), GrammarError::expected("a distance", "near"));
    EXPECT_EQ(word.i, 0);
    Parser empty = parserOver("");
    EXPECT_EQ(errorFrom([&] { empty.consumeMeasure(); }), GrammarError::unexpectedEnd("a distance"));
}

// Exactly three numbers are taken, so the fourth stays for whatever reads next and the cursor
// stops at 3. Halves round away from zero, which turns 1.25 into "1.3".
TEST(OperandCamera, PointRoundsToOneDecimalAndCountsMissingCoordinates) {
    Parser p = parserOver("1.25 2 3 4");
    Modifier m = p.consumePoint();
    EXPECT_EQ(m, Modifier(Modifier::Kind::toPoint, "to 1.3 2 3", {"1.3", "2", "3"}));
    EXPECT_EQ(p.i, 3);

    Parser measures = parserOver("-0.04 2" + A + " -7.75");
    // A coordinate's unit is dropped, and -0.04 rounds to zero without keeping its minus sign.
    EXPECT_EQ(measures.consumePoint().canonical, "to 0 2 -7.8");

    // The message depends on how many numbers were read before the stop: none asks for "three
    // coordinates", one read leaves "2 more" and two read leave "1 more".
    const std::vector<std::pair<std::string, GrammarError>> failures{
        {"", GrammarError::expected("three coordinates", "end")},
        {"x", GrammarError::expected("three coordinates", "x")},
        {"1 2", GrammarError::expected("1 more coordinate(s)", "end")},
        {"1 y 3", GrammarError::expected("2 more coordinate(s)", "y")},
    };
    for (const auto& [line, error] : failures) {
        Parser q = parserOver(line);
        EXPECT_EQ(errorFrom([&] { q.consumePoint(); }), error) << line;
    }
}

// The value is rounded to one decimal and held to at most 1000000, which also gives infinity a
// finite result. A following word that is no unit, such as "away", is left unread.
TEST(OperandCamera, ViewDistanceIsPositiveClampedAndInAngstroms) {
    const std::vector<MatchCase> cases{
        {"50 angstroms", "to 50 angstroms", 2}, {"50 " + A, "to 50 angstroms", 2},
        {"50" + A, "to 50 angstroms", 1},       {"50 away", "to 50 angstroms", 1},
        {"12.34", "to 12.3 angstroms", 1},      {"5000000", "to 1000000 angstroms", 1},
        {"inf", "to 1000000 angstroms", 1},
    };
    for (const MatchCase& c : cases) {
        Parser p = parserOver(c.line);
        Modifier m = p.consumeViewDistance();
        EXPECT_EQ(m.kind, Modifier::Kind::toDistance) << c.line;
        EXPECT_EQ(m.canonical, *c.expected) << c.line;
        EXPECT_EQ(p.i, c.cursorAfter) << c.line;
    }
    // The word forms count as units even where a pass has left them plain words.
    Parser plain({Token{Token::Kind::number, "8", "8", 8.0, std::nullopt}, Token::word("angstrom")});
    // The operand is the number alone; the unit appears only in the canonical text.
    EXPECT_EQ(plain.consumeViewDistance().operands, std::vector<std::string>{"8"});
    EXPECT_EQ(plain.i, 2);

    const std::string inAngstroms = "a distance in \u00E5ngstr\u00F6ms";
    // NaN is refused together with zero and negative values, as it does not compare greater than
    // zero, whereas infinity does and is clamped above.
    const std::vector<std::pair<std::string, GrammarError>> failures{
        {"0", GrammarError::expected("a distance greater than zero", "0")},
        {"-5 " + A, GrammarError::expected("a distance greater than zero", "-5")},
        {"nan", GrammarError::expected("a distance greater than zero", "nan")},
        {"far", GrammarError::expected(inAngstroms, "far")},
        {"", GrammarError::expected(inAngstroms, "end")},
    };
    for (const auto& [line, error] : failures) {
        Parser q = parserOver(line);
        EXPECT_EQ(errorFrom([&] { q.consumeViewDistance(); }), error) << line;
    }
}

// Unlike distances and points, 22.25 keeps both decimals. In "90 " + A the unit is a token of its
// own and is left unread, so the cursor stops at 1; joined to the number, as in the refusal below,
// it makes the whole operand wrong.
TEST(OperandCamera, AngleIsWrittenWithoutRounding) {
    const std::vector<MatchCase> cases{
        {"90", "90 degrees", 1},         {"90 \u00B0", "90 degrees", 2},
        {"90 degrees", "90 degrees", 2}, {"90\u00B0", "90 degrees", 1},
        {"22.25", "22.25 degrees", 1},   {"-45", "-45 degrees", 1},
        {"90 " + A, "90 degrees", 1},    {"1e30", "1000000000000000019884624838656 degrees", 1},
    };
    for (const MatchCase& c : cases) {
        Parser p = parserOver(c.line);
        Modifier m = p.consumeAngle();
        EXPECT_EQ(m.kind, Modifier::Kind::byAngle) << c.line;
        EXPECT_EQ(m.canonical, *c.expected) << c.line;
        EXPECT_EQ(p.i, c.cursorAfter) << c.line;
    }
    Parser length = parserOver("5" + A);
    EXPECT_EQ(errorFrom([&] { length.consumeAngle(); }), GrammarError::expected("an angle in degrees", "5" + A));
    Parser empty = parserOver("");
    EXPECT_EQ(errorFrom([&] { empty.consumeAngle(); }), GrammarError::unexpectedEnd("an angle"));
}

// A failed expect leaves the cursor on the offending token, so it can still be read. At the end of
// the line the message says "end of statement" in place of a token.
TEST(OperandExpect, ConsumesTheWordOrNamesWhatWasFound) {
    Parser p = parserOver("than 5");
    p.expect("than");
    EXPECT_EQ(p.i, 1);
    EXPECT_EQ(errorFrom([&] { p.expect("of"); }), GrammarError::expected("\"of\"", "5"));
    EXPECT_EQ(p.i, 1);
    Parser end = parserOver("");
    EXPECT_EQ(errorFrom([&] { end.expect("of"); }), GrammarError::expected("\"of\"", "end of statement"));
}

// A zero decimal is dropped, so 99.96 becomes "100" and not "100.0". Values that round to zero
// lose their sign, and infinities and NaN become plain words.
TEST(OperandNumbers, OneDecimalRoundsHalvesAwayFromZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::string>> cases{
        {1.25, "1.3"},  {-1.25, "-1.3"}, {5, "5"},
        {-3, "-3"},     {0, "0"},        {-0.0, "0"},
        {-0.04, "0"},   {12.34, "12.3"}, {0.1, "0.1"},
        {-2.3, "-2.3"}, {99.96, "100"},  {1e30, "1000000000000000019884624838656"},
        {inf, "inf"},   {-inf, "-inf"},  {std::nan(""), "nan"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Parser::oneDecimal(value), text) << value;
}

} // namespace
