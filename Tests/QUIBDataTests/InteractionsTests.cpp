/*
 * Checks the contacts found between a subject, mostly a ligand, and its environment: what counts,
 * what is reported and in which words. Most tests build a few atoms at chosen distances, run the
 * full profile or one kind's function on two selections, and compare counts, atom indices,
 * distances and texts. Atom indices follow the order in which atoms are added to the builder, so
 * the expected numbers depend on that order. Ring tests hand in centroids and normals directly
 * instead of building rings. The last test runs a real entry and compares the profile with the
 * separate measures it draws on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/HydrogenBonds.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

const std::string fixtures = QUIB_TEST_FIXTURES;

// A selection is made for a structure's atom count, so one built here fits only structures of that
// size.
Selection only(const Structure& s, std::vector<std::int64_t> atoms) { return Selection(s.atomCount(), atoms); }

// A builder with a protein entity "1", a ligand entity "2" and a water entity "3".
StructureBuilder entities() {
    // The numbers are fixed because split() recognises the ligand by entity "2" alone, and the
    // tests pass "1", "2" or "3" when opening a chain.
    StructureBuilder b;
    b.entity("1", EntityType::polymer).entity("2", EntityType::nonPolymer).entity("3", EntityType::water);
    return b;
}

// One atom of a protein residue in chain A, then one atom of ligand LIG 1 in chain B.
struct Facing {
    std::string residue;
    std::int64_t number;
    std::string atom, element;
    Vec3 at;
    std::string ligandAtom, ligandElement;
    Vec3 ligandAt;
};
// The residue's atom gets index 0 and the ligand's index 1, which the tests rely on. The builder
// is returned unfinished with chain B's ligand still open, so a caller can add atoms to it, from
// index 2, or open another chain.
StructureBuilder facing(const Facing& f, const std::string& entity = "1") {
    StructureBuilder b = entities();
    b.chain("A", entity).residue(f.residue, f.number).atom(f.atom, f.element, f.at.x, f.at.y, f.at.z);
    b.chain("B", "2").residue("LIG", 1).atom(f.ligandAtom, f.ligandElement, f.ligandAt.x, f.ligandAt.y, f.ligandAt.z);
    return b;
}

// The atoms of the ligand residues (entity "2") and the rest.
struct Sides {
    // Between them the two hold each atom of the structure exactly once.
    Selection subject, environment;
};
Sides split(const Structure& s) {
    Sides out{Selection(s.atomCount()), Selection(s.atomCount())};
    for (std::int64_t i = 0; i < s.atomCount(); ++i)
        (s.residue(i).entityID == "2" ? out.subject : out.environment).insert(i);
    return out;
}

// Returns a reference into the caller's vector. Given a temporary, the result must be copied or
// used within the same expression, as the tests do. An unknown name throws, so a renamed kind
// fails with its name.
const Interactions::Kind& kindNamed(const std::vector<Interactions::Kind>& kinds, const std::string& name) {
    for (const Interactions::Kind& k : kinds)
        if (k.name == name) return k;
    throw std::runtime_error("no kind " + name);
}

std::vector<Interactions::Kind> profileOf(const Structure& s) {
    const Sides sides = split(s);
    return Interactions::profile(s, sides.subject, sides.environment);
}

PlanarRing ring(std::vector<std::int64_t> atoms, Vec3 centroid, Vec3 normal) {
    return {std::move(atoms), centroid, normal, 0};
}

} // namespace

TEST(Interactions, KindsCriteriaAndNotesWordForWord) {
    // A ligand carbon beside a protein carbon: no ring, no cation, no water.
    const Facing beside{"GLY", 5, "CA", "C", {0, 0, 0}, "C1", "C", {3.9f, 0, 0}};
    const Structure dry = facing(beside).build();
    // A count of 0 means the kind was looked for and not found; an empty count means it could not
    // be looked for, and the note then says why.
    struct Expected {
        std::string name;
        std::optional<std::int64_t> count;
        std::string criteria;
        std::optional<std::string> note;
    };
    // The order matters as well as the wording, because the profile's kinds are compared by
    // position. The two carbons are 3.9 Å apart, within the 4.0 Å limit, so hydrophobic alone
    // counts 1.
    const std::vector<Expected> expected{
        {"hydrogen bonds",
         0,
         "donor\u2013acceptor \u2264 3.5 \u00C5, D\u2013H\u00B7\u00B7\u00B7A \u2265 120\u00B0",
         {}},
        {"hydrophobic", 1, "C\u00B7\u00B7\u00B7C \u2264 4.0 \u00C5, closest per residue pair", {}},
        {"salt bridges", 0, "charged N/O \u2264 5.5 \u00C5, side chains only, closest per residue pair", {}},
        {"metal coordination", 0, "metal\u00B7\u00B7\u00B7N/O/S \u2264 2.8 \u00C5", {}},
        {"halogen bonds", 0, "Cl/Br/I\u00B7\u00B7\u00B7N/O \u2264 4.0 \u00C5", {}},
        {"water bridges", 0, "no water in this model", {}},
        {"\u03C0-stacking",
         {},
         "planar 5- or 6-rings, centroids \u2264 5.5 \u00C5, offset \u2264 2.0 \u00C5, planes \u2264 30\u00B0 "
         "(parallel) or \u2265 50\u00B0 (T-shaped)",
         "no planar ring in the subject"},
        {"\u03C0-cation",
         {},
         "cation to ring centroid \u2264 6.0 \u00C5, offset \u2264 2.0 \u00C5",
         "no planar ring here"},
    };
    const std::vector<Interactions::Kind> kinds = profileOf(dry);
    // Stops here on a different number of kinds, since the loop would otherwise index past the
    // shorter list.
    ASSERT_EQ(kinds.size(), expected.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        EXPECT_EQ(kinds[k].name, expected[k].name);
        EXPECT_EQ(kinds[k].count, expected[k].count) << expected[k].name;
        EXPECT_EQ(kinds[k].criteria, expected[k].criteria) << expected[k].name;
        EXPECT_EQ(kinds[k].note, expected[k].note) << expected[k].name;
    }
    // The id is the kind, the subject atom and the environment atom. The ligand carbon was added
    // second, hence 1 before 0.
    EXPECT_EQ(kinds[1].contacts.front().id(), "hydrophobic|1|0");
    EXPECT_EQ(kinds[1].residues, std::vector<std::string>{"residue 5 of chain A"});

    // An empty subject gives no kinds at all; a water anywhere changes the bridges' criteria.
    EXPECT_TRUE(Interactions::profile(dry, only(dry, {}), only(dry, {0})).empty());
    // The water stands at (40, 40, 40), far from both sides, so it bridges nothing; its presence
    // alone changes the text.
    StructureBuilder withWater = facing(beside);
    const Structure wet = withWater.chain("W", "3").residue("HOH", 301).atom("O", "O", 40, 40, 40).build();
    EXPECT_EQ(kindNamed(profileOf(wet), "water bridges").criteria, "a water hydrogen-bonded to both sides");

    // The ring kinds' other notes.
    const std::vector<PlanarRing> one{ring({0}, {0, 0, 0}, {0, 0, 1})};
    EXPECT_EQ(Interactions::piStacking(dry, one, {}).note, "no planar ring in the environment");
    // With no ring on either side the subject's note is the one given.
    EXPECT_EQ(Interactions::piStacking(dry, {}, {}).note, "no planar ring in the subject");
    // There is a ring here, so the missing cation becomes the reason: the selections hold only a
    // ligand carbon and a glycine CA.
    const Interactions::Kind noCation = Interactions::piCation(dry, one, {}, only(dry, {1}), only(dry, {0}));
    EXPECT_EQ(noCation.note, "no lysine, arginine or metal cation here");
    EXPECT_EQ(noCation.count, std::nullopt);
}

TEST(Interactions, AtomPairBoundsAreInclusive) {
    // The subject atom at the origin; the environment atom `d` along x.
    struct Case {
        std::string kind;
        std::string ligandAtom, ligandElement;
        std::string residue, atom, element;
        float d;
        std::int64_t count;
        std::optional<std::string> detail = std::nullopt;
    };
    // The rows come mostly in pairs, one at the limit and one 0.0001 Å beyond it. The others hold
    // a distance well inside the limit and change the atoms instead, so that only the chemistry
    // can refuse them: a backbone oxygen, a second metal, a fluorine.
    const std::vector<Case> cases{
        {"hydrophobic", "C1", "C", "GLY", "CA", "C", 4.0f, 1},
        {"hydrophobic", "C1", "C", "GLY", "CA", "C", 4.0001f, 0},
        {"salt bridges", "N1", "N", "ASP", "OD1", "O", 5.5f, 1, "ligand cation"},
        {"salt bridges", "N1", "N", "ASP", "OD1", "O", 5.5001f, 0},
        {"salt bridges", "N1", "N", "GLY", "O", "O", 4.0f, 0}, // backbone oxygens carry no charge
        {"metal coordination", "ZN", "ZN", "HIS", "NE2", "N", 2.8f, 1},
        {"metal coordination", "ZN", "ZN", "HIS", "NE2", "N", 2.8001f, 0},
        {"metal coordination", "ZN", "ZN", "MG", "MG", "MG", 2.5f, 0}, // two metals
        {"metal coordination", "O1", "O", "MG", "MG", "MG", 2.2f, 1},  // the environment's ion
        {"halogen bonds", "CL1", "CL", "GLY", "O", "O", 4.0f, 1},
        {"halogen bonds", "CL1", "CL", "GLY", "O", "O", 4.0001f, 0},
        {"halogen bonds", "F1", "F", "GLY", "O", "O", 3.0f, 0},
    };
    for (const Case& c : cases) {
        // The ligand atom sits at the origin and the other on the x axis, so their separation is d
        // itself with no rounding from a subtraction. The magnesium goes into entity "2", as it is
        // no part of a polymer.
        StructureBuilder b = facing({c.residue, 7, c.atom, c.element, {c.d, 0, 0}, c.ligandAtom, c.ligandElement, {}},
                                    c.residue == "MG" ? "2" : "1");
        // The ligand nitrogen hangs from a saturated carbon, which makes it an amine.
        if (c.ligandElement == "N") b.atom("C9", "C", -1.47f, 0, 0);
        const Structure s = b.build();
        // The selections are given by index because split() would put the magnesium on the
        // ligand's side. The added carbon, index 2, is in neither selection and serves only as a
        // bonded neighbour.
        const Interactions::Kind k = kindNamed(Interactions::profile(s, only(s, {1}), only(s, {0})), c.kind);
        const std::string what = c.kind + " " + c.atom + " at " + std::to_string(c.d);
        ASSERT_EQ(k.count, c.count) << what;
        // A case without contacts ends here, as front() on an empty vector is undefined.
        if (c.count == 0) continue;
        EXPECT_EQ(k.contacts.front().subjectAtoms, std::vector<std::int64_t>{1}) << what;
        EXPECT_EQ(k.contacts.front().environmentAtoms, std::vector<std::int64_t>{0}) << what;
        EXPECT_EQ(k.contacts.front().distance, c.d) << what;
        // Only the salt bridge has a detail, which says that the charge on the ligand's side is
        // positive; for the other kinds it must be empty.
        EXPECT_EQ(k.contacts.front().detail, c.detail) << what;
    }
}

TEST(Interactions, ClosestContactPerResiduePairKeepsItsPlace) {
    // Ligand C1 meets the phenylalanine's CB at 3.8 Å before C2 meets its CG at 3.6 Å.
    const Structure s = entities()
                            .chain("A", "1")
                            .residue("PHE", 12)
                            .atom("CB", "C", 0, 0, 0)
                            .atom("CG", "C", 0, 10, 0)
                            .residue("ALA", 13)
                            .atom("CB", "C", 0, 20, 0)
                            .chain("B", "2")
                            .residue("LIG", 1)
                            .atom("C1", "C", 3.8f, 0, 0)
                            .atom("C2", "C", 3.6f, 10, 0)
                            .atom("C3", "C", 3.9f, 20, 0)
                            .build();
    const Interactions::Kind k = kindNamed(profileOf(s), "hydrophobic");
    // Three pairs lie within 4.0 Å but only two residue pairs: ligand with 12 and ligand with 13.
    // For residue 12, C2 at 3.6 Å replaces C1 at 3.8 Å and stands first; C3 at 3.9 Å follows for
    // residue 13. The rows lie 10 Å apart, so no other atoms meet.
    ASSERT_EQ(k.count, 2);
    EXPECT_EQ(k.contacts[0].subjectAtoms, std::vector<std::int64_t>{4});
    EXPECT_EQ(k.contacts[0].distance, 3.6f);
    EXPECT_EQ(k.contacts[1].subjectAtoms, std::vector<std::int64_t>{5});
    EXPECT_EQ(k.residues, (std::vector<std::string>{"residue 12 of chain A", "residue 13 of chain A"}));
}

// Only charged groups make salt bridges: waters, ethers and carbonyls do not.
TEST(Interactions, ChargesFromGroupsBondsAndDefinitions) {
    struct Atom {
        std::string name, element;
        Vec3 at;
    };
    // One group of atoms, the name of the atom to ask about and the charge expected of it. The
    // formal charges are empty unless a case supplies a definition.
    struct Case {
        std::string name;
        std::string residue, entity;
        std::vector<Atom> atoms;
        std::string atom;
        int charge;
        Interactions::FormalCharges formal = {};
    };
    // Both oxygens lie about 1.29 Å from C2 and have no other neighbour, which makes the pair a
    // carboxylate.
    const std::vector<Atom> acetate{{"C1", "C", {0, 0, 0}},
                                    {"C2", "C", {1.52f, 0, 0}},
                                    {"O1", "O", {2.2f, 1.1f, 0}},
                                    {"O2", "O", {2.2f, -1.1f, 0}}};
    // The extra carbon is 1.4 Å from O2 and turns it into an ether oxygen. O1 has not moved, yet
    // it must lose its charge as well, so the answer depends on the whole group.
    std::vector<Atom> ester = acetate;
    ester.push_back({"C3", "C", {3.6f, -1.1f, 0}});
    // t is the bond length and u its share across the axis, since sin 109.47° is 0.943 and the
    // cosine is -1/3. The first oxygen stands at height t, the other three at -t/3, turned 120°
    // from each other by the factors -1/2 and ±0.866.
    const float t = 1.52f, u = 0.943f * 1.52f; // a tetrahedron about the origin
    // C1 lies about 1.37 Å from O4, so O4 bridges to carbon and is neutral while the terminal O1
    // keeps its charge.
    const std::vector<Atom> phosphate{{"P", "P", {0, 0, 0}},
                                      {"O1", "O", {0, 0, t}},
                                      {"O2", "O", {u, 0, -t / 3}},
                                      {"O3", "O", {-u / 2, 0.866f * u, -t / 3}},
                                      {"O4", "O", {-u / 2, -0.866f * u, -t / 3}},
                                      {"C1", "C", {-u / 2 - 0.9f, -0.866f * u - 0.9f, -t / 3 - 0.5f}}};
    const std::vector<Atom> sulfate{{"S", "S", {0, 0, 0}},
                                    {"O1", "O", {0, 0, t}},
                                    {"O2", "O", {u, 0, -t / 3}},
                                    {"O3", "O", {-u / 2, 0.866f * u, -t / 3}},
                                    {"O4", "O", {-u / 2, -0.866f * u, -t / 3}}};
    // Entries 3 and 4 are the sulfate's last two oxygens. Carbons take their places, moved out by
    // 1.18 to 1.52 × 1.18 ≈ 1.79 Å, a usual S–C length. Two terminal oxygens remain, but they
    // carry no charge.
    std::vector<Atom> sulfone = sulfate;
    sulfone[3] = {"C3", "C", {-u / 2 * 1.18f, 0.866f * u * 1.18f, -t / 3 * 1.18f}};
    sulfone[4] = {"C4", "C", {-u / 2 * 1.18f, -0.866f * u * 1.18f, -t / 3 * 1.18f}};
    const std::vector<Atom> ethylamine{
        {"N1", "N", {0, 0, 0}}, {"C1", "C", {1.47f, 0, 0}}, {"C2", "C", {2.0f, 1.42f, 0}}};
    // The nitrogen has one carbon neighbour, as in ethylamine, but at 1.33 Å instead of 1.47 Å and
    // on a carbon that also holds an oxygen; it must come out neutral.
    const std::vector<Atom> acetamide{{"N1", "N", {0, 0, 0}},
                                      {"C1", "C", {1.33f, 0, 0}},
                                      {"O1", "O", {1.95f, 1.08f, 0}},
                                      {"C2", "C", {2.1f, -1.3f, 0}}};
    // Three nitrogens surround one carbon at 1.33 Å. N1 also bears a carbon, and the cases ask for
    // a charge on it as well as on the bare N2.
    const std::vector<Atom> guanidine{{"C", "C", {0, 0, 0}},
                                      {"N1", "N", {1.33f, 0, 0}},
                                      {"N2", "N", {-0.665f, 1.152f, 0}},
                                      {"N3", "N", {-0.665f, -1.152f, 0}},
                                      {"C1", "C", {2.05f, 1.25f, 0}}};
    // Only the nitrogen and its two ring neighbours, 1.34 Å away and 120° apart. From the geometry
    // it is neutral; the same atoms give +1 once a definition for LIG names N1 as charged.
    const std::vector<Atom> pyridinium{
        {"N1", "N", {0, 0, 0}}, {"C1", "C", {1.34f, 0, 0}}, {"C2", "C", {-0.67f, 1.16f, 0}}};
    // A single unbonded oxygen used under several residue names and entities, always with charge
    // 0.
    const std::vector<Atom> lone{{"O", "O", {0, 0, 0}}};
    // Aspartate and lysine need just one atom each, because residue and atom name settle the
    // charge there; the lysine sits in the ligand entity to show that the entity does not matter.
    const std::vector<Case> cases{
        {"carboxylate oxygen", "LIG", "2", acetate, "O1", -1},
        {"ester carbonyl oxygen", "LIG", "2", ester, "O1", 0},
        {"ether oxygen", "LIG", "2", ester, "O2", 0},
        {"phosphate oxygen", "LIG", "2", phosphate, "O1", -1},
        {"phosphate ester oxygen", "LIG", "2", phosphate, "O4", 0},
        {"sulfate oxygen", "LIG", "2", sulfate, "O2", -1},
        {"sulfone oxygen", "LIG", "2", sulfone, "O1", 0},
        {"amine nitrogen", "LIG", "2", ethylamine, "N1", 1},
        {"amide nitrogen", "LIG", "2", acetamide, "N1", 0},
        {"guanidine nitrogen", "LIG", "2", guanidine, "N2", 1},
        {"substituted guanidine nitrogen", "LIG", "2", guanidine, "N1", 1},
        {"aromatic nitrogen", "LIG", "2", pyridinium, "N1", 0},
        {"aromatic nitrogen charged by its definition", "LIG", "2", pyridinium, "N1", 1, {{"LIG", {{"N1", 1}}}}},
        {"water oxygen", "HOH", "3", lone, "O", 0},
        {"water oxygen of a ligand entity", "HOH", "2", lone, "O", 0},
        {"a lone ligand oxygen", "LIG", "2", lone, "O", 0},
        {"backbone oxygen", "GLY", "1", lone, "O", 0},
        {"aspartate oxygen", "ASP", "1", {{"OD1", "O", {0, 0, 0}}}, "OD1", -1},
        {"lysine nitrogen, any entity", "LYS", "2", {{"NZ", "N", {0, 0, 0}}}, "NZ", 1},
    };
    for (const Case& c : cases) {
        StructureBuilder b = entities();
        b.chain("A", c.entity).residue(c.residue, 1);
        // The count before an atom is added is the index that atom will get, so it must be read
        // ahead of the atom() call below. If no name matched, the index would stay at -1.
        std::int64_t index = -1;
        for (const Atom& a : c.atoms) {
            if (a.name == c.atom) index = b.atomCount();
            b.atom(a.name, a.element, a.at.x, a.at.y, a.at.z);
        }
        const Structure s = b.build();
        EXPECT_EQ(Interactions::charge(s, BondInference::infer(s), index, c.formal), c.charge) << c.name;
    }

    // In a profile: a water of the environment beside a ligand amine is no salt bridge.
    const Structure s = entities()
                            .chain("B", "2")
                            .residue("LIG", 1)
                            .atom("N1", "N", 0, 0, 0)
                            .atom("C1", "C", 1.47f, 0, 0)
                            .chain("W", "3")
                            .residue("HOH", 301)
                            .atom("O", "O", -3, 0, 0)
                            .build();
    // The oxygen is 3 Å from the nitrogen, well inside 5.5 Å, and an amine nitrogen is charged, so
    // the empty result can only come from the water having no charge.
    EXPECT_TRUE(Interactions::charged(s, only(s, {0, 1}), only(s, {2})).empty());
}

TEST(Interactions, HydrogenBondResiduesAreTheEnvironments) {
    // The lysine donates to the ligand oxygen: the donor leads the contact, the lysine is the residue.
    const Structure s = facing({"LYS", 30, "NZ", "N", {0, 0, 0}, "O1", "O", {3, 0, 0}}).build();
    const Interactions::Kind k = kindNamed(profileOf(s), "hydrogen bonds");
    ASSERT_EQ(k.count, 1);
    // For hydrogen bonds the first list holds the donor, whichever side it is on. Here that is the
    // lysine, atom 0, although the ligand is the subject.
    EXPECT_EQ(k.contacts[0].subjectAtoms, std::vector<std::int64_t>{0});
    EXPECT_EQ(k.contacts[0].environmentAtoms, std::vector<std::int64_t>{1});
    // The built atoms include no hydrogens, so there is no D–H···A angle to test and the pair is
    // accepted on its 3 Å between heavy atoms.
    EXPECT_EQ(k.contacts[0].detail, "heavy-atom fallback");
    // The residue list does not follow donor and acceptor: it names the environment's residue even
    // when that residue donates.
    EXPECT_EQ(k.residues, std::vector<std::string>{"residue 30 of chain A"});
}

TEST(Interactions, WaterBridgesNeedOneWaterTouchingBothSides) {
    struct Case {
        std::string name;
        std::function<void(StructureBuilder&)> waters;
        std::int64_t count;
        std::vector<std::string> details, residues;
    };
    // The serine's oxygen is at x = 5.6 and the ligand's at 0, so a water at 2.8 reaches both. In
    // the last case water 301 is 2.8 Å from the ligand but about 6.3 Å from the serine, and 302 is
    // too far from either, so a path through both waters must not count.
    const std::vector<Case> cases{
        {"one water between",
         [](StructureBuilder& b) { b.residue("HOH", 301).atom("O", "O", 2.8f, 0, 0); },
         1,
         {"via residue 301 of chain W"},
         {"residue 301 of chain W"}},
        {"a water without a number",
         [](StructureBuilder& b) { b.residue("HOH").atom("O", "O", 2.8f, 0, 0); },
         1,
         {"via a water"},
         {}},
        {"a chain of two waters",
         [](StructureBuilder& b) {
             b.residue("HOH", 301).atom("O", "O", 0, 2.8f, 0).residue("HOH", 302).atom("O", "O", 0, 5.6f, 0);
         },
         0,
         {},
         {}},
    };
    for (const Case& c : cases) {
        StructureBuilder b = facing({"SER", 20, "OG", "O", {5.6f, 0, 0}, "O1", "O", {0, 0, 0}});
        // Chain W is opened first because the case's function adds only residues and atoms, which
        // go to the chain opened last.
        b.chain("W", "3");
        c.waters(b);
        const Structure s = b.build();
        const Interactions::Kind k = kindNamed(profileOf(s), "water bridges");
        EXPECT_EQ(k.count, c.count) << c.name;
        std::vector<std::string> details;
        // Both legs are 2.8 Å, and 5.6f is exactly twice 2.8f, so the distance can be compared
        // without a tolerance.
        for (const Interactions::Contact& contact : k.contacts) {
            details.push_back(contact.detail.value_or(""));
            EXPECT_EQ(contact.subjectAtoms, std::vector<std::int64_t>{1});
            EXPECT_EQ(contact.environmentAtoms, std::vector<std::int64_t>{0});
            EXPECT_EQ(contact.distance, 2.8f);
        }
        EXPECT_EQ(details, c.details) << c.name;
        // Bridges list the water, not the serine it reaches. A water with no residue number still
        // counts as a contact but adds no residue.
        EXPECT_EQ(k.residues, c.residues) << c.name;
        EXPECT_EQ(k, Interactions::waterBridges(s, split(s).subject, split(s).environment)) << c.name;
    }
}

TEST(Interactions, StackingByDistanceOffsetAndAngle) {
    // Both atoms lie at the origin and only lend the rings an index and a residue; the distances
    // come from the centroids below.
    const Structure s = entities()
                            .chain("A", "1")
                            .residue("TYR", 50)
                            .atom("CG", "C", 0, 0, 0)
                            .chain("B", "2")
                            .residue("LIG", 1)
                            .atom("C1", "C", 0, 0, 0)
                            .build();
    const auto degrees = [](float a) { return a * std::numbers::pi_v<float> / 180; };
    // A unit normal turned by the angle from z towards x. At 40° it is about (0.64, 0, 0.77),
    // which makes 40° with the first ring's normal (0, 0, 1).
    const auto tilted = [&](float a) { return Vec3{std::sin(degrees(a)), 0, std::cos(degrees(a))}; };
    struct Case {
        std::string name;
        Vec3 centroid, normal;
        std::optional<std::string> detail; // none: no contact
    };
    // Each refusal fails one criterion alone. The shift of 2.5 Å leaves the centroids 4.3 Å apart,
    // within 5.5 Å, but exceeds the 2.0 Å offset; at 5.6 Å only the distance is too long; at 40°
    // the planes fall in the gap between 30° and 50°.
    const std::vector<Case> cases{
        {"parallel, stacked", {0, 0, 3.8f}, {0, 0, 1}, "parallel, centroids"},
        {"parallel, shifted 1.5 Å", {1.5f, 0, 3.5f}, {0, 0, 1}, "parallel, centroids"},
        {"parallel, shifted 2.5 Å", {2.5f, 0, 3.5f}, {0, 0, 1}, std::nullopt},
        {"too far", {0, 0, 5.6f}, {0, 0, 1}, std::nullopt},
        {"planes at 40°", {0, 0, 5}, tilted(40), std::nullopt},
        {"planes at 55°", {0, 0, 5}, tilted(55), "T-shaped, centroids"},
        {"planes at 25°", {0, 0, 5}, tilted(25), "parallel, centroids"},
    };
    for (const Case& c : cases) {
        const Interactions::Kind k =
            Interactions::piStacking(s, {ring({1}, {0, 0, 0}, {0, 0, 1})}, {ring({0}, c.centroid, c.normal)});
        // With a ring on each side there is no note, even if nothing stacks: the count is then 0
        // and not empty.
        EXPECT_EQ(k.note, std::nullopt);
        ASSERT_EQ(k.count, c.detail ? 1 : 0) << c.name;
        if (!c.detail) continue;
        EXPECT_EQ(k.contacts[0].detail, c.detail) << c.name;
        EXPECT_EQ(k.contacts[0].id(), "\u03C0-stacking|1|0");
        EXPECT_FLOAT_EQ(k.contacts[0].distance, norm(c.centroid));
        // Stacking names both rings' residues, the subject's first, unlike the atom-pair kinds,
        // which name the environment's alone.
        EXPECT_EQ(k.residues, (std::vector<std::string>{"residue 1 of chain B", "residue 50 of chain A"}));
    }
}

TEST(Interactions, CationsOverRingsOnEitherSide) {
    // Atoms: TYR ring stand-in 0, LYS NZ 1, ARG NH1 2, ligand ring stand-in 3, zinc 4.
    const Structure s = entities()
                            .chain("A", "1")
                            .residue("TYR", 50)
                            .atom("CG", "C", 10, 0, 0)
                            .residue("LYS", 60)
                            .atom("NZ", "N", 0.3f, 0, 4.5f)
                            .residue("ARG", 70)
                            .atom("NH1", "N", 0, 0, 3)
                            .chain("B", "2")
                            .residue("LIG", 1)
                            .atom("C1", "C", 0, 0, 0)
                            .residue("ZN", 2)
                            .atom("ZN", "ZN", 10, 0, 3)
                            .build();
    // The rings lie 10 Å apart, so each has its own cations: the lysine and arginine nitrogens
    // stand above the ligand's ring, the zinc 3 Å above the tyrosine's.
    const PlanarRing ligandRing = ring({3}, {0, 0, 0}, {0, 0, 1}), tyrosine = ring({0}, {10, 0, 0}, {0, 0, 1});
    // The arginine's NH1 is nearer, at 3 Å, yet the one contact is the lysine's, 0.3 Å off the
    // axis and 4.5 Å up, so √(0.09 + 20.25) ≈ 4.51 Å away.
    const Interactions::Kind lysine = Interactions::piCation(s, {ligandRing}, {}, only(s, {3}), only(s, {1, 2}));
    ASSERT_EQ(lysine.count, 1);
    EXPECT_EQ(lysine.contacts[0].id(), "\u03C0-cation|3|1");
    EXPECT_EQ(lysine.contacts[0].detail, "ring on the subject, centroid to cation");
    EXPECT_FLOAT_EQ(lysine.contacts[0].distance, std::sqrt(0.09f + 20.25f));
    EXPECT_EQ(lysine.residues, (std::vector<std::string>{"residue 1 of chain B", "residue 60 of chain A"}));

    // An arginine counts by its CZ, never its NH1.
    EXPECT_EQ(Interactions::piCation(s, {ligandRing}, {}, only(s, {3}), only(s, {2})).note,
              "no lysine, arginine or metal cation here");

    // The sides are swapped here: the cation belongs to the subject and the ring to the
    // environment. The id still puts the subject's atom first, so 4 for the zinc and then 0 for
    // the ring.
    const Interactions::Kind zinc = Interactions::piCation(s, {}, {tyrosine}, only(s, {4}), only(s, {0}));
    ASSERT_EQ(zinc.count, 1);
    EXPECT_EQ(zinc.contacts[0].id(), "\u03C0-cation|4|0");
    EXPECT_EQ(zinc.contacts[0].detail, "cation on the subject, centroid to cation");
    // Asked of the whole structure, only the lysine's NZ and the zinc are returned; the arginine's
    // NH1, atom 2, is passed over.
    EXPECT_EQ(Interactions::cations(s, Selection::all(s.atomCount())), (std::vector<std::int64_t>{1, 4}));
}

// The retinoic acid of 1cbs against its protein and waters: the measures the
// profile shares with other callers give what they give alone.
TEST(Interactions, ProfileOfRetinoicAcidIn1cbs) {
    const Structure s = StructureFile::read(fixtures + "/mmcif/1cbs.cif");
    Selection ligand(s.atomCount()), rest(s.atomCount());
    // The rest takes in the waters as well as the protein, which the water bridges and the check
    // on salt-bridge partners need.
    for (std::int64_t i = 0; i < s.atomCount(); ++i) (s.residue(i).compID == "REA" ? ligand : rest).insert(i);
    const std::vector<Interactions::Kind> kinds = Interactions::profile(s, ligand, rest);
    // The fixed positions used below, 0, 2 and 5, are hydrogen bonds, salt bridges and water
    // bridges in the order pinned by the first test.
    ASSERT_EQ(kinds.size(), 8u);

    // The same measure called on its own. Pairs are compared one by one, so the profile must keep
    // their order and put the donor or acceptor on the same side.
    const MeasureResult direct = Measure::hydrogenBonds(s, ligand, rest, Aligner::today());
    const Interactions::Kind& hbonds = kinds[0];
    ASSERT_EQ(hbonds.contacts.size(), direct.pairs.size());
    EXPECT_GT(hbonds.count, 0);
    EXPECT_EQ(hbonds.criteria, direct.criteria);
    for (std::size_t k = 0; k < direct.pairs.size(); ++k) {
        EXPECT_EQ(hbonds.contacts[k].subjectAtoms, std::vector<std::int64_t>{direct.pairs[k].a});
        EXPECT_EQ(hbonds.contacts[k].environmentAtoms, std::vector<std::int64_t>{direct.pairs[k].b});
    }
    // Takes the first selected atom's residue, so the ligand must be present in the entry and must
    // have a phrase.
    const std::string ownResidue = *ResiduePhrase::of(s.atoms.residueIndex[std::size_t(ligand.atomIndices()[0])], s);
    // The two ring kinds are left out because they name both partners' residues, the ligand's own
    // among them.
    for (const Interactions::Kind& k : kinds)
        if (k.name != "\u03C0-stacking" && k.name != "\u03C0-cation") {
            EXPECT_EQ(std::count(k.residues.begin(), k.residues.end(), ownResidue), 0) << k.name;
        }

    // The carboxylate meets an arginine; no water is ever a salt-bridge partner.
    const Interactions::Kind& salt = kinds[2];
    // Asserted first, since the loop over the contacts below would pass without checking anything
    // if there were none.
    ASSERT_GT(salt.count, 0);
    const auto partner = [&](const Interactions::Contact& c) { return s.residue(c.environmentAtoms[0]).compID; };
    EXPECT_TRUE(std::any_of(salt.contacts.begin(), salt.contacts.end(),
                            [&](const Interactions::Contact& c) { return partner(c) == "ARG"; }));
    for (const Interactions::Contact& c : salt.contacts) {
        // The counterpart of "ligand cation" above: each charged atom on the ligand's side must be
        // negative.
        EXPECT_EQ(c.detail, "ligand anion");
        EXPECT_NE(partner(c), "HOH");
    }
    // charged() returns only the contacts, so just those are compared, while waterBridges()
    // returns a whole kind with its criteria and residues.
    EXPECT_EQ(salt.contacts, Interactions::charged(s, ligand, rest));
    EXPECT_EQ(kinds[5], Interactions::waterBridges(s, ligand, rest));
}
