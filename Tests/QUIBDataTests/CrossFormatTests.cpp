/*
 * Reads two entries as mmCIF, PDB and BinaryCIF and compares the atoms one by one. The mmCIF
 * structure is one side of both comparisons, so PDB and BinaryCIF are matched only through it.
 * Ids, residue counts and chain counts are checked between mmCIF and BinaryCIF alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "QUIBData/Files/StructureFile.hpp"

// One archive entry in three formats must give the same atoms, so a figure
// does not depend on which file the user happened to download.

using namespace quib;

namespace {

std::filesystem::path fixture(const std::string& relative) {
    return std::filesystem::path(QUIB_TEST_FIXTURES) / relative;
}

void expectSameAtoms(const Structure& a, const Structure& b, float tolerance, const std::string& what) {
    SCOPED_TRACE(what);
    // b is read with a's indices below, so the counts must agree first. A failure here leaves only
    // this helper, and the caller goes on to its next check.
    ASSERT_EQ(a.atomCount(), b.atomCount());
    EXPECT_EQ(a.modelNumbers, b.modelNumbers);
    // Counts mismatches, not atoms: the loop ends after the fifth, so one shifted atom does not
    // bury the log under thousands of failures.
    int shown = 0;
    for (std::int64_t i = 0; i < a.atomCount() && shown < 5; ++i) {
        const auto k = std::size_t(i);
        const Residue& ra = a.residue(i);
        const Residue& rb = b.residue(i);
        // Atoms are paired by position, so a different order fails too. Chains are compared by
        // author id, not by index. The tolerance applies to each axis separately; occupancy and B
        // factor have their own fixed 0.01.
        const bool same =
            a.atomName(i) == b.atomName(i) && a.atoms.elementZ[k] == b.atoms.elementZ[k] &&
            a.atoms.altLoc[k] == b.atoms.altLoc[k] && ra.compID == rb.compID && ra.authSeqID == rb.authSeqID &&
            a.chains[std::size_t(ra.chainIndex)].authAsymID == b.chains[std::size_t(rb.chainIndex)].authAsymID &&
            std::fabs(a.atoms.x[k] - b.atoms.x[k]) <= tolerance &&
            std::fabs(a.atoms.y[k] - b.atoms.y[k]) <= tolerance &&
            std::fabs(a.atoms.z[k] - b.atoms.z[k]) <= tolerance &&
            std::fabs(a.atoms.occupancy[k] - b.atoms.occupancy[k]) <= 0.01f &&
            std::fabs(a.atoms.bFactor[k] - b.atoms.bFactor[k]) <= 0.01f &&
            a.atoms.modelNumber[k] == b.atoms.modelNumber[k];
        if (!same) {
            ++shown;
            ADD_FAILURE() << "atom " << i << ": " << a.atomName(i) << " " << ra.label("") << " vs " << b.atomName(i)
                          << " " << rb.label("");
        }
    }
}

} // namespace

TEST(CrossFormat, OneEntryGivesTheSameAtomsInEveryFormat) {
    for (const std::string entry : {"1aki", "1l2y"}) {
        const Structure cif = StructureFile::read(fixture("mmcif/" + entry + ".cif"));
        const Structure pdb = StructureFile::read(fixture("pdb/" + entry + ".pdb"));
        const Structure bcif = StructureFile::read(fixture("bcif/" + entry + ".bcif"));
        // PDB columns keep three decimals; BinaryCIF stores the same coordinates as mmCIF.
        expectSameAtoms(cif, pdb, 0.0005f, entry + " mmCIF and PDB");
        expectSameAtoms(cif, bcif, 0.0005f, entry + " mmCIF and BinaryCIF");
        EXPECT_EQ(cif.id, bcif.id);
        EXPECT_EQ(cif.residueCount(), bcif.residueCount()) << entry;
        EXPECT_EQ(cif.chains.size(), bcif.chains.size()) << entry;
    }
}
