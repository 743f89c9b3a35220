/*
 * Builds tiny two-residue polypeptides and asks PeptideLink::links whether the C of the first
 * residue bonds to the N of the second. The table varies only the gap and the chain; a structure
 * with a single residue then covers indices past the end and below zero, which must answer false.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/PeptideLink.hpp"

using namespace quib;

TEST(PeptideLink, OnlyABondedCarbonylAndAmideJoinTwoResidues) {
    struct Case {
        const char* what;
        float gap; // C of the first residue to N of the second, along x
        bool sameChain;
        bool linked;
    };
    const Case cases[] = {
        {"peptide bond", 1.33f, true, true},  {"stretched but bonded", 2.0f, true, true},
        {"chain break", 2.01f, true, false},  {"another chain", 1.33f, false, false},
        {"NaN coordinate", NAN, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quib::testing::StructureBuilder b;
        b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
        b.chain("A", "1");
        b.residue("ALA", 1);
        b.atom("N", "N", 0, 0, 0);
        b.atom("C", "C", 1, 0, 0);
        if (!c.sameChain) b.chain("B", "1");
        b.residue("GLY", 2);
        // With C at x = 1, a gap of 2.0 puts N at x = 3, the longest distance here still expected
        // to link.
        b.atom("N", "N", 1 + c.gap, 0, 0);
        b.atom("C", "C", 2 + c.gap, 0, 0);
        const Structure s = b.build();
        EXPECT_EQ(PeptideLink::links(s, 0, 1), c.linked);
    }
    quib::testing::StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
    b.chain("A", "1");
    b.residue("ALA", 1);
    b.atom("CA", "C", 0, 0, 0);
    const Structure noBackbone = b.build();
    EXPECT_FALSE(PeptideLink::links(noBackbone, 0, 1));
    EXPECT_FALSE(PeptideLink::links(noBackbone, -1, 0));
}
