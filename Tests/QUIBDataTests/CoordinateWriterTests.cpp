/*
 * Builds small structures in memory, or reads fixture files, and checks the PDB and mmCIF text
 * that CoordinateWriter makes of them. The tests go from the outside in: which structures PDB
 * output refuses and with what sentence, then the exact columns and record order, then text that
 * could break the format, and last a round trip in which the written text goes back through the
 * readers and is compared atom by atom. The helpers at the top feed most of these tests: some
 * build a structure, others turn it into text and the text into lines. A selection goes with the
 * structure into each call, and serials, model records and limits follow the selected atoms, not
 * the whole structure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/CoordinateWriter.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"
#include "QUIBData/Files/StructureFile.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;
using Format = CoordinateWriter::Format;

namespace {

// Cuts the text at line feeds and leaves them out of the results. After the loop `start` stands
// just past the last line feed, so "a\nb\n" gives two lines and ends at 4, the size of the text.
// For "a\nb" it would end at 2 of 3: the expectation fails and "b" is not returned. An empty text
// gives no lines and passes.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the text ends with a line feed";
    return out;
}

Selection everything(const Structure& s) { return Selection::all(s.atomCount()); }

// Without a title the writer uses the structure's identifier, which is "TEST" for a builder given
// none.
std::string pdbText(const Structure& s, const std::optional<std::string>& title = std::nullopt) {
    return CoordinateWriter::text(s, everything(s), Format::pdb, title);
}

std::string cifText(const Structure& s, const std::optional<std::string>& title = std::nullopt) {
    return CoordinateWriter::text(s, everything(s), Format::cif, title);
}

// One glycine-like atom per residue number, in one chain.
Structure numbered(std::vector<std::int64_t> residueNumbers) {
    // No chain is named here, so the atoms land in the builder's default chain, which the refusal
    // sentences below show as `A`, as in `GLY1/A`.
    StructureBuilder b;
    for (std::int64_t n : residueNumbers) b.residue("GLY", n).atom("CA", "C", 1, 2, 3);
    return b.build();
}

// Spreads `count` atoms over `chains` chains with one residue each. The integer bounds meet
// without gap or overlap, so the sum is exact even when the division is not: 99999 atoms in 2
// chains give indices 0 to 49998 and 49999 to 99998, that is 49999 and 50000 atoms. Chains are
// named from `A` by adding to the letter, so keep `chains` within 26.
Structure manyAtoms(std::int64_t count, std::int64_t chains) {
    StructureBuilder b;
    for (std::int64_t c = 0; c < chains; ++c) {
        b.chain(std::string(1, char('A' + c))).residue("GLY", 1);
        for (std::int64_t i = c * count / chains; i < (c + 1) * count / chains; ++i) b.atom("CA", "C", 1, 2, 3);
    }
    return b.build();
}

// Changes the atom table after the build, for values such as NaN or a coordinate at a limit. The
// structure has a single atom, so `change` may touch index 0 only.
Structure withAtom(std::function<void(AtomTable&)> change) {
    Structure s = numbered({1});
    change(s.atoms);
    return s;
}

TEST(CoordinateWriter, FormatsAreReadFromTheirRawValuesAlone) {
    EXPECT_EQ(Format::fromRawValue("pdb"), Format(Format::pdb));
    EXPECT_EQ(Format::fromRawValue("cif"), Format(Format::cif));
    // Matching is exact: neither another case nor the longer name of the format is accepted.
    EXPECT_EQ(Format::fromRawValue("PDB"), std::nullopt);
    EXPECT_EQ(Format::fromRawValue("mmcif"), std::nullopt);
    ASSERT_EQ(Format::allCases().size(), 2u);
    EXPECT_EQ(Format::allCases()[0], Format::pdb);
}

// Every value a PDB column cannot hold is refused with a sentence naming it;
// the limits themselves are written.
TEST(CoordinateWriter, PDBRefusesWhatItsColumnsCannotHold) {
    // One is the start of a sentence and the other an end. The cases add the numbers, so the whole
    // sentence is compared, not a part of it.
    const std::string fiveColumns = "a PDB file has five columns for the atom serial, so it cannot hold ";
    const std::string residueColumns =
        " does not fit a PDB file's four columns for the residue number. Write `as cif` instead.";
    // `make` is a function so that a structure is built only when its case runs, which matters for
    // those with about 100000 atoms. A `reason` of nullopt means the structure fits and must be
    // written; otherwise it is the complete refusal.
    struct Case {
        const char* what;
        std::function<Structure()> make;
        std::optional<std::string> reason;
    };
    Structure noAuthorNumber = numbered({1});
    {
        // The residues are copied out, changed and assigned back as a whole. With the author
        // number gone the writer falls back to the label number, so the limit has to be applied to
        // that fallback: the expected refusal names residue 10000.
        auto residues = noAuthorNumber.residues.values();
        residues[0].authSeqID.reset();
        residues[0].labelSeqID = 10000;
        noAuthorNumber.residues = residues;
    }
    // The rows come in pairs around a limit where they can: the last value that fits, then the
    // first that does not. For serials the limit is 99999, and a TER between two chains uses one
    // as well, so 99998 atoms in two chains just fit (99998 + 1) while 99999 need serial 100000.
    const std::vector<Case> cases{
        {"99999 atoms", [] { return manyAtoms(99999, 1); }, std::nullopt},
        {"100000 atoms", [] { return manyAtoms(100000, 1); },
         fiveColumns + "100000 atoms. Write `as cif` instead, which has no such limit, or select less."},
        {"99998 atoms and a chain end", [] { return manyAtoms(99998, 2); }, std::nullopt},
        {"99999 atoms and a chain end", [] { return manyAtoms(99999, 2); },
         fiveColumns + "99999 atoms with 1 chain ends between them, which need serials up to 100000. Write `as cif` "
                       "instead, which has no such limit, or select less."},
        {"residues 9999 and -999",
         [] {
             // The minus sign takes one of the four columns, so the range is lopsided: -999 to
             // 9999.
             return numbered({9999, -999});
         },
         std::nullopt},
        {"residue 10000",
         [] {
             // Two residues are out of range and the sentence names the first of them, 10000.
             return numbered({1, 10000, 20000});
         },
         "residue 10000" + residueColumns},
        {"residue -1000", [] { return numbered({-1000}); }, "residue -1000" + residueColumns},
        {"label number only", [&] { return noAuthorNumber; }, "residue 10000" + residueColumns},
        {"chain AA",
         [] {
             // `AA` and `CC` are both too long, and the refusal names the one that comes first.
             // The valid chain `B` before them shows that the check goes past the first chain.
             return StructureBuilder()
                 .chain("B")
                 .residue("GLY", 1)
                 .atom("CA", "C", 0, 0, 0)
                 .chain("AA")
                 .residue("GLY", 1)
                 .atom("CA", "C", 0, 0, 0)
                 .chain("CC")
                 .residue("GLY", 1)
                 .atom("CA", "C", 0, 0, 0)
                 .build();
         },
         "chain `AA` has a name longer than one character, and a PDB file has one column for it. Renaming it would "
         "make a file that reads correctly and says something else. Write `as cif` instead."},
        {"chain named by one two-byte character",
         [] { return StructureBuilder().chain("é").residue("GLY", 1).atom("CA", "C", 0, 0, 0).build(); }, std::nullopt},
        {"unnamed chain",
         [] { return StructureBuilder().chain("").residue("GLY", 1).atom("CA", "C", 0, 0, 0).build(); }, std::nullopt},
        {"model 10000 among two",
         [] {
             return StructureBuilder()
                 .residue("GLY", 1)
                 .atom("CA", "C", 0, 0, 0)
                 .residue("GLY", 1)
                 .atom("CA", "C", 0, 0, 0, AtomExtras{.model = 10000})
                 .build();
         },
         "model 10000 does not fit a PDB file's four columns for the model number. Write `as cif` instead."},
        {"model 10000 alone, written without model records",
         [] {
             // With one model no MODEL record is written, so its number needs no columns and is
             // not judged.
             return StructureBuilder().residue("GLY", 1).atom("CA", "C", 0, 0, 0, AtomExtras{.model = 10000}).build();
         },
         std::nullopt},
        {"coordinates at the limits",
         [] {
             // Each value fills its eight columns exactly. The check is on the rounded text:
             // -999.9994 becomes -999.999 and fits, while -999.9996 in a case below becomes
             // -1000.000, nine characters, and is refused.
             return withAtom([](AtomTable& a) {
                 a.x.mutate()[0] = 9999.999f;
                 a.y.mutate()[0] = -999.999f;
                 a.z.mutate()[0] = -999.9994f;
             });
         },
         std::nullopt},
        {"x 10000", [] { return withAtom([](AtomTable& a) { a.x.mutate()[0] = 10000.f; }); },
         "the x coordinate of atom CA in GLY1/A is 10000.000, which does not fit a PDB file's eight columns for it. "
         "Write `as cif` instead."},
        {"y rounding to -1000", [] { return withAtom([](AtomTable& a) { a.y.mutate()[0] = -999.9996f; }); },
         "the y coordinate of atom CA in GLY1/A is -1000.000, which does not fit a PDB file's eight columns for it. "
         "Write `as cif` instead."},
        {"z not a number", [] { return withAtom([](AtomTable& a) { a.z.mutate()[0] = std::nanf(""); }); },
         "the z coordinate of atom CA in GLY1/A is nan, which does not fit a PDB file's eight columns for it. Write "
         "`as cif` instead."},
        {"occupancy and temperature factor at the limits",
         [] {
             // Six columns with two decimals hold -99.99 to 999.99; both ends are six characters
             // long.
             return withAtom([](AtomTable& a) {
                 a.occupancy.mutate()[0] = -99.99f;
                 a.bFactor.mutate()[0] = 999.99f;
             });
         },
         std::nullopt},
        {"occupancy 1000", [] { return withAtom([](AtomTable& a) { a.occupancy.mutate()[0] = 1000.f; }); },
         "the occupancy of atom CA in GLY1/A is 1000.00, which does not fit a PDB file's six columns for it. Write "
         "`as cif` instead."},
        {"temperature factor -100", [] { return withAtom([](AtomTable& a) { a.bFactor.mutate()[0] = -100.f; }); },
         "the temperature factor of atom CA in GLY1/A is -100.00, which does not fit a PDB file's six columns for it. "
         "Write `as cif` instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Structure s = c.make();
        // `pdbRefusal` reports the problem without writing, and `text` throws for the same
        // problem. Both must give the same sentence, so a caller can ask first or catch later.
        const auto refusal = CoordinateWriter::pdbRefusal(s, everything(s));
        EXPECT_EQ(refusal ? std::optional<std::string>(refusal->reason()) : std::nullopt, c.reason);
        if (c.reason) {
            // The catch is written out because the message has to be compared, through both
            // `description` and `what`. If nothing is thrown, the failure after the call reports
            // it.
            try {
                pdbText(s);
                ADD_FAILURE() << "written";
            } catch (const CoordinateWriter::Refusal& r) {
                EXPECT_EQ(r.description(), *c.reason);
                EXPECT_STREQ(r.what(), c.reason->c_str());
            }
            EXPECT_NO_THROW(cifText(s)) << "mmCIF output is never refused";
        } else {
            // The width is counted in decoded characters, not bytes, since the remark holds an em
            // dash and one case has a chain named `é`. The assertion ends the test at the first
            // wrong line; otherwise a single mistake could be reported for nearly 100000 lines.
            for (const std::string& line : lines(pdbText(s))) ASSERT_EQ(text::decode(line).size(), 80u) << line;
        }
    }
}

TEST(CoordinateWriter, PDBRefusalJudgesOnlyTheSelectedAtoms) {
    const Structure s = numbered({1, 10000});
    EXPECT_TRUE(CoordinateWriter::pdbRefusal(s, everything(s)));
    // Atom 0 belongs to residue 1, so residue 10000 is left out and no longer counts. In the same
    // way two atoms picked from 100000 need only serials 1 and 2.
    EXPECT_FALSE(CoordinateWriter::pdbRefusal(s, Selection(s.atomCount(), {0})));
    EXPECT_EQ(CoordinateWriter::pdbRefusal(manyAtoms(100000, 1), Selection(100000, {0, 1})), std::nullopt);
}

// Two chains in one model, with the name placements, a cut residue name, an
// insertion code and an alternate location.
Structure layoutStructure() {
    // Alpha carbon and calcium share the name `CA` and differ only by element, which decides the
    // column where the name starts. The second chain has an empty name, so a chain change has to
    // be noticed by something other than a visible letter.
    Structure s = StructureBuilder("1abc")
                      .chain("A")
                      .residue("ALA", 1)
                      .atom("N", "N", 1, 2, 3)
                      .atom("CA", "C", -1.5f, 10.25f, 100.125f, AtomExtras{.occupancy = 0.5f, .bFactor = 7.125f})
                      .residue("CA", 101)
                      .hetatm("CA", "Ca", 5, 5, 5)
                      .chain("")
                      .residue("HEM", 5)
                      .hetatm("FE", "Fe", -999.999f, 9999.999f, 0)
                      .residue("ABCDE", -999)
                      .atom("HG21", "H", 0, 0, 0, AtomExtras{.altLoc = 'B'})
                      .atom("X", "", 0, 0, 0)
                      .build();
    auto residues = s.residues.values();
    // Index 2 is HEM: residues count across chains in the order they were added, after ALA and CA.
    residues[2].insCode = "A";
    s.residues = residues;
    return s;
}

TEST(CoordinateWriter, PDBRecordsFillTheirColumns) {
    // Names start in column 14 for a one-letter element and in column 13 for a two-letter one or a
    // name of four characters, so `HG21` runs straight into its alternate location `B`. The TER
    // takes serial 4, which moves FE to 5. ABCDE is cut to ABC. Coordinates that fill their
    // columns touch without a blank, as in `-999.9999999.999`, so the line can only be read by
    // column. The temperature factor 7.125 lies exactly halfway and is written as 7.12.
    const std::vector<std::string> expected{
        "TITLE     1ABC                                                                  ",
        "REMARK 999 WRITTEN BY QUIB FROM 1ABC — 6 OF 6 ATOMS                             ",
        "REMARK 999 SERIALS RENUMBERED; AUTHOR RESIDUE NUMBERING KEPT                    ",
        "ATOM      1  N   ALA A   1       1.000   2.000   3.000  1.00 20.00           N  ",
        "ATOM      2  CA  ALA A   1      -1.500  10.250 100.125  0.50  7.12           C  ",
        "HETATM    3 CA   CA  A 101       5.000   5.000   5.000  1.00 20.00          CA  ",
        "TER       4                                                                     ",
        "HETATM    5 FE   HEM     5A   -999.9999999.999   0.000  1.00 20.00          FE  ",
        "ATOM      6 HG21BABC  -999       0.000   0.000   0.000  1.00 20.00           H  ",
        "ATOM      7  X   ABC  -999       0.000   0.000   0.000  1.00 20.00              ",
        "END                                                                             ",
    };
    const std::string written = pdbText(layoutStructure());
    EXPECT_EQ(lines(written), expected);
    // The em dash is one column and three bytes.
    EXPECT_EQ(lines(written)[1].size(), 82u);
}

TEST(CoordinateWriter, RecordSequenceFollowsModelsAndChains) {
    // Chain A occurs in both models. The step from B in model 1 to A in model 2 changes chain and
    // model at once, and must give ENDMDL and MODEL without a TER.
    const Structure twoModels = StructureBuilder()
                                    .chain("A")
                                    .residue("GLY", 1)
                                    .atom("CA", "C", 0, 0, 0)
                                    .chain("B")
                                    .residue("GLY", 1)
                                    .atom("CA", "C", 0, 0, 0)
                                    .chain("A")
                                    .residue("GLY", 1)
                                    .atom("CA", "C", 0, 0, 0, AtomExtras{.model = 2})
                                    .build();
    // Fourteen characters keep the record name, the serial and the first letter of the atom name,
    // enough to tell the order without repeating the coordinates. These columns hold ASCII only
    // here, so cutting by bytes splits no character.
    auto records = [](const std::string& text) {
        std::vector<std::string> out;
        for (const std::string& line : lines(text)) out.push_back(text::trimmed(line.substr(0, 14)));
        return out;
    };
    using Records = std::vector<std::string>;
    // Serials run on across models: the TER takes 2 and the atom of model 2 gets 4. No TER follows
    // the last chain of a model.
    EXPECT_EQ(records(pdbText(twoModels)), (Records{"TITLE     TEST", "REMARK 999 WRI", "REMARK 999 SER",
                                                    "MODEL        1", "ATOM      1  C", "TER       2", "ATOM      3  C",
                                                    "ENDMDL", "MODEL        2", "ATOM      4  C", "ENDMDL", "END"}));
    // Atoms 0 and 1 are both in model 1, so the MODEL and ENDMDL records go away although the
    // structure has two models.
    EXPECT_EQ(records(CoordinateWriter::text(twoModels, Selection(3, {0, 1}), Format::pdb)),
              (Records{"TITLE     TEST", "REMARK 999 WRI", "REMARK 999 SER", "ATOM      1  C", "TER       2",
                       "ATOM      3  C", "END"}));
    // An empty selection is no error; the header and END are still written.
    EXPECT_EQ(records(CoordinateWriter::text(twoModels, Selection(3), Format::pdb)),
              (Records{"TITLE     TEST", "REMARK 999 WRI", "REMARK 999 SER", "END"}));
}

TEST(CoordinateWriter, CIFLoopHoldsEighteenItemsPerAtom) {
    // The title names the data block, in capitals and with the blank as an underscore, while the
    // comment line above it still gives the structure's identifier.
    const std::string written = cifText(layoutStructure(), "my figure");
    const std::vector<std::string> all = lines(written);
    const std::vector<std::string> head(all.begin(), all.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"# Written by QUIB from 1ABC — 6 of 6 atoms.",
                                              "# Serials renumbered; author residue numbering kept.", "data_MY_FIGURE",
                                              "#", "loop_"}));
    EXPECT_EQ(all[5], "_atom_site.group_PDB");
    EXPECT_EQ(all[22], "_atom_site.pdbx_PDB_model_num");
    EXPECT_EQ(all[23], "ATOM 1 N N . ALA A 1 1 1 ? 1.000 2.000 3.000 1.00 20.00 A 1");
    EXPECT_EQ(all[25], "HETATM 3 CA CA . CA A 1 101 101 ? 5.000 5.000 5.000 1.00 20.00 A 1");
    // There is no TER in mmCIF, so FE has serial 4 here and 5 in the PDB text. An unnamed chain
    // and a missing alternate location become `.`, and a missing insertion code `?`. The next row
    // keeps ABCDE in full.
    EXPECT_EQ(all[26], "HETATM 4 FE FE . HEM . 1 5 5 A -999.999 9999.999 0.000 1.00 20.00 . 1");
    EXPECT_EQ(all[27], "ATOM 5 H HG21 B ABCDE . 1 -999 -999 ? 0.000 0.000 0.000 1.00 20.00 . 1");
    EXPECT_EQ(all[28], "ATOM 6 . X . ABCDE . 1 -999 -999 ? 0.000 0.000 0.000 1.00 20.00 . 1");
    EXPECT_EQ(all.back(), "#");
    // 5 header lines, 18 names, 6 atoms and the closing `#` make 30. Without atoms the same sum
    // gives the 24 expected below.
    EXPECT_EQ(all.size(), 30u);

    const std::vector<std::string> empty = lines(CoordinateWriter::text(layoutStructure(), Selection(6), Format::cif));
    EXPECT_EQ(empty.size(), 24u);
    EXPECT_EQ(empty[0], "# Written by QUIB from 1ABC — 0 of 6 atoms.");
    EXPECT_EQ(empty.back(), "#");
}

// No text (title, identifier, names) can end a line early: in PDB a line
// break would start a record of its own, in mmCIF a new line or block.
TEST(CoordinateWriter, LineBreaksInTextNeverStartARecord) {
    Structure s = StructureBuilder("x\nEND").residue("GL\nY", 1).atom("C\rA", "C", 1, 2, 3).build();
    // The text after the line feed has the shape of an ATOM record, so a break let through would
    // add an atom. U+2028 is a line separator outside ASCII.
    const std::string title = "my figure\nATOM      9  CA  GLY A   1       0.000   0.000   0.000  1.00  0.00\u2028x";

    const std::vector<std::string> pdb = lines(pdbText(s, title));
    ASSERT_EQ(pdb.size(), 5u);
    // The break becomes a blank, and the title stops after 70 characters to keep the line at 80,
    // so the second number of the false record and the separator after it are cut off.
    EXPECT_EQ(pdb[0], "TITLE     MY FIGURE ATOM      9  CA  GLY A   1       0.000   0.000   0.000  1.00");
    EXPECT_TRUE(pdb[1].starts_with("REMARK 999 WRITTEN BY QUIB FROM X END — 1 OF 1 ATOMS")) << pdb[1];
    // The name `C\rA` becomes `C A`. In the residue name the break becomes a blank first and the
    // cut to three characters comes after, which leaves `GL` and a blank.
    EXPECT_TRUE(pdb[3].starts_with("ATOM      1  C A GL  A   1")) << pdb[3];
    const Structure fromPDB = PDBReader::read(pdbText(s, title), "X");
    EXPECT_EQ(fromPDB.atomCount(), 1);

    const std::string cif = cifText(s, "a\tb\nc d");
    // Each whitespace character turns into one underscore, since a data block name ends at the
    // first blank.
    EXPECT_NE(cif.find("\ndata_A_B_C_D\n"), std::string::npos) << cif;
    EXPECT_NE(cif.find("# Written by QUIB from X END — 1 of 1 atoms.\n"), std::string::npos);
    const Structure fromCIF = MMCIFReader::read(cif, "X");
    ASSERT_EQ(fromCIF.atomCount(), 1);
    // Unlike PDB text, mmCIF keeps the breaks: the values are quoted or set in a text field, so
    // both names come back unchanged.
    EXPECT_EQ(fromCIF.atomName(0), "C\rA");
    EXPECT_EQ(fromCIF.residues[0].compID, "GL\nY");
}

TEST(CoordinateWriter, ABlankTitleGivesWayToTheIdentifier) {
    const Structure s = numbered({1});
    for (const std::optional<std::string>& title :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \n")}) {
        // The 10 columns before the title, the 4 letters of TEST and 66 blanks make 80.
        EXPECT_EQ(lines(pdbText(s, title))[0], "TITLE     TEST" + std::string(66, ' '));
        EXPECT_EQ(lines(cifText(s, title))[2], "data_TEST");
    }
}

// A value reads back as itself: bare when nothing in it has a meaning to a
// CIF reader, quoted with a quote it does not hold, or as a text field.
TEST(CoordinateWriter, CIFValuesReadBackAsWritten) {
    // `written` is the exact text expected between the element and the alternate location.
    // `readBack` is kept apart from `value` because one row does not survive unchanged: the one
    // with a semicolon at the start of a line, which gains a blank.
    struct Case {
        std::string value;
        std::string written;
        std::string readBack;
    };
    // Markers such as `#`, `_` and `?` need quotes only where they would start or make up the
    // value, so `x#_?` stays bare. Reserved words are recognised in any case, hence the quotes
    // around `LOOP_`. A value holding both kinds of quote goes into a text field, whose semicolon
    // must be the first character of a line; that is why `written` then starts with a line feed.
    const std::vector<Case> cases{
        {"CA", "CA", "CA"},
        {"O5'", "\"O5'\"", "O5'"},
        {"O5\"", "'O5\"'", "O5\""},
        {"a'b\"c", "\n;a'b\"c\n;", "a'b\"c"},
        {"?", "\"?\"", "?"},
        {".", "\".\"", "."},
        {"_x", "\"_x\"", "_x"},
        {"#1", "\"#1\"", "#1"},
        {"$x", "\"$x\"", "$x"},
        {";x", "\";x\"", ";x"},
        {"[x", "\"[x\"", "[x"},
        {"x#_?", "x#_?", "x#_?"},
        {"A B", "\"A B\"", "A B"},
        {"A\tB", "\"A\tB\"", "A\tB"},
        {"data_x", "\"data_x\"", "data_x"},
        {"LOOP_", "\"LOOP_\"", "LOOP_"},
        {"save_", "\"save_\"", "save_"},
        {"stop_", "\"stop_\"", "stop_"},
        {"global_", "\"global_\"", "global_"},
        {"a\nb", "\n;a\nb\n;", "a\nb"},
        // CIF cannot hold a line that starts with a semicolon inside a text field.
        {"a\n;b", "\n;a\n ;b\n;", "a\n ;b"},
        {"é", "é", "é"},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Structure s = StructureBuilder().residue("GLY", 1).atom(c.value, "C", 1, 2, 3).build();
        const std::string written = cifText(s);
        // The neighbours on both sides are part of the search, so extra quotes or blanks around
        // the value would make it fail.
        EXPECT_NE(written.find("\nATOM 1 C " + c.written + " . GLY "), std::string::npos) << written;
        const Structure back = MMCIFReader::read(written, "X");
        ASSERT_EQ(back.atomCount(), 1);
        EXPECT_EQ(back.atomName(0), c.readBack);
        // The residue name and x stand after the atom name in the row. A value split in two would
        // shift them, even if the atom name looked right.
        EXPECT_EQ(back.residues[0].compID, "GLY");
        EXPECT_EQ(back.atoms.x[0], 1.f);
    }
}

TEST(CoordinateWriter, CIFCodesThatLookLikeMarkersAreQuoted) {
    Structure s = StructureBuilder()
                      .chain("?", "1", ".")
                      .residue("GLY", 1)
                      .atom("CA", "C", 1, 2, 3, AtomExtras{.altLoc = '?'})
                      .build();
    auto residues = s.residues.values();
    residues[0].insCode = "#";
    s.residues = residues;
    // Written bare, `?` and `.` would read as missing values, and `#` would start a comment and
    // swallow the rest of the row.
    const Structure back = MMCIFReader::read(cifText(s), "X");
    ASSERT_EQ(back.atomCount(), 1);
    EXPECT_EQ(back.atoms.altLoc[0], '?');
    EXPECT_EQ(back.residues[0].insCode, "#");
    EXPECT_EQ(back.chains[0].authAsymID, "?");
    EXPECT_EQ(back.chains[0].labelAsymID, ".");
}

struct RoundTrip {
    // Path below the fixture folder. Its start matters too: entity numbers are not compared for
    // paths beginning with `pdb/`.
    const char* fixture;
    Format format;
    bool everyOtherAtom = false;
};

// Gives each case a readable name. The format is part of it because the same fixture is used for
// both formats and test names must differ.
std::string name(const RoundTrip& c) {
    return std::string(c.fixture) + " as " + std::string(c.format.rawValue()) +
           (c.everyOtherAtom ? ", every other atom" : "");
}

class CoordinateWriterRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The atoms written and read back by our own readers are the atoms selected:
// positions to the written decimals, and every name, number and code.
TEST_P(CoordinateWriterRoundTrip, ReadsBackTheSelectedAtoms) {
    const RoundTrip& c = GetParam();
    const Structure s = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / c.fixture);
    Selection selection = everything(s);
    // Keeps the odd indices 1, 3, 5 and so on. Written serials then no longer match the atom's
    // place in the structure, which would expose a writer that mixes up the two.
    if (c.everyOtherAtom) selection = SelectionOps::selection(s, [](std::int64_t i) { return i % 2 == 1; });
    // Atom `k` of the structure read back corresponds to `atoms[k]` of the original; all
    // comparisons below rest on this order.
    const std::vector<std::int64_t> atoms = selection.atomIndices();
    const std::string written = CoordinateWriter::text(s, selection, c.format);
    const Structure back =
        c.format == Format::pdb ? PDBReader::read(written, "BACK") : MMCIFReader::read(written, "BACK");

    ASSERT_EQ(back.atomCount(), std::int64_t(atoms.size()));
    // Holds only while the selection leaves at least one atom in each model of the fixture.
    EXPECT_EQ(back.modelNumbers.size(), s.modelNumbers.size());
    // Half a unit of the last written decimal: three decimals for positions, two for occupancy and
    // temperature factor.
    const float coordinate = 0.0005f, value = 0.005f;
    // In PDB text a TER record between two chains of a model takes a serial.
    std::int64_t chainEnds = 0;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const auto i = std::size_t(atoms[k]);
        const Residue& r = s.residue(atoms[k]);
        const Residue& q = back.residue(std::int64_t(k));
        if (c.format == Format::pdb && k > 0) {
            const auto j = std::size_t(atoms[k - 1]);
            // Adds 1 when the previous selected atom is in the same model but another chain. For
            // two atoms in chains A and B, the second has k = 1 and `chainEnds` = 1, so its serial
            // must be 3. For mmCIF the count stays 0.
            chainEnds +=
                s.atoms.modelNumber[j] == s.atoms.modelNumber[i] && s.residue(atoms[k - 1]).chainIndex != r.chainIndex;
        }
        SCOPED_TRACE("atom " + std::to_string(i) + " " + s.atomName(atoms[k]) + " of " +
                     r.label(s.chains[std::size_t(r.chainIndex)].authAsymID));
        // The tolerance grows with the size of the value beyond 1000, because a float has fewer
        // digits left for the decimals there; at 2000 it is 0.001.
        ASSERT_NEAR(back.atoms.x[k], s.atoms.x[i], coordinate * std::max(1.f, std::fabs(s.atoms.x[i]) / 1000));
        ASSERT_NEAR(back.atoms.y[k], s.atoms.y[i], coordinate * std::max(1.f, std::fabs(s.atoms.y[i]) / 1000));
        ASSERT_NEAR(back.atoms.z[k], s.atoms.z[i], coordinate * std::max(1.f, std::fabs(s.atoms.z[i]) / 1000));
        ASSERT_NEAR(back.atoms.occupancy[k], s.atoms.occupancy[i], value);
        ASSERT_NEAR(back.atoms.bFactor[k], s.atoms.bFactor[i], value);
        ASSERT_EQ(back.atoms.elementZ[k], s.atoms.elementZ[i]);
        ASSERT_EQ(back.atoms.altLoc[k], s.atoms.altLoc[i]);
        ASSERT_EQ(back.atoms.isHetatm[k], s.atoms.isHetatm[i]);
        ASSERT_EQ(back.atoms.modelNumber[k], s.atoms.modelNumber[i]);
        ASSERT_EQ(back.atoms.serial[k], std::int64_t(k) + 1 + chainEnds);
        ASSERT_EQ(back.atomName(std::int64_t(k)), s.atomName(atoms[k]));
        ASSERT_EQ(q.compID, r.compID);
        // Where the original has no author number the label number is written in its place, and
        // comes back as the author number.
        ASSERT_EQ(q.authSeqID, r.authSeqID ? r.authSeqID : r.labelSeqID);
        ASSERT_EQ(q.insCode, r.insCode);
        ASSERT_EQ(back.chains[std::size_t(q.chainIndex)].authAsymID, s.chains[std::size_t(r.chainIndex)].authAsymID);
        // The PDB atom records have no columns for label numbers, entities or label chain names,
        // so these can only be compared for mmCIF.
        if (c.format == Format::cif) {
            ASSERT_EQ(q.labelSeqID, r.labelSeqID);
            // The PDB reader keeps waters in their polymer's chain, where an
            // mmCIF reader takes the entity of the chain.
            if (!std::string_view(c.fixture).starts_with("pdb/")) {
                ASSERT_EQ(q.entityID, r.entityID);
            }
            ASSERT_EQ(back.chains[std::size_t(q.chainIndex)].labelAsymID,
                      s.chains[std::size_t(r.chainIndex)].labelAsymID);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CoordinateWriterRoundTrip,
    ::testing::Values(RoundTrip{"pdb/1crn.pdb", Format::pdb}, RoundTrip{"pdb/1crn.pdb", Format::cif},
                      RoundTrip{"pdb/5wkd.pdb", Format::pdb}, RoundTrip{"pdb/5wkd.pdb", Format::cif},
                      RoundTrip{"mmcif/1ubq.cif", Format::pdb}, RoundTrip{"mmcif/1ubq.cif", Format::cif},
                      RoundTrip{"mmcif/1cbs.cif", Format::pdb, true}, RoundTrip{"mmcif/1cbs.cif", Format::cif, true},
                      RoundTrip{"mmcif/1pfe.cif", Format::pdb}, RoundTrip{"mmcif/1pfe.cif", Format::cif},
                      RoundTrip{"mmcif/1l2y.cif", Format::pdb}, RoundTrip{"mmcif/1l2y.cif", Format::cif},
                      RoundTrip{"bcif/1aki.bcif", Format::pdb}, RoundTrip{"bcif/1aki.bcif", Format::cif}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so `pdb/1crn.pdb
        // as pdb` becomes `pdb_1crn_pdb_as_pdb`. The cast is needed because `std::isalnum` is
        // undefined for negative values, which a plain `char` can have.
        std::string n = name(info.param);
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

} // namespace
