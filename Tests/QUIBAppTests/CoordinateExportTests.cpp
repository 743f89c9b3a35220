/*
 * Covers saving coordinates, from choosing which atoms to write to reading the finished file back.
 * Preparing takes a format word, a structure and the scene, and returns either a ready export or a
 * note that says why nothing was written. Writing then takes the ready export and a path and
 * returns a sentence for the user in both success and failure. A small structure of seven atoms in
 * two chains serves most tests, so the expected counts can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBApp/Canvas/CoordinateExport.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;

// Chain A: LYS 45 (three atoms), GLY 46 (two); chain B: ALA 7 (two).
Structure small() {
    // Chain A holds the first five atoms. The file test relies on this order when it compares
    // atoms by index.
    return StructureBuilder("1ABC")
        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .chain("A")
        .residue("LYS", 45)
        .atom("N", "N", 0, 0, 0)
        .atom("CA", "C", 1.458f, 0, 0)
        .atom("C", "C", 2.009f, 1.42f, 0)
        .residue("GLY", 46)
        .atom("N", "N", 3.3f, 1.5f, 0.2f)
        .atom("CA", "C", 3.9f, 2.8f, -0.125f)
        .chain("B")
        .residue("ALA", 7)
        .atom("N", "N", -5, 2, 1)
        .atom("CA", "C", -6.25f, 2.5f, 1.75f)
        .build();
}

// Builds a scene as if the lines had been run, with `script` and `statements` kept in step, one
// entry each per line.
SceneState sceneWith(const std::vector<std::string>& lines, std::optional<std::string> selected = std::nullopt) {
    SceneState scene;
    for (const std::string& line : lines) {
        scene.script.push_back(line);
        scene.statements.push_back(Canon::parse(line));
    }
    // As a select line leaves it: the subject kept as the grammar read it.
    if (selected) scene.subjects.insert_or_assign(*selected, *Canon::parse("select " + *selected).object);
    scene.selected = std::move(selected);
    return scene;
}

// Unwraps an outcome that should have succeeded. If it holds a note, the note is reported as a
// failure first, and then `std::get` throws and ends the test, so the reason is not lost.
CoordinateExport::Prepared prepared(const CoordinateExport::Outcome& outcome) {
    if (const auto* note = std::get_if<std::string>(&outcome)) ADD_FAILURE() << *note;
    return std::get<CoordinateExport::Prepared>(outcome);
}

TEST(CoordinateExport, NotesWhenNothingCanBeWritten) {
    const Structure s = small();
    const Structure twoLetterChain =
        StructureBuilder("2XYZ").chain("AB").residue("GLY", 1).atom("CA", "C", 0, 0, 0).build();
    struct Case {
        const char* name;
        std::string word;
        const Structure* structure;
        SceneState scene;
        std::optional<std::string> structureName;
        std::string note;
    };
    // Each note repeats the command with the format word as typed, "mmcif" or "cif" alike. A
    // phrase that does not resolve is quoted in the command too, and the structure is named if a
    // name was given. A phrase that resolves to no atoms gets a different note. The PDB format has
    // one column for the chain, so the two-letter chain is refused, and the expected text takes
    // the writer's own reason.
    const std::vector<Case> cases = {
        {"nothing loaded",
         "mmcif",
         nullptr,
         {},
         {},
         "`export as mmcif` NOT WRITTEN \u2014 nothing is loaded, so there are no coordinates to write."},
        {"phrase does not parse", "pdb", &s, sceneWith({}, "residue of of"), "Lysozyme",
         "`export residue of of as pdb` NOT WRITTEN \u2014 `residue of of` does not resolve to any atoms in Lysozyme."},
        {"phrase does not resolve",
         "cif",
         &s,
         sceneWith({}, "the ligand named XYZ"),
         {},
         "`export the ligand named XYZ as cif` NOT WRITTEN \u2014 `the ligand named XYZ` does not resolve to any atoms "
         "in this structure."},
        {"empty subject",
         "pdb",
         &s,
         sceneWith({}, "residue 99 of chain A"),
         {},
         "`export as pdb` NOT WRITTEN \u2014 `residue 99 of chain A` is empty, and an empty coordinate file is not a "
         "file anybody wants."},
        {"the writer refuses",
         "pdb",
         &twoLetterChain,
         {},
         {},
         "`export as pdb` NOT WRITTEN \u2014 " +
             CoordinateWriter::pdbRefusal(twoLetterChain, Selection::all(1))->reason()},
        {"no coordinate format",
         "png",
         &s,
         {},
         {},
         "`export as png` NOT WRITTEN \u2014 `png` is not a coordinate format; write it `as pdb` or `as cif`."},
    };
    for (const Case& c : cases) {
        const auto outcome = CoordinateExport::prepare(c.word, c.structure, c.scene, c.structureName);
        // The check must stop the test on failure, since `std::get` on the next line would throw
        // for a prepared export.
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << c.name;
        EXPECT_EQ(std::get<std::string>(outcome), c.note) << c.name;
    }
}

TEST(CoordinateExport, SubjectIsTheExportObjectThenTheSelectionThenEverything) {
    const Structure s = small();
    struct Case {
        SceneState scene;
        std::int64_t count;
    };
    // In the first scene the export line names residue 46, which has two atoms. The second has no
    // export line, so the selected residue 45 gives three. The third has neither and falls back to
    // the whole structure, 5 + 2 = 7.
    const std::vector<Case> cases = {
        {sceneWith({"export residue 46 of chain A as pdb"}, "chain B"), 2},
        {sceneWith({"show the protein as cartoon"}, "residue 45 of chain A"), 3},
        {sceneWith({}), 7},
    };
    for (const Case& c : cases) {
        const auto ready = prepared(CoordinateExport::prepare("pdb", &s, c.scene, std::nullopt));
        EXPECT_EQ(ready.count, c.count);
        EXPECT_EQ(ready.total, 7);
    }
    // "mmcif" and "cif" mean the same format and share the extension "cif". Without a structure
    // name the file is named after the structure's id in lower case, and with one, as below, the
    // given name wins.
    const auto all = prepared(CoordinateExport::prepare("mmcif", &s, {}, std::nullopt));
    EXPECT_EQ(all.format, CoordinateWriter::Format::cif);
    EXPECT_EQ(all.proposedName, "1abc.cif");
    EXPECT_EQ(all.panelMessage, "7 atom(s) of 7 \u2014 serials renumbered, author residue numbering kept.");
    EXPECT_EQ(prepared(CoordinateExport::prepare("pdb", &s, {}, std::string("My Figure"))).proposedName,
              "my figure.pdb");
    // The window's script and selection are read, never changed.
    const SceneState scene = sceneWith({"export chain B as cif"}, "chain A");
    // A separate copy goes in, so the original is there to compare against afterwards.
    SceneState copy = scene;
    (void)CoordinateExport::prepare("cif", &s, copy, std::nullopt);
    EXPECT_EQ(copy.script, scene.script);
    EXPECT_EQ(copy.selected, scene.selected);
}

TEST(CoordinateExport, ProposedNamesArePlainBaseNames) {
    // Slashes of both kinds become "-", control characters go, runs of dots shrink to one and
    // outer dots and spaces are trimmed. "../../etc/passwd" first becomes "..-..-etc-passwd", then
    // ".-.-etc-passwd", and ends as "-.-etc-passwd". The literal with control characters is split
    // because a hex escape would swallow the letter after it. Lower-casing also reaches letters
    // outside ASCII.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1ABC", "1abc"},
        {"Lysozyme / inhibitor", "lysozyme - inhibitor"},
        {"../../etc/passwd", "-.-etc-passwd"},
        {"..\\..\\boot", "-.-boot"},
        {"a\x01"
         "b\nc\x7f"
         "d\u0085e",
         "abcde"},
        {".hidden", "hidden"},
        {"name.", "name"},
        {"a....b", "a.b"},
        {"  ...  ", ""},
        {"\u00C9TUDE", "\u00E9tude"},
    };
    for (const auto& [title, name] : cases) {
        EXPECT_EQ(CoordinateExport::plainBaseName(title), name) << title;
        // Whatever the title, the name must not be able to lead out of the chosen folder, so it
        // may hold neither a slash nor a double dot.
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find(".."), std::string::npos);
    }
    const Structure s = small();
    // Nothing is left of this title after trimming, and a name of just ".pdb" would be a hidden
    // file on Unix, so a fixed word stands in.
    EXPECT_EQ(prepared(CoordinateExport::prepare("pdb", &s, {}, std::string("  ...  "))).proposedName,
              "coordinates.pdb");
}

struct CoordinateFileTest : ::testing::Test {
    std::filesystem::path folder;
    void SetUp() override {
        // The random suffix keeps test runs at the same time from sharing a folder and deleting
        // each other's files.
        folder = std::filesystem::temp_directory_path() / ("quib-coords-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // The form with an error code does not throw, so a failed clean-up does not turn into a
        // test failure.
        std::filesystem::remove_all(folder, ignored);
    }
};

TEST_F(CoordinateFileTest, WrittenCoordinatesReadBack) {
    const Structure s = small();
    for (const std::string word : {"pdb", "mmcif"}) {
        // The selection covers LYS 45 and GLY 46, 3 + 2 = 5 atoms. Binding the returned temporary
        // to a const reference keeps it alive until the end of the loop body.
        const auto& ready =
            prepared(CoordinateExport::prepare(word, &s, sceneWith({}, "residues 45 to 46 of chain A"), std::nullopt));
        const std::filesystem::path path = folder / ready.proposedName;
        EXPECT_EQ(CoordinateExport::write(ready, path),
                  "Wrote 5 atom(s) to " + ready.proposedName +
                      ". Serials are renumbered from 1; the author's residue numbering is unchanged.");
        const Structure back = StructureFile::read(path);
        // The counts are asserted because the checks below index by them. Residue numbers must
        // come back as 45 and 46, showing that just the atom serials start again from 1.
        ASSERT_EQ(back.atomCount(), 5) << word;
        ASSERT_EQ(back.residueCount(), 2) << word;
        EXPECT_EQ(back.residues[0].authSeqID, 45);
        EXPECT_EQ(back.residues[1].authSeqID, 46);
        EXPECT_EQ(back.residues[1].compID, "GLY");
        EXPECT_EQ(back.chains[std::size_t(back.residues[0].chainIndex)].authAsymID, "A");
        for (std::int64_t i = 0; i < 5; ++i) {
            // PDB files hold three decimals, so rounding can shift a coordinate by up to half of
            // 0.001, which is the tolerance used here.
            EXPECT_NEAR(back.atoms.x[std::size_t(i)], s.atoms.x[std::size_t(i)], 5e-4) << word << " atom " << i;
            EXPECT_NEAR(back.atoms.y[std::size_t(i)], s.atoms.y[std::size_t(i)], 5e-4) << word << " atom " << i;
            EXPECT_NEAR(back.atoms.z[std::size_t(i)], s.atoms.z[std::size_t(i)], 5e-4) << word << " atom " << i;
            EXPECT_EQ(back.atomName(i), s.atomName(i));
        }
    }
}

TEST_F(CoordinateFileTest, AFileThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    const Structure s = small();
    const auto ready = prepared(CoordinateExport::prepare("cif", &s, {}, std::nullopt));
    // The parent folder does not exist, so opening the file fails. The message gives the file name
    // without its path, followed by the system's reason.
    const std::filesystem::path path = folder / "missing" / "1abc.cif";
    EXPECT_EQ(CoordinateExport::write(ready, path), "1abc.cif could not be written: No such file or directory");
    // Writing must not create the missing folder, so a failed export leaves the disk as it was.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
} // namespace quib
