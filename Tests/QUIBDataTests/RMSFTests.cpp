#include <gtest/gtest.h>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/RMSF.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

// Chain A in models 1 and 2: ALA 1 (CA and CB), GLY 2 (CA only in model 1,
// N and C in model 2), and a ligand in model 1 only.
Structure twoModels(float shift) {
    const AtomExtras second{.model = 2};
    StructureBuilder b("TWO");
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
    b.chain("A");
    b.residue("ALA", 1).atom("CA", "C", 0, 0, 0).atom("CB", "C", 0, 5, 0);
    b.residue("GLY", 2).atom("CA", "C", 4, 0, 0);
    b.residue("LIG", 3).hetatm("C1", "C", 9, 9, 9);
    b.chain("A");
    b.residue("ALA", 1).atom("CA", "C", shift, 0, 0, second).atom("CB", "C", 7, 7, 7, second);
    // No CA here: the mean of N and C, (6, 0, 0), stands for the residue.
    b.residue("GLY", 2).atom("N", "N", 5, 0, 0, second).atom("C", "C", 7, 0, 0, second);
    return b.build();
}

} // namespace

TEST(RMSF, FluctuationAcrossModelsPerResidue) {
    const Structure s = twoModels(1.f);
    const auto result = RMSF::perResidue(s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->modelCount, 2);
    EXPECT_EQ(result->measured, 2);
    ASSERT_EQ(result->perResidue.size(), std::size_t(s.residueCount()));
    // Rows: ALA1, GLY2, LIG3 of model 1, then ALA1, GLY2 of model 2.
    EXPECT_FLOAT_EQ(*result->perResidue[0], 0.5f);   // CA moved 1 Å: each model 0.5 Å from the mean
    EXPECT_FLOAT_EQ(*result->perResidue[1], 1.0f);   // CA at 4, mean of N and C at 6
    EXPECT_FALSE(result->perResidue[2].has_value()); // the ligand is in one model only
    EXPECT_EQ(result->perResidue[3], result->perResidue[0]);
    EXPECT_EQ(result->perResidue[4], result->perResidue[1]);
    EXPECT_EQ(result->range(), std::make_pair(0.5f, 1.0f));
}

TEST(RMSF, NoResultWithoutTwoModels) {
    StructureBuilder one("ONE");
    one.chain("A").residue("ALA", 1).atom("CA", "C", 0, 0, 0);
    EXPECT_FALSE(RMSF::perResidue(one.build()).has_value());

    // Two models that share no residue measure nothing.
    StructureBuilder apart("APART");
    apart.chain("A").residue("ALA", 1).atom("CA", "C", 0, 0, 0);
    apart.chain("B").residue("ALA", 1).atom("CA", "C", 0, 0, 0, AtomExtras{.model = 2});
    EXPECT_FALSE(RMSF::perResidue(apart.build()).has_value());
    EXPECT_FALSE(RMSF::Result{}.range().has_value());
}
