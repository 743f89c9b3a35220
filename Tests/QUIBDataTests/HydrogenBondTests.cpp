#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/HydrogenBonds.hpp"

using namespace quib;
using quib::testing::AtomExtras;
using quib::testing::StructureBuilder;

namespace {

const std::string bare = "donor\u2013acceptor \u2264 3.5 \u00C5, D\u2013H\u00B7\u00B7\u00B7A \u2265 120\u00B0";
const std::string viaAntecedent = "; 1 of 1 via antecedent angle \u2265 90\u00B0 (hydrogen not determinate)";
const std::string ligandClause = "; ligand N/O taken as donor and acceptor (CCD not consulted)";

constexpr double degrees = std::numbers::pi / 180;

Selection everything(const Structure& s) { return Selection::all(s.atomCount()); }

// A serine whose OG sits at the origin with its CB at `angle` degrees from
// the +x axis, and an aspartate whose OD1 lies on +x at `distance`.
Structure serineAndAspartate(double angle, float distance) {
    StructureBuilder b;
    b.chain("A");
    b.residue("SER", 10);
    b.atom("CB", "C", float(1.43 * std::cos(angle * degrees)), float(1.43 * std::sin(angle * degrees)), 0);
    b.atom("OG", "O", 0, 0, 0);
    b.residue("ASP", 40);
    b.atom("OD1", "O", distance, 0, 0);
    return b.build();
}

struct Amide {
    bool proline = false;
    bool chainBreak = false; // the preceding C 2.5 Å from N instead of 1.33 Å
};

// A backbone N at the origin whose amide hydrogen points along +x (placed
// from the carbonyl of the residue before), and one acceptor O at `distance`
// from N with the angle N–H···O at the hydrogen of `angle` degrees. The
// acceptor is a residue of its own, numbered `acceptorNumber`, in chain A or B.
Structure amideAndCarbonyl(double angle, double distance, Amide amide = {}, std::int64_t acceptorNumber = 9,
                           const std::string& acceptorChain = "A") {
    // From H at (1, 0, 0) the acceptor lies at H + t·(cos φ, sin φ) with φ = 180° − angle.
    const double phi = (180 - angle) * degrees, c = std::cos(phi);
    const double t = -c + std::sqrt(c * c - 1 + distance * distance);
    StructureBuilder b;
    b.chain("A");
    b.residue("GLY", 1);
    const float cx = amide.chainBreak ? -1.25f : -0.665f, cy = amide.chainBreak ? -2.165f : -1.152f;
    b.atom("C", "C", cx, cy, 0);
    b.atom("O", "O", cx - 1.23f, cy, 0);
    b.residue(amide.proline ? "PRO" : "ALA", 2);
    b.atom("N", "N", 0, 0, 0);
    if (acceptorChain != "A") b.chain(acceptorChain);
    b.residue("GLY", acceptorNumber);
    b.atom("O", "O", float(1 + t * std::cos(phi)), float(t * std::sin(phi)), 0);
    return b.build();
}

} // namespace

TEST(HydrogenBond, SideChainDonorsAreJudgedByTheAngleAtTheDonor) {
    struct Case {
        const char* what;
        std::function<Structure()> make;
        std::size_t pairs;
    };
    const Case cases[] = {
        {"antecedent angle 100°", [] { return serineAndAspartate(180 - 80, 2.9f); }, 1},
        {"antecedent angle exactly 90°", [] { return serineAndAspartate(90, 2.9f); }, 1},
        {"antecedent angle 80°", [] { return serineAndAspartate(80, 2.9f); }, 0},
        {"each alternate OG hangs from its own CB",
         [] {
             // Location A points its CB almost at the acceptor; only B's CB is
             // well placed, and B's OG is far away.
             StructureBuilder b;
             b.chain("A");
             b.residue("SER", 10);
             b.atom("CB", "C", 1.24f, 0.715f, 0, {.altLoc = 'A'});
             b.atom("CB", "C", -1.43f, 0, 0, {.altLoc = 'B'});
             b.atom("OG", "O", 0, 0, 0, {.altLoc = 'A'});
             b.atom("OG", "O", 0, 20, 0, {.altLoc = 'B'});
             b.residue("ASP", 40);
             b.atom("OD1", "O", 2.9f, 0, 0);
             return b.build();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Structure s = c.make();
        const IndexRange ser = s.residues[0].atoms;
        Selection serine(s.atomCount());
        for (std::int64_t a = ser.lower; a < ser.upper; ++a) serine.insert(a);
        const Selection aspartate(s.atomCount(), {s.atomCount() - 1});
        const MeasureResult r = Measure::hydrogenBonds(s, serine, aspartate, "2024-05-01");
        ASSERT_EQ(r.pairs.size(), c.pairs);
        EXPECT_EQ(r.kind, MeasureKind::hydrogenBonds);
        EXPECT_FALSE(r.value);
        EXPECT_EQ(r.frozen, "2024-05-01");
        if (c.pairs == 0) {
            EXPECT_EQ(r.frozenRecord(), "0 bonds \u00B7 " + bare);
            continue;
        }
        // OD1 accepts only; the serine donates.
        EXPECT_EQ(r.pairs[0], (MeasuredPair{1, 2, 2.9f, false}));
        EXPECT_EQ(r.criteria, bare + viaAntecedent);
        EXPECT_EQ(r.frozenRecord(), "1 bond \u00B7 " + bare + viaAntecedent);
        // The selections in the other order find the same bond.
        EXPECT_EQ(Measure::hydrogenBonds(s, aspartate, serine, "").pairs, r.pairs);
    }
}

TEST(HydrogenBond, DistanceBoundsAndSymmetricPairs) {
    // Waters donate and accept, with no antecedent: distance alone decides.
    struct Case {
        float distance;
        std::size_t pairs;
    };
    const Case cases[] = {{1.5f, 0}, {1.51f, 1}, {2.7f, 1}, {3.5f, 1}, {3.51f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        StructureBuilder b;
        b.residue("HOH", 1).hetatm("O", "O", 0, 0, 0);
        b.residue("HOH", 2).hetatm("O", "O", c.distance, 0, 0);
        const Structure s = b.build();
        const MeasureResult r = Measure::hydrogenBonds(s, everything(s), everything(s), "");
        ASSERT_EQ(r.pairs.size(), c.pairs);
        // Found from both atoms and in both directions, kept once, the first found donating.
        if (c.pairs) {
            EXPECT_EQ(r.pairs[0], (MeasuredPair{0, 1, c.distance, false}));
        }
    }
}

TEST(HydrogenBond, BackboneAmideIsJudgedAtItsPlacedHydrogen) {
    struct Case {
        const char* what;
        Structure structure;
        std::size_t pairs;
        bool usedHydrogen;
    };
    const Case cases[] = {
        {"D–H···A 121°", amideAndCarbonyl(121, 2.9), 1, true},
        {"D–H···A 119°", amideAndCarbonyl(119, 2.9), 0, false},
        {"proline N is no donor", amideAndCarbonyl(170, 2.9, {.proline = true}), 0, false},
        {"carbonyl of the next residue", amideAndCarbonyl(170, 2.9, {}, 3), 0, false},
        {"carbonyl two residues on", amideAndCarbonyl(170, 2.9, {}, 4), 1, true},
        {"same numbers in another chain", amideAndCarbonyl(170, 2.9, {}, 3, "B"), 1, true},
        // Across a chain break the carbonyl before is not this N's neighbour,
        // so no hydrogen is placed from it and distance alone decides.
        {"D–H···A 119° after a chain break", amideAndCarbonyl(119, 2.9, {.chainBreak = true}), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Structure& s = c.structure;
        const Selection nitrogen(s.atomCount(), {2}), oxygen(s.atomCount(), {3});
        const MeasureResult r = Measure::hydrogenBonds(s, nitrogen, oxygen, "");
        ASSERT_EQ(r.pairs.size(), c.pairs);
        if (c.pairs == 0) continue;
        EXPECT_EQ(r.pairs[0].a, 2);
        EXPECT_EQ(r.pairs[0].b, 3);
        EXPECT_NEAR(r.pairs[0].value, 2.9f, 1e-5f);
        EXPECT_EQ(r.pairs[0].usedHydrogen, c.usedHydrogen);
        EXPECT_EQ(r.criteria, c.usedHydrogen ? bare : bare + viaAntecedent);
    }
    EXPECT_EQ(Measure::BackboneGeometry(amideAndCarbonyl(170, 2.9)).amideHydrogens.count(1), 1u);
    EXPECT_EQ(Measure::BackboneGeometry(amideAndCarbonyl(170, 2.9, {.chainBreak = true})).amideHydrogens.count(1), 0u);
}

TEST(HydrogenBond, LigandNitrogenAndOxygenAreBothDonorAndAcceptor) {
    StructureBuilder b;
    b.residue("GLY", 5).atom("O", "O", 0, 0, 0);
    b.residue("LIG", 301).hetatm("N9", "N", 3, 0, 0).hetatm("C8", "C", 4, 0, 0);
    const Structure s = b.build();
    const MeasureResult r =
        Measure::hydrogenBonds(s, Selection(s.atomCount(), {1, 2}), Selection(s.atomCount(), {0}), "");
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0], (MeasuredPair{1, 0, 3.f, false}));
    EXPECT_EQ(r.criteria, bare + ligandClause + viaAntecedent);
}

TEST(HydrogenBond, APairJudgedAtAHydrogenOutranksItsReverse) {
    // In an unknown component every N and O both donates and accepts, and an
    // N after a bonded carbonyl still gets an amide hydrogen. The ligand O1,
    // listed first, is found donating to that N on distance alone before the
    // N is found donating back at its hydrogen; the second judgement stays.
    StructureBuilder b;
    b.chain("A");
    b.residue("LIG", 1).hetatm("O1", "O", 2.9f, 0.2f, 0);
    b.residue("LIG", 2).hetatm("C", "C", -0.665f, -1.152f, 0).hetatm("O", "O", -1.895f, -1.152f, 0);
    b.residue("LIG", 3).hetatm("N", "N", 0, 0, 0);
    const Structure s = b.build();
    const Selection o1(s.atomCount(), {0}), n(s.atomCount(), {3});
    const MeasureResult r = Measure::hydrogenBonds(s, o1, n, "");
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0].a, 3);
    EXPECT_EQ(r.pairs[0].b, 0);
    EXPECT_TRUE(r.pairs[0].usedHydrogen);
    EXPECT_EQ(r.criteria, bare + ligandClause);
}

TEST(HydrogenBond, NucleotideRowsJoinBaseAndSugarSets) {
    const HBondChemistry::Table t = HBondChemistry::nucleotide({"a"}, {"g"}, {"c"}, {"t"}, {"s"});
    EXPECT_EQ(t.size(), 15u);
    EXPECT_EQ(t.at("URA"), (HBondChemistry::NameSet{"t", "s"}));
    EXPECT_EQ(t.at("DG"), (HBondChemistry::NameSet{"g", "s"}));
    EXPECT_EQ(HBondChemistry::donors().at("U"), (HBondChemistry::NameSet{"N3", "O2'"}));
    EXPECT_TRUE(HBondChemistry::acceptors().at("DA").count("OP1"));
}
