/*
 * Checks how a trace of control atoms becomes framed ribbon samples: where runs are cut, how curve
 * and frames behave, how strand arrows are marked and how a point is projected back onto the
 * curve. Most structures are built in memory by controlChain or StructureBuilder and go to
 * RibbonBuilder::build with allCoil codes, so that geometry alone decides the result. The last
 * test instead reads a real protein with its mkdssp assignment and measures the drawn helix.
 * Expected sizes rest on one rule: a run of n controls gives 8(n - 1) + 1 samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Kind = SecondaryStructureKind;

// The build has to define QUIB_TEST_FIXTURES as the path of the fixture directory.
const std::filesystem::path fixtures(QUIB_TEST_FIXTURES);

// One control atom per residue along x, each step given; a step of 0 starts
// a new chain 3.8 Å on instead. Residues are numbered from 1. The first step
// other than 3.8 starts at x = 0, so its length is exact.
Structure controlChain(const std::vector<float>& steps, const std::string& comp = "ALA",
                       const std::string& atom = "CA") {
    // The anchor is the residue before the first unusual step. With nine steps and 5.01 at index
    // 4, residue 4 sits at x = 0 and residue 5 at exactly 5.01f. Summing from residue 0 would put
    // them near 15.2 and 20.21, where rounding could push a distance across the limit under test.
    std::size_t anchor = 0;
    while (anchor < steps.size() && (steps[anchor] == 3.8f || steps[anchor] == 0)) ++anchor;
    // Steps of 3.8 and 0 alone need no exact length, so the chain simply starts at x = 0.
    if (anchor == steps.size()) anchor = 0;
    std::vector<float> xs(steps.size() + 1, 0);
    // Positions grow forwards from the anchor here and backwards from it in the next loop, so the
    // anchor stays at 0. A step of 0 still moves 3.8 Å, which leaves the chain change as the only
    // reason for a split there.
    for (std::size_t k = anchor + 1; k <= steps.size(); ++k)
        xs[k] = xs[k - 1] + (steps[k - 1] == 0 ? 3.8f : steps[k - 1]);
    for (std::size_t k = anchor; k-- > 0;) xs[k] = xs[k + 1] - (steps[k] == 0 ? 3.8f : steps[k]);
    StructureBuilder b;
    b.chain("A");
    char chain = 'A';
    for (std::size_t k = 0; k < xs.size(); ++k) {
        // Numbering runs on across chains, so the number does not jump where the chain letter
        // changes.
        if (k > 0 && steps[k - 1] == 0) b.chain(std::string(1, ++chain));
        b.residue(comp, std::int64_t(k + 1)).atom(atom, atom.substr(0, 1), xs[k], 0, 0);
    }
    return b.build();
}

SecondaryStructure allCoil(const Structure& s) {
    SecondaryStructure ss;
    // One code per residue row, since the codes are indexed by row.
    ss.codes.assign(s.residues.size(), Kind::coil);
    return ss;
}

std::vector<std::size_t> segmentSizes(const RibbonGeometry& g) {
    std::vector<std::size_t> sizes;
    for (const SampleRange& r : g.segments) sizes.push_back(r.count());
    return sizes;
}

// Each case differs from a drawable chain in one respect, so a wrong size points at the rule that
// failed.
TEST(RibbonBuilder, RunsSplitAtLeapsChainsAndNumberingAndSampleEightPerInterval) {
    const std::vector<float> nine(9, 3.8f);
    auto withStep = [&](std::size_t at, float step) {
        std::vector<float> s = nine;
        s[at] = step;
        return s;
    };
    struct Case {
        const char* what;
        Structure structure;
        std::vector<std::size_t> sizes;
    };
    // Ten controls give 8 * 9 + 1 = 73 samples. A cut after the fifth leaves two runs of five, 8 *
    // 4 + 1 = 33 each. The chain with steps 3.8, 0, 0, 3.8, 3.8 has runs of 2, 1 and 3 controls,
    // and only the last reaches the minimum of three, giving 17.
    const Case cases[] = {
        {"ten alpha carbons 3.8 Å apart", controlChain(nine), {73}},
        {"a 5.0 Å leap stays", controlChain(withStep(4, 5.0f)), {73}},
        {"a 5.01 Å leap splits", controlChain(withStep(4, 5.01f)), {33, 33}},
        {"a new chain splits", controlChain(withStep(4, 0)), {33, 33}},
        {"runs of 2 and 1 draw nothing", controlChain({3.8f, 0, 0, 3.8f, 3.8f}), {17}},
        {"three controls", controlChain({3.8f, 3.8f}), {17}},
        {"a 9.0 Å phosphorus leap stays", controlChain({6, 9.0f, 6}, "DA", "P"), {25}},
        {"a 9.01 Å phosphorus leap splits", controlChain({6, 6, 9.01f, 6, 6}, "DA", "P"), {17, 17}},
        {"C4* stands in for a missing P", controlChain({6, 6}, "DC", "C4*"), {17}},
        {"selenomethionine is drawn", controlChain({3.8f, 3.8f, 3.8f}, "MSE"), {25}},
        {"water is not", controlChain({3.8f, 3.8f, 3.8f}, "HOH"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RibbonGeometry g = RibbonBuilder::build(c.structure, allCoil(c.structure), std::nullopt);
        EXPECT_EQ(segmentSizes(g), c.sizes);
        // Segments must tile the sample array in order, with no gap or overlap: each starts where
        // the one before ended, and the last ends at the array's end. With no segments this also
        // demands that no samples were left behind.
        std::size_t next = 0;
        for (const SampleRange& r : g.segments) {
            EXPECT_EQ(r.lower, next);
            next = r.upper;
        }
        EXPECT_EQ(next, g.samples.size());
    }
}

TEST(RibbonBuilder, UnobservedResiduesNumberingGapsAndTheFilterSplitRuns) {
    StructureBuilder b;
    b.chain("A");
    for (int i = 1; i <= 10; ++i) b.residue("ALA", i).atom("CA", "C", 3.8f * float(i), 0, 0);
    Structure unobserved = b.build();
    // Row 4 is residue 5. Losing it leaves residues 1..4 and 6..10, hence 8 * 3 + 1 = 25 and 8 * 4
    // + 1 = 33 samples.
    unobserved.residues.mutate()[4].isObserved = false;
    Structure gap = b.build();
    gap.residues.mutate()[5].labelSeqID = 7; // 1..5, then 7..11: the distance is still 3.8 Å
    // Rows 6..9 move up by one as well, so that the only jump in numbering is from 5 to 7 and the
    // second run stays whole.
    for (std::int64_t r = 6; r < 10; ++r) gap.residues.mutate()[std::size_t(r)].labelSeqID = r + 2;
    const Structure whole = b.build();

    EXPECT_EQ(segmentSizes(RibbonBuilder::build(unobserved, allCoil(unobserved), std::nullopt)),
              (std::vector<std::size_t>{25, 33}));
    EXPECT_EQ(segmentSizes(RibbonBuilder::build(gap, allCoil(gap), std::nullopt)), (std::vector<std::size_t>{33, 33}));
    // The filter holds residue rows, not numbers. Leaving out row 3 gives two runs of three, 17
    // samples each.
    EXPECT_EQ(segmentSizes(RibbonBuilder::build(whole, allCoil(whole), RibbonBuilder::ResidueSet{0, 1, 2, 4, 5, 6})),
              (std::vector<std::size_t>{17, 17}));
    // An empty set means that no residue is drawn, whereas std::nullopt means no filter.
    const RibbonGeometry none = RibbonBuilder::build(whole, allCoil(whole), RibbonBuilder::ResidueSet{});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.segments.empty());
    EXPECT_EQ(none.baseCount(), 0u);
}

TEST(RibbonBuilder, SamplesAreFramedAndTheLastSitsOnTheLastControl) {
    // A bent alpha-carbon trace without carbonyls: frames come from the
    // reference perpendicular and must stay orthonormal throughout.
    StructureBuilder b;
    b.chain("A");
    // The points wind about the z axis at radius 2.3 Å, turning 1.75 rad (about 100°) and rising
    // 1.5 Å per residue, so the direction keeps changing and no three controls are collinear.
    for (int i = 0; i < 12; ++i)
        b.residue("ALA", i + 1)
            .atom("CA", "C", 2.3f * std::cos(1.75f * float(i)), 2.3f * std::sin(1.75f * float(i)), 1.5f * float(i));
    const Structure s = b.build();
    const RibbonGeometry g = RibbonBuilder::build(s, allCoil(s), std::nullopt);
    // Twelve controls give 8 * 11 + 1 = 89 samples. The assertion stops the test here because the
    // fixed indices below depend on it.
    ASSERT_EQ(g.samples.size(), 89u);
    for (const RibbonSample& x : g.samples) {
        EXPECT_NEAR(norm(x.tangent), 1, 1e-4);
        EXPECT_NEAR(norm(x.normal), 1, 1e-4);
        EXPECT_NEAR(dot(x.tangent, x.normal), 0, 1e-4);
        // Checks handedness too: a binormal of the opposite sign would still be a unit vector
        // across both others.
        EXPECT_NEAR(norm(x.binormal - cross(x.tangent, x.normal)), 0, 1e-4);
    }
    const RibbonSample& last = g.samples.back();
    const RibbonSample& before = g.samples[g.samples.size() - 2];
    // The final sample belongs to no interval of its own. It sits exactly on the last control, row
    // 11, and takes over the frame of the sample before it, which is why these comparisons are
    // exact.
    EXPECT_EQ(last.position, s.atoms.position(11));
    EXPECT_EQ(last.residueIndex, 11);
    EXPECT_EQ(last.normal, before.normal);
    EXPECT_EQ(last.tangent, before.tangent);
    // Every eighth sample is a control: the curve passes through the trace.
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(norm(g.samples[std::size_t(8 * i)].position - s.atoms.position(std::size_t(i))), 0, 1e-5);
}

// The curve piece runs from b to c, with a setting the bend. Where a, b and c define no circle, it
// has to fall back to the straight chord instead of dividing by zero.
TEST(RibbonBuilder, ArcPointIsTheChordWhenStraightAndTheCircleWhenBent) {
    struct Case {
        const char* what;
        Vec3 a, b, c;
        bool onCircle;
    };
    const Case cases[] = {
        {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false},
        {"repeated end control", {1, 0, 0}, {1, 0, 0}, {2, 1, 0}, false},
        {"right angle", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, true},
        {"helix-like bend", {0, 0, 0}, {3.8f, 0, 0}, {4.4f, 3.75f, 1.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            const Vec3 p = RibbonBuilder::arcPoint(c.a, c.b, c.c, t);
            if (!c.onCircle) {
                // On the chord, t is the plain fraction of the way from b to c.
                EXPECT_NEAR(norm(p - (c.b + t * (c.c - c.b))), 0, 1e-6);
                continue;
            }
            // Equidistant from a, b and c's circumcentre, and in their plane.
            const Vec3 u = c.b - c.a, w = c.c - c.a, n = cross(u, w);
            // The circumcentre from the two edge vectors at a. For the right-angle case u = (1, 0,
            // 0), w = (1, 1, 0) and n = (0, 0, 1), which gives (0.5, 0.5, 0). The formula needs n
            // to be nonzero, so the straight cases have already left the loop.
            const Vec3 centre = c.a + cross(dot(u, u) * w - dot(w, w) * u, n) / (2 * dot(n, n));
            EXPECT_NEAR(norm(p - centre), norm(c.b - centre), 1e-4);
            EXPECT_NEAR(dot(p - c.a, n / norm(n)), 0, 1e-4);
        }
        // Lying on the circle does not say where on it, so the end point is checked separately: at
        // t = 1 the piece must reach c, where the next one begins.
        EXPECT_NEAR(norm(RibbonBuilder::arcPoint(c.a, c.b, c.c, 1) - c.c), 0, 1e-5);
    }
    // The tangent of a straight interval is the chord's direction.
    const Vec3 t = RibbonBuilder::arcSplineTangent({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0.5f);
    EXPECT_NEAR(t.y, 0, 1e-7);
    EXPECT_GT(t.x, 0);
}

std::vector<RibbonSample> samplesOfKinds(const std::string& letters) {
    std::vector<RibbonSample> samples;
    for (const char c : letters) {
        RibbonSample s;
        // The result is dereferenced unchecked, so letters may hold only valid secondary structure
        // codes.
        s.kind = *Kind::fromRawValue(std::string(1, c));
        samples.push_back(s);
    }
    return samples;
}

TEST(RibbonBuilder, ArrowMarksRunToTheLastSampleOfEachStrand) {
    // Infinity is the tail of a sample that belongs to no arrow.
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* kinds;
        SampleRange range;
        std::vector<float> tails;
        std::vector<bool> intoLoop;
    };
    // A tail is the distance to the strand's last sample in residues, 1/8 per sample. In --EEET
    // the strand covers samples 2..4, so their tails are 0.25, 0.125 and 0. The loop flag is set
    // on the whole run when another sample follows it inside the range.
    const Case cases[] = {
        // A strand followed by a turn runs into a loop; its last sample has tail 0.
        {"--EEET", {0, 6}, {inf, inf, 0.25f, 0.125f, 0, inf}, {false, false, true, true, true, false}},
        // One that reaches the end of its segment does not.
        {"-EEE", {0, 4}, {inf, 0.25f, 0.125f, 0}, {false, false, false, false}},
        // The range, not the array, decides where the segment ends.
        {"-EEEE", {0, 4}, {inf, 0.25f, 0.125f, 0, inf}, {false, false, false, false, false}},
        // A bridge next to a strand is another run.
        {"EEBB-", {0, 5}, {0.125f, 0, 0.125f, 0, inf}, {true, true, true, true, false}},
        {"HHHG", {0, 4}, {inf, inf, inf, inf}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        std::vector<RibbonSample> samples = samplesOfKinds(c.kinds);
        RibbonBuilder::markArrows(samples, c.range);
        // Covers samples outside the range as well, which must come through unmarked.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].arrowTail, c.tails[i]) << i;
            EXPECT_EQ(samples[i].arrowIntoLoop, c.intoLoop[i]) << i;
        }
    }
    // Built end to end: the sample eight before a strand's last has tail 1.
    const Structure s = controlChain(std::vector<float>(9, 3.8f));
    SecondaryStructure ss = allCoil(s);
    // Rows 3..6 own samples 24..55, eight per row. Sample 55 is therefore the strand's last, and
    // sample 47, eight earlier, has tail 8 * 0.125 = 1. Row 7 is coil, so the arrow runs into a
    // loop.
    for (int r = 3; r <= 6; ++r) ss.codes[std::size_t(r)] = Kind::betaStrand;
    const RibbonGeometry g = RibbonBuilder::build(s, ss, std::nullopt);
    EXPECT_EQ(g.samples[7 * 8 - 1].arrowTail, 0);
    EXPECT_EQ(g.samples[6 * 8 - 1].arrowTail, 1);
    EXPECT_TRUE(g.samples[7 * 8 - 1].arrowIntoLoop);
}

TEST(RibbonBuilder, OnBackboneProjectsOntoTheNearestStepNearTheResidue) {
    // With no samples there is nothing to project onto, and the point comes back unchanged.
    EXPECT_EQ(RibbonGeometry().onBackbone({1, 2, 3}, 0), (Vec3{1, 2, 3}));
    // Two segments on parallel lines, residues 0..2 and 10..12.
    std::vector<RibbonSample> samples;
    for (int i = 0; i < 6; ++i) {
        RibbonSample s;
        // Each line has samples at x = 0, 2 and 4, the first at y = 0 and the second at y = 10.
        // The row numbers 10..12 come from 7 + i for i = 3..5.
        s.position = {float(i % 3) * 2, i < 3 ? 0.0f : 10.0f, 0};
        s.residueIndex = i < 3 ? i : 7 + i;
        samples.push_back(s);
    }
    const RibbonGeometry g(samples, {{0, 3}, {3, 6}});
    struct Case {
        const char* what;
        Vec3 point;
        std::int32_t residue;
        Vec3 expected;
    };
    // Only samples within one residue of the given row are candidates. For (3, 9, 0), row 1 admits
    // rows 0..2 and lands at y = 0 although the other line is nearer. Row 5 admits none, so the
    // search widens to the whole ribbon and finds y = 10. Past an end, the projection is clamped
    // to the last sample.
    const Case cases[] = {
        {"beside the middle of a step", {1, 1, 0}, 0, {1, 0, 0}},
        {"beyond the last sample", {5, 0, 0}, 2, {4, 0, 0}},
        {"nearer the other segment, but only residues 0..2 qualify", {3, 9, 0}, 1, {3, 0, 0}},
        {"no sample within one residue: all samples qualify", {3, 9, 0}, 5, {3, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(g.onBackbone(c.point, c.residue), c.expected);
    }
}

// A unit vector across the direction d.
Vec3 normalisedAcross(Vec3 d) {
    // Crosses with the x axis unless d nearly points along it, then with y, so the product of a
    // unit d cannot come close to zero length before the division.
    const Vec3 c = cross(d, std::fabs(d.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
    return c / norm(c);
}

// Reads mkdssp's assignment of one fixture into codes per residue row.
SecondaryStructure fromMkdssp(const Structure& s, const std::filesystem::path& file) {
    // Keyed by author chain and number without the insertion code, so of two lines that share
    // both, the later one holds.
    std::map<std::pair<std::string, std::int64_t>, Kind> codes;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string chain, ins, comp, code;
        std::int64_t number = 0;
        // The insertion code and the residue name are read only to reach the fifth field.
        fields >> chain >> number >> ins >> comp >> code;
        codes[{chain, number}] = Kind::fromRawValue(code).value_or(Kind::coil);
    }
    // Starts from coil, so residues that the assignment does not list, or that have no author
    // number, keep that code.
    SecondaryStructure ss = allCoil(s);
    for (std::size_t r = 0; r < s.residues.size(); ++r) {
        const Residue& res = s.residues[r];
        if (!res.authSeqID) continue;
        const auto it = codes.find({s.chains[std::size_t(res.chainIndex)].authAsymID, *res.authSeqID});
        if (it != codes.end()) ss.codes[r] = it->second;
    }
    return ss;
}

TEST(RibbonBuilder, UbiquitinHelixWindsAndRisesLikeAnAlphaHelix) {
    const Structure s = StructureFile::read(fixtures / "mmcif" / "1ubq.cif");
    const SecondaryStructure ss = fromMkdssp(s, fixtures / "dssp" / "1ubq.cif.dssp");
    const RibbonGeometry g = RibbonBuilder::build(s, ss, std::nullopt);

    // Samples of residues 23..34 (rows 22..33), the helix mkdssp assigns.
    std::vector<const RibbonSample*> helix;
    for (const RibbonSample& x : g.samples)
        if (x.residueIndex >= 22 && x.residueIndex <= 33) helix.push_back(&x);
    // Each of the twelve rows owns eight samples. That holds for row 33 too because the chain goes
    // on after it; a final residue would own just one.
    ASSERT_EQ(helix.size(), 12u * 8);
    for (const RibbonSample* x : helix) ASSERT_EQ(x->kind, Kind::alphaHelix);

    // Axis direction: the principal axis of the samples, by power iteration.
    Vec3 mean;
    for (const RibbonSample* x : helix) mean = mean + x->position;
    mean = mean / float(helix.size());
    // The scatter matrix of the samples about their mean. Its dominant eigenvector is the helix
    // axis because the helix is much longer (about 16 Å) than it is wide (under 5 Å).
    double m[3][3] = {};
    for (const RibbonSample* x : helix) {
        const Vec3 d = x->position - mean;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] += double(d[std::size_t(i)]) * double(d[std::size_t(j)]);
    }
    double axis[3] = {1, 1, 1};
    // Repeated multiplication and rescaling turns the start vector towards that eigenvector. The
    // sign it ends with is arbitrary, so later steps must not depend on it.
    for (int it = 0; it < 200; ++it) {
        double next[3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) next[i] += m[i][j] * axis[j];
        const double len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        for (int i = 0; i < 3; ++i) axis[i] = next[i] / len;
    }
    const Vec3 d{float(axis[0]), float(axis[1]), float(axis[2])};
    // Axis point: a least-squares circle through the samples projected across the axis.
    const Vec3 e1 = normalisedAcross(d), e2 = cross(d, e1);
    // A circle satisfies x² + y² = ax + by + c, which is linear in a, b and c, so sums over the
    // samples are enough for the fit. The name pz stands for x² + y², not for a third coordinate.
    double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, sz = 0, sxz = 0, syz = 0, n = 0;
    for (const RibbonSample* x : helix) {
        const double px = dot(x->position - mean, e1), py = dot(x->position - mean, e2), pz = px * px + py * py;
        sxx += px * px, sxy += px * py, syy += py * py, sx += px, sy += py, sz += pz, sxz += px * pz, syz += py * pz;
        ++n;
    }
    // Solves [sxx sxy sx; sxy syy sy; sx sy n] (a, b, c) = (sxz, syz, sz); the centre is (a/2, b/2).
    const double a11 = sxx, a12 = sxy, a13 = sx, a22 = syy, a23 = sy, a33 = n;
    // Cramer's rule on the symmetric matrix. The third unknown fixes only the radius, which is not
    // used here, so it is not solved for.
    const double det = a11 * (a22 * a33 - a23 * a23) - a12 * (a12 * a33 - a23 * a13) + a13 * (a12 * a23 - a22 * a13);
    const double ca =
        (sxz * (a22 * a33 - a23 * a23) - a12 * (syz * a33 - a23 * sz) + a13 * (syz * a23 - a22 * sz)) / det;
    const double cb =
        (a11 * (syz * a33 - sz * a23) - sxz * (a12 * a33 - a23 * a13) + a13 * (a12 * sz - syz * a13)) / det;
    // The fit was made relative to mean, so the centre is carried back into space from there.
    const Vec3 centre = mean + float(ca / 2) * e1 + float(cb / 2) * e2;

    // Taking out the part along the axis leaves the arm from the axis to p, which makes angles
    // between arms pure winding.
    const auto radial = [&](Vec3 p) {
        const Vec3 off = p - centre;
        return off - dot(off, d) * d;
    };
    double turn = 0, rise = 0;
    // Eight samples are one residue, and k runs over 0, 8, ..., 80, which makes the 11 steps that
    // the averages divide by.
    for (std::size_t k = 0; k + 8 < helix.size(); k += 8) {
        const Vec3 r0 = radial(helix[k]->position), r1 = radial(helix[k + 8]->position);
        // The atan2 form gives an unsigned angle from 0° to 180°, stable at both ends, so the
        // direction of the axis does not matter. The rise uses an absolute value for the same
        // reason.
        turn += std::atan2(norm(cross(r0, r1)), dot(r0, r1)) * 180 / std::numbers::pi;
        rise += std::fabs(dot(helix[k + 8]->position - helix[k]->position, d));
    }
    // An ideal alpha helix has 3.6 residues per turn, so 360 / 3.6 = 100° and about 1.5 Å of rise
    // for each.
    EXPECT_NEAR(turn / 11, 100, 10);
    EXPECT_NEAR(rise / 11, 1.5, 0.2);

    // Interior samples (the helix's own first and last residues left out) face out.
    for (const RibbonSample* x : helix) {
        if (x->residueIndex == 22 || x->residueIndex == 33) continue;
        const Vec3 r = radial(x->position);
        // The absolute value accepts a normal that points inwards as well as outwards; only the
        // tilt from the radial line counts. Just r needs dividing by its length, as normals are
        // unit vectors.
        const double cosine = std::fabs(dot(x->normal, r)) / norm(r);
        EXPECT_GT(cosine, std::cos(30 * std::numbers::pi / 180)) << "residue row " << x->residueIndex;
    }
}

} // namespace
} // namespace quib
