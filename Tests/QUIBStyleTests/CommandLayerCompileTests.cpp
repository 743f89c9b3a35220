/*
 * Checks how one typed text is compiled into an echo: the untouched utterance, the canonical lines
 * to run, the statements those lines read as, and a problem when there is nothing to run. Text is
 * trimmed and measured first; help, relative zooms and "show only" have their own handling, and
 * other text goes to the grammar. A translator is asked when the grammar refuses the text or a
 * subject names nothing known, and its reply is held to the same canonical form. The model name is
 * recorded on the echo only when a reply came back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/Help.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"

using namespace quib;

namespace {

using Echo = CommandLayer::Echo;
using Problem = CommandLayer::Echo::Problem;

// The canonical en-GB wording of a line, which is the form an echo's lines take. Parsing throws on
// a line the grammar refuses, so this is only for readable input.
std::string rendered(const std::string& line) { return Canon::parse(line).render(ScriptLocale::enGB); }

// A translator that answers with a fixed reply and counts how often it was asked.
struct ScriptedTranslator {
    std::optional<std::string> reply;
    // A pointer lets the const call operator count, and lets copies of the translator share one
    // tally. The int must outlive every copy.
    int* asked;
    std::optional<std::string> operator()(const std::string&) const {
        ++*asked;
        return reply;
    }
};

TEST(CommandLayerCompile, EmptyTextAsksForSomethingAndKeepsTheUtterance) {
    // The last text ends in a no-break space, so a blank text is more than ASCII whitespace. The
    // utterance still comes back exactly as typed.
    for (const std::string text : {"", "   ", "\t \u00a0"}) {
        const Echo echo = CommandLayer::compile(text, {});
        EXPECT_EQ(echo.utterance, text);
        EXPECT_TRUE(echo.lines.empty());
        EXPECT_EQ(echo.problem, Problem::notUnderstood("say something"));
        EXPECT_FALSE(echo.authoredWith);
        EXPECT_FALSE(echo.isRunnable());
    }
}

// A line past the grammar's bound is refused before anything reads it, a
// translator included, and its problem quotes it cut short.
TEST(CommandLayerCompile, ALineTooLongIsRefusedUnreadAndQuotedShort) {
    // The five characters of "help " put the line five past the bound, and its first word is one
    // that a shorter line would be answered for.
    const std::string line = "help " + std::string(Canon::longestLine, 'x');
    bool asked = false;
    const Echo echo = CommandLayer::compile("  " + line, {}, [&asked](const std::string&) {
        asked = true;
        return std::optional<std::string>("show the ligand");
    });
    EXPECT_FALSE(asked);
    EXPECT_TRUE(echo.lines.empty());
    ASSERT_TRUE(echo.problem);
    EXPECT_EQ(echo.problem->kind, Problem::Kind::notUnderstood);
    // The two blanks put before the line in the call are gone by now: both the quotation and the
    // length in the reason are those of the trimmed line.
    EXPECT_EQ(echo.problem->text, Canon::quotable(line));
    EXPECT_LT(echo.problem->worded().size(), 300u);
    EXPECT_EQ(echo.problem->reason,
              GrammarError::lineTooLong(std::int64_t(line.size()), std::int64_t(Canon::longestLine)).description());
}

TEST(CommandLayerCompile, HelpIsAnsweredNotRun) {
    const Echo echo = CommandLayer::compile("  help  ", {});
    ASSERT_TRUE(echo.problem);
    EXPECT_EQ(echo.problem->kind, Problem::Kind::answered);
    // An answer travels as a problem of kind answered, with the help lines joined by newlines as
    // its text. That leaves the echo without lines, so nothing reaches the scene.
    EXPECT_EQ(echo.problem->text, text::join(*Help::lines("help"), "\n"));
    EXPECT_TRUE(echo.lines.empty());
    EXPECT_EQ(echo.utterance, "  help  ");
}

TEST(CommandLayerCompile, RelativeZoomPhrases) {
    struct Case {
        const char* text;
        std::optional<double> distance;
        std::optional<std::string> sentence;
    };
    // Zooming in multiplies the distance by 0.8 and zooming out divides by it, so the two undo
    // each other: 50 goes to 40, and 40 goes back to 50. The verb and the direction must pair up,
    // which is why "move nearer" counts and "move in" does not. A distance that is missing, zero
    // or negative gives no sentence, as there is nothing to scale.
    const Case cases[] = {
        {"zoom in", 50, "zoom the view to 40 angstroms"},
        {"zoom out", 30, "zoom the view to 37.5 angstroms"},
        {"ZOOM   closer", 50, "zoom the view to 40 angstroms"},
        {"get away", 40, "zoom the view to 50 angstroms"},
        {"move nearer", 10, "zoom the view to 8 angstroms"},
        {"move in", 50, std::nullopt},
        {"get out", 50, std::nullopt},
        {"zoom in now", 50, std::nullopt},
        {"zoom sideways", 50, std::nullopt},
        {"pan in", 50, std::nullopt},
        {"zoom in", 0, std::nullopt},
        {"zoom in", -5, std::nullopt},
        {"zoom in", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommandLayer::relativeZoom(c.text, c.distance), c.sentence);
    }
    // The arguments after the text are the known names, the translator, the model name and the
    // camera distance. Only the last matters here, and the sentence built from it is stored in its
    // canonical wording.
    const Echo echo = CommandLayer::compile("zoom in", {}, {}, std::nullopt, 50.0);
    EXPECT_EQ(echo.lines, std::vector<std::string>{rendered("zoom the view to 40 angstroms")});
    EXPECT_FALSE(echo.problem);
}

TEST(CommandLayerCompile, ZoomWithoutADistanceGoesOnToTheParser) {
    for (const std::optional<double> distance : {std::optional<double>(), std::optional<double>(0.0)}) {
        const Echo echo = CommandLayer::compile("zoom in", {}, {}, std::nullopt, distance);
        EXPECT_EQ(echo.utterance, "zoom in");
        // The grammar decides what becomes of the phrase, so both outcomes are allowed. What must
        // not appear is a line with a distance that was never given.
        EXPECT_TRUE(echo.lines.empty() || echo.lines.front().find("angstroms") == std::string::npos);
    }
}

TEST(CommandLayerCompile, ShowOnlyExpansions) {
    using Lines = std::optional<std::vector<std::string>>;
    // The hide line takes the subject without its style, and the show line keeps both. The subject
    // keeps its own capitals while the verb is rewritten, so "Only Show the Ligand" gives "show
    // the Ligand". A phrase without a subject, or with "only" after it, is not expanded.
    const std::pair<const char*, Lines> cases[] = {
        {"show only the ligand as sticks", Lines({"hide atoms not in the ligand", "show the ligand as sticks"})},
        {"Only Show the Ligand", Lines({"hide atoms not in the Ligand", "show the Ligand"})},
        {"display  just  water", Lines({"hide atoms not in water", "show water"})},
        {"show only as sticks", std::nullopt},
        {"show only", std::nullopt},
        {"show the ligand only", std::nullopt},
        {"hide only water", std::nullopt},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CommandLayer::showOnly(text), lines);
    }
    const Echo echo = CommandLayer::compile("show only the ligand as sticks", {});
    EXPECT_EQ(echo.lines, (std::vector<std::string>{rendered("hide atoms not in the ligand"),
                                                    rendered("show the ligand as sticks")}));
}

TEST(CommandLayerCompile, ShowOnlyOfAnUnknownNameFallsThroughToTheParser) {
    // "zorp" is a literal that names nothing, so the expansion is dropped.
    int asked = 0;
    // The translator has no reply, so the whole typed text is reported rather than one of the
    // expanded lines. The count proves that it was asked once, not once for each expanded line.
    const Echo echo = CommandLayer::compile("show only zorp", {}, ScriptedTranslator{std::nullopt, &asked});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(echo.problem, Problem::notUnderstood("show only zorp"));
    // Once the caller lists the name as known, the same text expands to its hide and show pair
    // without a translator.
    const Echo known = CommandLayer::compile("show only zorp", {"zorp"});
    EXPECT_EQ(known.lines.size(), 2u);
}

TEST(CommandLayerCompile, LiteralObjectsResolveByKnownNameCodeOrFileName) {
    struct Case {
        const char* line;
        bool resolves;
    };
    // Codes are matched by case: ATP resolves and Atp does not. An article before the name changes
    // nothing, "site A" resolves through the list of known names, and the load and measure lines
    // resolve even with zorp in them.
    const Case cases[] = {
        {"show 1ubq", true},        {"show the 1ubq", true},  {"show ATP", true},
        {"show A1", true},          {"show model.pdb", true}, {"show Atp", false},
        {"show zorp", false},       {"show the zorp", false}, {"show nothing", true},
        {"show site A", true},      {"load zorp", true},      {"measure distance between zorp and Atp", true},
        {"show the protein", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CommandLayer::resolves(Canon::parse(c.line), {"site A"}), c.resolves);
    }
}

TEST(CommandLayerCompile, UnresolvedStatementsRunWithoutATranslatorAndAskOneWithIt) {
    // An unresolved subject is no error by itself. With nobody to ask, the statement is kept as
    // typed, since the grammar could read it.
    const Echo plain = CommandLayer::compile("show zorp", {});
    EXPECT_EQ(plain.lines, std::vector<std::string>{rendered("show zorp")});
    EXPECT_FALSE(plain.authoredWith);

    int asked = 0;
    // With a translator the same text is replaced by the reply. The utterance keeps its outer
    // blanks, and the model name marks the line as authored.
    const Echo translated =
        CommandLayer::compile(" show zorp ", {}, ScriptedTranslator{"show the ligand", &asked}, "m1");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(translated.lines, std::vector<std::string>{"show the ligand"});
    EXPECT_EQ(translated.authoredWith, "m1");
    EXPECT_EQ(translated.utterance, " show zorp ");

    asked = 0;
    // A statement that resolves never reaches the translator, so its differing reply is unused and
    // no model is credited.
    const Echo resolved = CommandLayer::compile("show the ligand", {}, ScriptedTranslator{"show water", &asked}, "m1");
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(resolved.authoredWith);
}

TEST(CommandLayerCompile, TranslatorReplies) {
    const std::string good1 = rendered("show the protein as cartoon");
    const std::string good2 = rendered("colour the ligand red");
    struct Case {
        std::optional<std::string> reply;
        Echo expected;
    };
    const std::string said = "make it pretty";
    // A reply is taken whole or not at all: one bad line drops the good line before it, and the
    // problem quotes the bad one. Blank lines and outer blanks are skipped. "color the ligand red"
    // is readable but not in canonical spelling, so it is turned down. The "ask:" and "refuse:"
    // prefixes count only in lower case, and without a reply no model is named.
    const Case cases[] = {
        {std::nullopt, Echo{said, {}, Problem::notUnderstood(said), std::nullopt}},
        {"ask:  which chain?\t", Echo{said, {}, Problem::question("which chain?"), "m"}},
        {"refuse: not a figure", Echo{said, {}, Problem::refused("not a figure"), "m"}},
        {"  " + good1 + "\n\n" + good2 + " ", Echo{said, {good1, good2}, std::nullopt, "m"}},
        {good1 + "\ncolor the ligand red", Echo{said, {}, Problem::notUnderstood("color the ligand red"), "m"}},
        {good1 + "\nfrobnicate", Echo{said, {}, Problem::notUnderstood("frobnicate"), "m"}},
        {"Ask: is case kept?", Echo{said, {}, Problem::notUnderstood("Ask: is case kept?"), "m"}},
        // A blank reply understood nothing, and says so.
        {" \n\t\n", Echo{said, {}, Problem::notUnderstood(said), "m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.value_or("(no reply)"));
        int asked = 0;
        EXPECT_EQ(CommandLayer::compile(said, {}, ScriptedTranslator{c.reply, &asked}, "m"), c.expected);
    }
}

TEST(CommandLayerCompile, ParseFailureWithoutATranslatorIsNotUnderstood) {
    const Echo echo = CommandLayer::compile("  frobnicate the widget ", {});
    EXPECT_EQ(echo.problem, Problem::notUnderstood("frobnicate the widget"));
    EXPECT_TRUE(echo.lines.empty());
}

// The grammar's own words for a refusal travel with the echo; a line it read
// but that was turned down for another cause carries none.
TEST(CommandLayerCompile, AProblemCarriesTheGrammarsReasonForARefusedLine) {
    // The wording is taken from the grammar's own exception, so the checks below follow the
    // grammar if its message changes.
    std::string refusal;
    try {
        Canon::parse("frobnicate the widget");
        FAIL() << "the grammar read it";
    } catch (const GrammarError& error) {
        refusal = error.description();
    }
    const Echo refused = CommandLayer::compile("  frobnicate the widget ", {});
    ASSERT_TRUE(refused.problem);
    EXPECT_EQ(refused.problem->reason, refusal);
    EXPECT_EQ(refused.problem->worded(), "frobnicate the widget \u2014 " + refusal);

    int asked = 0;
    const std::string good = rendered("show the protein as cartoon");
    // The second line parses but is not canonical, so the grammar has no reason to give and the
    // worded problem is the bare line, without a dash.
    const Echo reworded =
        CommandLayer::compile("make it pretty", {}, ScriptedTranslator{good + "\ncolor the ligand red", &asked}, "m");
    ASSERT_TRUE(reworded.problem);
    EXPECT_FALSE(reworded.problem->reason);
    EXPECT_EQ(reworded.problem->worded(), "color the ligand red");
    const Echo badReply =
        CommandLayer::compile("make it pretty", {}, ScriptedTranslator{good + "\nfrobnicate the widget", &asked}, "m");
    ASSERT_TRUE(badReply.problem);
    EXPECT_EQ(badReply.problem->reason, refusal);
}

TEST(CommandLayerCompile, NumberFormats) {
    // One decimal, with halves rounded away from zero (12.25 to 12.3, -12.25 to -12.3) and a final
    // ".0" dropped, so 39.96 reads 40.
    const std::pair<double, const char*> distances[] = {{40, "40"},     {12.25, "12.3"},   {39.96, "40"},
                                                        {32.5, "32.5"}, {-12.25, "-12.3"}, {0.04, "0"}};
    for (const auto& [value, textOut] : distances) EXPECT_EQ(CommandLayer::angstroms(value), textOut) << value;
    // Two decimals, and none at all when the rounded value is whole: -0.5 keeps its zero as -0.50,
    // while 2 stays 2. A tiny negative such as -0.001 must read 0, not a zero with a minus sign.
    const std::pair<float, const char*> coordinates[] = {{2.0f, "2"},   {-0.5f, "-0.50"}, {12.345f, "12.35"},
                                                         {-3.0f, "-3"}, {-0.001f, "0"},   {1.634f, "1.63"}};
    for (const auto& [value, textOut] : coordinates) EXPECT_EQ(CommandLayer::coordinate(value), textOut) << value;
}

TEST(CommandLayerCompile, Placeholders) {
    EXPECT_EQ(CommandLayer::placeholder(Workspace::canvas), "Ask or command…");
    EXPECT_EQ(CommandLayer::placeholder(Workspace::script), "Add a statement…");
    EXPECT_EQ(CommandLayer::placeholder(Workspace::timeline), "Command, or jump to a frame…");
    EXPECT_EQ(CommandLayer::placeholder(Workspace::sheet), "Filter the set…");
}

} // namespace

// What runs is what the canonical line reads as, which can differ from the
// typed text's reading in what the line does not show, such as its article.
TEST(CommandLayerCompile, StatementsAreWhatTheLinesReadAs) {
    for (const char* typed :
         {"show nucleic acid as cartoon", "count the waters", "show only the ligand as sticks", "zoom in"}) {
        SCOPED_TRACE(typed);
        // The distance of 40 is there for "zoom in", which needs one to become a sentence, here 32
        // angstroms. The other texts do not use it.
        const Echo echo = CommandLayer::compile(typed, {}, {}, std::nullopt, 40.0);
        ASSERT_FALSE(echo.lines.empty());
        ASSERT_EQ(echo.statements.size(), echo.lines.size());
        for (std::size_t k = 0; k < echo.lines.size(); ++k)
            EXPECT_EQ(echo.statements[k], Canon::tryParse(echo.lines[k]));
    }
    // Shows that the article takes part in comparing statements. Without that, the loop above
    // could not tell a reading of the typed text from a reading of its canonical line.
    EXPECT_NE(Canon::parse("show nucleic acid as cartoon"), Canon::parse("show the nucleic acid as cartoon"));
}

// A line its caller has read compiles as its text does, every branch alike,
// and the text is read again only where the reading cannot stand for it.
TEST(CommandLayerCompile, ALineReadAlreadyCompilesAsItsTextAndIsNotReadAgain) {
    struct Case {
        const char* text;
        std::int64_t reads; // of the trimmed text, by the compile handed the reading
    };
    const Case cases[] = {
        {"show the ligand", 0},
        {"show nucleic acid as cartoon", 0}, // reworded: its canonical line is read instead
        {"show zorp", 0},                    // a subject no name holds: the translator is asked
        {" show the ligand\t", 1}, // the reading is of untrimmed text, so the trimmed text is read
    };
    // Stands for a binding stored with the line in a script. The echo must come out the same with
    // it as without it.
    std::optional<FreezeBinding> record = FreezeBinding::fromRaw("v1 \u00b7 1 residue(s): REA200/A [2026-01-01]");
    ASSERT_TRUE(record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int asked = 0;
        const ScriptedTranslator translator{"show the ligand", &asked};
        const Echo fresh = CommandLayer::compile(c.text, {}, translator, "m", 40.0);
        Statement read = Canon::parse(c.text);
        // A frozen record under the line is no part of what the line reads as.
        read.bindings.push_back(*record);
        // Counting starts after the fresh compile and the parse above, so that only reads made by
        // the second compile are seen.
        const Canon::ReadCount reads;
        const Echo given = CommandLayer::compile(c.text, read, {}, translator, "m", 40.0);
        // Looks up the trimmed text, because that is what compile reads. For " show the ligand\t"
        // it differs from the text handed to the parser, hence the single read.
        EXPECT_EQ(reads.of(text::trimmed(c.text)), c.reads);
        EXPECT_EQ(given, fresh);
        EXPECT_EQ(given.statements, fresh.statements);
        for (std::size_t k = 0; k < given.lines.size(); ++k)
            EXPECT_EQ(given.statements[k], Canon::tryParse(given.lines[k])) << given.lines[k];
    }
}
