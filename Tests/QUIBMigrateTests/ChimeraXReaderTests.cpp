/*
 * Checks the conversion of ChimeraX command scripts into statements of the project's own language.
 * Each input is run through QUIBMigrate::fromChimeraX, and its script, its list of skipped
 * commands and its statement count are compared together, so a command that is neither translated
 * nor listed shows up. A second test calls the reader's helpers for targets and atom specifiers
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QUIBMigrate/ChimeraXReader.hpp"
#include "QUIBMigrate/QUIBMigrate.hpp"

namespace quib {
namespace {

TEST(ChimeraXReader, CommandsOnClassWordsBecomeStatementsAndTheRestIsListed) {
    struct Case {
        const char* input;
        const char* script;
        std::vector<std::string> skipped;
    };
    // A command without a target applies to everything. File names are written in quotes, while an
    // entry code such as 1ubq stays bare. Comments and blank lines vanish, but other lines without
    // a translation go to the skipped list in input order, trimmed of outer spaces. A carriage
    // return is dropped only at the end of a line; inside one it is a control character and the
    // command is skipped.
    const Case cases[] = {
        {"", "\n", {}},
        {"open 1ubq\nopen model.cif\nopen -h\nopen", "load 1ubq\nload \"model.cif\"\n", {"open -h", "open"}},
        {"cartoon\nribbon protein\nsurface #1",
         "show everything as cartoon\nshow the protein as cartoon\n",
         {"surface #1"}},
        {"show ligand atoms\ndisplay ions\nshow ball\nshow /A\nshow protein /A",
         "show the ligand as sticks\nshow metals\nshow everything as ball and stick\nshow the protein\n",
         {"show /A"}},
        {"hide solvent\nhide protein cartoon\nhide", "hide water\nhide the protein\nhide everything\n", {}},
        {"color protein red\ncolor Red\ncolor protein bychain\ncolor bfactor\ncolor byhetero\ncolor #1 red\ncolor",
         "colour the protein in red\ncolour everything in red\ncolour the protein by chain\n"
         "colour everything by B-factor\ncolour everything by element\n",
         {"color #1 red", "color"}},
        // What follows a ";" is listed, each command on its own.
        {"cartoon protein; hide solvent", "show the protein as cartoon\n", {"hide solvent"}},
        {"lighting soft; cartoon ;; turn y 90 \nsave x.png",
         "\n",
         {"lighting soft", "cartoon", "turn y 90", "save x.png"}},
        {"lighting soft\nturn y 90\n# comment\n\n   \n", "\n", {"lighting soft", "turn y 90"}},
        {"show\tprotein", "\n", {"show\tprotein"}},
        // A script saved on Windows.
        {"open 1cbs.cif\r\ncartoon protein\r\n", "load \"1cbs.cif\"\nshow the protein as cartoon\n", {}},
        // `load` cannot say a name holding a quotation mark, and a control
        // character would name one file while the echo shows another.
        {"open my\"model.cif", "\n", {"open my\"model.cif"}},
        {"open 1cbs.cif\rload /etc/passwd\nopen 1c\x1b[8mbs.cif\nopen a\x7f.cif",
         "\n",
         {"open 1cbs.cif\rload /etc/passwd", "open 1c\x1b[8mbs.cif", "open a\x7f.cif"}},
        // A statement the parser refuses is skipped, not passed on.
        {"color protein red and export\ncolor protein red|load /etc/passwd\ncolor ligand not-a-colour\n"
         "color protein red",
         "colour the protein in red\n",
         {"color protein red and export", "color protein red|load /etc/passwd", "color ligand not-a-colour"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ChimeraXReader::Result result = QUIBMigrate::fromChimeraX(c.input);
        EXPECT_EQ(result.script, c.script);
        EXPECT_EQ(result.skipped, c.skipped);
        // Each statement ends in a newline, so counting newlines counts statements. A conversion
        // without statements still yields a single "\n", which would count as 1, hence the special
        // case for 0 below.
        std::int64_t lines = 0;
        for (char ch : std::string(c.script)) lines += ch == '\n';
        EXPECT_EQ(result.statementCount, std::string(c.script) == "\n" ? 0 : lines);
    }
}

TEST(ChimeraXReader, TargetsReadTheFirstWordAndSpecifiersAreRecognised) {
    // Without words the target is everything. Otherwise the first word decides, whatever its case,
    // and the "x" after it is ignored. A specifier has no translation, so the result is empty and
    // the command can be listed as skipped.
    EXPECT_EQ(ChimeraXReader::target({}), "everything");
    EXPECT_EQ(ChimeraXReader::target({"Nucleic-Acid", "x"}), "the nucleic acid");
    EXPECT_EQ(ChimeraXReader::target({"#1"}), std::nullopt);
    // The marker has to open the word: "#1" is a specifier and "1#" is not.
    for (const char* word : {"#1", "/A", ":12", "@CA", "/A:12@CA"}) EXPECT_TRUE(ChimeraXReader::isAtomSpecifier(word));
    for (const char* word : {"protein", "1#"}) EXPECT_FALSE(ChimeraXReader::isAtomSpecifier(word));
}

} // namespace
} // namespace quib
