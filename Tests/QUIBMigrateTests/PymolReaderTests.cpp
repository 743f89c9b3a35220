/*
 * Checks the conversion of PyMOL scripts into statements of the project's own language. The
 * converted script opens with a stamp line, then come the comments and the statements; commands
 * without a translation are collected in a separate list. Two things end the conversion with a
 * MigrateError instead: a selection that cannot be translated, and a statement that the parser
 * refuses. The tests drive PymolReader mostly through convert and compare script, skipped lines
 * and count, or the text of the error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBMigrate/MigrateError.hpp"
#include "QUIBMigrate/PymolReader.hpp"
#include "QUIBMigrate/QUIBMigrate.hpp"

namespace quib {
namespace {

// The script's lines after the stamp.
std::vector<std::string> statementLines(const PymolReader::Result& result) {
    std::vector<std::string> lines;
    // Copies each piece into a string, so the returned lines do not depend on the result they were
    // cut from.
    for (std::string_view line : text::splitWords(result.script, "\n")) lines.emplace_back(line);
    EXPECT_FALSE(lines.empty());
    // An EXPECT does not leave the function, so the check is repeated here: erase(begin()) on an
    // empty vector is undefined.
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

TEST(PymolReader, TheStampStandsFirstAndCommentsFollowIt) {
    const PymolReader::Result empty = PymolReader().convert("");
    // Even an empty input gives the stamp, as a single line without a newline at its end. The test
    // reuses it below as the expected first line.
    EXPECT_EQ(text::splitWords(empty.script, "\n").size(), 1u);
    EXPECT_EQ(empty.script.find('\n'), std::string::npos);
    EXPECT_TRUE(empty.skipped.empty());
    EXPECT_EQ(empty.statementCount, 0);

    const PymolReader::Result result = QUIBMigrate::fromPymol("fetch 1ubq, async=0\n  # the view\norient\n");
    EXPECT_EQ(result.script.substr(0, result.script.find('\n')), empty.script);
    // The comment stood between the two commands in the input but comes before both statements in
    // the output.
    EXPECT_EQ(statementLines(result), (std::vector<std::string>{"# the view", "load 1ubq", "look at the protein"}));
    // Only statements are counted: the script has four lines here, and the stamp and the comment
    // are left out.
    EXPECT_EQ(result.statementCount, 2);
}

TEST(PymolReader, CommandsBecomeStatementsAndTheRestIsListed) {
    struct Case {
        const char* input;
        std::vector<std::string> statements;
        std::vector<std::string> skipped;
    };
    // Statements are not made line by line. A colour that follows a show of the same selection is
    // folded into it ("in red"), and a second colour becomes a statement of its own. A
    // transparency likewise joins the cartoon shown before it, 0.35 becoming 35%; with nothing
    // shown before, or with 1e400, which no double can hold, the line is listed. A select writes
    // nothing itself, but its name is replaced by what it stands for, and a later mention may read
    // "those residues".
    const Case cases[] = {
        // PyMOL's hide with no selection hides every representation of every atom.
        {"hide everything\nhide all\nhide\nHide Everything",
         {"hide everything", "hide everything", "hide everything", "hide everything"},
         {}},
        {"hide everything\nshow cartoon, polymer\nshow sticks, organic\ncolor red, organic\nhide all\n"
         "show cartoon, polymer",
         {"hide everything", "show the protein as cartoon", "show the ligand as sticks in red", "hide everything",
          "show the protein as cartoon"},
         {}},
        {"hide everything, solvent\nhide all, organic", {"hide water", "hide the ligand"}, {}},
        {"hide sticks, organic", {"hide the ligand"}, {}},
        {"show sticks", {"show atoms as sticks"}, {}},
        {"show sticks, organic\ncolor red, organic", {"show the ligand as sticks in red"}, {}},
        {"show sticks, organic\ncolor red, organic\ncolor blue, organic",
         {"show the ligand as sticks in red", "colour the ligand in blue"},
         {}},
        {"select lig, organic\nshow sticks, lig\ncolor green, lig and elem C",
         {"show the ligand as sticks with green carbons"},
         {}},
        {"show sticks, organic\ncolor green, organic and elem C",
         {"show the ligand as sticks", "colour the ligand in green"},
         {}},
        {"show cartoon, polymer\nset cartoon_transparency, 0.35", {"show the protein as cartoon, 35% transparent"}, {}},
        {"set transparency, 0.5", {}, {"set transparency, 0.5"}},
        {"show sticks, organic\nset stick_transparency, 0.5",
         {"show the ligand as sticks"},
         {"set stick_transparency, 0.5"}},
        {"show cartoon, polymer\nset transparency, 1e400",
         {"show the protein as cartoon"},
         {"set transparency, 1e400"}},
        {"show cartoon, polymer\nset transparency, lots", {"show the protein as cartoon, 0% transparent"}, {}},
        {"set ray_shadows, 0\n  bg_color white  ", {}, {"set ray_shadows, 0", "bg_color white"}},
        {"distance d1, resi 10, resi 20", {"measure the distance between residue 10 and residue 20"}, {}},
        {"distance d1, resi 10", {}, {"distance d1, resi 10"}},
        {"select lig, resn REA\nselect site, byres polymer within 5 of lig\nshow sticks, site\n"
         "distance hb, lig, site, mode=2",
         {"show residues of the protein within 5 \u00c5 of REA as sticks",
          "measure hydrogen bonds between REA and those residues"},
         {}},
        {"ray 2400, 1800\nray\npng figure.png, dpi=300", {"export at 2400x1800", "export", "export"}, {}},
        {"orient\nzoom chain A", {"look at the protein", "look at chain A"}, {}},
        {"fetch 1ubq, async=0", {"load 1ubq"}, {}},
        {"util.cbc\ndss\nsort", {"colour the protein by chain"}, {"dss", "sort"}},
        {"show cartoon\ncolor TV_Red, polymer\ncolor Cornflower, organic",
         {"show atoms as cartoon", "colour the protein in red", "colour the ligand in cornflower"},
         {}},
        // A script saved on Windows.
        {"fetch 1ubq\r\norient\r\nshow sticks, organic\r\nbg_color white\r\n",
         {"load 1ubq", "look at the protein", "show the ligand as sticks"},
         {"bg_color white"}},
        // A name `load` cannot say between its words is left out, with its line.
        {"load my\"file.pdb\nload 1ubq", {"load 1ubq"}, {"load my\"file.pdb"}},
        {"load a\rb.pdb", {}, {"load a\rb.pdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const PymolReader::Result result = PymolReader().convert(c.input);
        EXPECT_EQ(statementLines(result), c.statements);
        EXPECT_EQ(result.skipped, c.skipped);
        // The count can be compared with the lines because none of these inputs has a comment,
        // which would add a line but no statement.
        EXPECT_EQ(result.statementCount, std::int64_t(c.statements.size()));
    }
}

// Both kinds of failure stop the whole conversion, so the caller gets no partial script. That
// differs from an unknown command, which is merely listed.
TEST(PymolReader, AnUntranslatableSelectionOrAnUnparseableStatementEndsTheConversion) {
    struct Case {
        std::string input, selection, description;
    };
    // A lone word after hide is read as the selection, unless it is "everything" or "all", whereas
    // a lone word after show is the representation. The third input needs explicit lengths because
    // it ends in a NUL byte, at which a plain literal would stop: 26 bytes for the whole line, 13
    // of them before the selection and 13 in it.
    const Case cases[] = {
        {"hide sticks", "sticks", "Cannot translate PyMOL selection \"sticks\" \u2014 not guessing."},
        {"show sticks, name CA", "name CA", "Cannot translate PyMOL selection \"name CA\" \u2014 not guessing."},
        // The file's own text is echoed with its control characters escaped.
        {std::string("show sticks, name \x1b[2JC\rA\0", 26), std::string("name \x1b[2JC\rA\0", 13),
         "Cannot translate PyMOL selection \"name \\x1b[2JC\\rA\\x00\" \u2014 not guessing."},
    };
    for (const Case& c : cases) {
        try {
            // A normal return reaches the failure below; only a MigrateError leads to the checks.
            PymolReader().convert(c.input);
            ADD_FAILURE() << c.input;
        } catch (const MigrateError& error) {
            EXPECT_EQ(error.description(), c.description);
            // text() keeps the raw bytes of the selection, while description() has them escaped
            // for display: the byte 1B becomes the four characters \x1b.
            EXPECT_EQ(error.text(), c.selection);
        }
    }
    try {
        // An unknown representation is not refused at once. It passes into the statement, and the
        // parser then rejects that statement, so text() holds the emitted statement here and not a
        // selection.
        PymolReader().convert("show zz\x1bz, organic");
        ADD_FAILURE() << "converted";
    } catch (const MigrateError& error) {
        EXPECT_EQ(error.text(), "show the ligand as zz\x1bz");
        EXPECT_EQ(error.description(), "Reader emitted an unparseable statement:\n  show the ligand as zz\\x1bz\n  "
                                       "Expected a style, found \"zz\\x1bz\".");
    }
    try {
        // With two bad statements after a good one, the error names the first bad one in script
        // order, "zzz".
        PymolReader().convert("show cartoon, polymer\nshow zzz, organic\nshow yyy, organic\n");
        ADD_FAILURE() << "converted";
    } catch (const MigrateError& error) {
        EXPECT_EQ(error.kind(), MigrateError::Kind::emittedUnparseable);
        EXPECT_EQ(error.description(), "Reader emitted an unparseable statement:\n  show the ligand as zzz\n  "
                                       "Expected a style, found \"zzz\".");
    }
    // Grows the 20-character line by 11 characters at a time until it reaches 1,048,576 bytes,
    // which takes 95,324 more terms. A selection of that length must end in a MigrateError too,
    // and not in a crash or a converted script.
    std::string megabyte = "show sticks, organic";
    while (megabyte.size() < (1u << 20)) megabyte += " or organic";
    EXPECT_THROW(PymolReader().convert(megabyte), MigrateError);
}

TEST(PymolReader, EveryColourNameHasItsPhraseAndRepresentationsTheirStyle) {
    // Names are matched without regard to case. The phrases belong to this reader: "GRAY70" gives
    // "light grey" here, while the language's own table of legacy colours turns "gray70" into
    // "grey 70%".
    EXPECT_EQ(PymolReader::pymolColour("GRAY70"), "light grey");
    EXPECT_EQ(PymolReader::pymolColour("slate"), "light indigo");
    EXPECT_EQ(PymolReader::pymolColour("raspberry"), "deep red");
    // Singular forms and several PyMOL names lead to one style word of the language, again in any
    // letter case.
    const std::pair<const char*, const char*> reps[] = {{"Stick", "sticks"}, {"nb_spheres", "spheres"},
                                                        {"wire", "lines"},   {"putty", "worm"},
                                                        {"isomesh", "mesh"}, {"Labels", "labels"}};
    for (const auto& [rep, style] : reps) EXPECT_EQ(PymolReader::pymolRep(rep), style) << rep;
}

} // namespace
} // namespace quib
