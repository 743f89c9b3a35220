/*
 * Checks the backbone angles φ and ψ that Ramachandran::analyse measures for each residue, the
 * region and category it gives them, and the counts that summarise makes from the points. Most
 * structures come from backbone, which places N, CA and C of each residue at known angles, so the
 * expected results follow from the list of Spec alone. The tests go from fixed names and single
 * angle pairs to the choice of residues, and end with deposited structures. Residues are named by
 * their row in the structure, counted from 0, not by their author number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/Ramachandran.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

using P = Ramachandran::Point;
using R = RamachandranRegion;
using C = ResidueCategory;

// One residue of a built chain. Only the first two members are usually given; the others each
// disturb one thing the analysis depends on.
struct Spec {
    std::string compID;
    std::optional<std::int64_t> seq;
    bool breakBefore = false; // the model breaks between this residue and the last
    bool nanCA = false;
    std::string chain = "";
};

// A helical backbone by natural-extension placement (φ −60°, ψ −45°).
Structure backbone(const std::vector<Spec>& specs) {
    StructureBuilder b;
    b.entity("1", EntityType::polymer, PolymerKind::polypeptide);
    // The first residue has nothing to be placed from, so it is laid out directly: N at the
    // origin, CA on the x axis and C in the xy plane. The turn of 1.2357 rad, 70.8°, leaves an
    // angle of 109.2° at CA.
    P n{0, 0, 0}, ca{1.458f, 0, 0}, c{1.458f + 1.525f * std::cos(1.2357f), 1.525f * std::sin(1.2357f), 0};
    float shift = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const Spec& s = specs[i];
        // An empty name keeps adding to the current chain, so a case names a chain only where a
        // new one starts.
        if (!s.chain.empty()) b.chain(s.chain);
        b.residue(s.compID, s.seq);
        if (i > 0) {
            // Each atom is placed from the three before it by length, angle and torsion. The
            // torsion of -45 is ψ of the last residue, 180 keeps the peptide bond trans, and -60
            // is φ of the new one. The old c is needed for both nextN and nextCA, so it is
            // replaced only after them.
            const P nextN = AminoAcidGeometry::place(n, ca, c, 1.329f, 116.2f, -45);
            const P nextCA = AminoAcidGeometry::place(ca, c, nextN, 1.458f, 121.7f, 180);
            c = AminoAcidGeometry::place(c, nextN, nextCA, 1.525f, 111.2f, -60);
            n = nextN, ca = nextCA;
        }
        // The shift is added only to the written coordinates, while n, ca and c go on unshifted.
        // All residues from the break on move together by 15 along x, so their own angles stay as
        // they were and only the step across the break is too long for a bond.
        if (s.breakBefore) shift += 15;
        b.atom("N", "N", n[0] + shift, n[1], n[2]);
        // One coordinate that is not a number is enough to spoil both angles of this residue.
        b.atom("CA", "C", s.nanCA ? NAN : ca[0] + shift, ca[1], ca[2]);
        b.atom("C", "C", c[0] + shift, c[1], c[2]);
    }
    return b.build();
}

// Keeps only the rows, in the order the analysis gives them, so a case can state which residues
// have a point.
std::vector<std::int64_t> analysedRows(const Structure& s) {
    std::vector<std::int64_t> rows;
    for (const auto& p : Ramachandran::analyse(s)) rows.push_back(p.residueIndex);
    return rows;
}

Structure fixture(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(QUIB_TEST_FIXTURES) / relative;
    // The extension alone picks the reader: a name that does not end in .pdb is read as mmCIF.
    return relative.ends_with(".pdb") ? PDBReader::read(path) : MMCIFReader::read(path);
}

} // namespace

// The raw names must survive the way there and back, and the pre-proline category is written with
// a hyphen, unlike its name in the code.
TEST(Ramachandran, RawValues) {
    const std::map<std::string, R> regions = {
        {"favoured", R::favoured}, {"allowed", R::allowed}, {"outlier", R::outlier}};
    for (const auto& [raw, region] : regions) {
        EXPECT_EQ(region.rawValue(), raw);
        EXPECT_EQ(RamachandranRegion::fromRawValue(raw), region);
    }
    const std::map<std::string, C> categories = {
        {"general", C::general}, {"glycine", C::glycine}, {"proline", C::proline}, {"pre-proline", C::prePproline}};
    for (const auto& [raw, category] : categories) {
        EXPECT_EQ(category.rawValue(), raw);
        EXPECT_EQ(ResidueCategory::fromRawValue(raw), category);
    }
    // Matching is exact: other case, American spelling, a plural or the name used in the code
    // gives no value.
    for (const char* raw : {"Favoured", "favored", "outliers", "prePproline", "pre proline", ""}) {
        EXPECT_FALSE(RamachandranRegion::fromRawValue(raw)) << raw;
        EXPECT_FALSE(ResidueCategory::fromRawValue(raw)) << raw;
    }
    EXPECT_FALSE(Ramachandran::isMolProbityEquivalent);
}

// The same angles can fall in different regions depending on the category, so each case names it.
// A φ of -120 is favoured for a general residue at ψ 135, while -95 is already an outlier for
// proline at ψ 145.
TEST(Ramachandran, ClassifiesByBroadRegions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float phi, psi;
        C category;
        R region;
    };
    const Case cases[] = {
        {-63, -43, C::general, R::favoured},
        {-98, -43, C::general, R::favoured}, // bounds are inclusive
        {-98.5f, -43, C::general, R::allowed},
        {-120, -170, C::general, R::favoured}, // ψ − 135 wraps to −55
        {-120, 135, C::general, R::favoured},
        {60, -120, C::general, R::outlier},
        {100, 0, C::general, R::outlier},
        {60, 40, C::general, R::favoured},
        {60, 40, C::prePproline, R::favoured},
        {-100, 38, C::general, R::outlier},
        {-150, 10, C::prePproline, R::allowed},
        {70, 70, C::general, R::allowed},
        {-63 + 720, -43 - 720, C::general, R::favoured}, // angles off the circle still wrap
        {10, 100, C::glycine, R::outlier},
        {180, 180, C::glycine, R::allowed},
        {-25, 100, C::glycine, R::favoured},
        {80, -170, C::glycine, R::favoured},
        {-62, 145, C::proline, R::favoured},
        {-34, -70, C::proline, R::favoured},
        {-62, 60, C::proline, R::allowed},
        {-95, 145, C::proline, R::outlier},
        // What is not a number is in no region, whatever the other angle.
        {nan, -43, C::general, R::outlier},
        {-63, nan, C::general, R::outlier},
        {100, nan, C::glycine, R::outlier},
        {-62, nan, C::proline, R::outlier},
        {-inf, 135, C::general, R::outlier},
        {inf, 0, C::glycine, R::outlier},
        // A huge angle is reduced in one step rather than by endless subtraction.
        {3e38f, 0, C::general, R::outlier},
        {-62, -1e30f, C::proline, R::allowed},
    };
    for (const Case& c : cases) {
        // A failed comparison shows only the two regions, so the angles and the category are added
        // to the message.
        SCOPED_TRACE(std::to_string(c.phi) + ", " + std::to_string(c.psi) + " " + std::string(c.category.rawValue()));
        EXPECT_EQ(Ramachandran::classify(c.phi, c.psi, c.category), c.region);
    }
}

TEST(Ramachandran, Summary) {
    // With no points the fractions must be 0, where a plain division of 0 by 0 would give NaN.
    const Ramachandran::Summary empty = Ramachandran::summarise({});
    EXPECT_EQ(empty.total, 0);
    EXPECT_EQ(empty.favoured + empty.allowed + empty.outliers, 0);
    EXPECT_EQ(empty.favouredFraction(), 0);
    EXPECT_EQ(empty.outlierFraction(), 0);
    EXPECT_EQ(empty.basis, "published broad φ/ψ regions, not MolProbity smoothed contours");

    // All angles are 0 while the regions differ, so the counts can come only from the region
    // stored in each point and not from classifying again.
    const std::vector<RamachandranPoint> points = {
        {0, 0, 0, R::favoured, C::general}, {1, 0, 0, R::favoured, C::general}, {2, 0, 0, R::favoured, C::glycine},
        {3, 0, 0, R::allowed, C::proline},  {4, 0, 0, R::outlier, C::general},
    };
    const Ramachandran::Summary s = Ramachandran::summarise(points);
    EXPECT_EQ(s.total, 5);
    EXPECT_EQ(s.favoured, 3);
    EXPECT_EQ(s.allowed, 1);
    EXPECT_EQ(s.outliers, 1);
    // Three favoured points of five give 0.6, and one outlier of five gives 0.2.
    EXPECT_DOUBLE_EQ(s.favouredFraction(), 0.6);
    EXPECT_DOUBLE_EQ(s.outlierFraction(), 0.2);
    EXPECT_EQ(s.basis, Ramachandran::basis);
}

// φ needs the C of the residue before and ψ the N of the residue after, so a point needs a
// neighbour on both sides. The first and last residue of a chain therefore have none.
TEST(Ramachandran, WhichResiduesGiveAPoint) {
    struct Case {
        const char* what;
        std::vector<Spec> specs;
        std::vector<std::int64_t> rows;
    };
    // A neighbour counts when it is in the same chain, its number is the next one and the model is
    // joined there. In the gap case the atoms run on, yet 3 and 5 both lose their point. Missing
    // numbers do not cut the chain. UNK and the lower-case ala have no point themselves but still
    // serve as neighbours, so rows 2 and 3 keep theirs. A NaN in CA costs only its own row, since
    // the residues beside it use just its N or C.
    const Case cases[] = {
        {"chain ends", {{"ALA", 1}, {"ALA", 2}, {"ALA", 3}, {"ALA", 4}}, {1, 2}},
        {"two chains",
         {{"ALA", 1, false, false, "A"}, {"ALA", 2}, {"ALA", 3}, {"ALA", 4, false, false, "B"}, {"ALA", 5}, {"ALA", 6}},
         {1, 4}},
        {"gap in numbering", {{"ALA", 1}, {"ALA", 2}, {"ALA", 3}, {"ALA", 5}, {"ALA", 6}, {"ALA", 7}}, {1, 4}},
        {"repeated number (insertion code)", {{"ALA", 51}, {"ALA", 52}, {"ALA", 52}, {"ALA", 53}, {"ALA", 54}}, {3}},
        {"no author numbers", {{"ALA", std::nullopt}, {"ALA", std::nullopt}, {"ALA", std::nullopt}}, {1}},
        {"not in the residue table", {{"ALA", 1}, {"UNK", 2}, {"ALA", 3}, {"MSE", 4}, {"ala", 5}, {"ALA", 6}}, {2, 3}},
        // Consecutive numbers, but the model breaks: no angle across the break.
        {"break in the model", {{"ALA", 1}, {"ALA", 2}, {"ALA", 3, true}, {"ALA", 4}, {"ALA", 5}}, {3}},
        // A coordinate that is not a number leaves the residue out, rather
        // than putting it among the outliers.
        {"NaN coordinate", {{"ALA", 1}, {"ALA", 2}, {"ALA", 3, false, true}, {"ALA", 4}, {"ALA", 5}}, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(analysedRows(backbone(c.specs)), c.rows);
    }
}

TEST(Ramachandran, CategoriesOfABuiltChain) {
    const Structure s = backbone(
        {{"ALA", 1}, {"SER", 2}, {"PRO", 3}, {"GLY", 4}, {"PRO", 5}, {"PRO", 6}, {"HYP", 7}, {"PRO", 8}, {"ALA", 9}});
    // The residue's own kind comes before what follows it: GLY before PRO stays glycine, and PRO
    // before PRO stays proline. HYP is not taken as proline: the PRO before it would be proline
    // anyway, but HYP itself, followed by PRO, is pre-proline.
    const std::vector<C> expected = {C::prePproline, C::proline,     C::glycine, C::proline,
                                     C::proline,     C::prePproline, C::proline};
    const auto points = Ramachandran::analyse(s);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        // Row 0 has no φ, so the first point belongs to row 1.
        EXPECT_EQ(points[k].residueIndex, std::int64_t(k + 1));
        EXPECT_EQ(points[k].category, expected[k]);
        // The angles must come back as they were built, within the rounding of float coordinates.
        EXPECT_NEAR(points[k].phi, -60, 2e-3);
        EXPECT_NEAR(points[k].psi, -45, 2e-3);
    }
}

// φ and ψ spot-checked against an independent computation (double precision,
// normal-plane form) over the deposited coordinates.
TEST(Ramachandran, RealStructures) {
    // The residue is a row counted from 0, so 22 stands for ILE23.
    struct Spot {
        std::int64_t residue;
        float phi, psi;
        C category;
        R region;
    };
    // The three region counts add up to the points: 67 + 7 + 0 = 74 for the first file and 118 +
    // 16 + 1 = 135 for the second.
    struct Case {
        const char* file;
        std::size_t points, favoured, allowed, outliers;
        std::vector<Spot> spots;
    };
    const Case cases[] = {
        {"mmcif/1ubq.cif",
         74,
         67,
         7,
         0,
         {
             {22, -61.328f, -37.210f, C::general, R::favoured},      // ILE23, helix
             {10, -96.271f, 138.079f, C::general, R::favoured},      // LYS11, strand
             {17, -120.043f, 144.512f, C::prePproline, R::favoured}, // GLU18 before PRO19
             {18, -54.937f, -24.527f, C::proline, R::favoured},      // PRO19
             {36, -57.003f, 136.967f, C::proline, R::favoured},      // PRO37, itself before PRO38
             {45, 48.171f, 45.994f, C::general, R::favoured},        // ALA46, left-handed
             {62, -54.788f, 143.057f, C::general, R::allowed},       // LYS63
             {74, 120.415f, 125.558f, C::glycine, R::allowed},       // GLY75
         }},
        {"mmcif/1cbs.cif", 135, 118, 16, 1, {{125, 55.69f, -115.96f, C::general, R::outlier}}}, // ASP126
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Structure s = fixture(c.file);
        const auto points = Ramachandran::analyse(s);
        EXPECT_EQ(points.size(), c.points);
        const auto summary = Ramachandran::summarise(points);
        EXPECT_EQ(summary.favoured, std::int64_t(c.favoured));
        EXPECT_EQ(summary.allowed, std::int64_t(c.allowed));
        EXPECT_EQ(summary.outliers, std::int64_t(c.outliers));
        for (const Spot& spot : c.spots) {
            SCOPED_TRACE(spot.residue);
            // Points are found by row and not by position, because the residues without a point
            // shift the two against each other: row 22 is not the point at index 22.
            const auto it = std::find_if(points.begin(), points.end(),
                                         [&](const RamachandranPoint& p) { return p.residueIndex == spot.residue; });
            // Stops here if the residue has no point, since the lines below read through the
            // iterator.
            ASSERT_NE(it, points.end());
            EXPECT_NEAR(it->phi, spot.phi, 0.01);
            EXPECT_NEAR(it->psi, spot.psi, 0.01);
            EXPECT_EQ(it->category, spot.category);
            EXPECT_EQ(it->region, spot.region);
        }
    }

    // Every model of an ensemble has its own rows: 38 models × 18 inner residues.
    const Structure trpCage = fixture("mmcif/1l2y.cif");
    // The ends of each model have no point, which leaves 18 of its 20 residues. The total of 684
    // also shows that no angle is taken from one model to the next.
    EXPECT_EQ(Ramachandran::analyse(trpCage).size(), 38u * 18u);
}
