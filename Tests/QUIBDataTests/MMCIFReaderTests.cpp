/*
 * Checks that mmCIF text, files and already parsed documents become a Structure whose arrays agree
 * with one another, and that unreadable input ends in a typed error. Small inputs are built as
 * strings by atomSite and go through readText, while the fixture tests read files from disk and
 * compare them with counts written into tables. expectModelInvariants is the shared check of index
 * ranges, run on fixtures and on the hand-made inputs that split, drop or insert residues. The
 * last test calls DepositedSites directly with its own residues and chains, so it needs no atoms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "QUIBData/Files/DepositedSites.hpp"
#include "QUIBData/Files/MMCIFEntities.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

using namespace quib;

namespace {

// QUIB_TEST_FIXTURES has to be a string defined at build time, naming the folder that holds the
// mmcif directory.
const std::filesystem::path fixtures = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif";

// The structure model's invariants, which every reader must keep whatever the file.
void expectModelInvariants(const Structure& s) {
    // The x column sets the expected length. The later loops index the other columns by atom
    // number, so unequal lengths must stop the helper here.
    const std::size_t atoms = s.atoms.x.size();
    for (std::size_t n :
         {s.atoms.y.size(), s.atoms.z.size(), s.atoms.occupancy.size(), s.atoms.bFactor.size(), s.atoms.elementZ.size(),
          s.atoms.altLoc.size(), s.atoms.nameID.size(), s.atoms.residueIndex.size(), s.atoms.serial.size(),
          s.atoms.modelNumber.size(), s.atoms.isHetatm.size()})
        ASSERT_EQ(n, atoms);

    // The next atom not yet owned by a residue. Observed residues must tile the atom table in
    // order: if residue 0 holds {0, 2}, the next observed residue has to start at 2.
    std::int64_t nextAtom = 0;
    for (std::size_t r = 0; r < s.residues.size(); ++r) {
        const Residue& residue = s.residues[r];
        ASSERT_GE(residue.chainIndex, 0);
        ASSERT_LT(residue.chainIndex, std::int64_t(s.chains.size()));
        // The link is checked from both ends: the residue names its chain, and that chain's range
        // must contain the residue.
        EXPECT_TRUE(s.chains[std::size_t(residue.chainIndex)].residues.contains(std::int64_t(r)));
        if (!residue.isObserved) {
            // An unobserved residue owns no atoms and carries exactly {0, 0}, not an empty range
            // at the current position. It is skipped without moving the cursor, so the next
            // observed residue continues where the last one ended.
            EXPECT_EQ(residue.atoms, (IndexRange{0, 0}));
            continue;
        }
        ASSERT_EQ(residue.atoms.lower, nextAtom) << "residue " << r;
        // An observed residue has at least one atom. The chain loop below relies on this when it
        // reads the atom at residue.atoms.lower.
        ASSERT_GT(residue.atoms.upper, residue.atoms.lower);
        for (std::int64_t a = residue.atoms.lower; a < residue.atoms.upper; ++a)
            ASSERT_EQ(s.atoms.residueIndex[std::size_t(a)], std::int32_t(r));
        nextAtom = residue.atoms.upper;
    }
    // Catches atoms at the end of the table that belong to no residue, which the loop itself would
    // not notice.
    EXPECT_EQ(nextAtom, std::int64_t(atoms));

    // The same tiling one level up: chain ranges must cover the residue table in order. Unobserved
    // residues count here, since they are rows of their chain too.
    std::int64_t nextResidue = 0;
    for (const Chain& chain : s.chains) {
        ASSERT_EQ(chain.residues.lower, nextResidue);
        std::set<std::int32_t> models;
        for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r) {
            const Residue& residue = s.residues[std::size_t(r)];
            // The first atom stands for its residue. Unobserved residues have no atom and so no
            // model number to offer.
            if (residue.isObserved) models.insert(s.atoms.modelNumber[std::size_t(residue.atoms.lower)]);
        }
        // At most one rather than exactly one, because a chain row with only unobserved residues
        // adds nothing to the set.
        EXPECT_LE(models.size(), 1u) << "a chain row spans models";
        nextResidue = chain.residues.upper;
    }
    EXPECT_EQ(nextResidue, std::int64_t(s.residues.size()));

    // The set sorts and removes duplicates, so modelNumbers must be ascending, free of repeats,
    // and hold exactly the numbers that occur on atoms.
    std::set<std::int32_t> models(s.atoms.modelNumber.begin(), s.atoms.modelNumber.end());
    EXPECT_EQ(s.modelNumbers, std::vector<std::int32_t>(models.begin(), models.end()));
    // The cast turns a negative id into a huge unsigned value, so this one comparison rejects ids
    // below zero as well as ids past the end.
    for (std::int32_t id : s.atoms.nameID) ASSERT_LT(std::size_t(id), s.atomNames.size());
    // Each atom name is stored once. A repeated name would make the set smaller than the table.
    EXPECT_EQ(std::set<std::string>(s.atomNames.begin(), s.atomNames.end()).size(), s.atomNames.size());
}

// An atom_site loop with the items archive files carry, one row per string.
std::string atomSite(const std::vector<std::string>& rows) {
    // A row must give 18 values in this order. In "ATOM 1 C CA . ALA A 1 1 ? 0 0 0 1 10 1 A 1",
    // the values after the asym id A are entity 1, label sequence 1 and no insertion code. After
    // the coordinates come occupancy 1, B factor 10, author number 1, author chain A and model 1.
    std::string text = "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                       "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
                       "_atom_site.label_entity_id\n_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n"
                       "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
                       "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
                       "_atom_site.pdbx_PDB_model_num\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// The id is used only when the text gives no name of its own: an _entry.id comes first, then the
// block name after data_, then this argument.
Structure readText(const std::string& text, std::string_view id = "FALLBACK") { return MMCIFReader::read(text, id); }

// Puts the sequence numbers in residue order, keeping nullopt for residues without one, so a test
// can compare the whole order at once.
std::vector<std::optional<std::int64_t>> labelSeqs(const Structure& s) {
    std::vector<std::optional<std::int64_t>> out;
    for (const Residue& r : s.residues) out.push_back(r.labelSeqID);
    return out;
}

} // namespace

TEST(MMCIFReader, FixturesLoadWithTheirOwnCounts) {
    // Counted from each file's categories by a separate script, not by this reader:
    // atom_site rows, distinct models, runs of (model, label chain), runs of the
    // residue key, and pdbx_poly_seq_scheme rows without coordinates per chain row.
    struct Case {
        const char* file;
        const char* id;
        // The chains field counts chain rows, not distinct labels, and residues are counted per
        // model too. For 1l2y.cif, 38 models of one chain with 20 residues give 38 chains and 38 ×
        // 20 = 760 observed residues.
        std::int64_t atoms, models, chains, observed, unobserved, hetatm, names;
        std::size_t entities, assemblies, operations;
        std::optional<double> cellA, cellAngle; // angle: the one that is not 90
        std::optional<std::string> spaceGroup;
        ExperimentalMethod method;
    };
    // Observed and unobserved residues add up to the residue table: 95 + 48 = 143 for 2vqc.cif.
    // Operators are counted apart from assemblies, so 5i55.cif has 20 operations beside a single
    // assembly.
    const Case cases[] = {
        {"1ubq.cif", "1UBQ", 660, 1, 2, 134, 0, 58, 31, 2, 1, 1, 50.84, 90, "P 21 21 21", ExperimentalMethod::xray},
        {"1cbs.cif", "1CBS", 1213, 1, 3, 238, 0, 122, 58, 3, 1, 1, 45.65, 90, "P 21 21 21", ExperimentalMethod::xray},
        {"2vqc.cif", "2VQC", 607, 1, 2, 95, 48, 41, 36, 2, 1, 1, 87.716, 120, "H 3", ExperimentalMethod::xray},
        {"5i55.cif", "5I55", 218, 1, 4, 36, 0, 32, 32, 4, 1, 20, 29.46, 111.98, "P 1 21 1", ExperimentalMethod::xray},
        {"1pfe.cif", "1PFE", 342, 1, 7, 101, 0, 161, 42, 5, 1, 2, 39.374, 120, "P 63 2 2", ExperimentalMethod::xray},
        {"3pqr.cif", "3PQR", 2904, 1, 14, 373, 22, 200, 88, 11, 2, 2, 241.55, 120, "H 3 2", ExperimentalMethod::xray},
        {"1l2y.cif", "1L2Y", 11552, 38, 38, 760, 0, 0, 74, 1, 1, 1, {}, {}, {}, ExperimentalMethod::nmr},
        {"NRAS_BRAF_GDP_model_0.cif",
         "model",
         7333,
         1,
         3,
         939,
         0,
         28,
         64,
         3,
         0,
         0,
         {},
         {},
         {},
         ExperimentalMethod::predicted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Structure s = MMCIFReader::read(fixtures / c.file);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.atomCount(), c.atoms);
        EXPECT_EQ(std::int64_t(s.modelNumbers.size()), c.models);
        EXPECT_EQ(std::int64_t(s.chains.size()), c.chains);
        EXPECT_EQ(s.observedResidueCount(), c.observed);
        EXPECT_EQ(s.unobservedResidueCount(), c.unobserved);
        EXPECT_EQ(std::count(s.atoms.isHetatm.begin(), s.atoms.isHetatm.end(), 1), c.hetatm);
        EXPECT_EQ(std::int64_t(s.atomNames.size()), c.names);
        EXPECT_EQ(s.entities.size(), c.entities);
        EXPECT_EQ(s.assemblies.size(), c.assemblies);
        EXPECT_EQ(s.operations.size(), c.operations);
        // Has to be an ASSERT: once both sides agree, a cell in the structure guarantees that the
        // expected values dereferenced below exist.
        ASSERT_EQ(s.cell.has_value(), c.cellA.has_value());
        if (s.cell) {
            EXPECT_FLOAT_EQ(float(s.cell->a), float(*c.cellA));
            // Picks the angle to compare. 5i55.cif has gamma 90, so beta is checked against
            // 111.98, while 2vqc.cif has gamma 120 and is checked on gamma itself. With all angles
            // at 90, beta is compared with 90.
            EXPECT_FLOAT_EQ(float(s.cell->gamma == 90 ? s.cell->beta : s.cell->gamma), float(*c.cellAngle));
        }
        EXPECT_EQ(s.spaceGroupName, c.spaceGroup);
        EXPECT_EQ(s.method, c.method);
        ASSERT_TRUE(s.header.has_value());
        // These optional members are not filled by reading a file, so any of them holding a value
        // here is an error.
        EXPECT_FALSE(s.domains || s.subdomains || s.subdomainOrder || s.domainSource || s.subdomainSource ||
                     s.sitesSource);
        expectModelInvariants(s);
    }
}

TEST(MMCIFReader, FixtureDetails) {
    // 2VQC: the His tag and a C-terminal stretch are in the sequence only.
    const Structure vqc = MMCIFReader::read(fixtures / "2vqc.cif");
    // Unobserved residues sit in the same table as observed ones, at their place in the sequence,
    // so residue 0 need not have atoms.
    const Residue& tagStart = vqc.residues[0];
    EXPECT_EQ(tagStart.compID, "MSE");
    EXPECT_FALSE(tagStart.isObserved);
    EXPECT_EQ(tagStart.labelSeqID, 1);
    EXPECT_EQ(tagStart.authSeqID, -5); // from pdb_seq_num when auth_seq_num is "?"
    // The sequence starts MHHHHHHAQT, and its tenth letter, at index 9, is the T of this THR. The
    // nine residues before it have no coordinates.
    EXPECT_EQ(vqc.residues[9].compID, "THR");
    EXPECT_TRUE(vqc.residues[9].isObserved);
    // Atom indices are untouched by the inserted residues, but the residue index of the first atom
    // is 9 rather than 0. Code must not assume that atom 0 belongs to residue 0.
    EXPECT_EQ(vqc.atoms.residueIndex[0], 9);
    // One residue row per position of the sequence, seen or not, which is why the same 118 returns
    // as the sequence length below.
    EXPECT_EQ(vqc.chains[0].residues.count(), 118);
    const StructureEntity& protein = vqc.entities.at("1");
    EXPECT_EQ(protein.polymerKind, PolymerKind::polypeptide);
    ASSERT_TRUE(protein.sequence);
    EXPECT_EQ(protein.sequence->size(), 118u);
    EXPECT_EQ(protein.sequence->substr(0, 10), "MHHHHHHAQT");
    EXPECT_EQ(vqc.entities.at("2").type, EntityType::water);
    EXPECT_FALSE(vqc.entities.at("2").sequence);
    EXPECT_EQ(vqc.components.at("MSE").id, "MSE");

    // 1L2Y: 38 models of one chain, each with its own chain and residue rows.
    const Structure nmr = MMCIFReader::read(fixtures / "1l2y.cif");
    EXPECT_EQ(nmr.modelNumbers.front(), 1);
    EXPECT_EQ(nmr.modelNumbers.back(), 38);
    // The label is A in each row, so the label alone does not identify a chain row in a file with
    // several models.
    for (const Chain& chain : nmr.chains) {
        EXPECT_EQ(chain.labelAsymID, "A");
        EXPECT_EQ(chain.residues.count(), 20);
    }

    // 3PQR: a second assembly made with a crystal operator.
    const Structure pqr = MMCIFReader::read(fixtures / "3pqr.cif");
    ASSERT_EQ(pqr.assemblies.size(), 2u);
    EXPECT_EQ(pqr.assemblies[1].id, "2");
    EXPECT_EQ(pqr.assemblies[1].oligomericCount, 4);
    ASSERT_EQ(pqr.assemblies[1].gens.size(), 1u);
    // The operator expression is kept as the file writes it, not expanded into separate ids.
    EXPECT_EQ(pqr.assemblies[1].gens[0].operExpression, "1,2");
    EXPECT_EQ(pqr.assemblies[1].gens[0].asymIDs.size(), 14u);
    EXPECT_EQ(pqr.operations.at("2").type, "crystal symmetry operation");
    // The matrix has 3 rows of 4 values, stored row by row with the translation last in each row.
    // Index 11 is 2 × 4 + 3, the third translation component; the others are at 3 and 7.
    EXPECT_FLOAT_EQ(pqr.operations.at("2").matrix[11], 109.87f);
    EXPECT_EQ(pqr.operations.at("1").matrix, SymmetryOperation::identity().matrix);
}

TEST(MMCIFReader, DepositedSitesOfFixtures) {
    // Members on symmetry copies are counted as missing, not placed.
    struct Site {
        std::string id;
        // Placed and missing together make up the member rows of a site. For AC1 of 1cbs.cif, 9 +
        // 1 equals the 10 residues the file declares.
        std::size_t placed;
        std::int64_t missing;
    };
    struct Case {
        const char* file;
        std::vector<Site> sites;
    };
    const Case cases[] = {
        {"1cbs.cif", {{"AC1", 9, 1}}},
        {"5i55.cif", {{"AC1", 1, 1}, {"AC2", 4, 3}}},
        {"1pfe.cif", {{"AC1", 1, 0}, {"AC2", 16, 0}}}, // struct_site's row "1" has no members
        {"3pqr.cif",
         {{"AC1", 7, 0},
          {"AC2", 5, 2},
          {"AC3", 3, 1},
          {"AC4", 2, 0},
          {"AC5", 1, 0},
          {"AC6", 2, 0},
          {"AC7", 3, 1},
          {"AC8", 2, 0},
          {"AC9", 3, 1},
          {"BC1", 4, 0},
          {"BC2", 1, 0},
          {"BC3", 3, 0},
          {"BC4", 4, 0}}},
        {"1ubq.cif", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Structure s = MMCIFReader::read(fixtures / c.file);
        // The lists are compared position by position, so the order by id is part of the check,
        // and the loop may index both only once their sizes agree.
        ASSERT_EQ(s.depositedSites.size(), c.sites.size());
        for (std::size_t k = 0; k < c.sites.size(); ++k) {
            EXPECT_EQ(s.depositedSites[k].id, c.sites[k].id);
            EXPECT_EQ(s.depositedSites[k].residues.size(), c.sites[k].placed);
            EXPECT_EQ(s.depositedSites[k].missing, c.sites[k].missing);
        }
    }
    const Structure cbs = MMCIFReader::read(fixtures / "1cbs.cif");
    const DepositedSite& rea = cbs.depositedSites.at(0);
    EXPECT_EQ(rea.details, "BINDING SITE FOR RESIDUE REA A 200");
    EXPECT_EQ(rea.evidence, "Software");
    EXPECT_EQ(rea.declaredCount, 10);
    // Sites hold indices into the structure's residue table, not author numbers: the entry leads
    // to a row, and that row carries the author number 32.
    const Residue& first = cbs.residues[std::size_t(rea.residues.at(0))];
    EXPECT_EQ(first.compID, "ALA");
    EXPECT_EQ(first.authSeqID, 32);
}

TEST(MMCIFReader, BrokenFilesGiveTypedErrors) {
    // A row that reads without error by itself. It is used further down to show that the failures
    // come from the broken parts and not from the helper's loop.
    const std::string minimalRow = "ATOM 1 C CA . ALA A 1 1 ? 0 0 0 1 10 1 A 1";
    struct Case {
        const char* what;
        std::string text;
        MMCIFError::Kind kind;
        const char* description;
    };
    const std::string noZ = "data_X\nloop_\n_atom_site.id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n1 0 0\n";
    // A tag with no value counts as no category at all, while a category with rows but no z column
    // is an error of its own. The model number 4294967297 is 2^32 + 1: cut to 32 bits it would
    // become 1 and pass for an ordinary model, so it must be refused rather than narrowed.
    const Case cases[] = {
        {"no atom_site", "data_X\n_entry.id X\n", MMCIFError::Kind::noAtomSite,
         "file has no _atom_site category: no coordinates to read"},
        {"atom_site tag without a value", "data_X\n_atom_site.Cartn_x\n", MMCIFError::Kind::noAtomSite,
         "file has no _atom_site category: no coordinates to read"},
        {"no Cartn_z", noZ, MMCIFError::Kind::atomSiteMissingCoordinates,
         "_atom_site is present but lacks Cartn_x/y/z"},
        {"model number beyond 32 bits", "data_X\n" + atomSite({"ATOM 1 C CA . ALA A 1 1 ? 0 0 0 1 10 1 A 4294967297"}),
         MMCIFError::Kind::modelNumberOutOfRange,
         "_atom_site has the model number 4294967297, which is outside the range of model numbers QUIB can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught by hand because the error's contents are checked, which EXPECT_THROW does not
        // offer. ADD_FAILURE covers the case where nothing is thrown; an exception of another type
        // leaves the loop and fails the test.
        try {
            readText(c.text);
            ADD_FAILURE() << "read succeeded";
        } catch (const MMCIFError& e) {
            // The kind is for code that branches on the error, the text for the user.
            // description() and what() must give the same words.
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(e.description(), c.description);
            EXPECT_STREQ(e.what(), c.description);
        }
    }
    EXPECT_NO_THROW(readText("data_X\n" + atomSite({minimalRow})));
    // A document without a single block is reported as an MMCIFError too, not read as an empty
    // structure.
    EXPECT_THROW(MMCIFReader::read(CIFDocument{}, "X"), MMCIFError);

    // A binary file can claim any row count; only rows that hold values are read,
    // and nothing is sized from the claim.
    CIFDocument inflated =
        CIFDocument::parse("data_X\n" + atomSite({minimalRow, minimalRow}) +
                           "loop_\n_pdbx_poly_seq_scheme.asym_id\n_pdbx_poly_seq_scheme.seq_id\nA 2\n");
    // Only the claimed count is raised, to 2^50 rows. The columns keep their real values, two atom
    // rows and one sequence row, so a loop or allocation driven by rowCount would show up here.
    for (auto& [name, category] : inflated.blocks[0].categories) category.rowCount = std::int64_t(1) << 50;
    const Structure claimed = MMCIFReader::read(inflated, "X");
    EXPECT_EQ(claimed.atomCount(), 2);
    // Both atom rows belong to residue 1, and the sequence row for position 2 adds one unobserved
    // residue.
    EXPECT_EQ(claimed.residues.size(), 2u);
    // With its columns gone the category still claims rows, and the missing coordinates must win
    // over that claim.
    inflated.blocks[0].categories.at("atom_site").columns.clear();
    EXPECT_THROW(MMCIFReader::read(inflated, "X"), MMCIFError);
    // Syntax errors of the text reach the caller as they are.
    EXPECT_THROW(readText("data_X\n_entry.id 'open\n" + atomSite({minimalRow})), CIFError);
}

// An atom whose coordinates are not finite cannot be placed: it is left out
// before it opens a residue or a chain, and counted; a file of nothing else
// is refused in words. The rows read as text and as BinaryCIF's decoded reals
// ("nan", "inf") alike.
TEST(MMCIFReader, AtomsThatCannotBePlacedAreLeftOutAndCounted) {
    // Atoms 2, 4, 5 and 6 drop out, one bad coordinate being enough. 1e39 is a finite number in
    // the text, but it exceeds the largest float, about 3.4e38, and so counts as infinite once
    // stored.
    const Structure s = readText("data_NAN\n" + atomSite({
                                                    "ATOM 1 N N . ALA A 1 1 ? 1 2 3 1 10 1 A 1",
                                                    "ATOM 2 C CA . ALA A 1 1 ? nan 2 3 1 10 1 A 1",
                                                    "ATOM 3 C C . ALA A 1 1 ? 1 2 3 1 10 1 A 1",
                                                    "ATOM 4 N N . GLY A 1 2 ? 1 inf 3 1 10 2 A 1",
                                                    "ATOM 5 C CA . GLY A 1 2 ? 1 2 -inf 1 10 2 A 1",
                                                    "ATOM 6 N N . SER B 1 1 ? 1e39 2 3 1 10 1 B 1",
                                                    "ATOM 7 N N . SER A 1 3 ? 4 5 6 1 10 3 A 1",
                                                }));
    expectModelInvariants(s);
    EXPECT_EQ(s.atomCount(), 3);
    EXPECT_EQ(s.atomsLeftOut, 4);
    // The serials stay those of the file, without renumbering. Atoms 1 and 3 still share one
    // residue, although the atom between them was left out.
    EXPECT_EQ(s.atoms.serial.values(), (std::vector<std::int32_t>{1, 3, 7}));
    // GLY 2 and chain B had no atom that could be placed.
    ASSERT_EQ(s.residues.size(), 2u);
    EXPECT_EQ(s.residues[1].compID, "SER");
    // The row of chain B lies between rows of chain A. Had it opened a chain before being dropped,
    // the last SER would have started a second row for A.
    EXPECT_EQ(s.chains.size(), 1u);
    EXPECT_EQ(readText("data_\n" + atomSite({"ATOM 1 N N . ALA A 1 1 ? 1 2 3 1 10 1 A 1"})).atomsLeftOut, 0);

    try {
        // The second atom is bad in x alone and is spelled NaN instead of nan. Both must be
        // recognised for the count of 2 in the error.
        readText("data_X\n" + atomSite({"ATOM 1 N N . ALA A 1 1 ? nan nan nan 1 10 1 A 1",
                                        "ATOM 2 C CA . ALA A 1 1 ? NaN 0 0 1 10 1 A 1"}));
        ADD_FAILURE() << "read succeeded";
    } catch (const MMCIFError& e) {
        EXPECT_EQ(e, MMCIFError::noFiniteCoordinates(2));
        EXPECT_EQ(e.description(), "none of the file's 2 atoms has coordinates that are finite numbers (each has a "
                                   "NaN or infinite x, y or z), so there is nothing to place");
    }
}

TEST(MMCIFReader, SplittingAtomRowsIntoChainsAndResidues) {
    // Each row differs from the one before in a single respect where possible: alternate location,
    // component, sequence number, insertion code, a return to an earlier residue, model, and
    // finally chain.
    const Structure s = readText("data_SPLIT\n" + atomSite({
                                                      "ATOM 1 N N A ALA A 1 1 ? 0 0 0 0.5 10 1 A 1",
                                                      "ATOM 2 N N B ALA A 1 1 ? 0 0 0 0.5 10 1 A 1",
                                                      "ATOM 3 C CA . SER A 1 1 ? 0 0 0 1 10 1 A 1",
                                                      "ATOM 4 C CA . GLY A 1 2 ? 0 0 0 1 10 2 A 1",
                                                      "ATOM 5 C CA . GLY A 1 2 A 0 0 0 1 10 2 A 1",
                                                      "ATOM 6 C CA . GLY A 1 3 ? 0 0 0 1 10 3 A 1",
                                                      "ATOM 7 C CA . GLY A 1 2 ? 0 0 0 1 10 2 A 1",
                                                      "ATOM 8 N N . ALA A 1 1 ? 0 0 0 1 10 1 A 2",
                                                      "HETATM 9 O O . HOH B 2 . ? 0 0 0 1 10 101 A 2",
                                                  }));
    EXPECT_EQ(s.id, "SPLIT"); // the block name, with no entry.id
    EXPECT_EQ(s.modelNumbers, (std::vector<std::int32_t>{1, 2}));
    // Alternate locations share a residue; another component at the same number
    // is another residue; a residue whose rows are interrupted is split.
    std::vector<std::string> comps;
    for (const Residue& r : s.residues) comps.push_back(r.compID);
    // Nine atoms give eight residues, since only the first two rows merge. GLY 2 appears three
    // times: without insertion code, with code A, and again after GLY 3, because a residue is
    // closed as soon as another key follows.
    EXPECT_EQ(comps, (std::vector<std::string>{"ALA", "SER", "GLY", "GLY", "GLY", "GLY", "ALA", "HOH"}));
    // Ranges are half open: {0, 2} covers atoms 0 and 1.
    EXPECT_EQ(s.residues[0].atoms, (IndexRange{0, 2}));
    EXPECT_EQ(s.atoms.altLoc[0], 'A');
    EXPECT_EQ(s.atoms.altLoc[1], 'B');
    // The "." of the file, meaning no alternate location, is stored as the character value zero
    // and not as a dot.
    EXPECT_EQ(s.atoms.altLoc[2], 0);
    EXPECT_EQ(s.residues[3].insCode, "A");
    // Chain A of model 2 is a chain row of its own, and the water another.
    ASSERT_EQ(s.chains.size(), 3u);
    EXPECT_EQ(s.chains[0].residues, (IndexRange{0, 6}));
    EXPECT_EQ(s.chains[1].labelAsymID, "A");
    EXPECT_EQ(s.chains[2].labelAsymID, "B");
    // The water has label chain B but author chain A, the same author chain as the protein. Chain
    // rows therefore follow the label, and the author name cannot be used to tell them apart.
    EXPECT_EQ(s.chains[2].authAsymID, "A");
    EXPECT_EQ(s.chains[2].entityID, "2");
    EXPECT_EQ(s.residues[7].labelSeqID, std::nullopt);
    EXPECT_EQ(s.atoms.isHetatm[8], 1);
    EXPECT_EQ(s.atoms.isHetatm[7], 0);
    EXPECT_EQ(s.atoms.modelNumber[7], 2);
    EXPECT_EQ(s.atoms.elementZ[8], 8);
    // Names are listed in the order they first occur, and atoms refer to them by position.
    EXPECT_EQ(s.atomNames.values(), (std::vector<std::string>{"N", "CA", "O"}));
    expectModelInvariants(s);
}

TEST(MMCIFReader, MissingAtomItemsFallBack) {
    // Only coordinates: every other item takes its fallback.
    const Structure bare = readText("data_\nloop_\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                                    "1.5 2.5 3.5\n? . 4\n",
                                    "sample");
    EXPECT_EQ(bare.id, "sample");
    ASSERT_EQ(bare.atomCount(), 2);
    EXPECT_EQ(bare.atoms.x[0], 1.5f);
    // An unknown coordinate, "?" or ".", becomes 0 and the atom is kept. This differs from a NaN
    // or infinite one, which leaves the atom out.
    EXPECT_EQ(bare.atoms.x[1], 0.f);
    EXPECT_EQ(bare.atoms.z[1], 4.f);
    EXPECT_EQ(bare.atoms.occupancy[0], 1.f);
    EXPECT_EQ(bare.atoms.bFactor[0], 0.f);
    // Without an id column the serial is the row's position, counted from 1.
    EXPECT_EQ(bare.atoms.serial[0], 1);
    EXPECT_EQ(bare.atoms.serial[1], 2);
    EXPECT_EQ(bare.atoms.modelNumber[0], 1);
    EXPECT_EQ(bare.atoms.elementZ[0], 0);
    EXPECT_EQ(bare.atoms.isHetatm[0], 0);
    // With no columns to tell residues apart, both rows have the same key and fall into one
    // residue of one chain.
    ASSERT_EQ(bare.residues.size(), 1u);
    EXPECT_EQ(bare.residues[0].compID, "UNK");
    EXPECT_EQ(bare.residues[0].entityID, "");
    ASSERT_EQ(bare.chains.size(), 1u);
    EXPECT_EQ(bare.chains[0].labelAsymID, "");
    EXPECT_EQ(bare.chains[0].authAsymID, "");
    EXPECT_EQ(bare.atomNames.values(), (std::vector<std::string>{""}));
    EXPECT_EQ(bare.method, ExperimentalMethod::unknown);

    // A model number with a decimal point is no integer; auth names stand in for label ones.
    const Structure authOnly = readText("data_\nloop_\n_atom_site.auth_atom_id\n_atom_site.auth_comp_id\n"
                                        "_atom_site.label_asym_id\n_atom_site.pdbx_PDB_model_num\n"
                                        "_atom_site.id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                                        "CB LEU A 2.0 9999999999 0 0 0\n");
    EXPECT_EQ(authOnly.atomNames[0], "CB");
    EXPECT_EQ(authOnly.residues[0].compID, "LEU");
    // The fallback works in this direction as well: the author chain is missing, so the label
    // chain A fills it.
    EXPECT_EQ(authOnly.chains[0].authAsymID, "A");
    // "2.0" is not accepted as a model number, so the default of 1 applies.
    EXPECT_EQ(authOnly.atoms.modelNumber[0], 1);
    // A serial too large for 32 bits is clamped to the maximum. A model number out of range is an
    // error instead, because models group the atoms while a serial only labels one.
    EXPECT_EQ(authOnly.atoms.serial[0], std::numeric_limits<std::int32_t>::max());
}

TEST(MMCIFReader, BlockLevelFacts) {
    const std::string atoms = atomSite({"ATOM 1 C CA . ALA A 1 1 ? 0 0 0 1 10 1 A 1"});
    struct Case {
        const char* what;
        std::string categories;
        ExperimentalMethod method;
        bool hasCell;
        std::optional<std::string> spaceGroup;
    };
    // Five of the six cell items. Cases add the angle gamma or leave it out, to show that a cell
    // is taken whole or not at all.
    const std::string cell = "_cell.length_a 10\n_cell.length_b 20\n_cell.length_c 30\n_cell.angle_alpha 90\n"
                             "_cell.angle_beta 90\n";
    // Modelling categories decide the method only when _exptl does not name a recognised one:
    // X-ray stays X-ray, fiber diffraction gives way to predicted. "120.0(2)" is not read as 120,
    // so the whole cell is dropped. A space group is trimmed at both ends, and a quoted question
    // mark counts as unknown just like a bare one.
    const Case cases[] = {
        {"NMR", "_exptl.method 'SOLUTION NMR'\n", ExperimentalMethod::nmr, false, {}},
        {"modelling categories", "_ma_qa_metric.id 1\n", ExperimentalMethod::predicted, false, {}},
        {"modelling but X-ray",
         "_exptl.method 'X-RAY DIFFRACTION'\n_ma_model_list.id 1\n",
         ExperimentalMethod::xray,
         false,
         {}},
        {"other method turned predicted",
         "_exptl.method 'FIBER DIFFRACTION'\n_ma_qa_metric_local.id 1\n",
         ExperimentalMethod::predicted,
         false,
         {}},
        {"cell without gamma", cell, ExperimentalMethod::unknown, false, {}},
        {"whole cell", cell + "_cell.angle_gamma 120\n", ExperimentalMethod::unknown, true, {}},
        {"cell with an uncertainty", cell + "_cell.angle_gamma 120.0(2)\n", ExperimentalMethod::unknown, false, {}},
        {"space group padded", "_symmetry.space_group_name_H-M ' P 21 21 21\t'\n", ExperimentalMethod::unknown, false,
         "P 21 21 21"},
        {"space group unknown", "_symmetry.space_group_name_H-M ?\n", ExperimentalMethod::unknown, false, {}},
        {"space group quoted unknown", "_symmetry.space_group_name_H-M '?'\n", ExperimentalMethod::unknown, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Structure s = readText("data_X\n" + c.categories + atoms);
        EXPECT_EQ(s.method, c.method);
        EXPECT_EQ(s.cell.has_value(), c.hasCell);
        EXPECT_EQ(s.spaceGroupName, c.spaceGroup);
    }
    const Structure celled = readText("data_X\n" + cell + "_cell.angle_gamma 120\n" + atoms);
    // The values differ in a, b, c and gamma, so lengths or angles stored in the wrong order would
    // be noticed.
    EXPECT_EQ(*celled.cell, (UnitCell{10, 20, 30, 90, 90, 120}));

    const Structure titled = readText("data_X\n_entry.id 9ZZZ\n_struct.title 'A  title'\n" + atoms);
    EXPECT_EQ(titled.id, "9ZZZ");
    EXPECT_EQ(titled.title, "A  title"); // the structure keeps the title as written
    // The header collapses runs of white space, so the two spaces kept in the structure's title
    // become one here.
    EXPECT_EQ(titled.header->title, "A title");
}

TEST(MMCIFReader, FileNameIsTheLastFallbackIdentifier) {
    const auto dir = std::filesystem::temp_directory_path() / "quib-mmcif-reader-test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "sample.cif";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read. The bare data_ line leaves the block without a name.
    std::ofstream(path) << "data_\n" << atomSite({"ATOM 1 C CA . ALA A 1 1 ? 0 0 0 1 10 1 A 1"});
    EXPECT_EQ(MMCIFReader::read(path).id, "sample");
    std::filesystem::remove_all(dir);
}

TEST(MMCIFEntities, EntitiesAndComponents) {
    // The canonical code of entity 1 is a text field between semicolons, with a line break and two
    // spaces inside that must not reach the sequence. Entity 4 has neither a polymer type nor a
    // canonical code.
    const std::string text = "data_X\n"
                             "loop_\n_entity.id\n_entity.type\n_entity.pdbx_description\n"
                             "1 polymer Kinase\n2 non-polymer ?\n3 water water\n4 polymer Lone\n"
                             "loop_\n_entity_poly.entity_id\n_entity_poly.type\n_entity_poly.pdbx_seq_one_letter_code\n"
                             "_entity_poly.pdbx_seq_one_letter_code_can\n"
                             "1 'polypeptide(L)' 'M(MSE)K'\n;MK\nLV  R\n;\n"
                             "4 ? 'ACGU' ?\n"
                             "9 polyribonucleotide ACGU ACGU\n"
                             "loop_\n_chem_comp.id\n_chem_comp.type\n_chem_comp.name\n_chem_comp.formula\n"
                             "_chem_comp.formula_weight\n"
                             "ALA 'L-peptide linking' ALANINE 'C3 H7 N O2' 89.093\nHOH non-polymer WATER 'H2 O' ?\n" +
                             atomSite({"ATOM 1 C CA . ALA A 1 1 ? 0 0 0 1 10 1 A 1"});
    const Structure s = readText(text);
    ASSERT_EQ(s.entities.size(), 4u); // the entity_poly row of 9 makes no entity
    const StructureEntity& kinase = s.entities.at("1");
    EXPECT_EQ(kinase.type, EntityType::polymer);
    EXPECT_EQ(kinase.description, "Kinase");
    EXPECT_EQ(kinase.sequence, "MKLVR"); // canonical code wins, white space gone
    EXPECT_EQ(kinase.polymerKind, PolymerKind::polypeptide);
    EXPECT_EQ(s.entities.at("2").type, EntityType::nonPolymer);
    EXPECT_EQ(s.entities.at("2").description, std::nullopt);
    // No polymer kind at all for an entity that is not a polymer, as opposed to the value "other"
    // for a polymer whose type is not given.
    EXPECT_EQ(s.entities.at("2").polymerKind, std::nullopt);
    EXPECT_EQ(s.entities.at("4").sequence, "ACGU");                // falls back to the non-canonical code
    EXPECT_EQ(s.entities.at("4").polymerKind, PolymerKind::other); // no type
    EXPECT_EQ(s.components.at("ALA").formulaWeight, 89.093);
    EXPECT_EQ(s.components.at("ALA").type, "L-peptide linking");
    // An unknown weight stays empty instead of turning into 0, which could be mistaken for a
    // value.
    EXPECT_EQ(s.components.at("HOH").formulaWeight, std::nullopt);
    EXPECT_EQ(s.components.at("HOH").formula, "H2 O");
}

TEST(MMCIFEntities, AssembliesAndOperators) {
    // Each vector component follows its matrix row, so a data row reads in the same order as the
    // stored array. Operator 2 has "?" at matrix[2][2].
    const std::string opers = "loop_\n_pdbx_struct_oper_list.id\n_pdbx_struct_oper_list.type\n"
                              "_pdbx_struct_oper_list.matrix[1][1]\n_pdbx_struct_oper_list.matrix[1][2]\n"
                              "_pdbx_struct_oper_list.matrix[1][3]\n_pdbx_struct_oper_list.vector[1]\n"
                              "_pdbx_struct_oper_list.matrix[2][1]\n_pdbx_struct_oper_list.matrix[2][2]\n"
                              "_pdbx_struct_oper_list.matrix[2][3]\n_pdbx_struct_oper_list.vector[2]\n"
                              "_pdbx_struct_oper_list.matrix[3][1]\n_pdbx_struct_oper_list.matrix[3][2]\n"
                              "_pdbx_struct_oper_list.matrix[3][3]\n_pdbx_struct_oper_list.vector[3]\n"
                              "1 'identity operation' 1 0 0 0 0 1 0 0 0 0 1 0\n"
                              "2 'broken' 0 -1 0 5 1 ? 0 6 0 0 1 7\n"
                              "3 'rotation' 0 -1 0 5 1 0 0 6 0 0 1 7\n";
    // Has no translation columns. That is accepted and means a zero translation, whereas one
    // unknown matrix element makes the whole operator fall back to identity.
    const std::string noVectors = "loop_\n_pdbx_struct_oper_list.id\n_pdbx_struct_oper_list.matrix[1][1]\n"
                                  "_pdbx_struct_oper_list.matrix[1][2]\n_pdbx_struct_oper_list.matrix[1][3]\n"
                                  "_pdbx_struct_oper_list.matrix[2][1]\n_pdbx_struct_oper_list.matrix[2][2]\n"
                                  "_pdbx_struct_oper_list.matrix[2][3]\n_pdbx_struct_oper_list.matrix[3][1]\n"
                                  "_pdbx_struct_oper_list.matrix[3][2]\n_pdbx_struct_oper_list.matrix[3][3]\n"
                                  "R 0 1 0 -1 0 0 0 0 1\n";
    // The ids are out of order on purpose for the sorting check, and the chain list contains a
    // space and an empty item.
    const std::string gens = "loop_\n_pdbx_struct_assembly_gen.assembly_id\n_pdbx_struct_assembly_gen.oper_expression\n"
                             "_pdbx_struct_assembly_gen.asym_id_list\n"
                             "2 '(1-3)' 'A, B,,C'\n10 ? D\n1 1 A\n1 2 B\n";
    const std::string atoms = atomSite({"ATOM 1 C CA . ALA A 1 1 ? 0 0 0 1 10 1 A 1"});

    const Structure listed =
        readText("data_X\n" + opers + gens +
                 "loop_\n_pdbx_struct_assembly.id\n_pdbx_struct_assembly.details\n"
                 "_pdbx_struct_assembly.oligomeric_count\n1 author_defined_assembly 2\n3 ? many\n" +
                 atoms);
    ASSERT_EQ(listed.assemblies.size(), 2u); // generators of 2 and 10 are not listed, so dropped
    EXPECT_EQ(listed.assemblies[0].details, "author_defined_assembly");
    EXPECT_EQ(listed.assemblies[0].oligomericCount, 2);
    ASSERT_EQ(listed.assemblies[0].gens.size(), 2u);
    // The two generators of assembly 1 stay separate and in file order.
    EXPECT_EQ(listed.assemblies[0].gens[1].operExpression, "2");
    EXPECT_EQ(listed.assemblies[1].id, "3");
    EXPECT_EQ(listed.assemblies[1].oligomericCount, std::nullopt);
    // An assembly that is listed but has no generator is kept, with an empty list. Code that
    // builds assemblies must allow for that.
    EXPECT_TRUE(listed.assemblies[1].gens.empty());
    EXPECT_EQ(listed.operations.at("1").matrix, SymmetryOperation::identity().matrix);
    EXPECT_EQ(listed.operations.at("2").matrix, SymmetryOperation::identity().matrix); // translation dropped too
    EXPECT_EQ(listed.operations.at("2").type, "broken");
    EXPECT_EQ(listed.operations.at("3").matrix, (std::array<float, 12>{0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7}));

    const Structure unlisted = readText("data_X\n" + noVectors + gens + atoms);
    std::vector<std::string> ids;
    for (const Assembly& a : unlisted.assemblies) ids.push_back(a.id);
    // Without the assembly category, assemblies are made from the generators. They are ordered by
    // id as text, so "10" comes before "2", and neither numeric nor file order holds.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "10", "2"}));
    EXPECT_EQ(unlisted.assemblies[2].gens[0].asymIDs, (std::vector<std::string>{"A", "B", "C"}));
    // This is assembly 10, whose expression is "?"; it falls back to operator "1".
    EXPECT_EQ(unlisted.assemblies[1].gens[0].operExpression, "1");
    EXPECT_EQ(unlisted.assemblies[1].details, std::nullopt);
    // The nine matrix values of the row fill positions 0 to 2, 4 to 6 and 8 to 10, leaving zeros
    // at 3, 7 and 11.
    EXPECT_EQ(unlisted.operations.at("R").matrix, (std::array<float, 12>{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(unlisted.operations.at("R").type, std::nullopt);

    // Here the presence of the category, not of usable rows, switches off the fallback to the
    // generators seen above.
    const Structure none = readText("data_X\n" + gens + "_pdbx_struct_assembly.id ?\n" + atoms);
    EXPECT_TRUE(none.assemblies.empty()); // the category is there, its only row has no id
}

TEST(MMCIFEntities, UnobservedResiduesMergeAtTheirSequencePositions) {
    // Two models, six residues and two atoms per residue give 24 atoms. Author numbers are the
    // sequence numbers plus 100, so a mix-up of the two would show.
    std::vector<std::string> rows;
    int serial = 1;
    for (int model : {1, 2})
        for (int seq : {3, 4, 5, 8, 9, 10})
            for (const char* name : {"N", "CA"})
                rows.push_back("ATOM " + std::to_string(serial++) + " C " + name + " . GLY A 1 " + std::to_string(seq) +
                               " ? 0 0 0 1 10 " + std::to_string(seq + 100) + " A " + std::to_string(model));
    std::string scheme = "loop_\n_pdbx_poly_seq_scheme.asym_id\n_pdbx_poly_seq_scheme.seq_id\n"
                         "_pdbx_poly_seq_scheme.mon_id\n_pdbx_poly_seq_scheme.pdb_seq_num\n"
                         "_pdbx_poly_seq_scheme.auth_seq_num\n_pdbx_poly_seq_scheme.pdb_mon_id\n"
                         "_pdbx_poly_seq_scheme.pdb_ins_code\n";
    // Listed out of order: the merge sorts by sequence position.
    for (int seq : {12, 11, 1, 2, 6, 7, 3, 4, 5, 8, 9, 10}) {
        const bool seen = seq >= 3 && seq <= 10 && seq != 6 && seq != 7;
        // For seen positions pdb_mon_id is GLY, as in the atoms, while mon_id says ALA; unseen
        // ones have "?" instead of GLY. Position 12 has no auth_seq_num, so its 112 must come from
        // pdb_seq_num, and position 2 alone has an insertion code.
        scheme += "A " + std::to_string(seq) + " ALA " + std::to_string(seq + 100) +
                  (seq == 12 ? " ?" : " " + std::to_string(seq + 100)) + (seen ? " GLY" : " ?") +
                  (seq == 2 ? " X" : " ?") + "\n";
    }
    scheme += "Z 1 ALA 1 1 ? ?\n"; // a chain with no atoms gets nothing

    const Structure s = readText("data_X\n" + scheme + atomSite(rows));
    // The scheme lists each position once, yet its unobserved residues go into the chain of both
    // models: (6 + 6) × 2 = 24.
    ASSERT_EQ(s.residues.size(), 24u);
    ASSERT_EQ(s.chains.size(), 2u);
    EXPECT_EQ(s.chains[1].residues, (IndexRange{12, 24}));
    for (int model = 0; model < 2; ++model) {
        for (int k = 0; k < 12; ++k) {
            const Residue& r = s.residues[std::size_t(12 * model + k)];
            SCOPED_TRACE(k);
            EXPECT_EQ(r.labelSeqID, k + 1);
            EXPECT_EQ(r.authSeqID, k + 101);
            EXPECT_EQ(r.chainIndex, model);
            const bool seen = k + 1 >= 3 && k + 1 <= 10 && k + 1 != 6 && k + 1 != 7;
            EXPECT_EQ(r.isObserved, seen);
            EXPECT_EQ(r.compID, seen ? "GLY" : "ALA");
            EXPECT_EQ(r.entityID, "1");
        }
    }
    EXPECT_EQ(s.residues[1].insCode, "X");
    EXPECT_EQ(s.atoms.residueIndex[0], 2);   // residue 3 moved behind 1 and 2
    // With two atoms per residue, atoms 0 to 5 belong to positions 3, 4 and 5, and atom 6 begins
    // position 8, at index 7.
    EXPECT_EQ(s.atoms.residueIndex[6], 7);   // residue 8 behind the gap of 6 and 7
    EXPECT_EQ(s.atoms.residueIndex[12], 14); // model 2's residue 3
    expectModelInvariants(s);

    // A residue without a sequence number takes every remaining entry before it.
    const Structure ligandFirst = readText(
        "data_X\n" + scheme +
        atomSite({"HETATM 1 C C1 . LIG A 1 . ? 0 0 0 1 10 1 A 1", "ATOM 2 C CA . GLY A 1 3 ? 0 0 0 1 10 3 A 1"}));
    // Positions 4, 5, 8, 9 and 10 have no atoms here either, but the scheme marks them as seen, so
    // they are not added. Unobserved means unobserved according to the scheme, not merely absent
    // from the atom rows.
    EXPECT_EQ(labelSeqs(ligandFirst), (std::vector<std::optional<std::int64_t>>{1, 2, 6, 7, 11, 12, std::nullopt, 3}));
    EXPECT_EQ(ligandFirst.residues[6].compID, "LIG");
    expectModelInvariants(ligandFirst);

    // An unobserved alternative at an observed position goes after the observed residue.
    const Structure alternative = readText(
        "data_X\n" + scheme + "A 3 SER 103 103 ? ?\n" +
        atomSite({"ATOM 1 C CA . GLY A 1 3 ? 0 0 0 1 10 103 A 1", "ATOM 2 C CA . GLY A 1 4 ? 0 0 0 1 10 104 A 1"}));
    // Position 3 occurs twice: the observed GLY, then the SER that the extra scheme row lists
    // without coordinates. The observed one must come first, as the next two checks confirm.
    EXPECT_EQ(labelSeqs(alternative), (std::vector<std::optional<std::int64_t>>{1, 2, 3, 3, 4, 6, 7, 11, 12}));
    EXPECT_TRUE(alternative.residues[2].isObserved);
    EXPECT_EQ(alternative.residues[3].compID, "SER");
}

TEST(MMCIFReader, DepositedSiteMembersArePlacedByAuthorKeys) {
    // Some rows test the lookup itself. GLY 12 is unobserved and can still be a site member; it
    // lies outside the range of chain 0, so it is found through its own chainIndex. ZN points at
    // chain 7 of two, and CA has no author number, and neither may break the lookup.
    std::vector<Residue> residues{
        {"HIS", 57, 1, std::nullopt, 0, "1", true, {0, 1}},
        {"ASP", 102, 2, std::nullopt, 0, "1", true, {1, 2}},
        {"SER", 195, 3, "A", 0, "1", true, {2, 3}},
        {"HEM", 201, std::nullopt, std::nullopt, 1, "2", true, {3, 4}},
        {"GLY", 12, 4, std::nullopt, 0, "1", false, {}},
        {"ZN", 301, std::nullopt, std::nullopt, 7, "3", true, {4, 5}},
        {"CA", std::nullopt, std::nullopt, std::nullopt, 1, "4", true, {5, 6}},
    };
    std::vector<Chain> chains{{"A", "A", "1", {0, 3}}, {"B", "C", "2", {3, 7}}};
    // Calls the site reader directly on the parsed block, so the text needs no atom_site, and the
    // residues above can hold combinations chosen freely.
    const auto read = [&](const std::string& categories) {
        const CIFDocument doc = CIFDocument::parse("data_X\n" + categories);
        return DepositedSites::read(doc.first(), residues, chains);
    };
    // A symmetry of 1_555, "." or "?" means the member is in place. Any row that finds no residue,
    // or lies on a copy, adds to the missing count. The last row has no site id and creates no
    // site.
    const std::string gen = "loop_\n_struct_site_gen.site_id\n_struct_site_gen.auth_asym_id\n"
                            "_struct_site_gen.label_asym_id\n_struct_site_gen.auth_seq_id\n"
                            "_struct_site_gen.label_seq_id\n_struct_site_gen.pdbx_auth_ins_code\n"
                            "_struct_site_gen.symmetry\n"
                            "AC2 A A 57 1 ? 1_555\n"
                            "AC2 A A 57 1 ? .\n"      // listed twice, placed twice
                            "AC2 A A 195 3 A ?\n"     // insertion code
                            "AC2 A A 195 3 ? 1_555\n" // no such residue without the code
                            "AC2 A A 102 2 ? 2_655\n" // on a symmetry copy
                            "AC10 ? A 12 4 ? 1_555\n" // label chain stands in for the author one
                            "AC3 B C 201 . ? 1_555\n"
                            "AC4 A A 999 . ? 1_555\n" // nothing placed: the site is left out
                            "AC5 B C 301 . ? 1_555\n" // its residue's chain index is out of range
                            "? A A 57 1 ? 1_555\n";
    const std::string site = "loop_\n_struct_site.id\n_struct_site.details\n_struct_site.pdbx_evidence_code\n"
                             "_struct_site.pdbx_num_residues\n"
                             "AC2 'CATALYTIC TRIAD' ? 3\nAC3 'BINDING SITE FOR RESIDUE HEM B 201' SOFTWARE ?\n"
                             "AC3 'BINDING SITE FOR RESIDUE HEM B 201' Software 12\nAC9 ? ? ?\n";

    const auto sites = read(gen + site);
    // AC10, AC2 and AC3 remain. AC4 and AC5 placed nothing, and AC9 is described in struct_site
    // but has no member rows.
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].id, "AC10"); // code-point order
    EXPECT_EQ(sites[0].residues, (std::vector<std::int64_t>{4}));
    // AC10 has members but no struct_site row, so it is kept without a description.
    EXPECT_EQ(sites[0].details, std::nullopt);
    EXPECT_EQ(sites[1].id, "AC2");
    // Of the five rows of AC2, HIS 57 is placed twice at index 0 and SER 195 with code A at index
    // 2. SER 195 without the code and ASP 102 on a copy are the two missing.
    EXPECT_EQ(sites[1].residues, (std::vector<std::int64_t>{0, 0, 2}));
    EXPECT_EQ(sites[1].missing, 2);
    EXPECT_EQ(sites[1].details, "CATALYTIC TRIAD");
    EXPECT_EQ(sites[1].evidence, std::nullopt);
    // The file's own number is kept as declared and is not derived from the five member rows.
    EXPECT_EQ(sites[1].declaredCount, 3);
    EXPECT_EQ(sites[2].id, "AC3");
    EXPECT_EQ(sites[2].evidence, "Software"); // the later row of the same id wins
    EXPECT_EQ(sites[2].declaredCount, 12);

    EXPECT_TRUE(read(site).empty()); // no struct_site_gen, no sites
    EXPECT_EQ(read(gen).size(), 3u);
    EXPECT_EQ(read(gen)[1].details, std::nullopt);
}
