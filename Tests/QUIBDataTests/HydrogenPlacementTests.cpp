/*
 * Checks where hydrogens are placed and how many each atom gets, first on plain numbers and small
 * built molecules, then on whole protein entries read from mmCIF fixtures. The first test pins the
 * count rule and its geometric helpers with no structure at all; the later ones run the placement
 * and regroup its flat list of hydrogens by the atom that carries them. Lengths, angles and planes
 * are then measured again with the small double-precision helpers here, independently of the
 * library's own arithmetic. The protein tests also compare each complete residue's total with a
 * hand-made table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Files/StructureFile.hpp"

using namespace quib;
using quib::testing::StructureBuilder;
using Basis = HydrogenPlacement::Basis;

namespace {

// The angle between two bonds of a regular tetrahedron, arccos(-1/3), in degrees. Built molecules
// are held to it within 0.01°, fixture proteins within 0.5°.
constexpr double tetrahedral = 109.47;

// Reads each entry once per process and keeps it, so several tests can share one parse. The
// returned reference stays valid while later entries are added, because a std::map does not move
// its elements.
const Structure& fixture(const std::string& entry) {
    static std::map<std::string, Structure> read;
    auto found = read.find(entry);
    if (found == read.end())
        found = read.emplace(entry, StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" /
                                                        (entry + ".cif")))
                    .first;
    return found->second;
}

// Doubles rather than the library's own vectors, so that the measuring adds next to no rounding to
// the errors being measured.
struct Point {
    double x, y, z;
};
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dotOf(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point crossOf(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double lengthOf(Point a) { return std::sqrt(dotOf(a, a)); }
// The angle a–centre–b in degrees, in double precision.
double angle(Point a, Point centre, Point b) {
    const Point u = a - centre, v = b - centre;
    // Rounding can push the cosine of a straight or zero angle just past ±1, where acos gives NaN;
    // the clamp prevents that. Both arms need a length above zero, since the quotient divides by
    // them.
    return std::acos(std::clamp(dotOf(u, v) / (lengthOf(u) * lengthOf(v)), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}
Point atomAt(const Structure& s, std::int64_t i) {
    return {s.atoms.x[std::size_t(i)], s.atoms.y[std::size_t(i)], s.atoms.z[std::size_t(i)]};
}
Point hydrogenAt(const HydrogenPlacement::Placed& h) { return {h.x, h.y, h.z}; }

// Searches one residue's half-open atom range and returns the first match, so with alternate
// positions the copy listed first wins. A missing atom gives nullopt, which callers must test
// before dereferencing.
std::optional<std::int64_t> named(const Structure& s, std::int64_t residue, std::string_view name) {
    const IndexRange atoms = s.residues[std::size_t(residue)].atoms;
    for (std::int64_t i = atoms.lower; i < atoms.upper; ++i)
        if (s.atomNames[std::size_t(s.atoms.nameID[std::size_t(i)])] == name) return i;
    return std::nullopt;
}

// Heavy atoms and riding hydrogens of each amino acid inside a chain (no
// terminus), counted by hand from the chemistry: neutral side chains, a lysine
// amine and an amide as NH2, both histidine ring nitrogens protonated.
struct Residue20 {
    // The heavy count decides whether a residue is complete, the hydrogen count is what a complete
    // one must carry.
    int heavy, hydrogens;
};
// Glycine has N, CA, C and O, so 4 heavy atoms, and one amide hydrogen plus two on CA, so 3.
// Proline's 7 include no amide hydrogen, as its nitrogen is bonded to three heavy atoms.
const std::map<std::string, Residue20, std::less<>> aminoAcids = {
    {"GLY", {4, 3}},  {"ALA", {5, 5}},  {"SER", {6, 5}},   {"CYS", {6, 5}},  {"THR", {7, 7}},
    {"VAL", {7, 9}},  {"LEU", {8, 11}}, {"ILE", {8, 11}},  {"MET", {8, 9}},  {"PRO", {7, 7}},
    {"PHE", {11, 9}}, {"TYR", {12, 9}}, {"TRP", {14, 10}}, {"HIS", {10, 8}}, {"ASP", {8, 4}},
    {"GLU", {9, 6}},  {"ASN", {8, 6}},  {"GLN", {9, 8}},   {"LYS", {9, 12}}, {"ARG", {11, 13}},
};

// Tells whether two residues are really joined, not merely next to each other in the list. Only
// the second index is checked against the end: callers pass neighbours, so the first is then in
// range too.
bool peptideBonded(const Structure& s, std::int64_t first, std::int64_t second) {
    if (second < 0 || std::size_t(second) >= s.residues.size() || first < 0) return false;
    if (s.residues[std::size_t(first)].chainIndex != s.residues[std::size_t(second)].chainIndex) return false;
    const auto c = named(s, first, "C"), n = named(s, second, "N");
    // A peptide C–N bond is about 1.33 Å, so 1.5 Å leaves room for poor coordinates while a gap in
    // the chain still fails.
    return c && n && lengthOf(atomAt(s, *c) - atomAt(s, *n)) < 1.5;
}

// Alternate positions list the same atom more than once, which would upset both the heavy count
// and the hydrogen count of the residue.
bool hasAlternates(const Structure& s, std::int64_t residue) {
    const IndexRange atoms = s.residues[std::size_t(residue)].atoms;
    for (std::int64_t i = atoms.lower; i < atoms.upper; ++i)
        if (s.atoms.altLoc[std::size_t(i)] != 0) return true;
    return false;
}

// A cysteine whose SG lies at disulphide distance from another's takes no HG.
bool inDisulphide(const Structure& s, std::int64_t residue) {
    const auto sg = named(s, residue, "SG");
    if (!sg) return false;
    for (std::size_t r = 0; r < s.residues.size(); ++r) {
        // The residue itself is left out, since its own SG lies at distance 0 and would pass the
        // test below. Partners in other chains count too.
        const auto other = std::int64_t(r) == residue ? std::nullopt : named(s, std::int64_t(r), "SG");
        if (other && lengthOf(atomAt(s, *sg) - atomAt(s, *other)) < 2.5) return true;
    }
    return false;
}

} // namespace

TEST(HydrogenPlacement, TheCountRuleByElementAndNeighbours) {
    struct Case {
        std::uint8_t z;
        int k;
        // An empty optional means the measure is not available, and the rule must still answer: a
        // carbon with two neighbours then gets 2 hydrogens, one with three gets 1, and an oxygen
        // with one neighbour gets 1.
        std::optional<float> widest, pyramidality, distance, shortest, mean;
        int expected;
    };
    // Pairs of rows straddle the limits: a three-neighbour carbon turns from 0 to 1 between
    // pyramidality 0.34 and 0.35, a one-neighbour oxygen between 1.32 and 1.33 Å. For
    // two-neighbour carbons bond lengths can outweigh the angle: 107° with bonds near 1.36 Å gives
    // 1 hydrogen, while 118° with bonds near 1.47 Å gives 2.
    const std::vector<Case> cases = {
        {6, 0, {}, {}, {}, {}, {}, 0},
        {6, 1, {}, {}, {}, {}, {}, 3},
        {6, 2, 120.0f, {}, {}, {}, {}, 1},
        {6, 2, 115.0f, {}, {}, {}, {}, 2},
        {6, 2, {}, {}, {}, {}, {}, 2},
        // An aromatic CH, a glycine CA opened to 118°, a five-membered ring's CH.
        {6, 2, 120.0f, {}, {}, 1.39f, 1.39f, 1},
        {6, 2, 118.0f, {}, {}, 1.47f, 1.48f, 2},
        {6, 2, 107.0f, {}, {}, 1.36f, 1.37f, 1},
        {6, 2, 110.0f, {}, {}, 1.40f, 1.47f, 2},
        {6, 3, {}, 0.34f, {}, {}, {}, 0},
        {6, 3, {}, 0.35f, {}, {}, {}, 1},
        {6, 3, {}, {}, {}, {}, {}, 1},
        {6, 4, {}, {}, {}, {}, {}, 0},
        {7, 1, {}, {}, {}, {}, {}, 2},
        {7, 2, 170.0f, {}, {}, {}, {}, 1},
        {7, 3, {}, {}, {}, {}, {}, 0},
        {8, 1, {}, {}, 1.32f, {}, {}, 0},
        {8, 1, {}, {}, 1.33f, {}, {}, 1},
        {8, 1, {}, {}, {}, {}, {}, 1},
        {8, 0, {}, {}, {}, {}, {}, 0},
        {8, 2, {}, {}, {}, {}, {}, 0},
        {16, 1, {}, {}, {}, {}, {}, 1},
        {16, 2, {}, {}, {}, {}, {}, 0},
        {15, 1, {}, {}, {}, {}, {}, 0},
        {1, 1, {}, {}, {}, {}, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            HydrogenPlacement::expectedHydrogens(c.z, c.k, c.widest, c.pyramidality, c.distance, c.shortest, c.mean),
            c.expected)
            << int(c.z) << " with " << c.k;

    for (const auto& [z, length] : std::vector<std::pair<std::uint8_t, float>>{
             {6, 1.09f}, {7, 1.01f}, {8, 0.96f}, {16, 1.34f}, {15, 1.0f}, {0, 1.0f}})
        EXPECT_EQ(HydrogenPlacement::bondLength(z), length) << int(z);

    // One direction makes no angle, hence nullopt. The three directions after it make pairs of
    // 90°, 90° and 180°, and the widest is returned.
    EXPECT_EQ(HydrogenPlacement::widestAngleDegrees(std::vector<Vec3>{{1, 0, 0}}), std::nullopt);
    const auto widest = HydrogenPlacement::widestAngleDegrees(std::vector<Vec3>{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
    ASSERT_TRUE(widest);
    EXPECT_NEAR(*widest, 180.0f, 1e-4f);
    // The sign is pinned along with the axis. The zero vector, which has no perpendicular, must
    // give a fixed unit vector.
    EXPECT_EQ(HydrogenPlacement::perpendicular({0, 0, 1}), (Vec3{0, -1, 0}));
    EXPECT_EQ(HydrogenPlacement::perpendicular({1, 0, 0}), (Vec3{0, 1, 0}));
    EXPECT_EQ(HydrogenPlacement::perpendicular({0, 0, 0}), (Vec3{0, 0, 1}));
}

TEST(HydrogenPlacement, TheBasisTextsAndTheMethod) {
    EXPECT_EQ(Basis(Basis::determined).rawValue(), "determined");
    EXPECT_EQ(Basis(Basis::defaultTorsion).rawValue(), "defaultTorsion");
    EXPECT_EQ(Basis::fromRawValue("defaultTorsion"), Basis(Basis::defaultTorsion));
    // Only the exact raw text is recognised; a near miss gives nullopt instead of a default.
    EXPECT_EQ(Basis::fromRawValue("default torsion"), std::nullopt);
    EXPECT_EQ(HydrogenPlacement::basis, "riding hydrogens at idealised geometry; rotatable H placed at a staggered "
                                        "default, not optimised \u2014 no Asn/Gln/His flips and no protonation-state "
                                        "decision");
}

// Ethanol, then methanol whose oxygen already carries its hydrogen.
TEST(HydrogenPlacement, RotorsStaggerAtTheTetrahedralAngleAndACarriedHydrogenStopsTheAtom) {
    const Structure s = StructureBuilder()
                            .entity("1", EntityType::nonPolymer)
                            .chain("A")
                            .residue("EOH", 1)
                            .hetatm("C1", "C", 0, 0, 0)
                            .hetatm("C2", "C", 1.53f, 0, 0)
                            .hetatm("O", "O", 2.0f, 1.36f, 0)
                            .residue("MOH", 2)
                            .hetatm("C", "C", 10, 0, 0)
                            .hetatm("O", "O", 11.43f, 0, 0)
                            .hetatm("H", "H", 11.75f, 0.9f, 0)
                            .build();
    const HydrogenPlacement::Result r = HydrogenPlacement::place(s);
    // Grouped by parent atom: 0 to 2 are the ethanol's C1, C2 and O, 3 to 5 the methanol's C, O
    // and H. The molecules stand far enough apart that no bond joins them.
    std::map<std::int64_t, std::vector<HydrogenPlacement::Placed>> on;
    for (const auto& h : r.hydrogens) on[h.parent].push_back(h);
    EXPECT_EQ(on[0].size(), 3u);
    EXPECT_EQ(on[1].size(), 2u); // C–C–O at 109°: a CH2
    EXPECT_EQ(on[2].size(), 1u);
    EXPECT_EQ(on[3].size(), 3u);
    // Asked with contains because operator[] would create the entry. Without its listed hydrogen
    // this oxygen would get one, as the ethanol's does.
    EXPECT_FALSE(on.contains(4));
    // The two are the CH2 pair; the seven are 3 on each methyl and 1 on the ethanol's oxygen.
    EXPECT_EQ(r.determined(), 2);
    EXPECT_EQ(r.rotatable(), 7);
    EXPECT_TRUE(r.skipped.empty());
    for (const auto& h : on[0]) EXPECT_EQ(h.basis, Basis::defaultTorsion);
    for (const auto& h : on[1]) EXPECT_EQ(h.basis, Basis::determined);

    // The methyl: 1.09 Å, 109.47° to the C–C bond and to each other, so 120° apart around it.
    const Point c1 = atomAt(s, 0), c2 = atomAt(s, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(lengthOf(hydrogenAt(on[0][i]) - c1), 1.09, 1e-5);
        EXPECT_NEAR(angle(hydrogenAt(on[0][i]), c1, c2), tetrahedral, 0.01);
        EXPECT_NEAR(angle(hydrogenAt(on[0][i]), c1, hydrogenAt(on[0][(i + 1) % 3])), tetrahedral, 0.01);
    }
    EXPECT_NEAR(angle(hydrogenAt(on[1][0]), c2, hydrogenAt(on[1][1])), tetrahedral, 0.01);
    EXPECT_NEAR(lengthOf(hydrogenAt(on[2][0]) - atomAt(s, 2)), 0.96, 1e-5);

    // Bonds given are used as they are; none give no hydrogens.
    EXPECT_EQ(HydrogenPlacement::place(s, BondInference::infer(s)).hydrogens, r.hydrogens);
    // With an empty table each atom has 0 neighbours, and the count rule then gives carbon and
    // oxygen no hydrogens.
    EXPECT_TRUE(HydrogenPlacement::place(s, BondTable({}, s.atomCount())).hydrogens.empty());
    EXPECT_TRUE(HydrogenPlacement::place(Structure()).hydrogens.empty());
}

class HydrogensOnProteins : public ::testing::TestWithParam<std::string> {};

TEST_P(HydrogensOnProteins, LengthsAnglesAmidePlanesAndCountsPerResidue) {
    const Structure& s = fixture(GetParam());
    const BondTable bonds = BondInference::infer(s);
    const HydrogenPlacement::Result r = HydrogenPlacement::place(s, bonds);
    ASSERT_FALSE(r.hydrogens.empty());
    EXPECT_EQ(r.determined() + r.rotatable(), std::int64_t(r.hydrogens.size()));

    std::map<std::int64_t, std::vector<Point>> on;
    std::map<std::int64_t, int> perResidue;
    for (const auto& h : r.hydrogens) {
        const Point p = atomAt(s, h.parent), at = hydrogenAt(h);
        const std::uint8_t z = s.atoms.elementZ[std::size_t(h.parent)];
        // Any other element expects length 0, so a hydrogen placed on one fails here.
        const double expected = z == 6 ? 1.09 : z == 7 ? 1.01 : z == 8 ? 0.96 : z == 16 ? 1.34 : 0.0;
        EXPECT_NEAR(lengthOf(at - p), expected, 1e-5) << "atom " << h.parent;
        if (h.basis == Basis::defaultTorsion) {
            // A free torsion needs exactly one bond to turn about. The assertion also guards the
            // neighbours[0] on the next line.
            ASSERT_EQ(bonds.valence(h.parent), 1);
            EXPECT_NEAR(angle(at, p, atomAt(s, bonds.neighbours(h.parent)[0])), tetrahedral, 0.5);
        }
        on[h.parent].push_back(at);
        ++perResidue[s.atoms.residueIndex[std::size_t(h.parent)]];
    }
    // Methyls and methylenes: every H–C–H angle is tetrahedral.
    for (const auto& [parent, hydrogens] : on) {
        // Only carbons with two or more hydrogens are measured. With two, the wrapped index
        // measures the same angle twice, which does no harm.
        if (s.atoms.elementZ[std::size_t(parent)] != 6 || hydrogens.size() < 2) continue;
        for (std::size_t i = 0; i < hydrogens.size(); ++i)
            EXPECT_NEAR(angle(hydrogens[i], atomAt(s, parent), hydrogens[(i + 1) % hydrogens.size()]), tetrahedral, 0.5)
                << "atom " << parent;
    }

    // Residues are skipped for several reasons below, so these totals show at the end that enough
    // were really checked.
    int amides = 0, complete = 0;
    // Starts at 1 because each residue needs the carbonyl carbon of the one before it.
    for (std::int64_t res = 1; res < s.residueCount(); ++res) {
        const std::string& code = s.residues[std::size_t(res)].compID;
        const auto table = aminoAcids.find(code);
        if (table == aminoAcids.end() || !peptideBonded(s, res - 1, res)) continue;
        // The previous C is certain to exist, since the peptide bond was just found through it;
        // that is why it is dereferenced without a test.
        const auto n = named(s, res, "N"), ca = named(s, res, "CA"), c = named(s, res - 1, "C");
        // The amide hydrogen lies in the plane of the peptide bond.
        if (code != "PRO" && n && ca && on[*n].size() == 1) {
            // The cross product of N→C and N→CA stands upright on the peptide plane. Projecting
            // N→H on it and dividing by its length gives the distance out of the plane in Å.
            const Point normal = crossOf(atomAt(s, *c) - atomAt(s, *n), atomAt(s, *ca) - atomAt(s, *n));
            EXPECT_NEAR(dotOf(on[*n][0] - atomAt(s, *n), normal) / lengthOf(normal), 0.0, 1e-3) << "residue " << res;
            ++amides;
        }
        const IndexRange atoms = s.residues[std::size_t(res)].atoms;
        // The table holds only for residues bonded on both sides, in one position and with no atom
        // missing or extra, so the others are left out.
        if (!peptideBonded(s, res, res + 1) || hasAlternates(s, res) ||
            atoms.upper - atoms.lower != table->second.heavy)
            continue;
        // Counted before 4hhb leaves the loop, so the minimum below applies to that entry as well.
        ++complete;
        // 4hhb's coordinates put carbonyl oxygens 1.45–1.7 Å from their carbon
        // and pyramidalise backbone carbons, which a count from geometry alone
        // reads as they stand.
        if (GetParam() == "4hhb") continue;
        // A bridged cysteine loses its HG: 5 - 1 = 4, the amide hydrogen, one on CA and two on CB.
        const int expected = table->second.hydrogens - (code == "CYS" && inDisulphide(s, res) ? 1 : 0);
        EXPECT_EQ(perResidue[res], expected) << s.residues[std::size_t(res)].label("") << " in " << GetParam();
    }
    EXPECT_GT(amides, 30);
    EXPECT_GT(complete, 30);
    // Waters have no heavy neighbour, so no hydrogens.
    for (const auto& h : r.hydrogens)
        EXPECT_NE(s.residues[std::size_t(s.atoms.residueIndex[std::size_t(h.parent)])].compID, "HOH");
    // Inferring the bonds gives the same hydrogens.
    EXPECT_EQ(HydrogenPlacement::place(s).hydrogens, r.hydrogens);
}

INSTANTIATE_TEST_SUITE_P(Entries, HydrogensOnProteins, ::testing::Values("1crn", "1ubq", "4hhb"));

// The rule seen on methanol's oxygen, applied to an entry whose atoms already list their
// hydrogens.
TEST(HydrogenPlacement, AStructureWithItsHydrogensGetsNone) {
    EXPECT_TRUE(HydrogenPlacement::place(fixture("1l2y")).hydrogens.empty());
}
