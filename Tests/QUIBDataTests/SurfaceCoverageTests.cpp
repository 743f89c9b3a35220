/*
 * Checks which of the given atoms a surface is drawn over, and how many waters and other atoms are
 * left out, on one built structure that mixes polymer, ligand and water. The expected results show
 * a fallback: polymer atoms if there are any, otherwise whatever is not water, and waters only
 * when nothing else was given. The tests name atoms by their position in that structure, so adding
 * one in the middle shifts the indices after it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/SurfaceCoverage.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

using Atoms = std::vector<std::int64_t>;

// Half-open, so range(6, 10) is 6 to 9. The end must not lie below the start, because the
// difference is cast to an unsigned size.
Atoms range(std::int64_t from, std::int64_t to) {
    Atoms out(std::size_t(to - from));
    std::iota(out.begin(), out.end(), from);
    return out;
}

Atoms join(std::initializer_list<Atoms> parts) {
    Atoms out;
    for (const Atoms& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Atoms 0-5: a two-residue protein chain. 6-9: a haem. 10-21: twelve waters.
// 22: ALA of a non-polymer entity. 23: ALA with no entity record. 24: MSE and
// 25: GLY of a polymer entity without a kind. 26: a retinal.
Structure mixture() {
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide)
        .entity("2", EntityType::nonPolymer)
        .entity("3", EntityType::water)
        .entity("4", EntityType::polymer);
    b.chain("A", "1");
    for (std::int64_t r = 1; r <= 2; ++r)
        b.residue(r == 1 ? "MET" : "LYS", r).atom("N", "N", 0, 0, 0).atom("CA", "C", 1, 0, 0).atom("C", "C", 2, 0, 0);
    b.chain("B", "2").residue("HEM", 201);
    for (int k = 0; k < 4; ++k) b.hetatm("C" + std::to_string(k), "C", 5, float(k), 0);
    b.chain("W", "3");
    // The three water names take turns: atom 10 is HOH, 11 is DOD, 12 is WAT.
    for (int k = 0; k < 12; ++k)
        b.residue(k % 3 == 0 ? "HOH" : k % 3 == 1 ? "DOD" : "WAT", 301 + k).hetatm("O", "O", 9, float(k), 0);
    b.chain("C", "2").residue("ALA", 401).hetatm("CA", "C", 12, 0, 0);
    // Entity "9" is never declared above, which is what leaves this ALA without a record.
    b.chain("D", "9").residue("ALA", 501).atom("CA", "C", 13, 0, 0);
    b.chain("E", "4").residue("MSE", 601).atom("SE", "SE", 14, 0, 0).residue("GLY", 602).atom("CA", "C", 15, 0, 0);
    b.chain("F", "2").residue("RET", 701).hetatm("C1", "C", 16, 0, 0);
    return b.build();
}

} // namespace

TEST(SurfaceCoverage, KeepsWhatTheSurfaceCovers) {
    const Structure s = mixture();
    const Atoms chain = range(0, 6), haem = range(6, 10), waters = range(10, 22), retinal = {26};
    struct Case {
        std::string name;
        Atoms input;
        SurfaceCoverage::Result expected;
    };
    // Each expected result lists the kept atoms, then the waters left out, then the others left
    // out. For {0, 0, 10, 10, 6} both entries of atom 0 stay, the two of water 10 count as 2 and
    // haem atom 6 as 1. An index outside the table falls under the others.
    const std::vector<Case> cases{
        {"nothing", {}, {{}, 0, 0}},
        {"protein with waters and a haem", join({chain, waters, haem}), {chain, 12, 4}},
        {"a ligand alone", haem, {haem, 0, 0}},
        {"a ligand with three waters", join({{10}, haem, {14, 21}}), {haem, 3, 0}},
        {"only waters", waters, {waters, 0, 0}},
        {"a free ALA of a non-polymer entity is a ligand", join({{22}, chain}), {chain, 0, 1}},
        {"ALA without an entity record is polymer", join({{23}, haem}), {{23}, 0, 4}},
        {"a polymer entity without a kind: standard codes only", {24, 25, 26}, {{25}, 0, 2}},
        {"duplicates count one by one", {0, 0, 10, 10, 6}, {{0, 0}, 2, 1}},
        {"input order kept", {5, 3, 1, 26}, {{5, 3, 1}, 0, 1}},
        {"indices outside the table, beside polymer", {0, -1, 27, 10}, {{0}, 1, 2}},
        {"indices outside the table, no polymer", {6, 999, 10}, {{6}, 1, 1}},
        {"a retinal and waters", join({retinal, waters}), {retinal, 12, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(SurfaceCoverage::atoms(c.input, s), c.expected) << c.name;
}

TEST(SurfaceCoverage, AtomRoles) {
    const Structure s = mixture();
    struct Case {
        std::int64_t atom;
        bool polymer, water;
    };
    // Atoms 22 and 23 are both ALA, yet only 23 is polymer: the entity record decides before the
    // residue code. Index 27 is one past the last atom.
    const std::vector<Case> cases{
        {0, true, false},  {6, false, false},  {10, false, true},  {11, false, true},
        {12, false, true}, {22, false, false}, {23, true, false},  {24, false, false},
        {25, true, false}, {-1, false, false}, {27, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SurfaceCoverage::isPolymer(c.atom, s), c.polymer) << c.atom;
        EXPECT_EQ(SurfaceCoverage::isWater(c.atom, s), c.water) << c.atom;
    }
}
