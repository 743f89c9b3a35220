/*
 * Writes small structure files into a test folder, reads them through StructureFile, and checks
 * which reader ran from the atom count and identifier that come back. One mmCIF text and one PDB
 * text serve most cases, and real entries from the fixtures folder cover BinaryCIF and a fetched
 * reply. The remaining tests follow failures: the readers' own errors come through StructureFile,
 * while gzip data and oversized files are refused with errors that name the cause. Compression is
 * judged before size, which the last test relies on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileFolderTest.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/BinaryCIF.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Files/StructureFile.hpp"

using namespace quib;

namespace {

const std::filesystem::path fixtures(QUIB_TEST_FIXTURES);

// The block name after data_ is empty and there is no _entry.id, so the identifier has to come
// from the file name. The three rows give the atom count of 3.
const std::string cifText = "data_\nloop_\n_atom_site.group_PDB\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
                            "_atom_site.label_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                            "ATOM N ALA A 1 2 3\nATOM CA ALA A 2 3 4\nATOM C ALA A 3 4 5\n";

// PDB is a fixed-column format, so the runs of spaces are part of the data. The HEADER line
// carries 9PDB in its identifier columns, which differs from the file names used below.
const std::string pdbText = "HEADER    TEST PROTEIN                            01-JAN-00   9PDB              \n"
                            "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N  \n"
                            "ATOM      2  CA  ALA A   1      11.639   6.071  -5.147  1.00  0.00           C  \n"
                            "END\n";

using StructureFileTest = quib::testing::FileFolderTest;

} // namespace

TEST(StructureFile, ReadableExtensions) {
    EXPECT_EQ(StructureFile::readableExtensions(), (std::vector<std::string>{"cif", "mmcif", "bcif", "pdb", "ent"}));
}

TEST_F(StructureFileTest, ExtensionChoosesTheReader) {
    struct Case {
        const char* name;
        // A reference is enough because the two texts are namespace constants that outlive the
        // table.
        const std::string& contents;
        std::int64_t atoms;
        const char* id;
    };
    // Contents outrank the name where they hold an identifier: 1abc.ent gives 9PDB from its
    // HEADER, while model.mmcif has none and gives model.
    const Case cases[] = {
        {"1ABC.CIF", cifText, 3, "1ABC"},     // letter case is ignored
        {"model.mmcif", cifText, 3, "model"}, // the file name stands in for a missing identifier
        {"notes.txt", cifText, 3, "notes"},   // unlisted: still mmCIF text
        {"bare", cifText, 3, "bare"},         {"1abc.ent", pdbText, 2, "9PDB"}, {"1abc.PDB", pdbText, 2, "9PDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Structure s = StructureFile::read(write(c.name, c.contents));
        EXPECT_EQ(s.atomCount(), c.atoms);
        EXPECT_EQ(s.id, c.id);
    }
}

TEST_F(StructureFileTest, BinaryCIFReadsLikeItsTextForm) {
    // The upper-case extension shows that case is ignored for BinaryCIF too. The lower-case stem
    // shows that the expected 1AKI is not just the file name repeated.
    const auto path = write("1aki.BCIF", files::readWhole(fixtures / "bcif" / "1aki.bcif"));
    const Structure s = StructureFile::read(path);
    EXPECT_EQ(s.id, "1AKI");
    EXPECT_EQ(s.atomCount(), 1079);
    EXPECT_EQ(s.modelNumbers, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(s.method, ExperimentalMethod::xray);
    EXPECT_TRUE(s.cell.has_value());
    EXPECT_EQ(s.spaceGroupName, "P 21 21 21");
}

TEST_F(StructureFileTest, FailuresReachTheCallerUnchanged) {
    // A try block is used instead of EXPECT_THROW because the error's value is compared as well as
    // its type. The extension dat is unlisted, so the PDB text goes to the mmCIF reader, whose
    // first word, HEADER, is a value with no tag ahead of it.
    try {
        StructureFile::read(write("entry.dat", pdbText));
        ADD_FAILURE() << "PDB text read as mmCIF";
    } catch (const CIFError& e) {
        EXPECT_EQ(e, CIFError::valueBeforeTag(1));
    }
    // This text is well-formed CIF but holds no atoms, so the error expected is the mmCIF reader's
    // and not a CIF syntax error.
    EXPECT_THROW(StructureFile::read(write("empty.cif", "data_X\n_entry.id X\n")), MMCIFError);
    EXPECT_THROW(StructureFile::read(write("empty.pdb", "HEADER\nEND\n")), PDBReader::Failure);
    EXPECT_THROW(StructureFile::read(write("broken.bcif", "not messagepack")), Error);
    EXPECT_THROW(StructureFile::read(dir / "missing.cif"), FileError);
}

TEST_F(StructureFileTest, CompressedFilesAreNamedAsSuch) {
    // Only the gzip magic number matters; what follows it is never decoded.
    const std::string gzipped = std::string("\x1f\x8b\x08\x00", 4) + std::string(40, '\x7f');
    // The names mix a .gz ending with plain structure extensions, so the answer has to come from
    // the bytes and not from the name.
    for (const char* name : {"1abc.cif.gz", "1abc.cif", "1abc.bcif", "1abc.pdb", "1abc.ent.gz"}) {
        SCOPED_TRACE(name);
        try {
            StructureFile::read(write(name, gzipped));
            ADD_FAILURE() << "read succeeded";
        } catch (const StructureFileError& e) {
            EXPECT_EQ(e.kind, StructureFileError::Kind::compressed);
            // The error carries the bare file name, not the full path that was passed to read.
            EXPECT_EQ(e.fileName, name);
            EXPECT_EQ(e.description(), "the file " + std::string(name) +
                                           " is gzip-compressed: decompress it, then open the uncompressed file");
        }
    }
    // One byte of the magic number is not a compressed file.
    EXPECT_THROW(StructureFile::read(write("short.cif", "\x1f")), CIFError);
    // A fetched reply is named by what was asked for.
    try {
        StructureFile::readReply(gzipped, "1ABC");
        ADD_FAILURE() << "read succeeded";
    } catch (const StructureFileError& e) {
        EXPECT_EQ(e.kind, StructureFileError::Kind::compressedReply);
        EXPECT_EQ(e.description(), "the reply for 1ABC is gzip-compressed, so it was not read as mmCIF");
    }
    // A reply that is not compressed goes on to be parsed as mmCIF.
    EXPECT_EQ(StructureFile::readReply(files::readWhole(fixtures / "mmcif" / "1crn.cif"), "1CRN").atomCount(), 327);
}

// A structure file larger than its kind's limit is refused from its size
// before it is read, by whichever reader its name chooses; a compressed one
// is refused from its first bytes. The files are sparse, so they take no disk.
TEST_F(StructureFileTest, FilesBeyondTheirKindsLimitAreRefusedUnread) {
    struct Case {
        const char* name;
        std::string contents;
        std::string words;
    };
    const std::vector<Case> cases{
        {"huge.cif", cifText, "it is 6.4 GB, more than the 2 GB QUIB reads for an mmCIF or PDB file"},
        {"huge.pdb", pdbText, "it is 6.4 GB, more than the 2 GB QUIB reads for an mmCIF or PDB file"},
        {"huge.bcif", "\x80", "it is 6.4 GB, more than the 1 GB QUIB reads for a BinaryCIF file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = write(c.name, c.contents);
        // 6 shifted left by 30 is 6,442,450,944 bytes, which the message gives as 6.4 GB in
        // decimal units. The ull suffix matters because the value does not fit a 32-bit int.
        std::filesystem::resize_file(path, 6ull << 30);
        try {
            StructureFile::read(path);
            ADD_FAILURE() << "read succeeded";
        } catch (const FileTooLarge& e) {
            EXPECT_EQ(e.reason(), c.words);
        }
    }
    // These calls reuse the files the loop left in the folder. They go to the readers directly, so
    // the limit has to hold there and not just in StructureFile.
    EXPECT_THROW(MMCIFReader::read(dir / "huge.cif"), FileTooLarge);
    EXPECT_THROW(BinaryCIFReader().read(dir / "huge.bcif"), FileTooLarge);
    // The length 4 is passed because the literal contains a zero byte, where the one-argument
    // constructor would stop.
    const auto gzipped = write("huge.cif.gz", std::string("\x1f\x8b\x08\x00", 4));
    std::filesystem::resize_file(gzipped, 6ull << 30);
    EXPECT_THROW(StructureFile::read(gzipped), StructureFileError);
}
