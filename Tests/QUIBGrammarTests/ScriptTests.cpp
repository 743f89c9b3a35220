/*
 * Tests how a script of several lines is read and written back. Script::parse sorts the text into
 * lines, attaches frozen bindings to the statement above them and takes the locale from comments;
 * text() then writes the comments as they were and the statements in canonical form and in that
 * locale. The stamp tests cover the comment that carries version, locale and author, first alone
 * and then as part of a script. Several tests close the circle by parsing what was rendered and
 * comparing it with the first result. That works only while the canonical form is stable, so a
 * change to the rendering has to be matched in the reading.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"

using namespace quib;

namespace {

// Gives the refusal as text so that it can be compared in one expression. A script that parses
// yields the word "parsed", which matches none of the expected messages and therefore shows up as
// a failed comparison.
std::string errorOfScript(const std::string& text) {
    try {
        Script::parse(text);
        return "parsed";
    } catch (const GrammarError& e) {
        return e.description();
    }
}

} // namespace

// Separates lines that are dropped from lines that count. Line feeds at the end add nothing, but a
// line holding spaces is kept as a line of its own kind.
TEST(Script, EmptyTextsAndTrailingLines) {
    for (const char* text : {"", "\n", "\n\n\n"}) {
        Script s = Script::parse(text);
        EXPECT_TRUE(s.lines.empty()) << '"' << text << '"';
        EXPECT_EQ(s.locale, ScriptLocale::enGB);
    }
    EXPECT_EQ(Script::parse("show the ligand\n\n\n").lines.size(), 1u);
    // A last line of spaces is a blank line, not an empty one.
    Script spaces = Script::parse("show the ligand\n   ");
    // The size is asserted because the next line indexes the second element.
    ASSERT_EQ(spaces.lines.size(), 2u);
    EXPECT_EQ(spaces.lines[1].kind, Script::Line::Kind::blank);
}

// An indented line can mean three things here: the rest of the statement above, a frozen binding,
// or a new statement.
TEST(Script, ContinuationsAndBindings) {
    // The indented second line is joined to the first with a single blank, whatever its own
    // indentation was.
    Script joined = Script::parse("show the protein\n  as cartoon");
    ASSERT_EQ(joined.statements().size(), 1u);
    EXPECT_EQ(joined.statements()[0].render(), "show the protein as cartoon");

    // Once a binding has been read, the statement above it is closed. The indented "show the
    // ligand" therefore starts a second statement instead of continuing the first.
    Script bound = Script::parse("show the pocket\n   -> the pocket = A/45-60 [2026-01-05]\n  show the ligand");
    auto statements = bound.statements();
    ASSERT_EQ(statements.size(), 2u);
    ASSERT_EQ(statements[0].bindings.size(), 1u);
    EXPECT_EQ(statements[0].bindings[0].subject, "the pocket");
    EXPECT_EQ(statements[0].bindings[0].stamp, "2026-01-05");
    // The binding belongs to the statement above it and must not leak into the one below.
    EXPECT_TRUE(statements[1].bindings.empty());
}

// One bad line refuses the whole text: the error leaves parse as an exception, so no partly read
// script comes back.
TEST(Script, RefusalsEndTheRead) {
    // A binding needs a statement directly above it. The three cases have nothing above, a blank
    // line in between, and a comment above, and the arrow may be indented by spaces or by a tab.
    EXPECT_EQ(errorOfScript("   -> HEM"), "Malformed frozen binding: \"-> HEM\".");
    EXPECT_EQ(errorOfScript("show the cofactor\n\n   -> HEM"), "Malformed frozen binding: \"-> HEM\".");
    EXPECT_EQ(errorOfScript("# a comment\n\t-> HEM"), "Malformed frozen binding: \"-> HEM\".");
    EXPECT_EQ(errorOfScript("show the ligand\nfrobnicate it\nshow water"),
              "\"frobnicate\" is not one of the 26 verbs.");
}

// The last comment that names a locale wins. The second script starts as en-US and ends as en-GB,
// although its second comment has no version and is plain prose.
TEST(Script, LocaleFromComments) {
    EXPECT_EQ(Script::parse("# quib 0.1 \u00B7 locale en-US\ncolor the protein gray").locale, ScriptLocale::enUS);
    EXPECT_EQ(Script::parse("# quib 0.1 \u00B7 locale en-US\n# back to locale en-GB").locale, ScriptLocale::enGB);
}

// Pins the split in treatment: comments come back byte for byte, with their indentation and even a
// carriage return, while statements are written anew.
TEST(Script, WritesCommentsVerbatimAndStatementsCanonically) {
    const std::string text = "# quib 0.1 \u00B7 locale en-US\n"
                             "  # indented note\r\n"
                             "\n"
                             "colour the protein grey\n"
                             "show the cofactor\n"
                             "   -> the cofactor = HEM\n"
                             "show me the ligand  ";
    Script s = Script::parse(text);
    // The locale named in the first comment governs the spelling, so the British "colour ... grey"
    // comes out as "color ... gray" and gains "in". The last statement loses "me" and its closing
    // blanks.
    EXPECT_EQ(s.text(), "# quib 0.1 \u00B7 locale en-US\n"
                        "  # indented note\r\n"
                        "\n"
                        "color the protein in gray\n"
                        "show the cofactor\n"
                        "   -> the cofactor = HEM\n"
                        "show the ligand");
    // Equality holds between the script read from loose input and the one read from its canonical
    // text, so the lines do not remember how a statement was typed.
    EXPECT_EQ(Script::parse(s.text()), s);
}

// Reads stamps leniently and renders them in one fixed form.
TEST(Script, StampParsing) {
    // An absent stamp means that the line is an ordinary comment or no comment at all, which is a
    // normal result and not an error.
    struct Case {
        const char* line;
        std::optional<ScriptStamp> stamp;
    };
    // Case and spacing around the words do not matter, but the locale value does: "en-us" is not
    // recognised and falls back to en-GB. A closing "authored with" that names nobody gives a
    // stamp without an author. A version is required, so "# quib" alone is refused.
    const Case cases[] = {
        {"# quib 0.1 \u00B7 locale en-GB", ScriptStamp("0.1", ScriptLocale::enGB)},
        {"# quib 0.1 | locale en-US", ScriptStamp("0.1", ScriptLocale::enUS)},
        {"  #  QUIB 0.2   \u00B7   locale en-US  \u00B7  authored with PyMOL import ",
         ScriptStamp("0.2", ScriptLocale::enUS, "PyMOL import")},
        {"# quib 0.1 \u00B7 locale en-us", ScriptStamp("0.1", ScriptLocale::enGB)},
        {"# quib 0.1 \u00B7 authored with ", ScriptStamp("0.1", ScriptLocale::enGB)},
        {"# quib", std::nullopt},
        {"# quib ", std::nullopt},
        {"quib 0.1 \u00B7 locale en-GB", std::nullopt},
        {"# quibble 0.1", std::nullopt},
        // Any horizontal white space parts the words, so the version holds none.
        {"# quib 0.1\u00A0 \u00B7 locale en-US", ScriptStamp("0.1", ScriptLocale::enUS)},
        {"# quib 0.2\u2003draft\tthree", ScriptStamp("0.2", ScriptLocale::enGB)},
        {"# quib \u00A0 \u00B7 locale en-US", std::nullopt},
    };
    for (const Case& c : cases) {
        auto stamp = ScriptStamp::parse(c.line);
        EXPECT_EQ(stamp.has_value(), c.stamp.has_value()) << c.line;
        // The expectation above does not stop the loop when it fails, so both sides are checked
        // before they are dereferenced.
        if (stamp && c.stamp) {
            EXPECT_EQ(*stamp, *c.stamp) << c.line;
            // Whatever the spacing of the typed line, the rendered form has to read back as the
            // same stamp.
            EXPECT_EQ(ScriptStamp::parse(stamp->render()), stamp) << c.line;
        }
    }
    ScriptStamp plain("0.1", ScriptLocale::enGB);
    EXPECT_EQ(plain.render(), "# quib 0.1 \u00B7 locale en-GB");
    EXPECT_EQ(ScriptStamp::parse(plain.render()), plain);
    // A stamp without an author counts as a deterministic replay.
    EXPECT_TRUE(plain.isDeterministicReplay());
    // An empty author is still an author: it is rendered, and it takes away the deterministic
    // replay.
    ScriptStamp tool("0.1", ScriptLocale::enUS, "");
    EXPECT_EQ(tool.render(), "# quib 0.1 \u00B7 locale en-US \u00B7 authored with ");
    EXPECT_FALSE(tool.isDeterministicReplay());
}

// An argument left out of stampedText keeps what the existing stamp says, and the version is
// brought up to 0.1 in either case.
TEST(Script, Restamping) {
    Script s = Script::parse("# quib 0.0 \u00B7 locale en-GB \u00B7 authored with ChimeraX import\n"
                             "show the ligand\n"
                             "# quib 0.0 \u00B7 locale en-GB");
    // Asserted because the next line reads through the optional.
    ASSERT_TRUE(s.stamp().has_value());
    EXPECT_EQ(s.stamp()->authoredWith, "ChimeraX import");

    // Only the first stamp is replaced; the later stamp-like comment stays.
    EXPECT_EQ(s.stampedText(std::nullopt, ScriptLocale::enUS),
              "# quib 0.1 \u00B7 locale en-US \u00B7 authored with ChimeraX import\n"
              "show the ligand\n"
              "# quib 0.0 \u00B7 locale en-GB");
    EXPECT_EQ(s.stampedText("hand", std::nullopt), "# quib 0.1 \u00B7 locale en-GB \u00B7 authored with hand\n"
                                                   "show the ligand\n"
                                                   "# quib 0.0 \u00B7 locale en-GB");
    // The new stamp also sets the locale of the returned script, even though the comment left on
    // the last line still names en-GB.
    EXPECT_EQ(s.stamped(ScriptStamp("0.1", ScriptLocale::enUS)).locale, ScriptLocale::enUS);

    // A stamp below the first statement is not the script's stamp.
    EXPECT_FALSE(Script::parse("show the ligand\n# quib 0.1 \u00B7 locale en-GB").stamp().has_value());
    // With no stamp to replace, one is put in front as a new first line, with the default locale
    // and no author.
    EXPECT_EQ(Script::parse("show the ligand").stampedText(std::nullopt, std::nullopt),
              "# quib 0.1 \u00B7 locale en-GB\nshow the ligand");
}

// Feeds the same script with both kinds of line end and expects the same statements, bindings and
// line kinds.
TEST(Script, WindowsLineEndsReadLikeLineFeeds) {
    const std::string unix = "# quib 0.1 \u00B7 locale en-GB\n"
                             "show the pocket\n"
                             "   -> the pocket = A/45-60 [2026-01-05]\n"
                             "  \n"
                             "show the protein\n"
                             "  as cartoon";
    std::string windows;
    // Puts a carriage return before each line feed, which turns the text into one with Windows
    // line ends.
    for (char c : unix) {
        if (c == '\n') windows += '\r';
        windows += c;
    }
    // The last line has no line feed, so its carriage return is added by hand; it covers a return
    // at the very end of the text.
    windows += "\r";
    Script fromUnix = Script::parse(unix);
    Script fromWindows = Script::parse(windows);
    EXPECT_EQ(fromWindows.statements(), fromUnix.statements());
    // The line counts must agree before single lines are picked out by index below.
    ASSERT_EQ(fromWindows.lines.size(), fromUnix.lines.size());
    EXPECT_EQ(fromWindows.statements()[0].bindings[0].render(), "   -> the pocket = A/45-60 [2026-01-05]");
    EXPECT_EQ(fromWindows.lines[2].kind, Script::Line::Kind::blank);
    // The comment keeps its carriage return byte for byte.
    EXPECT_EQ(fromWindows.lines[0].comment, "# quib 0.1 \u00B7 locale en-GB\r");
    EXPECT_EQ(fromWindows.stamp(), fromUnix.stamp());
}

// A hash can open a comment, a hex colour or sit inside a word, and the rows cover all three.
TEST(Script, TrailingCommentsRoundTrip) {
    // An absent comment and an empty one differ: "show the protein  #" has an empty comment, which
    // is rendered and survives the round trip.
    struct Case {
        const char* line;
        const char* canonical;
        std::optional<std::string> comment;
    };
    // "#ff8800" and "#F80" are read as colours, so the row without a further hash has no comment
    // at all. In "#ff8800 # #abc" the second hash opens the comment and the third is part of its
    // text. "C#N" holds its hash within a word. The canonical form puts two blanks before the hash
    // and one after it, whatever was typed.
    const Case cases[] = {
        {"show the protein  # overview", "show the protein  # overview", "overview"},
        {"show the protein # overview", "show the protein  # overview", "overview"},
        {"show the protein\t#overview of the fold", "show the protein  # overview of the fold", "overview of the fold"},
        {"colour the ligand #ff8800", "colour the ligand in #ff8800", std::nullopt},
        {"colour the ligand #F80  # orange", "colour the ligand in #F80  # orange", "orange"},
        {"colour the ligand #ff8800 # #abc", "colour the ligand in #ff8800  # #abc", "#abc"},
        {"show the protein  #", "show the protein  # ", ""},
        {"show the ligand  # note: see (figure 2)", "show the ligand  # note: see (figure 2)", "note: see (figure 2)"},
        {"load smiles C#N  # hydrogen cyanide", "load smiles C#N  # hydrogen cyanide", "hydrogen cyanide"},
    };
    for (const Case& c : cases) {
        Statement s = Canon::parse(c.line);
        EXPECT_EQ(s.trailingComment, c.comment) << c.line;
        std::string rendered = s.render();
        EXPECT_EQ(rendered, c.canonical) << c.line;
        // The parsed statement must be equal as a whole, so the comment has to come back unchanged
        // along with the rest.
        EXPECT_EQ(Canon::parse(rendered), s) << c.line;
    }
    Script script = Script::parse("show the protein  # overview\ncolour the ligand #ff8800  # orange");
    EXPECT_EQ(Script::parse(script.text()), script);
    EXPECT_EQ(script.statements()[1].trailingComment, "orange");
}
