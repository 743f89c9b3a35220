/*
 * Checks how a typed colour phrase or hex string becomes an OKLCh colour, and which error comes
 * back when it is not one. Accepted words are compared with the same request put through
 * OKLab::resolve, palette names with the palette table, and hex codes with their measured sRGB
 * channels. Refused text goes through one helper that turns the thrown error into a value, so its
 * kind and text can be compared. The last two tests tie the parser to the statement grammar: what
 * the grammar stores must parse, and older names must be replaced by then.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Colour/ColourError.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

using namespace quib;

namespace {

// Turns the exception into a value: nullopt means the text was accepted. An exception of another
// type passes through and fails the test. With viaHex the text goes straight to the hex reader,
// without the trimming and lower-casing that parse does first.
std::optional<ColourError> refusal(const std::string& text, bool viaHex = false) {
    try {
        viaHex ? ColourParser::hex(text) : ColourParser::parse(text);
    } catch (const ColourError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// Each word against the OKLCh request it stands for; the delivered colour is
// whatever resolving that request gives (light blue's chroma is gamut-mapped).
TEST(ColourParser, WordsResolveToTheirRequests) {
    struct Case {
        std::string text;
        float L, C, H;
    };
    const std::vector<Case> cases = {
        {"  Light Blue ", 0.82f, 0.095f, 258},
        {"red", 0.68f, 0.17f, 27},
        {"PINK", 0.68f, 0.17f, 355},
        {"pale  red", 0.93f, 0.045f, 27},
        {"\tdeep teal\t", 0.55f, 0.15f, 178},
        {"dark indigo", 0.40f, 0.11f, 282},
        {"grey", 0.5f, 0, 0},
        {"gray", 0.5f, 0, 0},
        {"grey 35%", 0.35f, 0, 0},
        {"grey 35", 0.35f, 0, 0},
        {"gray 12.5%", 0.125f, 0, 0},
        {"grey 150%", 1, 0, 0},
        {"grey -10", 0, 0, 0},
        {"grey 20% 30%", 0.5f, 0, 0},
        {"pale grey", 0.9f, 0, 0},
        {"light grey", 0.8f, 0, 0},
        {"base grey", 0.5f, 0, 0},
        {"deep gray", 0.3f, 0, 0},
        {"dark gray", 0.2f, 0, 0},
        {"WHITE", 1, 0, 0},
        {" black", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Colour colour = ColourParser::parse(c.text);
        EXPECT_EQ(colour, OKLab::resolve(c.L, c.C, c.H));
        // Both sides of the comparison above pass through resolve, so a shift in lightness or hue
        // there would cancel out. These two hold the result to the written request; chroma is left
        // out because gamut mapping may lower it.
        EXPECT_FLOAT_EQ(colour.L, c.L);
        EXPECT_FLOAT_EQ(colour.H, c.H);
    }
    // A strict bound, so it fails if light blue comes back with its full requested chroma.
    EXPECT_LT(ColourParser::parse("light blue").C, 0.095f);
}

TEST(ColourParser, EveryPaletteNameReadsBackAsItsColour) {
    for (const auto& [name, colour] : Palette::all()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ColourParser::parse(name), colour);
        // The second trip is compared as hex text, not as colours: #RRGGBB keeps 8 bits per
        // channel, so the L, C and H measured from it need not equal the palette's exactly.
        EXPECT_EQ(ColourParser::parse(colour.hex()).hex(), colour.hex());
    }
}

TEST(ColourParser, HexColoursAreMeasuredFromTheirChannels) {
    const Colour orange = ColourParser::parse("#ff8800");
    // The short form doubles each digit: F80 becomes FF, 88, 00, and hex 88 is 136, hence 136/255
    // for green below. The hex reader also takes digits without the #, which parse refuses as an
    // unknown colour.
    EXPECT_EQ(ColourParser::parse("#F80"), orange);
    EXPECT_EQ(ColourParser::hex("ff8800"), orange);
    EXPECT_EQ(ColourParser::hex("F80"), orange);
    EXPECT_EQ(orange, OKLab::fromSRGB(1, 136.0f / 255, 0));
    EXPECT_EQ(orange.hex(), "#FF8800");
    EXPECT_FALSE(orange.gamutMapped);

    // Hues measured just below zero must come back inside 0...360.
    for (const char* text : {"#3B528B", "#ff0001", "#fe00ff", "#000000", "#ffffff", "#808080"}) {
        SCOPED_TRACE(text);
        const Colour colour = ColourParser::parse(text);
        EXPECT_GE(colour.H, 0);
        EXPECT_LT(colour.H, 360);
        EXPECT_EQ(colour.hex(), ColourParser::hex(text).hex());
    }
    EXPECT_EQ(ColourParser::parse(" #3b528b ").hex(), "#3B528B");
}

TEST(ColourParser, RefusalsCarryTheTextTheUserTyped) {
    using Kind = ColourError::Kind;
    struct Case {
        std::string text;
        bool viaHex;
        Kind kind;
        // Which form of the text the error holds depends on the path. An unknown word keeps its
        // spaces and case (' Cerise '), a bad hex code reached through parse is already trimmed
        // and lower-cased ('#gg0000'), and one given straight to the hex reader is unchanged
        // ('#12345G').
        std::string carried;
    };
    const std::vector<Case> cases = {
        {"base red", false, Kind::unknownColour, "base red"},
        {"pale red extra", false, Kind::unknownColour, "pale red extra"},
        {"red light", false, Kind::unknownColour, "red light"},
        {"light", false, Kind::unknownColour, "light"},
        {"pale\tred", false, Kind::unknownColour, "pale\tred"},
        {"grey lots", false, Kind::unknownColour, "grey lots"},
        {"grey %", false, Kind::unknownColour, "grey %"},
        {"grey nan", false, Kind::unknownColour, "grey nan"},
        {"grey inf%", false, Kind::unknownColour, "grey inf%"},
        {"grey 0x10", false, Kind::unknownColour, "grey 0x10"},
        {" Cerise ", false, Kind::unknownColour, " Cerise "},
        {"purple", false, Kind::unknownColour, "purple"},
        {"salmon", false, Kind::unknownColour, "salmon"},
        {"white smoke", false, Kind::unknownColour, "white smoke"},
        {"ff8800", false, Kind::unknownColour, "ff8800"},
        {"", false, Kind::unknownColour, ""},
        {"  \t ", false, Kind::unknownColour, "  \t "},
        {"#ff880", false, Kind::badHex, "#ff880"},
        {"#", false, Kind::badHex, "#"},
        {"#GG0000", false, Kind::badHex, "#gg0000"},
        {"  #ABCDEFA ", false, Kind::badHex, "#abcdefa"},
        {"#12345G", true, Kind::badHex, "#12345G"},
        {"##f80", true, Kind::badHex, "##f80"},
        {"ff 880", true, Kind::badHex, "ff 880"},
        {"", true, Kind::badHex, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const std::optional<ColourError> error = refusal(c.text, c.viaHex);
        // Stops the whole test, later cases included, since the lines below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(error->text, c.carried);
    }
    EXPECT_EQ(refusal("cerise")->description(),
              "'cerise' is not a colour QUIB knows. Colours are a hue (red, orange, yellow, lime, green, teal, cyan, "
              "blue, indigo, violet, magenta, pink), optionally with a step (pale, light, deep, dark), or grey N%, "
              "white, black, or a #RRGGBB hex.");
    EXPECT_EQ(refusal("#GG0000")->description(), "'#gg0000' is not a #RRGGBB hex colour");
}

// The language decides which phrases are colours; every colour it can store
// must parse here.
TEST(ColourParser, AcceptsEveryColourTheLanguageStores) {
    // The loop below indexes both lists by one k, so unequal lengths must end the test first.
    ASSERT_EQ(GrammarVocabulary::hues().size(), Palette::hues.size());
    for (std::size_t k = 0; k < Palette::hues.size(); ++k) EXPECT_EQ(GrammarVocabulary::hues()[k], Palette::hues[k]);
    for (const std::string& step : GrammarVocabulary::steps())
        for (const std::string& hue : GrammarVocabulary::hues()) {
            SCOPED_TRACE(step + " " + hue);
            EXPECT_EQ(ColourParser::parse(step + " " + hue), Palette::colour(hue, *Palette::Step::fromRawValue(step)));
        }
    for (const std::string& neutral : GrammarVocabulary::neutrals()) EXPECT_NO_THROW(ColourParser::parse(neutral));
    for (const auto& [legacy, phrase] : GrammarVocabulary::legacyColours()) {
        SCOPED_TRACE(legacy);
        EXPECT_NO_THROW(ColourParser::parse(phrase));
        // The parser itself refuses the old word; it is the grammar's replacement phrase that
        // counts as a colour here.
        EXPECT_TRUE(refusal(legacy));
    }
}

// Older names are mapped when the statement is read, so what the scene keeps
// is a colour of this vocabulary.
TEST(ColourParser, LegacyNamesInStatementsArriveAsPaletteColours) {
    const struct {
        std::string line;
        std::string colour;
    } cases[] = {
        {"colour the protein salmon", "light pink"},
        {"colour the ligand gray70", "grey 70%"},
        {"colour the protein light blue", "light blue"},
        {"colour the protein #3B528B", "#3B528B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Statement statement = Canon::parse(c.line);
        std::optional<std::string> stored;
        // A later colour modifier overwrites an earlier one, and the last operand is taken as the
        // colour.
        for (const Modifier& modifier : statement.modifiers)
            if (modifier.kind == Modifier::Kind::inColour && !modifier.operands.empty())
                stored = modifier.operands.back();
        ASSERT_TRUE(stored);
        // Compared as parsed colours, so the stored phrase may be spelled differently from the
        // expected one.
        EXPECT_EQ(ColourParser::parse(*stored), ColourParser::parse(c.colour));
    }
}
