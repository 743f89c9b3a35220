#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QUIBApp/Batch/BatchRun.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

class ForeignScriptBatch : public testing::BatchTest {
protected:
    std::filesystem::path foreign(const std::string& name, const std::string& text) {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    const std::string entry = (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif").string();
};

// Each translated selection selects the atoms PyMOL's selection names on 1cbs.
TEST_F(ForeignScriptBatch, APymolScriptIsTranslatedReportedAndRunToItsFigure) {
    const auto png = folder / "figure.png";
    const auto path = foreign("figure.pml", "load " + entry +
                                                "\nshow sticks, organic\nshow cartoon, polymer\ncolor red, organic\n"
                                                "bg_color white\nshow sticks, polymer within 5 of organic\n"
                                                "show lines, byres polymer within 5 of organic\n");
    ASSERT_EQ(run(path, {"--out", png.string()}), 0) << out.str() << err.str();
    const std::string said = out.str();
    EXPECT_EQ(said.rfind("import    figure.pml \u00b7 PyMOL \u00b7 5 statements, 1 skipped\n"
                         "skipped   bg_color white\n",
                         0),
              0u)
        << said;
    for (const char* line : {"applied  show the ligand as sticks in red  22\n",
                             "applied  show atoms of the protein within 5 \u00c5 of the ligand as sticks  68\n",
                             "applied  show residues of the protein within 5 \u00c5 of the ligand as lines  161\n"})
        EXPECT_NE(said.find(line), std::string::npos) << line << said;
    EXPECT_NE(said.find("figure    wrote " + png.string()), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::exists(png));
}

// Cleared first or midway, the view keeps none of the opening look's waters and ligands: only the cartoon.
TEST_F(ForeignScriptBatch, APymolHideEverythingClearsTheFigureWhereverItStands) {
    const std::string globin = (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "4hhb.cif").string();
    for (const std::string& body : {std::string("hide everything\nshow cartoon, polymer\n"),
                                    std::string("show sticks, organic\nhide all\nshow cartoon, polymer\n")}) {
        SCOPED_TRACE(body);
        ASSERT_EQ(run(foreign("figure.pml", "load " + globin + "\n" + body)), 0) << out.str() << err.str();
        const std::string said = out.str();
        EXPECT_NE(said.find("applied  hide atoms  4779\n"), std::string::npos) << said;
        EXPECT_NE(said.find("applied  show the protein as cartoon  4384\n"), std::string::npos) << said;
        EXPECT_NE(said.find("geometry atoms=4779 visible=0 ribbon="), std::string::npos) << said;
    }
}

TEST_F(ForeignScriptBatch, AChimeraXScriptRunsAndListsWhatFollowedASemicolon) {
    ASSERT_EQ(run(foreign("figure.cxc", "open " + entry + "\ncartoon protein; hide solvent\n")), 0) << out.str();
    EXPECT_EQ(out.str().rfind("import    figure.cxc \u00b7 ChimeraX \u00b7 2 statements, 1 skipped\n"
                              "skipped   hide solvent\n",
                              0),
              0u)
        << out.str();
    EXPECT_NE(out.str().find("applied  show the protein as cartoon"), std::string::npos) << out.str();
    EXPECT_TRUE(view->shown.structure());
}

TEST_F(ForeignScriptBatch, AScriptTheReaderRefusesEndsWithItsReasonAndStatusTwo) {
    EXPECT_EQ(run(foreign("figure.pml", "load " + entry + "\nhide sticks\n")), 2);
    EXPECT_EQ(err.str(), "Cannot translate PyMOL selection \"sticks\" \u2014 not guessing.\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(view->shown.structure());
}

TEST_F(ForeignScriptBatch, ControlCharactersAreEchoedEscapedAndUncheckedStatementsAreSkipped) {
    // A carriage return would hide the start of a line, an escape sequence
    // clear the screen; the colour words of a ChimeraX command once passed on
    // whatever followed them.
    struct Case {
        const char* name;
        std::string text, echoed;
    };
    const Case cases[] = {
        {"hidden.pml", "load 1cbs.cif\rload /etc/passwd\nbg_color \x1b[2Jwhite\n",
         "import    hidden.pml \u00b7 PyMOL \u00b7 0 statements, 2 skipped\n"
         "skipped   load 1cbs.cif\\rload /etc/passwd\n"
         "skipped   bg_color \\x1b[2Jwhite\n"},
        {"hidden.cxc",
         "open 1cbs.cif\rload /etc/passwd\ncolor protein red and export\ncolor protein red|load /etc/passwd\n"
         "lighting \x1b[1msoft\x07\n",
         "import    hidden.cxc \u00b7 ChimeraX \u00b7 0 statements, 4 skipped\n"
         "skipped   open 1cbs.cif\\rload /etc/passwd\n"
         "skipped   color protein red and export\n"
         "skipped   color protein red|load /etc/passwd\n"
         "skipped   lighting \\x1b[1msoft\\x07\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(run(foreign(c.name, c.text)), 0) << c.name;
        EXPECT_EQ(out.str().rfind(c.echoed + "script    0 statement(s)", 0), 0u) << out.str();
        EXPECT_FALSE(view->shown.structure()) << c.name;
    }

    EXPECT_EQ(run(foreign("hidden.pml", std::string("show sticks, name \x1b[2JCA\r\0x\n", 28))), 2);
    EXPECT_EQ(err.str(), "Cannot translate PyMOL selection \"name \\x1b[2JCA\\r\\x00x\" \u2014 not guessing.\n");
}

} // namespace
} // namespace quib
