/*
 * Measures contacts, clashes, buried area and interaction kinds between two selections of atoms
 * and checks the pairs, values and record texts that result. Most cases run on tiny structures
 * built in code, so their distances can be worked out by hand; the 3pqr file serves for a
 * comparison with a plain search over every pair and for a buried area of realistic size. Expected
 * pairs are atom indices and so depend on the order in which atoms are given to the builder. The
 * fixed date passed to each measurement keeps the record texts the same from run to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/Contacts.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Element.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

using Pairs = std::vector<MeasuredPair>;
const std::string fixtures = QUIB_TEST_FIXTURES;
const std::string stamp = "2024-05-01";

Selection all(const Structure& s) { return Selection::all(s.atomCount()); }
Selection only(const Structure& s, std::initializer_list<std::int64_t> atoms) {
    return Selection(s.atomCount(), atoms);
}

// Goes from the atom to its residue and on to the chain of that residue, and compares the author's
// chain id.
Selection chain(const Structure& s, const std::string& id) {
    return SelectionOps::selection(
        s, [&](std::int64_t i) { return s.chains[std::size_t(s.residue(i).chainIndex)].authAsymID == id; });
}

// Two atoms along x; each in its own residue, in chains and at sequence numbers as given.
struct Two {
    // The defaults are two glycine CA atoms 3 Å apart in one chain, with sequence numbers far
    // enough apart not to count as neighbours. A case names only what it changes, and must do so
    // in the order of these fields, as designated initialisers require.
    std::string compA = "GLY", nameA = "CA", elementA = "C";
    std::string compB = "GLY", nameB = "CA", elementB = "C";
    float distance = 3;
    std::int64_t seqA = 1, seqB = 10;
    bool sameChain = true;
    // When this is set, compB, seqB and sameChain have no effect, because both atoms go into the
    // first residue.
    bool sameResidue = false;
};

// Atom 0 lies at the origin and atom 1 on the x axis, so the distance between them is exactly the
// float that was given.
Structure two(const Two& t) {
    StructureBuilder b;
    b.chain("A").residue(t.compA, t.seqA).atom(t.nameA, t.elementA, 0, 0, 0);
    if (!t.sameResidue) {
        // The chain has to be opened before the residue that belongs in it.
        if (!t.sameChain) b.chain("B");
        b.residue(t.compB, t.seqB);
    }
    b.atom(t.nameB, t.elementB, t.distance, 0, 0);
    return b.build();
}

// A phenylalanine CB and an aspartate OD1 of a chain, and a ligand whose C1 lies
// 3.8 Å from the CB and whose amine N1 lies 4.0 Å from the OD1.
Structure pocket() {
    // Indices follow the order of building: 0 is CB, 1 is OD1, 2 is C1, 3 is N1 and 4 is C2. C2
    // lies 1.47 Å from N1, a bond length, which gives the amine its carbon.
    StructureBuilder b;
    b.entity("1", EntityType::polymer).entity("2", EntityType::nonPolymer);
    b.chain("A", "1").residue("PHE", 10).atom("CB", "C", 0, 0, 0).residue("ASP", 11).atom("OD1", "O", 0, 10, 0);
    b.chain("B", "2")
        .residue("LIG", 1)
        .atom("C1", "C", 3.8f, 0, 0)
        .atom("N1", "N", 0, 10, 4)
        .atom("C2", "C", 0, 10, 5.47f);
    return b.build();
}

} // namespace

TEST(Contacts, VanDerWaalsContactsAndTheirEdges) {
    struct Case {
        std::string name;
        Two atoms;
        std::size_t pairs;
    };
    // The reach is the sum of both radii plus the tolerance, and the edge itself still counts: two
    // carbons reach 1.7 + 1.7 + 0.5 = 3.9 Å. Sulphur and oxygen reach 3.82 Å, so 3.8 is inside. At
    // the near end 0.1 Å is taken for a copy of the same atom, while 0.2 Å is a contact.
    const std::vector<Case> cases{
        {"carbons 3.9 Å apart touch", {.distance = 3.9f}, 1},
        {"carbons 3.91 Å apart do not", {.distance = 3.91f}, 0},
        {"sulphur and oxygen within 1.8 + 1.52 + 0.5", {.elementA = "S", .elementB = "O", .distance = 3.8f}, 1},
        {"an unknown element counts as 1.7 Å", {.elementA = "XX", .distance = 3.9f}, 1},
        {"atoms of one residue never", {.distance = 3, .sameResidue = true}, 0},
        {"coincident copies never", {.distance = 0.1f}, 0},
        {"just beyond coincident", {.distance = 0.2f}, 1},
        {"neighbours in sequence do touch", {.distance = 3.5f, .seqB = 2}, 1},
    };
    for (const Case& c : cases) {
        const Structure s = two(c.atoms);
        const MeasureResult r = Measure::contacts(s, only(s, {0}), only(s, {1}), Measure::contactTolerance, stamp);
        ASSERT_EQ(r.pairs.size(), c.pairs) << c.name;
        if (c.pairs) {
            EXPECT_EQ(r.pairs[0], (MeasuredPair{0, 1, c.atoms.distance, false})) << c.name;
        }
    }
}

TEST(Contacts, EachPairOnceLowerIndexFirst) {
    const Structure s = two({.distance = 3.5f});
    struct Case {
        std::string name;
        Selection a, b;
        std::size_t pairs;
    };
    // When both selections hold both atoms, the pair can be met from either end and must still
    // come out once. Searching from atom 1 gives {0, 1} as well, so the order in a pair does not
    // tell which selection an atom came from.
    const std::vector<Case> cases{
        {"both atoms in both selections", all(s), all(s), 1},
        {"found from the second atom", only(s, {1}), only(s, {0}), 1},
        {"nothing to meet", all(s), Selection(s.atomCount()), 0},
        {"nothing to search from", Selection(s.atomCount()), all(s), 0},
    };
    for (const Case& c : cases) {
        const MeasureResult r = Measure::contacts(s, c.a, c.b, 0.5f, stamp);
        ASSERT_EQ(r.pairs.size(), c.pairs) << c.name;
        if (c.pairs) {
            EXPECT_EQ(r.pairs[0], (MeasuredPair{0, 1, 3.5f, false})) << c.name;
        }
    }
}

TEST(Contacts, MatchAnAllPairsSearchOnAReceptorAndItsPeptide) {
    const Structure s = StructureFile::read(fixtures + "/mmcif/3pqr.cif");
    const Selection receptor = chain(s, "A"), peptide = chain(s, "B");
    // The peptide goes in first here, while the loop below starts from the receptor; the pairs
    // must not depend on that.
    const MeasureResult r = Measure::contacts(s, peptide, receptor, 0.5f, stamp);

    Pairs expected;
    const auto& t = s.atoms;
    for (std::int64_t i : receptor.atomIndices())
        for (std::int64_t j : peptide.atomIndices()) {
            // Atoms of one residue are left out, as in the measurement itself.
            if (t.residueIndex[std::size_t(i)] == t.residueIndex[std::size_t(j)]) continue;
            // Kept in float throughout, because the pairs are compared for exact equality with
            // their distances; a calculation in double could differ in the last digits.
            const float dx = t.x[std::size_t(j)] - t.x[std::size_t(i)], dy = t.y[std::size_t(j)] - t.y[std::size_t(i)],
                        dz = t.z[std::size_t(j)] - t.z[std::size_t(i)];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The radii are added before the tolerance. Float sums depend on their grouping, and a
            // pair right at the edge could otherwise fall on the other side.
            const float reach =
                0.5f + (Element::radius(t.elementZ[std::size_t(i)]) + Element::radius(t.elementZ[std::size_t(j)]));
            if (d > 0.1f && d <= reach) expected.push_back({std::min(i, j), std::max(i, j), d, false});
        }
    // Lower atom first, then the higher one, which is the order contacts() returns.
    std::sort(expected.begin(), expected.end(),
              [](const MeasuredPair& p, const MeasuredPair& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
    // Makes sure that the comparison below is not between two empty or nearly empty lists.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(r.pairs, expected);
}

TEST(Contacts, Clashes) {
    struct Case {
        std::string name;
        Two atoms;
        std::size_t pairs;
    };
    // Two carbons overlap by 3.4 Å minus their distance, and the overlap must exceed 0.4: 2.99 Å
    // gives 0.41 and clashes, 3.0 Å gives 0.4 and does not. Within a chain, residues with the same
    // or the next number are left out, so the first cases use number 3. The proline N overlaps the
    // O by 3.07 - 2.6 = 0.47 and has no hydrogen to excuse it.
    const std::vector<Case> cases{
        {"carbons 2.99 Å apart, two residues apart", {.distance = 2.99f, .seqB = 3}, 1},
        {"exactly at the threshold", {.distance = 3.0f, .seqB = 3}, 0},
        {"next residue in the chain", {.distance = 2.5f, .seqB = 2}, 0},
        {"same number, another residue of the chain", {.distance = 2.5f, .seqB = 1}, 0},
        {"the same numbers in another chain", {.distance = 2.5f, .seqB = 2, .sameChain = false}, 1},
        {"atoms of one residue", {.distance = 2.5f, .sameResidue = true}, 0},
        {"coincident copies", {.distance = 0.05f, .sameChain = false}, 0},
        // N of one chain and O of another, 2.6 Å apart: overlap 3.07 - 2.6 but a hydrogen bond.
        {"a backbone N and O that hydrogen-bond",
         {.nameA = "N", .elementA = "N", .nameB = "O", .elementB = "O", .distance = 2.6f, .sameChain = false},
         0},
        {"the same O the other way round",
         {.nameA = "O", .elementA = "O", .nameB = "N", .elementB = "N", .distance = 2.6f, .sameChain = false},
         0},
        {"a proline N donates nothing",
         {.compA = "PRO",
          .nameA = "N",
          .elementA = "N",
          .nameB = "O",
          .elementB = "O",
          .distance = 2.6f,
          .sameChain = false},
         1},
        {"a carbon in the N's place",
         {.nameA = "CB", .nameB = "O", .elementB = "O", .distance = 2.6f, .sameChain = false},
         1},
    };
    for (const Case& c : cases) {
        const Structure s = two(c.atoms);
        const MeasureResult r = Measure::clashes(s, all(s), all(s), Measure::clashOverlap, stamp);
        EXPECT_EQ(r.pairs.size(), c.pairs) << c.name;
    }
}

TEST(Contacts, NoClashAcrossADisulphide) {
    // Two cysteines of different chains whose CB atoms overlap; only the SG–SG
    // distance differs between the cases.
    const auto cysteines = [](float sulphurX) {
        return StructureBuilder()
            .chain("A")
            .residue("CYS", 10)
            .atom("CB", "C", 0, 0, 0)
            .atom("SG", "S", 0, 1.8f, 0)
            .chain("B")
            .residue("CYS", 40)
            .atom("CB", "C", 2.9f, 0, 0)
            .atom("SG", "S", sulphurX, 1.8f, 0)
            .build();
    };
    // The CB atoms are 2.9 Å apart in both structures, an overlap of 0.5 that would clash on its
    // own. At 2.04 Å the sulphurs are bonded, which clears the other close pairs of the two
    // residues too; at 2.6 Å they are not.
    const Structure bridged = cysteines(2.04f), apart = cysteines(2.6f);
    EXPECT_TRUE(Measure::clashes(bridged, all(bridged), all(bridged), 0.4f, stamp).pairs.empty());
    const Pairs found = Measure::clashes(apart, all(apart), all(apart), 0.4f, stamp).pairs;
    // The sulphurs overlap as well in this structure, so the test looks for the CB pair, atoms 0
    // and 2, and does not fix the whole list.
    EXPECT_NE(std::find_if(found.begin(), found.end(), [](const MeasuredPair& p) { return p.a == 0 && p.b == 2; }),
              found.end());
}

TEST(Contacts, CriteriaAndReports) {
    const Structure s = two({.distance = 3.5f});
    struct Case {
        MeasureResult result;
        std::string frozenRecord;
    };
    // Lengths are printed with one decimal, so a tolerance of 1 reads 1.0, and the noun stays
    // plural even for a count of 1. scoped() adds its text at the end of the criteria.
    const std::vector<Case> cases{
        {Measure::contacts(s, all(s), all(s), 0.5f, stamp),
         "1 contacts \u00B7 van der Waals contact within 0.5 \u00C5"},
        {Measure::contacts(s, all(s), all(s), 1, stamp), "1 contacts \u00B7 van der Waals contact within 1.0 \u00C5"},
        {Measure::clashes(s, all(s), all(s), 0.4f, stamp),
         "0 clashes \u00B7 van der Waals overlap > 0.4 \u00C5, excluding bonded, 1-3 and hydrogen-bonded pairs"},
        {Measure::buriedArea(s, only(s, {0}), only(s, {1}), 256, stamp).scoped("chain A"),
         "total area buried on both sides, probe 1.4 \u00C5, 256 points, solvent excluded, chain A"},
        {Measure::buriedArea(s, only(s, {0}), only(s, {1}), 100, stamp),
         "total area buried on both sides, probe 1.4 \u00C5, 100 points, solvent excluded"},
    };
    for (const Case& c : cases) {
        const std::string record = c.result.frozenRecord();
        // The separator is a space, a middle dot and a space. The dot takes two bytes in UTF-8, so
        // the text after the separator begins 4 bytes on.
        if (c.result.kind == MeasureKind::buriedArea) {
            // The value leads; what follows is fixed.
            EXPECT_EQ(record.substr(record.find(" \u00B7 ") + 4), c.frozenRecord);
            // The unit must stand directly in front of a separator, after the value.
            EXPECT_NE(record.find(" \u00C5\u00B2 \u00B7 "), std::string::npos) << record;
        } else {
            EXPECT_EQ(record, c.frozenRecord);
        }
        EXPECT_EQ(c.result.frozen, stamp);
        EXPECT_TRUE(c.result.subject.empty());
        EXPECT_TRUE(c.result.endpoints.empty());
    }
    EXPECT_EQ(Measure::contacts(s, all(s), all(s), 0.5f, stamp).report(),
              "   -> 1 contacts \u00B7 van der Waals contact within 0.5 \u00C5         [frozen 2024-05-01]");
}

TEST(Contacts, BuriedArea) {
    const Structure pair = two({.distance = 3, .sameChain = false});
    // Area of one carbon with the other left out of the calculation. Both atoms are carbons, so
    // this one number serves for either of them.
    const float full = ShrakeRupley::compute(pair, 256, 1.4f, false, only(pair, {0})).total();
    const SASA together = ShrakeRupley::compute(pair, 256, 1.4f, false, std::nullopt);
    const Structure far = two({.distance = 30});
    // Two atoms at the same place but in different models, which must not cover each other.
    const Structure ensemble = StructureBuilder()
                                   .residue("GLY", 1)
                                   .atom("CA", "C", 0, 0, 0)
                                   .residue("GLY", 2)
                                   .atom("CA", "C", 0, 0, 0, {.model = 2})
                                   .build();
    struct Case {
        std::string name;
        const Structure& structure;
        Selection a, b;
        float expected;
    };
    // The buried area is the area of each side alone, added up, less the area of both together. A
    // selection with itself therefore gives 2T - T = T, and with an empty side the two terms
    // cancel to 0. At 30 Å the carbons are far beyond 2 × (1.7 + 1.4) = 6.2 Å, where their probe
    // spheres would meet. Selection(1, {0}) covers fewer atoms than the structure has and must
    // still work.
    const std::vector<Case> cases{
        {"a subject with itself keeps its whole area", pair, all(pair), all(pair), together.total()},
        {"one atom with itself", pair, only(pair, {0}), only(pair, {0}), full},
        {"two overlapping carbons", pair, only(pair, {0}), only(pair, {1}), 2 * full - together.total()},
        {"far apart", far, only(far, {0}), only(far, {1}), 0},
        {"nothing on one side", pair, all(pair), Selection(pair.atomCount()), 0},
        {"nothing at all", pair, Selection(), Selection(), 0},
        {"a narrower selection on one side", pair, Selection(1, {0}), only(pair, {1}), 2 * full - together.total()},
        {"copies in different models bury nothing", ensemble, only(ensemble, {0}), only(ensemble, {1}), 0},
    };
    for (const Case& c : cases) {
        const MeasureResult r = Measure::buriedArea(c.structure, c.a, c.b, 256, stamp);
        EXPECT_EQ(r.kind, MeasureKind::buriedArea) << c.name;
        ASSERT_TRUE(r.value) << c.name;
        EXPECT_NEAR(*r.value, c.expected, 1e-3f) << c.name;
        EXPECT_TRUE(r.pairs.empty()) << c.name;
    }
    // Shows that the overlapping carbons really bury something, so a measurement that returned 0
    // would fail the cases above.
    EXPECT_GT(2 * full - together.total(), 10.f);

    const Structure s = StructureFile::read(fixtures + "/mmcif/3pqr.cif");
    const MeasureResult ab = Measure::buriedArea(s, chain(s, "A"), chain(s, "B"), 256, stamp);
    const MeasureResult ba = Measure::buriedArea(s, chain(s, "B"), chain(s, "A"), 256, stamp);
    ASSERT_TRUE(ab.value && ba.value);
    // Exact equality: swapping the sides must not even change the rounding.
    EXPECT_EQ(*ab.value, *ba.value);
    EXPECT_GT(*ab.value, 500.f); // the Gα peptide sits deep in the receptor
}

TEST(Contacts, InteractionKindsFromTheProfile) {
    const Structure s = pocket();
    // The ligand's three atoms are the subject and the two protein atoms the environment.
    const Selection subject = only(s, {2, 3, 4}), environment = only(s, {0, 1});
    const std::string salt = "charged N/O \u2264 5.5 \u00C5, side chains only, closest per residue pair";

    struct Case {
        MeasureKind kind;
        bool present;
        Pairs pairs;
        std::string criteria;
    };
    // Here the subject's atom comes first, as in {2, 0}, where contacts() would put the lower
    // index first. A kind may have no result, or a result with no pairs: without water, water
    // bridges are still reported and the criteria give the reason. N1 and OD1 at 4.0 Å are within
    // 5.5 for a salt bridge but beyond 3.5 for a hydrogen bond. The interactions kind joins the
    // pairs of the single kinds and names only those that found some.
    const std::vector<Case> cases{
        {MeasureKind::hydrogenBonds, true, {}, "donor–acceptor ≤ 3.5 Å, D–H···A ≥ 120°"},
        {MeasureKind::hydrophobic, true, {{2, 0, 3.8f, false}}, "C···C ≤ 4.0 Å, closest per residue pair"},
        {MeasureKind::saltBridges, true, {{3, 1, 4.0f, false}}, salt},
        {MeasureKind::waterBridges, true, {}, "no water in this model"},
        {MeasureKind::piStacking, false, {}, ""}, // no ring: the kind has no count
        {MeasureKind::distance, false, {}, ""},
        {MeasureKind::interactions,
         true,
         {{2, 0, 3.8f, false}, {3, 1, 4.0f, false}},
         "PLIP criteria, per kind \u2014 1 hydrophobic, 1 salt bridges"},
    };
    for (const Case& c : cases) {
        const std::optional<MeasureResult> r = Measure::interaction(s, c.kind, subject, environment, stamp);
        ASSERT_EQ(r.has_value(), c.present) << c.kind.rawValue();
        // An absent result was expected here, and there is nothing further to compare.
        if (!r) continue;
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->pairs, c.pairs) << c.kind.rawValue();
        EXPECT_EQ(r->criteria, c.criteria);
        EXPECT_FALSE(r->value);
        EXPECT_EQ(r->frozen, stamp);
    }
    EXPECT_EQ(Measure::interaction(s, MeasureKind::waterBridges, subject, environment, stamp)->frozenRecord(),
              "0 water bridges \u00B7 no water in this model");
}

TEST(Contacts, InteractionsSummaryWhenNothingCounts) {
    const Structure s = pocket();
    struct Case {
        std::string name;
        Selection subject;
        std::optional<std::string> criteria;
    };
    // Finding nothing differs from having nothing to look from: C2 gives a result with no pairs
    // and a summary of the kinds tried, while an empty subject gives no result.
    const std::vector<Case> cases{
        // The ligand's C2 alone is out of reach of the chain; the ring kinds have no count.
        {"every computable kind zero", only(s, {4}), "PLIP criteria, per kind \u2014 none of 6 PLIP kinds"},
        {"an empty subject", only(s, {}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = Measure::interaction(s, MeasureKind::interactions, c.subject, only(s, {0, 1}), stamp);
        ASSERT_EQ(r.has_value(), c.criteria.has_value()) << c.name;
        if (r) {
            EXPECT_EQ(r->criteria, *c.criteria) << c.name;
            EXPECT_EQ(r->frozenRecord(), "0 interactions \u00B7 " + *c.criteria);
        }
    }
}
