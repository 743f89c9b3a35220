#include <gtest/gtest.h>

#include "QUIBCore/Text.hpp"

using namespace quib;

TEST(Text, CanonicalEquivalence) {
    // The angstrom sign and a decomposed A-ring both compose to U+00C5.
    EXPECT_TRUE(text::canonicallyEqual("\u212B", "\u00C5"));
    EXPECT_TRUE(text::canonicallyEqual("A\u030A", "\u00C5"));
    EXPECT_FALSE(text::canonicallyEqual("A", "\u00C5"));
    EXPECT_EQ(text::nfc("5A\u030A"), "5\u00C5");
}

TEST(Text, CaseMapping) {
    EXPECT_EQ(text::lowercased("Colour GRAY"), "colour gray");
    EXPECT_EQ(text::lowercased("\u00C5NGSTR\u00D6M"), "\u00E5ngstr\u00F6m");
    EXPECT_EQ(text::uppercased("og1"), "OG1");
    EXPECT_EQ(text::uppercased("\u03B2"), "\u0392");
    // The ASCII-only forms, for keywords of file formats.
    EXPECT_TRUE(text::startsWithIgnoringASCIICase("DATA_1ubq", "data_"));
    EXPECT_FALSE(text::startsWithIgnoringASCIICase("dat", "data_"));
    EXPECT_TRUE(text::equalsIgnoringASCIICase("Primary", "primary"));
    EXPECT_FALSE(text::equalsIgnoringASCIICase("primary\u00C5", "PRIMARY\u00E5"));
    EXPECT_EQ(text::asciiUpper('z'), 'Z');
    EXPECT_EQ(text::asciiLower('['), '[');
}

TEST(Text, NumericValueCoversSuperscriptsAndFractions) {
    for (char32_t c : {U'7', U'\u00B2', U'\u00BD', U'\u2155', U'\u0663'})
        EXPECT_TRUE(text::hasNumericValue(c)) << int(c);
    for (char32_t c : {U'x', U'.', U'\u00C5'}) EXPECT_FALSE(text::hasNumericValue(c)) << int(c);
}

TEST(Text, TrimsHorizontalSpaceOnly) {
    EXPECT_EQ(text::trimmed(" \t\u00A0 the pocket \u2003"), "the pocket");
    EXPECT_EQ(text::trimmed("\nx\n"), "\nx\n");
    EXPECT_EQ(text::trimmed("   "), "");
}

TEST(Text, RemovesEveryWhiteSpaceAndKeepsMalformedBytes) {
    // Line ends, the next-line mark, no-break and ideographic spaces all go; a stray byte stays.
    EXPECT_EQ(text::withoutWhiteSpace(" p\t2\r\n1\u0085\u00A01\u20281\u3000\xff "), "p2111\xff");
    EXPECT_EQ(text::withoutWhiteSpace("\u200Bx"), "\u200Bx"); // zero-width space is not white space
}

// Three trims, three sets of characters: Unicode horizontal space (the view
// and the copy agree), ASCII spaces and tabs, and all ASCII white space.
TEST(Text, TrimmingFormsCutOnlyTheirOwnCharacters) {
    const struct {
        std::string_view in, horizontal, spacesAndTabs, asciiWhitespace;
    } cases[] = {
        {" \tx y\t ", "x y", "x y", "x y"},
        {"\n x \r\n", "\n x \r\n", "\n x \r\n", "x"},
        {"\v\fx\f", "\v\fx\f", "\v\fx\f", "x"},
        {"\u00A0x\u2003 \t", "x", "\u00A0x\u2003", "\u00A0x\u2003"},
        {"x \u00A0y \u3000", "x \u00A0y", "x \u00A0y \u3000", "x \u00A0y \u3000"},
        // A malformed byte is no space, nor is the end of a longer character.
        {" x\xC3 ", "x\xC3", "x\xC3", "x\xC3"},
        {"\xE2\x80 ", "\xE2\x80", "\xE2\x80", "\xE2\x80"},
        {" \t ", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::trimmedHorizontalSpace(c.in), c.horizontal) << c.in;
        EXPECT_EQ(text::trimmed(c.in), c.horizontal) << c.in;
        EXPECT_EQ(text::trimmedSpacesAndTabs(c.in), c.spacesAndTabs) << c.in;
        EXPECT_EQ(text::trimmedASCIIWhitespace(c.in), c.asciiWhitespace) << c.in;
    }
    EXPECT_EQ(text::trimmedOf(" ,12, ,", " ,"), "12");
    EXPECT_EQ(text::trimmedOf(",,", ","), "");
}

TEST(Text, GraphemesAndMalformedInput) {
    EXPECT_EQ(text::graphemeCount("A\u030Ab"), 2u);
    EXPECT_EQ(text::decode("\xff"
                           "a"),
              std::u32string(U"\uFFFDa"));
    EXPECT_EQ(text::encode(U"\u00C5x"), "\u00C5x");
}

TEST(Text, SplitWordsDropsEmptyPieces) {
    auto words = text::splitWords("  a \tb  c ", " \t");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "a");
    EXPECT_EQ(words[2], "c");
    EXPECT_TRUE(text::splitWords(" \t ", " \t").empty());
}

TEST(Text, JoinKeepsEmptyPartsAndJoinNonEmptyDropsThem) {
    struct Case {
        std::vector<std::string> parts;
        std::string joined;
        std::string joinedNonEmpty;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{""}, "", ""},
        {{"a"}, "a", "a"},
        {{"a", "b", "c"}, "a / b / c", "a / b / c"},
        {{"", "b", ""}, " / b / ", "b"},
        {{"a", "", "", "d"}, "a /  /  / d", "a / d"},
        {{"", ""}, " / ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::join(c.parts, " / "), c.joined);
        EXPECT_EQ(text::joinNonEmpty(c.parts, " / "), c.joinedNonEmpty);
    }
}

TEST(Text, XMLEscapingPlainAndKeepingLineBreaks) {
    // The plain form leaves line breaks and every byte, malformed or not, as they are;
    // the other writes line breaks as references and malformed bytes as U+FFFD.
    const std::string line = "a\"b\" & 'c' <d>\t\xC3\xA9\r\n\xFF";
    EXPECT_EQ(text::xmlEscaped(line), "a&quot;b&quot; &amp; &apos;c&apos; &lt;d&gt;\t\xC3\xA9\r\n\xFF");
    EXPECT_EQ(text::xmlEscapedKeepingLineBreaks(line),
              "a&quot;b&quot; &amp; &apos;c&apos; &lt;d&gt;&#9;\xC3\xA9&#13;&#10;\xEF\xBF\xBD");
    EXPECT_EQ(text::xmlEscaped(""), "");
}

TEST(Text, EchoedTextShowsEveryControlCharacterEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"load 1cbs.cif\rload /etc/passwd", "load 1cbs.cif\\rload /etc/passwd"},
        {"show \x1b[2J\x1b]0;title\x07"
         "all",
         "show \\x1b[2J\\x1b]0;title\\x07all"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\nnext\x7f", "tab\\there\\nnext\\x7f"},
        {"\x1f \x01", "\\x1f \\x01"},
        // C1 controls (U+009B is a one-character CSI) and malformed bytes.
        {"\xC2\x9B"
         "2J \xC2\x85",
         "\\u009b2J \\u0085"},
        {"\xFF\xC3 \xE2\x82", "\\xff\\xc3 \\xe2\\x82"},
        // What reorders or breaks the line shown: "figure\u202egnp.fdp" shows
        // as "figurepdf.png", and a separator may start a line of its own.
        {"figure\u202egnp.fdp \u2066x\u2069 \u200f\u061c", "figure\\u202egnp.fdp \\u2066x\\u2069 \\u200f\\u061c"},
        {"a\u2028figure    wrote b\u2029", "a\\u2028figure    wrote b\\u2029"},
        // Other format characters and the joiners that shape scripts are text.
        {"\u200d\u200c\u2060\u00ad\u2030", "\u200d\u200c\u2060\u00ad\u2030"},
        // Printable text, backslashes and U+FFFD itself stay as they are.
        {"caf\xC3\xA9 \xC2\xA0 \xEF\xBF\xBD C:\\x1b \xF0\x9F\x99\x82",
         "caf\xC3\xA9 \xC2\xA0 \xEF\xBF\xBD C:\\x1b \xF0\x9F\x99\x82"},
        {"", ""},
    };
    for (const auto& [raw, echoed] : cases) EXPECT_EQ(text::escapedControls(raw), echoed) << echoed;
}

TEST(Text, UTF8ValidityRefusesOverlongSurrogateTruncatedAndOutOfRangeForms) {
    // Where the first byte stands that begins no UTF-8 character; none when valid.
    struct Case {
        std::string bytes;
        std::optional<std::size_t> malformedAt;
    };
    const std::vector<Case> cases{
        {"", std::nullopt},
        {"plain ASCII", std::nullopt},
        {"\xC3\xA9", std::nullopt},         // é
        {"\xE2\x82\xAC", std::nullopt},     // €
        {"\xF0\x9F\x99\x82", std::nullopt}, // U+1F642
        {"\xF4\x8F\xBF\xBF", std::nullopt}, // U+10FFFF, the last
        {"\xC0\xAF", 0},                    // overlong "/"
        {"\xE0\x80\xAF", 0},                // overlong, three bytes
        {"\xF0\x80\x80\xAF", 0},            // overlong, four bytes
        {"\xED\xA0\x80", 0},                // a surrogate
        {"\xF4\x90\x80\x80", 0},            // past U+10FFFF
        {"ab\xE2\x82", 2},                  // cut short at the end
        {"\xC3\xA9\xC3"
         "A",
         2},         // cut short by the next character
        {"\x80", 0}, // a lone continuation byte
        {"a\xFF"
         "b",
         1}, // never a UTF-8 byte
        {std::string("nul\0inside", 10), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::isUTF8(c.bytes), !c.malformedAt) << testing::PrintToString(c.bytes);
        EXPECT_EQ(text::malformedUTF8At(c.bytes), c.malformedAt) << testing::PrintToString(c.bytes);
    }
}
