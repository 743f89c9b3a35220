/*
 * Pins down how Lexer::tokenise cuts a line into words, numbers, measures, units, percents,
 * dimensions and commas, and how two neighbours, renderMeasure and isIdentifierish, behave. Small
 * builders make the expected tokens, and expectTokens compares whole token lists, so a missing,
 * extra or reordered token fails as well as a wrong field. Each token carries the raw spelling, a
 * lower form, and an optional value and unit. NaN values cannot go through that comparison and
 * have a test of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Lexer.hpp"

using namespace quib;

namespace {

using Kind = Token::Kind;

const std::string angstrom = "\u00C5";        // A with ring above, the form units are written in
const std::string angstromSign = "\u212B";    // canonically equivalent to it
const std::string ringDecomposed = "A\u030A"; // so is A followed by a combining ring
const std::string degree = "\u00B0";
// A with ring above followed by a superscript two, the symbol expected for each area spelling.
const std::string area = "\u00C5\u00B2";

// A value or unit left out stays an empty optional, which differs from zero or an empty string
// when tokens are compared.
Token tok(Kind kind, std::string raw, std::string lower, std::optional<double> value = {},
          std::optional<std::string> unit = {}) {
    return Token{kind, std::move(raw), std::move(lower), value, std::move(unit)};
}
Token word(const std::string& raw, const std::string& lower) { return tok(Kind::word, raw, lower); }
// For words whose lower form equals the raw one. A word with capitals or American spelling needs
// the two-argument form, as in word("Color", "colour").
Token word(const std::string& raw) { return word(raw, raw); }
Token number(const std::string& raw, double v) { return tok(Kind::number, raw, text::lowercased(raw), v); }
// The unit is the symbol the lexer settles on, not the spelling in the line: "5ang" keeps "5ang"
// as raw and has the angstrom symbol as its unit.
Token measure(const std::string& raw, double v, const std::string& unit) {
    return tok(Kind::measure, raw, text::lowercased(raw), v, unit);
}
// The lower form is passed by hand because it does not follow from plain lower-casing: a lone
// capital A with ring keeps its capital, while in the area symbol it becomes small.
Token unit(const std::string& raw, const std::string& lower, const std::string& symbol) {
    return tok(Kind::unit, raw, lower, {}, symbol);
}
// Raw doubles as the lower form, so this suits percents written without capitals; "1E2%" would
// need tok() directly.
Token percent(const std::string& raw, double v) { return tok(Kind::percent, raw, raw, v, "%"); }
Token dimension(const std::string& raw) { return tok(Kind::dimension, raw, raw); }
Token comma() { return tok(Kind::comma, ",", ","); }

struct LineCase {
    std::string line;
    std::vector<Token> expected;
};

// A mismatch is recorded and the loop goes on, so one run reports each failing line of the table.
void expectTokens(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        const std::vector<Token> got = Lexer::tokenise(c.line);
        EXPECT_EQ(got, c.expected) << "line [" << c.line << "]";
    }
}

} // namespace

namespace quib {
// Readable failure output instead of gtest's byte dump.
void PrintTo(const Token& t, std::ostream* os) {
    // Indexed by the numeric value of the kind, so the names must stand in the order of
    // Token::Kind, and a new kind needs its name at the matching place. gtest finds this function
    // by argument-dependent lookup, which is why it sits in Token's namespace.
    static const char* kinds[] = {"word", "number", "measure", "percent", "dimension", "comma", "unit"};
    *os << kinds[static_cast<int>(t.kind)] << "(" << t.raw << " | " << t.lower;
    if (t.value) *os << " | " << *t.value;
    if (t.unit) *os << " | " << *t.unit;
    *os << ")";
}
} // namespace quib

// Commas at the end of a word collapse into one comma token, while commas inside or in front stay
// part of the word: "5,6," gives "5,6" and a comma. A leading ">" turns into the words "more than"
// and "<" into "within", provided something follows, and the remainder is then classified by
// itself, so "<4Å" ends in a measure.
TEST(Lexer, WordsCommasAndOperatorPrefixes) {
    expectTokens({
        {"", {}},
        {" \t\n  \n\t", {}},
        {"show  the\tprotein\n", {word("show"), word("the"), word("protein")}},
        // Only blank, tab and line feed separate words.
        {"show\u00A0the a\rb x,y", {word("show\u00A0the"), word("a\rb"), word("x,y")}},
        {"residues 5,6,", {word("residues"), word("5,6"), comma()}},
        {",,", {comma()}},
        {"a,,, b", {unit("a", "a", angstrom), comma(), word("b")}},
        {",5", {word(",5")}},
        {"1,000", {word("1,000")}},
        {">5", {word("more"), word("than"), number("5", 5)}},
        {"<4\u00C5", {word("within"), measure("4\u00C5", 4, angstrom)}},
        {">", {word(">")}},
        {"<", {word("<")}},
        // Commas go first, so ">," is the lone ">" and its comma.
        {">,", {word(">"), comma()}},
        {"<ligand,", {word("within"), word("ligand"), comma()}},
        // Only the first character is taken.
        {">>5", {word("more"), word("than"), word(">5")}},
        {"><", {word("more"), word("than"), word("<")}},
        // With a combining mark the first character is no longer the bare sign.
        {">\u03385", {word(">\u03385")}},
        {"<\u0338 \u2264", {word("<\u0338"), word("\u2264")}},
    });
}

// Raw keeps what was typed, and just the lower form is folded to British spelling. Lower-casing
// reaches beyond ASCII, as the accented capital in the last row shows.
TEST(Lexer, LowerFormIsBritishLowerCase) {
    expectTokens({
        {"Colour color Color COLOR",
         {word("Colour", "colour"), word("color", "colour"), word("Color", "colour"), word("COLOR", "colour")}},
        {"gray Gray GRAY", {word("gray", "grey"), word("Gray", "grey"), word("GRAY", "grey")}},
        {"colors colored center neighbor neighbors normalize visualize analyze",
         {word("colors", "colours"), word("colored", "coloured"), word("center", "centre"),
          word("neighbor", "neighbour"), word("neighbors", "neighbours"), word("normalize", "normalise"),
          word("visualize", "visualise"), word("analyze", "analyse")}},
        // Whole words only, after the cuts of commas and operator prefixes.
        {"colorful color-coded grayish", {word("colorful"), word("color-coded"), word("grayish")}},
        {"gray, >color", {word("gray", "grey"), comma(), word("more"), word("than"), word("color", "colour")}},
        {"ATP \u00C9CLAIR", {word("ATP", "atp"), word("\u00C9CLAIR", "\u00E9clair")}},
    });
}

// A lone "a" is a unit token even where a sentence means the article, so code reading tokens has
// to allow for it. Case matters for the area symbol: with a capital ring-A it is a unit, with a
// small one a plain word, although the small ring-A by itself is accepted.
TEST(Lexer, UnitWords) {
    expectTokens({
        {"A a", {unit("A", "a", angstrom), unit("a", "a", angstrom)}},
        {"\u00C5 \u00E5", {unit("\u00C5", "\u00C5", angstrom), unit("\u00E5", "\u00E5", angstrom)}},
        // The angstrom sign and a decomposed ring are the same character as "Å".
        {angstromSign + " " + ringDecomposed,
         {unit(angstromSign, angstromSign, angstrom), unit(ringDecomposed, ringDecomposed, angstrom)}},
        {"a\u030A", {unit("a\u030A", "\u00E5", angstrom)}},
        {degree, {unit(degree, degree, degree)}},
        {"ang Angstrom ANGSTROMS deg Degree degrees",
         {unit("ang", "ang", angstrom), unit("Angstrom", "angstrom", angstrom),
          unit("ANGSTROMS", "angstroms", angstrom), unit("deg", "deg", degree), unit("Degree", "degree", degree),
          unit("degrees", "degrees", degree)}},
        {area + " a2 A2 ang2 ANG2",
         {unit(area, "\u00E5\u00B2", area), unit("a2", "a2", area), unit("A2", "a2", area), unit("ang2", "ang2", area),
          unit("ANG2", "ang2", area)}},
        {angstromSign + "\u00B2", {unit(angstromSign + "\u00B2", "\u00E5\u00B2", area)}},
        {"angs nm \u00E5\u00B2", {word("angs"), word("nm"), word("\u00E5\u00B2")}},
    });
}

// A measure is stricter than a number followed by a unit. "-5" and "1e3" are numbers alone, yet
// with a unit attached they stay words, because a sign or an exponent is not part of the leading
// digits. "5a2" stays a word too, though "a2" alone is an area unit.
TEST(Lexer, Measures) {
    std::vector<LineCase> cases;
    // Eight spellings must agree on value and unit while each keeps its own raw text.
    for (std::string w : {"5\u00C5", "5A", "5a", "5\u00E5", "5ang", "5angstrom", "5angstroms", "5ANG"})
        cases.push_back({w, {measure(w, 5, angstrom)}});
    cases.push_back({"5" + angstromSign, {measure("5" + angstromSign, 5, angstrom)}});
    cases.push_back({"5" + ringDecomposed, {measure("5" + ringDecomposed, 5, angstrom)}});
    for (std::string w : {"30deg", "30degree", "30degrees", "30\u00B0"}) cases.push_back({w, {measure(w, 30, degree)}});
    cases.push_back({"3.5\u00C5", {measure("3.5\u00C5", 3.5, angstrom)}});
    cases.push_back({".5A", {measure(".5A", 0.5, angstrom)}});
    // The comma has to be cut off before the unit is looked up, otherwise "Å," would match no unit
    // and the whole would be a word.
    cases.push_back({"4\u00C5,", {measure("4\u00C5", 4, angstrom), comma()}});
    // The digits must begin the word, be one number, and be followed by a unit word of the table.
    for (std::string w : {"5.5.5\u00C5", "-5\u00C5", "\u22125\u00C5", "+5\u00C5", "5nm", "5angs", "5\u00C52",
                          "5\u00B2\u00C5", "1e3\u00C5", "A5", "5a2"})
        cases.push_back({w, {word(w, text::lowercased(w))}});
    // "5 Å" is two tokens: the number and the unit.
    cases.push_back({"5 \u00C5", {number("5", 5), unit("\u00C5", "\u00C5", angstrom)}});
    expectTokens(cases);
}

// Reading as a number comes before reading as a dimension: "0x10" also has the shape of digits, x,
// digits, but must give 16. "0X1p4" is a hexadecimal float, 1 times 2 to the 4th, also 16. One
// percent sign is taken off and the rest must be a number, so "5%%" leaves "5%" and stays a word.
// The dimension sign is a small x; "3X4" is a word.
TEST(Lexer, NumbersPercentsAndDimensions) {
    expectTokens({
        {"5 -5 +7 .5 5. 0.25 1e3 1E-2 0x10 0X1p4",
         {number("5", 5), number("-5", -5), number("+7", 7), number(".5", 0.5), number("5.", 5), number("0.25", 0.25),
          number("1e3", 1000), number("1E-2", 0.01), number("0x10", 16), number("0X1p4", 16)}},
        {"inf Infinity -INF", {number("inf", INFINITY), number("Infinity", INFINITY), number("-INF", -INFINITY)}},
        // Minus sign, en dash and em dash typed for the minus.
        {"\u22125 \u20135 \u20142.5", {number("\u22125", -5), number("\u20135", -5), number("\u20142.5", -2.5)}},
        {"\u2212 5\u22123 1e 0x", {word("\u2212"), word("5\u22123"), word("1e"), word("0x")}},
        {"50% -5% 1e2% 0.5%", {percent("50%", 50), percent("-5%", -5), percent("1e2%", 100), percent("0.5%", 0.5)}},
        {"% abc% 5%% 50 %", {word("%"), word("abc%"), word("5%%"), number("50", 50), word("%")}},
        {"1920x1080 2x\u00B2 \u00BDx3", {dimension("1920x1080"), dimension("2x\u00B2"), dimension("\u00BDx3")}},
        // A digit with a combining mark is one numeric character; an "x" with one is no "x".
        {"5\u0301x3 5x\u03013", {dimension("5\u0301x3"), word("5x\u03013")}},
        // Empty pieces are dropped, so a doubled or leading "x" still gives two sizes.
        {"3xx4", {dimension("3xx4")}},
        {"3x x3 3x4x5 3X4 x 3x4a",
         {word("3x"), word("x3"), word("3x4x5"), word("3X4", "3x4"), word("x"), word("3x4a")}},
    });
}

TEST(Lexer, NotANumberIsANumberToken) {
    // NaN never equals itself, so these are checked field by field.
    for (const char* w : {"nan", "NaN", "-nan"}) {
        const auto tokens = Lexer::tokenise(w);
        // An assertion that ends the test, since the lines below read tokens[0].
        ASSERT_EQ(tokens.size(), 1u) << w;
        EXPECT_EQ(tokens[0].kind, Kind::number) << w;
        // Dereferencing an empty optional is undefined, so the test must stop here if the value is
        // missing.
        ASSERT_TRUE(tokens[0].value.has_value()) << w;
        EXPECT_TRUE(std::isnan(*tokens[0].value)) << w;
        EXPECT_FALSE(tokens[0].unit.has_value()) << w;
    }
}

TEST(Lexer, RenderMeasure) {
    struct Case {
        double value;
        const char* unit;
        std::string expected;
    };
    // Numbers come out in the shortest form that reads back as the same double: one third needs
    // sixteen digits, and 2.50 loses its zero. Negative zero drops its sign. Large values are
    // written in full, as 1e18 shows, while small ones change to an exponent between 0.0001 and
    // 0.00001. The blank before the unit stays even when the unit is empty.
    const std::vector<Case> cases = {
        {5, "\u00C5", "5 \u00C5"},
        {2.50, "\u00B0", "2.5 \u00B0"},
        {-0.0, "\u00C5", "0 \u00C5"},
        {0.0, "\u00C5", "0 \u00C5"},
        {-3, "\u00C5", "-3 \u00C5"},
        {-2.5, "\u00C5", "-2.5 \u00C5"},
        {0.25, "\u00C5", "0.25 \u00C5"},
        {12.75, "\u00C5", "12.75 \u00C5"},
        {0.1, "\u00C5", "0.1 \u00C5"},
        {1.0 / 3.0, "\u00C5", "0.3333333333333333 \u00C5"},
        {0.0001, "\u00C5", "0.0001 \u00C5"},
        {0.00001, "\u00C5", "1e-05 \u00C5"},
        {123456789, "\u00B0", "123456789 \u00B0"},
        {1e18, "\u00C5", "1000000000000000000 \u00C5"},
        {1e15 + 0.5, "\u00C5", "1000000000000000.5 \u00C5"},
        {std::numeric_limits<double>::quiet_NaN(), "\u00C5", "nan \u00C5"},
        {7, "%", "7 %"},
        {7, "", "7 "},
    };
    for (const Case& c : cases) EXPECT_EQ(renderMeasure(c.value, c.unit), c.expected) << c.value;
}

TEST(Lexer, IsIdentifierish) {
    struct Case {
        std::string raw;
        bool expected;
    };
    // In these rows a capital letter, a numeric character or a dot is enough, wherever it stands:
    // "hEm" passes by its middle letter and "a.b" by its dot. Small letters, hyphens, apostrophes
    // and percent signs do not count. The rule is not confined to ASCII, since capital omega
    // passes and small omega fails.
    const std::vector<Case> cases = {
        {"ATP", true},     {"res_1", true},   {"A/45", true},   {"CA*", true},
        {"2fo", true},     {"a.b", true},     {"hEm", true},    {"\u03A9mega", true},
        {"x\u00B2", true}, {"\u00BD", true},  {"\u0663", true}, // Arabic-Indic digit three
        {"ligand", false}, {"the", false},    {"", false},      {"\u00E9clair", false},
        {"-", false},      {"\u03C9", false}, {"a-b's", false}, {"%", false},
    };
    // Token::word builds the token straight from the raw text, so the lexer's own cuts and
    // classification play no part here.
    for (const Case& c : cases) EXPECT_EQ(Token::word(c.raw).isIdentifierish(), c.expected) << "[" << c.raw << "]";
}
