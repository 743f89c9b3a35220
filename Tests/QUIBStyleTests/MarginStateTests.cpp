/*
 * Checks the text the margin derives from a scene and from script lines. MarginState::rows turns
 * the styles, colours, hidden subjects, selection and map in force into labelled rows, and uses a
 * structure, when one is given, to mark schemes it can't feed. The subject functions work on the
 * raw words of a line, whereas MarginTokens reads a parsed statement, so its tests go through
 * Canon::parse first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Panels/MarginState.hpp"

namespace quib {
namespace {

using Row = MarginState::Row;

} // namespace
// GoogleTest finds PrintTo by argument-dependent lookup in the namespace of Row's class. It
// therefore has to stand in quib itself, which is why the unnamed namespace is closed above and
// opened again below.
void PrintTo(const MarginState::Row& row, std::ostream* os) { *os << row.label << ": " << row.detail; }
namespace {

TEST(MarginState, RowsInForce) {
    EXPECT_TRUE(MarginState::rows(SceneState{}, nullptr).empty());

    SceneState state;
    state.styles["the protein"] = "cartoon";
    state.styles["the ligand"] = "sticks";
    // The water has a style but is also hidden, so it must be missing from the shown row and
    // appear only under hidden.
    state.styles["the water"] = "spheres";
    state.hidden = {"the water", "chain B"};
    state.colours["the protein"] = "teal";
    state.colourSchemes["the ligand"] = "element";
    // One scheme is stored with "by" and the other without; both must read with a single "by".
    // Plain colours come before schemes in the row.
    state.colourSchemes["chain A"] = "by chain";
    state.selected = "";
    EXPECT_EQ(MarginState::rows(state, nullptr),
              (std::vector<Row>{{"shown", "the ligand as sticks · the protein as cartoon"},
                                {"colour", "the protein in teal · chain A by chain · the ligand by element"},
                                {"hidden", "chain B · the water"}}));

    SceneState mapped;
    mapped.selected = "residues 10 to 20 of chain A";
    mapped.mapShown = true;
    mapped.mapSigma = 2.0f;
    EXPECT_EQ(MarginState::rows(mapped, nullptr),
              (std::vector<Row>{{"selected", "residues 10 to 20 of chain A"}, {"map", "contoured at 2.0 σ"}}));
}

// A scheme the structure cannot feed is marked, so the row never claims a colouring the canvas lacks.
TEST(MarginState, SchemesTheStructureCannotFeedAreNotDrawn) {
    const Structure ubiquitin = MMCIFReader::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
    SceneState state;
    state.colourSchemes["the protein"] = "by chain";
    state.colourSchemes["the ligand"] = "motif"; // no motif is known for 1ubq
    // Only the motif scheme gets the mark. With a null structure, as in the test above, there is
    // nothing to check against and no scheme is marked.
    EXPECT_EQ(MarginState::rows(state, &ubiquitin),
              (std::vector<Row>{{"colour", "the ligand by motif · not drawn · the protein by chain"}}));
}

TEST(MarginState, SubjectsByTheirWords) {
    struct Case {
        const char* line;
        std::optional<std::string> subject;
    };
    // The subject runs from after the verb to "as", "by" or "and". A stop word directly after the
    // verb does not cut, so "show as cartoon" gives "as cartoon". "look at" is taken as one verb,
    // and runs of spaces shrink to one.
    const std::vector<Case> cases{
        {"show", std::nullopt},
        {"show the ligand as sticks", "the ligand"},
        {"look at residue 42 of chain A", "residue 42 of chain A"},
        {"select residues 10 to 20 of chain B and the ligand", "residues 10 to 20 of chain B"},
        {"colour   the protein  by chain", "the protein"},
        {"measure between residue 1 and residue 2", "between residue 1"},
        {"show as cartoon", "as cartoon"},
        {"look at", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MarginState::subject(c.line), c.subject) << c.line;
    // The ligand is named twice but listed once, and the bare "hide" adds nothing.
    EXPECT_EQ(
        MarginState::subjects({"show the ligand as sticks", "colour the ligand in red", "hide", "hide the water"}),
        (std::vector<std::string>{"the ligand", "the water"}));
    EXPECT_EQ(MarginState::filterNote(3, 12, "the ligand"), "showing 3 of 12 — filtered to the ligand");
}

TEST(MarginState, MentionsIgnoreCaseButNotAccents) {
    struct Case {
        const char* line;
        const char* subject;
        bool mentions;
    };
    // An e followed by the combining accent U+0301 must match the single letter É, so the
    // comparison needs Unicode normalisation as well as case folding. A plain e stays different
    // from é.
    const std::vector<Case> cases{
        {"show THE Ligand as sticks", "the ligand", true}, {"show the ligand", "chain A", false},
        {"label the Café residues", "café", true},         {"label the Cafe residues", "café", false},
        {"label the cafe\u0301 residues", "CAFÉ", true},   {"show the ligand", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarginState::line(c.line, c.subject), c.mentions) << c.line << " / " << c.subject;
}

// Read from the statement the scene holds for a line; a line with none
// (a continuation, one that does not read) gets no tokens in the margin.
TEST(MarginTokens, SwatchSubjectAndEmphasis) {
    const auto read = [](const char* line) { return Canon::parse(line); };
    EXPECT_EQ(MarginTokens::swatch(read("colour the ligand in red")), ColourParser::parse("red"));
    EXPECT_EQ(MarginTokens::swatch(read("show the ligand as sticks")), std::nullopt);
    EXPECT_EQ(MarginTokens::subject(read("show the ligand as sticks")), "the ligand");
    EXPECT_EQ(MarginTokens::subject(read("load 1ubq")), std::nullopt);
    // The representation and the colour are picked out in statement order; the subject is not
    // among them.
    EXPECT_EQ(MarginTokens::emphasised(read("show the ligand as sticks in orange")),
              (std::vector<std::string>{"sticks", "orange"}));
    EXPECT_TRUE(MarginTokens::emphasised(read("hide the water")).empty());
}

} // namespace
} // namespace quib
