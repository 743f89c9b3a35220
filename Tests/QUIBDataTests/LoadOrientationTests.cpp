/*
 * Checks that a structure's motif labels yield an up direction, and that the load orientation is a
 * rotation carrying +y onto it. The synthetic tests build tiny structures from bare points, label
 * residues by row and compare the result with hand-worked vectors or with no result at all. The
 * later tests read real mmCIF fixtures, turn author residue numbers into rows to attach labels,
 * and compare the direction with geometry measured separately from the CA atoms. Both motifs and
 * motifSource have to be set before a direction is expected, so the fixture tests first check that
 * a freshly read file gives none.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Annotations/LoadOrientation.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;

// QUIB_TEST_FIXTURES has to be defined as a string by the build; the fixture tests read their
// structures from the mmcif folder below it.
const std::filesystem::path fixtures = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif";

// One residue per point, each with its CA there (and an N beside it, so the
// CA is not simply the first atom); a residue flagged bare has no CA.
struct Point {
    Vec3 at;
    bool bare = false;
};

// Builds a one-chain structure with one residue per point, in order, so the index of a point is
// also its residue row. The keys of motifs are those zero-based rows, not the residue numbers,
// which start at 1: key 0 labels residue number 1. The two optionals are stored as given, which
// lets a case leave out either one.
Structure residuesAt(const std::vector<Point>& points, std::optional<std::map<std::int64_t, std::string>> motifs,
                     std::optional<std::string> source) {
    StructureBuilder b;
    b.chain("A");
    std::int64_t number = 1;
    for (const Point& p : points) {
        b.residue("ALA", number++).atom("N", "N", p.at.x - 1, p.at.y, p.at.z);
        b.atom(p.bare ? "CB" : "CA", "C", p.at.x, p.at.y, p.at.z);
    }
    Structure s = b.build();
    s.motifs = std::move(motifs);
    s.motifSource = std::move(source);
    return s;
}

// The vector must not be zero: its norm would be 0 and the division would leave no usable
// direction.
Vec3 unit(Vec3 v) { return v / norm(v); }

// The quaternion applied to a vector: v + 2w(q × v) + 2 q × (q × v).
Vec3 rotate(const LoadOrientation::Quaternion& q, Vec3 v) {
    // The formula holds only for a quaternion of unit length, so the orientation test checks the
    // length before it relies on this. For q = (0, 0, 1, 0) and v = (0, 1, 0), t is (-2, 0, 0) and
    // the last cross product is (0, -2, 0), giving (0, -1, 0): a half turn about z.
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = 2.f * cross(u, v);
    return v + q.w * t + cross(u, t);
}

void expectNear(Vec3 got, Vec3 want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Twelve helix residues along z with a slight sideways wobble, so the bundle's
// long axis is z.
std::vector<Point> helixAlongZ(std::size_t count) {
    // x alternates between -0.3 and 0.3 and y repeats every three residues, while z climbs 1.5 a
    // step. Twelve residues reach z = 16.5, far more than the sideways spread, so the long axis
    // stays close to z.
    std::vector<Point> points;
    for (std::size_t k = 0; k < count; ++k)
        points.push_back({{k % 2 ? 0.3f : -0.3f, k % 3 ? 0.2f : -0.1f, float(k) * 1.5f}});
    return points;
}

TEST(LoadOrientation, UpDirectionByMotifSource) {
    using Motifs = std::map<std::int64_t, std::string>;
    // Kinase: two N-lobe residues high on y, two hinge residues at the origin.
    const std::vector<Point> kinase{{{0, 10, 0}}, {{0, 12, 0}}, {{0, 0, 0}}, {{2, 0, 0}}};
    // Keys are rows of the kinase points. The N-lobe centroid is (0, 11, 0) and the hinge centroid
    // (1, 0, 0), so the expected direction is their difference (-1, 11, 0) made unit length.
    const Motifs lobeAndHinge{{0, "β1"}, {1, "glycine-rich loop"}, {2, "hinge.1"}, {3, "hinge.2"}};

    std::vector<Point> receptor = helixAlongZ(12);
    receptor.push_back({{0, 0, 25}}); // 12: an extracellular loop above the bundle
    receptor.push_back({{0, 0, -8}}); // 13: an intracellular loop below it
    Motifs bundle;
    // Four residues to a helix: rows 0–3 are TM1, 4–7 TM2 and 8–11 TM3. The loops in rows 12 and
    // 13 are labelled separately below, since they decide which end of the axis is up.
    for (std::int64_t k = 0; k < 12; ++k) bundle[k] = "TM" + std::to_string(k / 4 + 1);
    Motifs receptorLabels = bundle;
    receptorLabels[12] = "ECL2";
    receptorLabels[13] = "H8";
    Motifs upsideDown = bundle;
    // The coordinates stay as they are and only the labels swap sides: the inside label now sits
    // at z = 25 and the outside one at z = -8, so the expected direction flips to -z.
    upsideDown[12] = "C-term";
    upsideDown[13] = "N-term";
    Motifs elevenHelix = receptorLabels;
    // Drops one helix label, leaving eleven. Both loops remain labelled, so the helix count is the
    // only thing that differs from the case that succeeds.
    elevenHelix.erase(11);
    Motifs noInside = bundle;
    noInside[12] = "ECL1";

    struct Case {
        const char* what;
        Structure structure;
        // Empty means that no direction may be returned for this structure.
        std::optional<Vec3> up;
    };
    const Case cases[] = {
        {"read from a file, no service asked", residuesAt(kinase, std::nullopt, std::nullopt), std::nullopt},
        {"an empty motif table", residuesAt(kinase, Motifs{}, "KLIFS"), std::nullopt},
        {"motifs but no source", residuesAt(kinase, lobeAndHinge, std::nullopt), std::nullopt},
        {"a computed family", residuesAt(kinase, lobeAndHinge, "G domain"), std::nullopt},
        {"the source in other case", residuesAt(kinase, lobeAndHinge, "klifs"), std::nullopt},
        {"kinase: N-lobe to hinge", residuesAt(kinase, lobeAndHinge, "KLIFS"), unit({-1, 11, 0})},
        {"kinase: N-lobe labels only", residuesAt(kinase, Motifs{{0, "β1"}, {1, "αC helix"}}, "KLIFS"), std::nullopt},
        {"kinase: the N-lobe has no CA atom",
         residuesAt({{{0, 10, 0}, true}, {{0, 12, 0}, true}, {{0, 0, 0}}, {{2, 0, 0}}}, lobeAndHinge, "KLIFS"),
         std::nullopt},
        {"kinase: labels past the residue list count for nothing",
         residuesAt(kinase, Motifs{{0, "β1"}, {2, "hinge"}, {9, "β3"}, {-1, "DFG"}}, "KLIFS"), Vec3{0, 1, 0}},
        {"kinase: coincident centroids",
         residuesAt({{{1, 1, 1}}, {{1, 1, 1}}}, Motifs{{0, "β2"}, {1, "hinge"}}, "KLIFS"), std::nullopt},
        {"receptor: the bundle points to the outside", residuesAt(receptor, receptorLabels, "GPCRdb"), Vec3{0, 0, 1}},
        {"receptor: loops the other way round", residuesAt(receptor, upsideDown, "GPCRdb"), Vec3{0, 0, -1}},
        {"receptor: eleven helix residues", residuesAt(receptor, elevenHelix, "GPCRdb"), std::nullopt},
        {"receptor: nothing labelled inside", residuesAt(receptor, noInside, "GPCRdb"), std::nullopt},
        {"receptor labels under the kinase source", residuesAt(receptor, receptorLabels, "KLIFS"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Vec3> up = LoadOrientation::upDirection(c.structure);
        // Comparing presence first keeps the dereferences below valid. A mismatch ends the whole
        // test, so later cases do not run; the trace names the case that failed.
        ASSERT_EQ(up.has_value(), c.up.has_value());
        if (!up) continue;
        EXPECT_NEAR(norm(*up), 1.f, 1e-6f);
        // The bundle's wobble tilts its axis a little off z.
        expectNear(*up, *c.up, c.structure.motifSource == "GPCRdb" ? 0.02f : 1e-6f);
    }
}

TEST(LoadOrientation, PrincipalAxisOfSmallClouds) {
    // Equals (1/3, 2/3, 2/3), so the collinear case has an axis that lies along no coordinate
    // axis.
    const Vec3 diagonal = unit({1, 2, 2});
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        std::optional<Vec3> axis; // up to sign
    };
    const Case cases[] = {
        {"two points", {{0, 0, 0}, {1, 1, 1}}, std::nullopt},
        {"three identical points", {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}}, std::nullopt},
        {"three collinear points", {{0, 0, 0}, diagonal, 5.f * diagonal}, diagonal},
        {"a flat cloud, long along x", {{-10, 0, 0}, {10, 0, 0}, {0, 1, 0}, {0, -1, 0}}, Vec3{1, 0, 0}},
        // The spread is all at right angles to the starting vector (1, 1, 1).
        {"a line across the start", {{-1, 1, 0}, {0, 0, 0}, {1, -1, 0}}, std::nullopt},
        {"a coordinate that is not a number", {{0, 0, 0}, {1, 2, 3}, {NAN, 0, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Vec3> axis = LoadOrientation::principalAxis(c.points);
        ASSERT_EQ(axis.has_value(), c.axis.has_value());
        if (axis) {
            // An axis and its negative describe the same line, so the absolute value accepts
            // either sign.
            EXPECT_NEAR(std::fabs(dot(*axis, *c.axis)), 1.f, 1e-6f);
        }
    }
}

TEST(LoadOrientation, OrientationCarriesYOntoUp) {
    using Motifs = std::map<std::int64_t, std::string>;
    // The N-lobe residue sits at 10 × up and the hinge at the origin, so their normalized
    // difference is up itself. The argument must be unit length for the result to be comparable
    // with it.
    const auto kinaseWithUp = [](Vec3 up) {
        return residuesAt({{10.f * up}, {{0, 0, 0}}}, Motifs{{0, "β3"}, {1, "hinge"}}, "KLIFS");
    };
    // Components are in x, y, z, w order, so up along +y gives the identity.
    EXPECT_EQ(LoadOrientation::orientation(kinaseWithUp({0, 1, 0})), (LoadOrientation::Quaternion{0, 0, 0, 1}));
    // When up is opposite to y, any axis at right angles to y would serve for the half turn. The
    // expected value fixes the choice to z, so the result is the same every time.
    EXPECT_EQ(LoadOrientation::orientation(kinaseWithUp({0, -1, 0})),
              (LoadOrientation::Quaternion{0, 0, 1, 7.54979e-8f}));
    // Without a direction there is no orientation either, rather than an identity.
    EXPECT_EQ(LoadOrientation::orientation(residuesAt({{{0, 0, 0}}}, std::nullopt, std::nullopt)), std::nullopt);

    for (const Vec3 up : {Vec3{1, 0, 0}, Vec3{0, 0, -1}, unit({-2, 1, 3}), unit({0.3f, -0.9f, 0.1f})}) {
        const auto q = LoadOrientation::orientation(kinaseWithUp(up));
        ASSERT_TRUE(q);
        // These directions are compared by effect, not by components: unit length and y landing on
        // up. A turn about up itself would pass unnoticed here.
        EXPECT_NEAR(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w, 1.f, 1e-6f);
        expectNear(rotate(*q, {0, 1, 0}), up);
    }
}

// A plain reference: the eigenvector of the largest eigenvalue by Jacobi
// rotations on the covariance matrix, in double.
Vec3 referenceAxis(const std::vector<Vec3>& points) {
    // The sums are not divided by the point count, which scales the eigenvalues alike and leaves
    // the eigenvectors alone. With no points or just one, the matrix stays zero and v the
    // identity, so the x axis is returned.
    double mean[3] = {0, 0, 0};
    for (const Vec3& p : points)
        for (std::size_t k = 0; k < 3; ++k) mean[k] += p[k] / double(points.size());
    double a[3][3] = {}, v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vec3& p : points)
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) a[i][j] += (p[i] - mean[i]) * (p[j] - mean[j]);
    for (int sweep = 0; sweep < 50; ++sweep)
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // An entry that is already practically zero needs no rotation, and skipping it
                // avoids dividing by zero in theta.
                if (std::fabs(a[p][q]) < 1e-15) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // Takes the smaller of the two tangents that zero a[p][q], so no turn exceeds 45
                // degrees. Equal diagonal entries give theta = 0, t = 1 and c = s ≈ 0.707.
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) { // columns p and q of a, then rows
                    // Both old values are copied first because each new entry needs the pair as it
                    // was before the rotation.
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - s * kq;
                    a[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - s * qk;
                    a[q][k] = s * pk + c * qk;
                }
                for (int k = 0; k < 3; ++k) {
                    // Applying the same column rotation to v gathers the eigenvectors in its
                    // columns, matching the diagonal of a. That is why the result is read down
                    // column best.
                    const double kp = v[k][p], kq = v[k][q];
                    v[k][p] = c * kp - s * kq;
                    v[k][q] = s * kp + c * kq;
                }
            }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (a[k][k] > a[best][best]) best = k;
    return unit({float(v[0][best]), float(v[1][best]), float(v[2][best])});
}

// Residue rows of chain A by author number.
std::map<std::int64_t, std::int64_t> rowsByNumber(const Structure& s, std::string_view chain) {
    // Residues without an author number are left out, and emplace keeps the first row when a
    // number repeats. The map's ordering by number is what lets the kinase test walk a range with
    // lower_bound.
    std::map<std::int64_t, std::int64_t> rows;
    for (std::size_t r = 0; r < s.residues.size(); ++r)
        if (s.residues[r].authSeqID && s.chains[std::size_t(s.residues[r].chainIndex)].authAsymID == chain)
            rows.emplace(*s.residues[r].authSeqID, std::int64_t(r));
    return rows;
}

std::optional<Vec3> caOf(const Structure& s, std::int64_t row) {
    // The range is half open, upper excluded. The first atom named CA wins, and a residue without
    // one gives an empty result.
    const IndexRange atoms = s.residues[std::size_t(row)].atoms;
    for (std::int64_t a = atoms.lower; a < atoms.upper; ++a)
        if (s.atomName(a) == "CA") return s.atoms.position(std::size_t(a));
    return std::nullopt;
}

std::map<std::int64_t, std::string>
label(const Structure& s, std::string_view chain,
      const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>>& spans) {
    // Spans are given in author numbers with both ends included, while the returned keys are
    // residue rows. Numbers absent from the chain are skipped, so a span may cover gaps in the
    // model; where spans overlap, the later one wins.
    const auto rows = rowsByNumber(s, chain);
    std::map<std::int64_t, std::string> motifs;
    for (const auto& [from, to, name] : spans)
        for (std::int64_t n = from; n <= to; ++n)
            if (const auto it = rows.find(n); it != rows.end()) motifs[it->second] = name;
    return motifs;
}

TEST(LoadOrientation, RhodopsinStandsWithItsExtracellularSideUp) {
    Structure s = MMCIFReader::read(fixtures / "3pqr.cif");
    EXPECT_EQ(LoadOrientation::upDirection(s), std::nullopt); // nothing asked of GPCRdb yet

    // Bovine rhodopsin's segments in the style of GPCRdb; odd helices run from
    // the extracellular side in, even ones back out.
    s.motifs = label(s, "A",
                     {{1, 33, "N-term"},
                      {34, 64, "TM1"},
                      {65, 70, "ICL1"},
                      {71, 100, "TM2"},
                      {101, 106, "ECL1"},
                      {107, 139, "TM3"},
                      {140, 148, "ICL2"},
                      {149, 173, "TM4"},
                      {174, 199, "ECL2"},
                      {200, 230, "TM5"},
                      {231, 243, "ICL3"},
                      {244, 276, "TM6"},
                      {277, 284, "ECL3"},
                      {285, 310, "TM7"},
                      {311, 321, "H8"},
                      {322, 348, "C-term"}});
    s.motifSource = "GPCRdb";
    const std::optional<Vec3> up = LoadOrientation::upDirection(s);
    ASSERT_TRUE(up);

    // The axis is the helix CA atoms' principal axis, as an independent eigen solver finds it.
    std::vector<Vec3> helix;
    // Collects CA atoms of the TM segments only; loops, termini and H8 would pull the reference
    // axis away from the bundle.
    for (const auto& [row, name] : *s.motifs)
        if (name.starts_with("TM"))
            if (const auto ca = caOf(s, row)) helix.push_back(*ca);
    EXPECT_NEAR(std::fabs(dot(*up, referenceAxis(helix))), 1.f, 1e-5f);

    // Each helix, read from its intracellular end to its extracellular end, climbs along up.
    const auto rows = rowsByNumber(s, "A");
    const std::array<std::array<std::int64_t, 2>, 7> helices{
        {{34, 64}, {71, 100}, {107, 139}, {149, 173}, {200, 230}, {244, 276}, {285, 310}}};
    for (std::size_t k = 0; k < helices.size(); ++k) {
        // The end residues of each helix must be present with a CA atom; rows.at throws if a
        // number is missing.
        const Vec3 first = *caOf(s, rows.at(helices[k][0])), last = *caOf(s, rows.at(helices[k][1]));
        // k counts from zero, so an even k is an odd-numbered helix, whose first residue is
        // extracellular. TM1 (k = 0) therefore uses first - last and TM2 last - first.
        const Vec3 outward = unit(k % 2 == 0 ? first - last : last - first);
        // A cosine above 0.6 allows a tilt of about 53 degrees, since individual helices lean
        // within the bundle; a helix pointing the wrong way gives a negative value.
        EXPECT_GT(dot(outward, *up), 0.6f) << "TM" << k + 1;
    }

    const auto q = LoadOrientation::orientation(s);
    ASSERT_TRUE(q);
    expectNear(rotate(*q, {0, 1, 0}), *up);
}

TEST(LoadOrientation, PimKinaseStandsWithItsNLobeUp) {
    Structure s = MMCIFReader::read(fixtures / "7xsv.cif");
    EXPECT_EQ(LoadOrientation::upDirection(s), std::nullopt);

    // PIM1's pocket in the style of KLIFS's regions: the N-lobe strands, loop
    // and helix, then the hinge (E121–P125), catalytic loop and DFG below.
    s.motifs = label(s, "A",
                     {{38, 43, "β1"},
                      {44, 52, "glycine-rich loop"},
                      {53, 57, "β2"},
                      {64, 69, "β3"},
                      {85, 96, "αC helix"},
                      {100, 105, "β4"},
                      {114, 120, "β5"},
                      {121, 125, "hinge"},
                      {166, 172, "catalytic loop"},
                      {185, 188, "xDFG"}});
    s.motifSource = "KLIFS";
    const std::optional<Vec3> up = LoadOrientation::upDirection(s);
    ASSERT_TRUE(up);

    // Up runs with the line from the C-lobe's CA centroid to the N-lobe's.
    const auto rows = rowsByNumber(s, "A");
    // Averages the CA atoms over an inclusive range of author numbers, counting only residues that
    // have one. The range must contain at least one such residue, as the sum is divided by the
    // count.
    const auto centroid = [&](std::int64_t from, std::int64_t to) {
        Vec3 sum;
        int count = 0;
        for (auto it = rows.lower_bound(from); it != rows.end() && it->first <= to; ++it)
            if (const auto ca = caOf(s, it->second)) sum = sum + *ca, ++count;
        return sum / float(count);
    };
    // The ranges leave out 121–127, which holds the hinge, so each centroid describes one lobe.
    // This uses whole lobes rather than labelled motifs, so only rough agreement is asked for: 0.8
    // is about 37 degrees.
    const Vec3 lobes = unit(centroid(33, 120) - centroid(128, 305));
    EXPECT_GT(dot(*up, lobes), 0.8f);
}

} // namespace
} // namespace quib
