/*
 * Checks ring detection on small synthetic molecules and then on protein files. The helpers
 * produce atoms and index-based bonds separately: polygon or naphthalene places the atoms,
 * molecule turns them into a one-residue Structure in the same order, and a BondTable over those
 * indices goes with a Selection into Rings::planar. Expected rings are compared as exact index
 * sequences, so the order of atoms and of bonds matters in every helper. Rings::measure is also
 * called directly, against centroid, normal and rms recomputed in the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/PlanarRings.hpp"
#include "QUIBData/Files/StructureFile.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

const std::string fixtures = QUIB_TEST_FIXTURES;

// An atom before it enters a Structure. An empty name asks molecule for a numbered one; the
// backbone test fills it in, because there the names decide the result.
struct Placed {
    std::string element;
    Vec3 at;
    std::string name = "";
};

// A regular polygon of k atoms of radius r about the origin in the xy plane,
// counter-clockwise, with z taken in turn from `puckers`.
std::vector<Placed> polygon(const std::vector<std::string>& elements, float r = 1.4f,
                            const std::vector<float>& puckers = {0}) {
    std::vector<Placed> out;
    const std::size_t k = elements.size();
    // Atom 0 lies at (r, 0) and the angle grows with i, which gives the counter-clockwise order.
    // For six atoms the side equals r, so the default gives 1.4 between neighbours. The puckers
    // are indexed modulo their count, so the list must not be empty; two values alternate up and
    // down around the ring.
    for (std::size_t i = 0; i < k; ++i) {
        const double angle = 2 * std::numbers::pi * double(i) / double(k);
        out.push_back(
            {elements[i], {float(r * std::cos(angle)), float(r * std::sin(angle)), puckers[i % puckers.size()]}});
    }
    return out;
}

std::vector<Bond> cycleBonds(std::int64_t first, std::int64_t count) {
    std::vector<Bond> out;
    // The modulo closes the cycle: first 6 and count 5 give 6-7, 7-8, 8-9, 9-10 and 10-6. Bonds
    // come out in ring order, which fixes which partner of the first atom is listed first.
    for (std::int64_t i = 0; i < count; ++i) out.emplace_back(first + i, first + (i + 1) % count, false);
    return out;
}

// One residue of the given entity holding the atoms, named A1, A2, ... unless named.
Structure molecule(const std::vector<Placed>& atoms, EntityType type = EntityType::nonPolymer,
                   std::string compID = "LIG") {
    StructureBuilder b;
    // The polymer kind is given only for a polymer entity; the other types get nullopt.
    b.entity("1", type,
             type == EntityType::polymer ? std::optional(PolymerKind(PolymerKind::polypeptide)) : std::nullopt);
    b.chain("A").residue(compID, 1);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const Placed& p = atoms[i];
        // Names count from 1 while bond indices count from 0, so atom 0 is A1.
        b.atom(p.name.empty() ? "A" + std::to_string(i + 1) : p.name, p.element, p.at.x, p.at.y, p.at.z);
    }
    return b.build();
}

// Keeps both the order of the rings and the order of atoms within each, so a comparison also pins
// the starting atom and the direction of travel.
std::vector<std::vector<std::int64_t>> ringAtoms(const std::vector<PlanarRing>& rings) {
    std::vector<std::vector<std::int64_t>> out;
    for (const PlanarRing& r : rings) out.push_back(r.atoms);
    return out;
}

// Naphthalene's ten carbons: atoms 0-5 one hexagon, 6-9 the far side of the other,
// sharing the bond 0-1 (on the y axis at x = 0).
std::vector<Placed> naphthalene() {
    // h is the horizontal half-width of a hexagon with side d, about 1.212 for 1.4. Atoms 1 and 2
    // then differ by 1.212 in x and 0.7 in y, which is again 1.4 apart.
    const float d = 1.4f, h = d * std::sqrt(3.f) / 2;
    return {{"C", {0, d / 2, 0}},      {"C", {0, -d / 2, 0}}, {"C", {-h, -d, 0}}, {"C", {-2 * h, -d / 2, 0}},
            {"C", {-2 * h, d / 2, 0}}, {"C", {-h, d, 0}},     {"C", {h, d, 0}},   {"C", {2 * h, d / 2, 0}},
            {"C", {2 * h, -d / 2, 0}}, {"C", {h, -d, 0}}};
}

std::vector<Bond> naphthaleneBonds() {
    std::vector<Bond> out = cycleBonds(0, 6);
    // Five bonds are enough for the second hexagon 0-6-7-8-9-1, since the closing bond 0-1 already
    // comes from the first cycle. Adding it here would list it twice.
    for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 1}})
        out.emplace_back(a, b, false);
    return out;
}

} // namespace

TEST(PlanarRings, OnlyFlatFiveAndSixRingsOfRingElementsAreFound) {
    const auto six = std::vector<std::string>(6, "C");
    struct Case {
        std::string name;
        std::vector<Placed> atoms;
        std::vector<Bond> bonds;
        // Atom indices taken out of an otherwise full selection.
        std::vector<std::int64_t> unselected;
        std::vector<std::vector<std::int64_t>> expected;
    };
    std::vector<Placed> twoRings = polygon(six);
    // The five-ring takes indices 6 to 10 and sits 10 along x from the hexagon, matching the bonds
    // that start at 6 below.
    for (const Placed& p : polygon({"N", "C", "S", "C", "O"})) twoRings.push_back({p.element, p.at + Vec3{10, 0, 0}});
    std::vector<Bond> twoRingBonds = cycleBonds(0, 6);
    for (const Bond& bond : cycleBonds(6, 5)) twoRingBonds.push_back(bond);
    // The chair's atoms each lie 0.25 off the mean plane, too far to count as flat. Naphthalene's
    // ten-atom outline is flat as well, so only its size rules it out. Its second ring reads 0, 1,
    // 9, 8, 7, 6 because bond 0-1 is listed before 0-6. The five collinear atoms enclose no area
    // and so define no normal.
    const std::vector<Case> cases{
        {"benzene", polygon(six), cycleBonds(0, 6), {}, {{0, 1, 2, 3, 4, 5}}},
        {"cyclohexane chair", polygon(six, 1.45f, {0.25f, -0.25f}), cycleBonds(0, 6), {}, {}},
        {"naphthalene, and no ten-ring",
         naphthalene(),
         naphthaleneBonds(),
         {},
         {{0, 1, 2, 3, 4, 5}, {0, 1, 9, 8, 7, 6}}},
        {"rings of N, O and S, by lowest atom", twoRings, twoRingBonds, {}, {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}},
        {"flat seven-ring", polygon(std::vector<std::string>(7, "C")), cycleBonds(0, 7), {}, {}},
        {"flat four-ring", polygon(std::vector<std::string>(4, "C")), cycleBonds(0, 4), {}, {}},
        {"a phosphorus in the ring", polygon({"C", "C", "P", "C", "C", "C"}), cycleBonds(0, 6), {}, {}},
        {"one ring atom not selected", polygon(six), cycleBonds(0, 6), {3}, {}},
        {"nothing selected", polygon(six), cycleBonds(0, 6), {0, 1, 2, 3, 4, 5}, {}},
        {"no bonds", polygon(six), {}, {}, {}},
        {"collinear five",
         {{"C", {0, 0, 0}}, {"C", {1, 0, 0}}, {"C", {2, 0, 0}}, {"C", {3, 0, 0}}, {"C", {4, 0, 0}}},
         cycleBonds(0, 5),
         {},
         {}},
    };
    for (const Case& c : cases) {
        const Structure s = molecule(c.atoms);
        Selection chosen = Selection::all(s.atomCount());
        // A ring needs all its atoms selected: removing atom 3 alone is enough to lose the benzene
        // ring.
        for (const std::int64_t atom : c.unselected) chosen.remove(atom);
        const auto rings = Rings::planar(s, BondTable(c.bonds, s.atomCount()), chosen);
        EXPECT_EQ(ringAtoms(rings), c.expected) << c.name;
        // Cases that expect no ring pass through here without a check; for the others, the input
        // is exactly flat, so the rms may hold only rounding error.
        for (const PlanarRing& r : rings) {
            EXPECT_NEAR(norm(r.normal), 1.f, 1e-6f) << c.name;
            EXPECT_LT(r.rms, 1e-5f) << c.name;
        }
    }
}

TEST(PlanarRings, RingOrderFollowsTheBondTableAndTheNormalFollowsTheRingOrder) {
    // The hexagon runs counter-clockwise seen from +z; which partner of atom 0
    // the table lists first decides the direction, and with it the normal's sign.
    const Structure s = molecule(polygon(std::vector<std::string>(6, "C")));
    std::vector<Bond> reversed = cycleBonds(0, 6);
    // Rotating through reverse iterators by one moves the last bond to the front and keeps the
    // rest in order: (5, 0), (0, 1), up to (4, 5). Atom 0 then meets partner 5 before partner 1,
    // though the set of bonds is unchanged.
    std::rotate(reversed.rbegin(), reversed.rbegin() + 1, reversed.rend()); // (5, 0) first
    struct Case {
        std::string name;
        std::vector<Bond> bonds;
        std::vector<std::int64_t> atoms;
        float normalZ;
    };
    const std::vector<Case> cases{
        {"1 listed first", cycleBonds(0, 6), {0, 1, 2, 3, 4, 5}, 1},
        {"5 listed first", reversed, {0, 5, 4, 3, 2, 1}, -1},
    };
    for (const Case& c : cases) {
        const auto rings = Rings::planar(s, BondTable(c.bonds, s.atomCount()), Selection::all(s.atomCount()));
        ASSERT_EQ(rings.size(), 1u) << c.name;
        EXPECT_EQ(rings[0].atoms, c.atoms) << c.name;
        EXPECT_NEAR(rings[0].normal.z, c.normalZ, 1e-6f) << c.name;
        EXPECT_NEAR(rings[0].centroid.x, 0, 1e-6f) << c.name;
        EXPECT_NEAR(rings[0].centroid.y, 0, 1e-6f) << c.name;
    }

    // A tilted, slightly bent ring against the plain sums written out.
    std::vector<Placed> bent = polygon({"C", "C", "N", "C", "C"}, 1.2f, {0.05f, -0.03f, 0.02f, 0.f, -0.04f});
    // A rotation about x with cosine 0.8 and sine 0.6, then a shift. Being rigid it keeps the bend
    // as it was, while the normal leaves the z axis and the centroid leaves the origin, so an
    // error in any component shows.
    for (Placed& p : bent)
        p.at = Vec3{p.at.x, p.at.y * 0.8f + p.at.z * 0.6f, p.at.z * 0.8f - p.at.y * 0.6f} + Vec3{3, -2, 7};
    const Structure t = molecule(bent);
    const auto measured = Rings::measure({0, 1, 2, 3, 4}, t);
    ASSERT_TRUE(measured);
    // Summed in double, so that rounding in the reference stays well below the 1e-5 tolerances.
    double c[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    for (const Placed& p : bent)
        for (int k = 0; k < 3; ++k) c[k] += p.at[std::size_t(k)] / 5.0;
    // Newell's method: each edge, including the one from atom 4 back to 0, adds its share to a
    // vector whose length is twice the enclosed area. A counter-clockwise ring seen from +z gets a
    // positive z component, so reversing the atoms flips the sign.
    for (std::size_t i = 0; i < 5; ++i) {
        const Vec3 a = bent[i].at, b = bent[(i + 1) % 5].at;
        n[0] += double(a.y - b.y) * (a.z + b.z);
        n[1] += double(a.z - b.z) * (a.x + b.x);
        n[2] += double(a.x - b.x) * (a.y + b.y);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double squares = 0;
    for (const Placed& p : bent) {
        // Signed distance of the atom from the plane through the centroid; dividing by length
        // makes the normal a unit vector.
        double d = 0;
        for (int k = 0; k < 3; ++k) d += n[k] / length * (p.at[std::size_t(k)] - c[k]);
        squares += d * d;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(measured->centroid[k], c[k], 1e-5);
        EXPECT_NEAR(measured->normal[k], n[k] / length, 1e-5);
    }
    EXPECT_NEAR(measured->rms, std::sqrt(squares / 5), 1e-5);
    // Makes sure the ring is really bent; with a flat one the rms comparison above would prove
    // little.
    EXPECT_GT(measured->rms, 0.01f);
    // Four atoms of the same ring, all present, are refused for their number alone.
    EXPECT_FALSE(Rings::measure({0, 1, 2, 3}, t));
}

TEST(PlanarRings, RingsThroughAPolymerBackboneAreLeftOut) {
    // A flat five-ring holding atoms named N and CA: the proline ring of a
    // protein, or a ligand that happens to use those names.
    std::vector<Placed> ring = polygon({"N", "C", "C", "C", "C"}, 1.2f);
    const std::vector<std::string> names{"N", "CA", "CB", "CG", "CD"};
    // Only the names change; the elements stay N, C, C, C, C, so the ring itself qualifies in each
    // case below.
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i].name = names[i];
    struct Case {
        std::string name;
        Structure structure;
        std::size_t expected;
    };
    Structure noEntity = molecule(ring, EntityType::polymer, "PRO");
    // The residue still refers to an entity that can no longer be looked up. Without proof that it
    // belongs to a polymer, its ring is kept.
    noEntity.entities.clear();
    std::vector<Placed> sideChainOnly = ring;
    sideChainOnly[0].name = "NE"; // no backbone name left in the ring
    sideChainOnly[1].name = "CE";
    // A ring is dropped only when both hold: the entity is a polymer and the ring contains
    // backbone names. Each of the last three cases breaks one of these conditions.
    const std::vector<Case> cases{
        {"proline of a polymer", molecule(ring, EntityType::polymer, "PRO"), 0},
        {"the same ring in a non-polymer", molecule(ring, EntityType::nonPolymer), 1},
        {"a residue whose entity is missing", noEntity, 1},
        {"a polymer ring without backbone names", molecule(sideChainOnly, EntityType::polymer, "HIS"), 1},
    };
    for (const Case& c : cases) {
        const Structure& s = c.structure;
        const auto rings = Rings::planar(s, BondTable(cycleBonds(0, 5), s.atomCount()), Selection::all(s.atomCount()));
        EXPECT_EQ(rings.size(), c.expected) << c.name;
    }
}

TEST(PlanarRings, InputOutsideTheStructureGivesNoRingAndNoFault) {
    const Structure benzene = molecule(polygon(std::vector<std::string>(6, "C")));
    const auto all = Selection::all(benzene.atomCount());
    const BondTable good(cycleBonds(0, 6), benzene.atomCount());

    // A selection and a table reaching past the atoms: a second hexagon 6-11 that has no atoms.
    std::vector<Bond> beyond = cycleBonds(0, 6);
    for (const Bond& bond : cycleBonds(6, 6)) beyond.push_back(bond);
    EXPECT_EQ(ringAtoms(Rings::planar(benzene, BondTable(beyond, 12), Selection::all(12))),
              (std::vector<std::vector<std::int64_t>>{{0, 1, 2, 3, 4, 5}}));

    // Partner lists naming atoms that do not exist, negative ones included.
    const BondTable wild({}, {0, 2, 4, 4, 4, 4, 4}, {1, 99, -7, 0});
    EXPECT_TRUE(Rings::planar(benzene, wild, Selection::all(64)).empty());

    // Fewer partner lists than atoms.
    EXPECT_TRUE(Rings::planar(benzene, BondTable(cycleBonds(0, 6), 3), all).empty());

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf}) {
        std::vector<Placed> atoms = polygon(std::vector<std::string>(6, "C"));
        // One bad coordinate in one atom must be enough to drop the ring. The bond table and
        // selection from above still fit, as the atom count is the same.
        atoms[2].at.z = bad;
        const Structure s = molecule(atoms);
        EXPECT_TRUE(Rings::planar(s, good, all).empty()) << bad;
    }
    // Five indices is an accepted ring size, so it is index 40, past the six atoms, that makes
    // this fail.
    EXPECT_FALSE(Rings::measure({0, 1, 2, 3, 40}, benzene));
    EXPECT_FALSE(Rings::closesOntoTheBackbone({-1, 40}, benzene));
}

TEST(PlanarRings, AromaticSideChainsOfRealProteins) {
    // Every Phe, Tyr and His ring and both rings of each Trp, and nothing else:
    // prolines lie on the backbone and the indole's nine-ring is too large.
    const std::map<std::string, std::size_t> perResidue{{"PHE", 1}, {"TYR", 1}, {"HIS", 1}, {"TRP", 2}};
    for (const std::string file : {"1ubq.cif", "1aki.cif", "1cbs.cif", "5i55.cif"}) {
        const Structure s = StructureFile::read(fixtures + "/mmcif/" + file);
        const BondTable bonds = BondInference::infer(s);
        std::size_t expected = 0;
        for (const Residue& r : s.residues) {
            const auto it = perResidue.find(r.compID);
            // Residues listed without any atoms have no ring to find and must not raise the
            // expected count.
            if (it != perResidue.end() && !r.atoms.isEmpty()) expected += it->second;
        }
        const auto rings = Rings::planar(s, bonds, Selection::all(s.atomCount()));
        std::size_t aromatic = 0;
        for (const PlanarRing& ring : rings) {
            const Residue& owner = s.residue(ring.atoms.front());
            // Adds 1 for a ring whose first atom belongs to one of the four residue names, so each
            // tryptophan contributes twice. Rings of other residues stay out of this count but
            // still go through the flatness and order checks.
            aromatic += perResidue.contains(owner.compID);
            EXPECT_LE(ring.rms, Rings::flatWithin) << file;
        }
        EXPECT_EQ(aromatic, expected) << file;
        // Equal first atoms are allowed, because fused rings can share their lowest atom, as both
        // naphthalene rings start at 0.
        for (std::size_t k = 1; k < rings.size(); ++k) EXPECT_LE(rings[k - 1].atoms[0], rings[k].atoms[0]) << file;
    }
}
