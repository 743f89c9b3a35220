/*
 * Checks the base ladder of nucleic acids: which residues get a rung, which atoms a rung takes,
 * and which base it is paired with. The reference is the duplex in 1bna.cif, read once through
 * duplex. Some tests examine its ladder as it stands, while others use copyResidue to place single
 * residues in new chains, so that one pairing rule can be varied at a time. The last tests build
 * bare rings and rungs by hand to try inputs without a usable base and the small geometric
 * helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"

namespace quib {
namespace {

using testing::AtomExtras;
using testing::StructureBuilder;

const std::filesystem::path fixtures(QUIB_TEST_FIXTURES);

const Structure& duplex() {
    // A function-local static is read on first use and lives until the program ends, so references
    // to it stay valid across tests.
    static const Structure s = StructureFile::read(fixtures / "mmcif" / "1bna.cif");
    return s;
}

// Looks up by author chain and number, the names used in the file, and returns the row that
// indexes residues. A result of -1 must not go on to atomOf or copyResidue, which use the row as
// an index unchecked.
std::int64_t rowOf(const Structure& s, const std::string& chain, std::int64_t number) {
    for (std::size_t r = 0; r < s.residues.size(); ++r)
        if (s.chains[std::size_t(s.residues[r].chainIndex)].authAsymID == chain && s.residues[r].authSeqID == number)
            return std::int64_t(r);
    return -1;
}

// Returns the first atom of that name whatever its alternate location, or nothing, so that a
// missing atom can itself be compared with an empty optional of a rung.
std::optional<Vec3> atomOf(const Structure& s, std::int64_t row, const std::string& name) {
    const Residue& res = s.residues[std::size_t(row)];
    for (std::int64_t a = res.atoms.lower; a < res.atoms.upper; ++a)
        if (s.atomName(a) == name) return s.atoms.position(std::size_t(a));
    return std::nullopt;
}

// Copies one residue of `from` into the builder as a new residue, with the
// given alternate location on every atom and the named atoms left out; a
// second conformer 'B' at the same place when asked.
void copyResidue(StructureBuilder& b, const Structure& from, std::int64_t row, std::int64_t number,
                 const std::vector<std::string>& leaveOut = {}, bool twoConformers = false) {
    const Residue& res = from.residues[std::size_t(row)];
    b.residue(res.compID, number);
    // One pass per conformer. The default string holds a single zero character, not nothing, so
    // the loop still runs once and writes atoms without an alternate location.
    for (const char alt : twoConformers ? std::string("AB") : std::string(1, '\0')) {
        for (std::int64_t a = res.atoms.lower; a < res.atoms.upper; ++a) {
            const std::string& name = from.atomName(a);
            if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
            const Vec3 p = from.atoms.position(std::size_t(a));
            // Carbon stands in for an atomic number that has no symbol.
            b.atom(name, Element::symbol(from.atoms.elementZ[std::size_t(a)]).value_or("C"), p.x, p.y, p.z,
                   AtomExtras{.altLoc = alt});
        }
    }
}

TEST(RibbonLadder, EachBaseOfTheDuplexPairsWithTheBaseAcross) {
    const Structure& s = duplex();
    const std::vector<RibbonRung> rungs = RibbonBuilder::ladder(s, std::nullopt);
    ASSERT_EQ(rungs.size(), 24u);
    for (const RibbonRung& rung : rungs) {
        const Residue& res = s.residues[std::size_t(rung.residueIndex)];
        SCOPED_TRACE(res.compID + std::to_string(*res.authSeqID));
        ASSERT_TRUE(rung.partner);
        // The strands are numbered 1..12 and 13..24 and run in opposite directions, so paired
        // numbers add up to 25: 1 goes with 24, and 5 with 20.
        EXPECT_EQ(s.residues[std::size_t(*rung.partner)].authSeqID, 25 - *res.authSeqID);
        EXPECT_NE(s.residues[std::size_t(*rung.partner)].chainIndex, res.chainIndex);
    }
}

TEST(RibbonLadder, RungsTakeTheirRingsAndAnchorsByBaseKind) {
    const Structure& s = duplex();
    for (const RibbonRung& rung : RibbonBuilder::ladder(s, std::nullopt)) {
        const std::int64_t row = rung.residueIndex;
        const Residue& res = s.residues[std::size_t(row)];
        SCOPED_TRACE(res.compID + std::to_string(*res.authSeqID));
        // Purines have two fused rings with 9 atoms and join the sugar through N9; the other bases
        // here have 6 and join through N1.
        const bool purine = res.compID == "DA" || res.compID == "DG";
        EXPECT_EQ(rung.base.ring.size(), purine ? 9u : 6u);
        EXPECT_EQ(rung.glycosidic, *atomOf(s, row, purine ? "N9" : "N1"));
        EXPECT_EQ(rung.anchor, *atomOf(s, row, "C1'"));
        EXPECT_EQ(rung.sugarAtom, *atomOf(s, row, "C3'"));
        ASSERT_TRUE(rung.sugar);
        EXPECT_EQ(rung.sugar->ring.size(), 5u);
        EXPECT_NEAR(norm(rung.base.planeNormal), 1, 1e-5);
        // Compares optionals, so a residue without a phosphorus must give a rung without
        // phosphate5 as well.
        EXPECT_EQ(rung.phosphate5, atomOf(s, row, "P"));
        // The 3' end of each strand (12 and 24) has no next phosphorus: its own O3' stands in.
        const bool strandEnd = *res.authSeqID == 12 || *res.authSeqID == 24;
        // The phosphorus on the 3' side belongs to the next residue, hence row + 1. At a strand's
        // end that row would be in the other strand or no nucleotide, so it is not looked up.
        EXPECT_EQ(rung.phosphate3, strandEnd ? atomOf(s, row, "O3'") : atomOf(s, row + 1, "P"));
        // With one side of the backbone missing, the point cannot be interpolated and the sugar
        // atom is used.
        if (!rung.phosphate5) {
            EXPECT_EQ(rung.backbonePoint(true), rung.sugarAtom);
        }
    }
}

TEST(RibbonLadder, PairsNeedTwoBondsOfOneConformer) {
    // DA5 and DT20 of the duplex, copied alone: two base hydrogen bonds
    // (N6-O4 and N1-N3). Leaving out O4 leaves one; a second conformer of
    // every atom at the same place must not count that one bond twice.
    const Structure& s = duplex();
    // The later tests reuse this pair as well, because its coordinates are known to give two
    // bonds.
    const std::int64_t a5 = rowOf(s, "A", 5), t20 = rowOf(s, "B", 20);
    struct Case {
        const char* what;
        std::vector<std::string> leaveOut;
        bool twoConformers;
        bool paired;
    };
    const Case cases[] = {
        {"two bonds", {}, false, true},
        {"two bonds, two conformers", {}, true, true},
        {"one bond", {"O4"}, false, false},
        {"one bond seen in two conformers", {"O4"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructureBuilder b;
        // Separate chains keep the two residues from counting as neighbours along a strand, so the
        // number of bonds alone decides.
        b.chain("A");
        copyResidue(b, s, a5, 5, {}, c.twoConformers);
        b.chain("B");
        copyResidue(b, s, t20, 20, c.leaveOut, c.twoConformers);
        const std::vector<RibbonRung> rungs = RibbonBuilder::ladder(b.build(), std::nullopt);
        ASSERT_EQ(rungs.size(), 2u);
        // Partners are residue rows in the new structure, not author numbers: the adenine is row 0
        // and the thymine row 1. The pairing has to be recorded on both sides.
        EXPECT_EQ(rungs[0].partner, c.paired ? std::optional<std::int32_t>(1) : std::nullopt);
        EXPECT_EQ(rungs[1].partner, c.paired ? std::optional<std::int32_t>(0) : std::nullopt);
    }
}

TEST(RibbonLadder, EqualBondCountsGoToTheLowerResidueAndNeighboursNeverPair) {
    // One thymine between two identical adenines in other chains: both offer
    // two bonds, and the lower residue row wins whichever side it is on.
    const Structure& s = duplex();
    const std::int64_t a5 = rowOf(s, "A", 5), t20 = rowOf(s, "B", 20);
    // Each (row, number) as the one residue of its own chain, A, B, C.
    const auto ladderOfChains = [&](std::initializer_list<std::pair<std::int64_t, std::int64_t>> residues) {
        StructureBuilder b;
        char id = 'A';
        for (const auto& [row, number] : residues) {
            b.chain(std::string(1, id++));
            copyResidue(b, s, row, number);
        }
        return RibbonBuilder::ladder(b.build(), std::nullopt);
    };
    {
        // The thymine is row 0 and the adenines, at identical coordinates, are rows 1 and 2.
        // Nothing but the row can break the tie.
        const std::vector<RibbonRung> rungs = ladderOfChains({{t20, 20}, {a5, 5}, {a5, 5}});
        ASSERT_EQ(rungs.size(), 3u);
        EXPECT_EQ(rungs[0].partner, 1);
    }
    {
        // Now the thymine comes last, which shows that the tie is settled by row even when both
        // candidates precede it.
        const std::vector<RibbonRung> rungs = ladderOfChains({{a5, 5}, {a5, 5}, {t20, 20}});
        ASSERT_EQ(rungs.size(), 3u);
        EXPECT_EQ(rungs[2].partner, 0);
    }
    {
        // The same pair as consecutive residues of one strand: stacked neighbours.
        StructureBuilder b;
        b.chain("A");
        // The coordinates are those that pair across chains, so it is only the consecutive numbers
        // 5 and 6 in one chain that prevent the match.
        copyResidue(b, s, a5, 5);
        copyResidue(b, s, t20, 6);
        const std::vector<RibbonRung> rungs = RibbonBuilder::ladder(b.build(), std::nullopt);
        ASSERT_EQ(rungs.size(), 2u);
        EXPECT_FALSE(rungs[0].partner);
        EXPECT_FALSE(rungs[1].partner);
    }
}

TEST(RibbonLadder, ResiduesWithoutAUsableBaseGetNoRung) {
    // A cytosine-like ring on a circle of radius 1.4 Å about (0, 0, 0) in z = 0.
    const std::vector<std::string> ring{"N1", "C2", "N3", "C4", "C5", "C6"};
    // extra adds atoms after the ring is complete; collinear puts the ring on a line instead of a
    // circle; rung is the expected outcome.
    struct Case {
        const char* what;
        std::function<void(StructureBuilder&)> extra;
        bool collinear;
        bool rung;
    };
    // The first case shows that this ring with C1' is enough for a rung, so the others fail for
    // their own reason: a CA marks an amino acid, and atoms on a line define no plane.
    const Case cases[] = {
        {"a ring and C1'", [](StructureBuilder&) {}, false, true},
        {"an amino acid's CA beside the ring", [](StructureBuilder& b) { b.atom("CA", "C", 5, 5, 5); }, false, false},
        {"ring atoms on a line", [](StructureBuilder&) {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructureBuilder b;
        b.chain("A");
        b.residue("DC", 1);
        b.atom("C1'", "C", -2.9f, 0, 0);
        for (std::size_t k = 0; k < ring.size(); ++k) {
            // Steps of π/3, or 60°, place the six atoms evenly around the circle, beginning with
            // N1 at (1.4, 0, 0).
            const float angle = float(k) * 1.0471976f;
            if (c.collinear)
                b.atom(ring[k], ring[k].substr(0, 1), float(k), 0, 0);
            else
                b.atom(ring[k], ring[k].substr(0, 1), 1.4f * std::cos(angle), 1.4f * std::sin(angle), 0);
        }
        c.extra(b);
        EXPECT_EQ(RibbonBuilder::ladder(b.build(), std::nullopt).size(), c.rung ? 1u : 0u);
    }
}

TEST(RibbonLadder, BackbonePointAndBlockOutline) {
    RibbonRung rung;
    // Both phosphates are still unset here. They are filled in one at a time to show that a single
    // one is not enough to leave the sugar atom.
    rung.sugarAtom = {9, 9, 9};
    EXPECT_EQ(rung.backbonePoint(true), rung.sugarAtom);
    rung.phosphate5 = Vec3{0, 0, 0};
    EXPECT_EQ(rung.backbonePoint(false), rung.sugarAtom);
    rung.phosphate3 = Vec3{3, 6, 0};
    // For true the point lies two thirds of the way from phosphate5 to phosphate3, for false
    // halfway. Two thirds has no exact float value, hence the tolerance, while the half is
    // compared exactly.
    EXPECT_NEAR(norm(rung.backbonePoint(true) - Vec3{2, 4, 0}), 0, 1e-5);
    EXPECT_EQ(rung.backbonePoint(false), (Vec3{1.5f, 3, 0}));

    // A tilted hexagon: the rectangle's corners lie in its plane and hold it.
    const Vec3 e1 = Vec3{1, 0, 1} / std::sqrt(2.0f), e2{0, 1, 0};
    RingPlate plate;
    plate.centre = {1, 2, 3};
    plate.planeNormal = cross(e1, e2);
    for (int k = 0; k < 6; ++k) {
        // The offset of 0.2 rad keeps the hexagon from lining up with e1 and e2.
        const float angle = float(k) * 1.0471976f + 0.2f;
        plate.ring.push_back(plate.centre + (1.4f * std::cos(angle)) * e1 + (1.4f * std::sin(angle)) * e2);
    }
    const std::vector<Vec3> corners = plate.blockOutline();
    ASSERT_EQ(corners.size(), 4u);
    for (const Vec3& q : corners) EXPECT_NEAR(dot(q - plate.centre, plate.planeNormal), 0, 1e-5);
    // Corners go round the rectangle, so 1 and 3 are both neighbours of corner 0, and these are
    // its two sides.
    const Vec3 u = corners[1] - corners[0], w = corners[3] - corners[0];
    EXPECT_NEAR(dot(u, w), 0, 1e-4);
    for (const Vec3& p : plate.ring) {
        // Coordinates along each side as a fraction of its length. A ring atom is inside when both
        // lie between 0 and 1, apart from rounding.
        const float pu = dot(p - corners[0], u) / dot(u, u), pw = dot(p - corners[0], w) / dot(w, w);
        EXPECT_GE(pu, -1e-5f);
        EXPECT_LE(pu, 1 + 1e-5f);
        EXPECT_GE(pw, -1e-5f);
        EXPECT_LE(pw, 1 + 1e-5f);
    }
    // Two atoms span no rectangle, so the outline is the ring itself.
    RingPlate two{{{0, 0, 0}, {1, 0, 0}}, {0.5f, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(two.blockOutline(), two.ring);
}

} // namespace
} // namespace quib
