/*
 * Tests how well an observed density and a calculated one agree around each residue. Points on a
 * regular grid of offsets about the residue's atoms are looked up in both densities, and the two
 * lists of values are correlated into one score with a sample count and a reliability flag.
 * Densities are plain functions of position, so the tests can record where they are asked, leave
 * parts undefined or shift them. The last test replaces the invented densities with a deposited
 * model and its map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "BuiltStructures.hpp"
#include "QUIBData/Analysis/DensitySupport.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/MapReader.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// A density with spread everywhere, so any set of points has some variance.
std::optional<float> wavy(Vec3 p) { return std::sin(p.x) + std::cos(1.3f * p.y) + 0.2f * p.z; }

// Takes the step before the criteria, the reverse of perResidue, so that a test can set the step
// and leave the criteria at their defaults.
std::vector<ResidueDensitySupport> support(const Structure& s, const DensitySupport::Density& observed,
                                           const DensitySupport::Density& calculated, float step = 0.5f,
                                           DensitySupportCriteria criteria = {}) {
    return DensitySupport::perResidue(s, observed, calculated, criteria, step);
}

Structure loneAtom() { return StructureBuilder().residue("ALA", 1).atom("CA", "C", 0, 0, 0).build(); }

TEST(DensitySupport, DescribesItsCriteria) {
    EXPECT_EQ(DensitySupportCriteria().describe(), "RSCC ≥ 0.80 over a 2.5 Å envelope, ≥30 points");
    // Both values sit on a rounding edge. The float nearest 0.655 is slightly below it and prints
    // as 0.65; 3.25 is exact in binary, and the tie goes to the even digit, giving 3.2.
    EXPECT_EQ((DensitySupportCriteria{0.655f, 3.25f, 7}).describe(), "RSCC ≥ 0.65 over a 3.2 Å envelope, ≥7 points");
}

TEST(DensitySupport, CorrelatesOnlyListsWithSpread) {
    // The 0.8 can be followed by hand: about the mean of 2.5 the products sum to 2.25 − 0.25 −
    // 0.25 + 2.25 = 4, and each list's squares sum to 5, so r = 4 / 5. In the last row the squares
    // reach 1e40, beyond the largest float of about 3.4e38, so the sums need doubles.
    const struct {
        std::vector<float> a, b;
        std::optional<float> r;
    } cases[] = {
        {{1, 2, 3, 4}, {3, 5, 7, 9}, 1.f},
        {{1, 2, 3, 4}, {-1, -2, -3, -4}, -1.f},
        {{1, 2, 3, 4}, {1, 3, 2, 4}, 0.8f},
        {{1, 2, 3}, {1, 2}, std::nullopt}, // lengths differ
        {{1}, {1}, std::nullopt},          // one value
        {{}, {}, std::nullopt},
        {{2, 2, 2}, {1, 2, 3}, std::nullopt},                  // no spread in one list
        {{1e-7f, 2e-7f, 3e-7f}, {1, 2, 3}, std::nullopt},      // spread below the bound
        {{1e20f, -1e20f, 3e20f}, {2e20f, -2e20f, 6e20f}, 1.f}, // sums past single precision
    };
    for (const auto& c : cases) {
        const std::optional<float> r = DensitySupport::correlation(c.a, c.b);
        // Both must have a value or both lack one before either is dereferenced below.
        ASSERT_EQ(r.has_value(), c.r.has_value()) << c.a.size();
        if (r) {
            EXPECT_NEAR(*r, *c.r, 1e-6f);
        }
    }
}

TEST(DensitySupport, SamplesALoneAtomOnTheOffsetsWithinItsEnvelope) {
    // Offsets -2.5, -2.0, ..., 2.5 on each axis, kept within 2.5 Å.
    std::vector<Vec3> seen;
    // Only the observed density records its calls. Since both densities have a value everywhere,
    // the number of calls must equal the number of samples.
    const auto r = support(
        loneAtom(),
        [&](Vec3 p) {
            seen.push_back(p);
            return wavy(p);
        },
        wavy);
    ASSERT_EQ(r.size(), 1u);
    // In units of the step the radius is 2.5 / 0.5 = 5, and 515 whole-number points satisfy i² +
    // j² + k² ≤ 25. Points exactly on the surface count, such as (3, 4, 0) at 2.5 Å.
    EXPECT_EQ(r[0].sampleCount, 515);
    ASSERT_EQ(seen.size(), 515u);
    for (const Vec3 p : seen) {
        EXPECT_LE(norm(p), 2.5f);
        // The offsets are centred on the atom, here at the origin, so x must be a multiple of 0.5,
        // which a float holds exactly.
        EXPECT_EQ(p.x * 2, std::round(p.x * 2));
    }
}

// The lattice points (i, j, k) with i² + j² + k² ≤ 25, and those of the same
// ball moved by `shift` along i: the cells a lone atom's offsets reach, in
// steps of 0.5 Å over 2.5 Å.
int cellsReached(bool withShiftedBall, int shift = 1) {
    int count = 0;
    for (int i = -6; i <= 6; ++i)
        for (int j = -5; j <= 5; ++j)
            for (int k = -5; k <= 5; ++k)
                count +=
                    i * i + j * j + k * k <= 25 || (withShiftedBall && (i - shift) * (i - shift) + j * j + k * k <= 25);
    return count;
}

TEST(DensitySupport, CountsEachGridCellOncePerResidue) {
    // The atom 0.1 Å away lands its offsets in the cells the first reached; the
    // one 0.5 Å away reaches one more layer of cells.
    const Structure s = StructureBuilder()
                            .residue("ALA", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .atom("CB", "C", 0.1f, 0, 0)
                            .residue("GLY", 2)
                            .atom("CA", "C", 0, 0, 0)
                            .atom("CB", "C", 0.1f, 0, 0)
                            .atom("C", "C", 0.5f, 0, 0)
                            .residue("SER", 3)
                            .atom("CA", "C", 0.5f, 0, 0)
                            .build();
    std::vector<std::tuple<int, int, int>> keys;
    const auto r = support(
        s,
        [&](Vec3 p) {
            // Rebuilds the cell of a point by rounding to the nearest step: an offset of 0 from
            // the atom at 0.1 gives 0.1 / 0.5 = 0.2, so cell 0, which the atom at the origin has
            // already taken.
            keys.emplace_back(int(std::round(p.x / 0.5f)), int(std::round(p.y / 0.5f)), int(std::round(p.z / 0.5f)));
            return wavy(p);
        },
        wavy);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].sampleCount, cellsReached(false));
    EXPECT_EQ(r[1].sampleCount, cellsReached(true));
    // Cells another residue sampled are sampled again for this one.
    EXPECT_EQ(r[2].sampleCount, cellsReached(false));
    // Slices out the second residue's calls. This relies on residues being sampled in order and on
    // the observed density being asked once per counted point.
    const std::vector<std::tuple<int, int, int>> second(keys.begin() + r[0].sampleCount,
                                                        keys.begin() + r[0].sampleCount + r[1].sampleCount);
    EXPECT_EQ(std::set(second.begin(), second.end()).size(), second.size());
}

TEST(DensitySupport, ScoresHowTheDensitiesAgree) {
    const Structure s = loneAtom();
    // Correlation ignores scale and offset, so 2w + 1 must score the same as w itself.
    const auto scaled = [](Vec3 p) { return std::optional<float>(2 * *wavy(p) + 1); };
    const auto negated = [](Vec3 p) { return std::optional<float>(-*wavy(p)); };
    // With no spread the correlation is undefined; it is reported as a score of 0 marked
    // unreliable, although there are more than enough points.
    const auto constant = [](Vec3) { return std::optional<float>(0.7f); };
    const struct {
        const char* name;
        DensitySupport::Density calculated;
        float rscc;
        bool reliable;
    } cases[] = {
        {"a scaled copy", scaled, 1, true},
        {"a negated copy", negated, -1, true},
        {"no spread", constant, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResidueDensitySupport r = support(s, wavy, c.calculated)[0];
        EXPECT_NEAR(r.rscc, c.rscc, 1e-5f);
        EXPECT_EQ(r.isReliable, c.reliable);
        EXPECT_GT(r.sampleCount, 30);
    }
}

TEST(DensitySupport, CountsOnlyPointsWhereBothDensitiesHaveAValue) {
    const Structure s = StructureBuilder()
                            .residue("ALA", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .residue("HOH", 2)
                            .residue("GLY", 3)
                            .atom("CA", "C", 20, 0, 0)
                            .build();
    // With a 1 Å radius and a 0.5 Å step a lone atom has 33 points, of which 10 lie at x < 0: nine
    // at -0.5 and one at -1. The whole set would pass the minimum of 30, the half does not.
    const auto leftHalf = [](Vec3 p) { return p.x < 0 ? wavy(p) : std::nullopt; };
    const auto r = support(s, wavy, leftHalf, 0.5f, {0.8f, 1.0f, 30});
    ASSERT_EQ(r.size(), 3u);
    const std::int64_t whole = support(s, wavy, wavy, 0.5f, {0.8f, 1.0f, 30})[0].sampleCount;
    EXPECT_LT(r[0].sampleCount, whole);
    EXPECT_GT(r[0].sampleCount, 0);
    EXPECT_FALSE(r[0].isReliable);                            // fewer than 30 points, however well they agree
    EXPECT_EQ(r[1], (ResidueDensitySupport{1, 0, 0, false})); // no atoms
    EXPECT_EQ(r[2], (ResidueDensitySupport{2, 0, 0, false})); // outside the calculated density
    // An unreliable result gives no verdict, which differs from false: a residue without data is
    // not said to be badly supported.
    EXPECT_EQ(DensitySupport::wellSupported(r[1], {}), std::nullopt);

    // A negative or NaN radius is not an error; no point lies within it, so the residues come back
    // empty.
    for (float radius : {-1.f, std::numeric_limits<float>::quiet_NaN()})
        for (const ResidueDensitySupport& each : support(s, wavy, wavy, 0.5f, {0.8f, radius, 30}))
            EXPECT_EQ(each.sampleCount, 0) << radius;
}

TEST(DensitySupport, JudgesReliableResultsByTheThreshold) {
    const DensitySupportCriteria defaults;
    // The threshold is inclusive, so 0.8 against 0.8 passes. In the third case a high score and
    // 500 points do not outweigh the flag.
    EXPECT_EQ(DensitySupport::wellSupported({0, 0.8f, 30, true}, defaults), true);
    EXPECT_EQ(DensitySupport::wellSupported({0, 0.79f, 500, true}, defaults), false);
    EXPECT_EQ(DensitySupport::wellSupported({0, 0.99f, 500, false}, defaults), std::nullopt);
    EXPECT_EQ(DensitySupport::wellSupported({0, 0.6f, 500, true}, {0.5f, 2.5f, 30}), true);
}

TEST(DensitySupport, RefusesAStepThatWouldNeverFinish) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Zero, negative and infinite steps are refused as steps, while a valid step is refused when
    // the envelope divided by it gives too many points. At 5 / 128 the default radius is 64 steps,
    // so 64 + 1 + 64 = 129 offsets, one above the limit of 128.
    const struct {
        float step, radius;
        DensitySupportError error;
        const char* description;
    } cases[] = {
        {0, 2.5f, DensitySupportError::badStep(0),
         "A density sampling step must be a positive, finite distance in Å; got 0."},
        {-0.5f, 2.5f, DensitySupportError::badStep(-0.5f),
         "A density sampling step must be a positive, finite distance in Å; got -0.5."},
        {inf, 2.5f, DensitySupportError::badStep(inf),
         "A density sampling step must be a positive, finite distance in Å; got inf."},
        {1e-8f, 2.5f, DensitySupportError::tooManyPoints(1e-8f, 2.5f),
         "Sampling a 2.5 Å envelope every 1e-08 Å takes more than 128 points along each axis; use a coarser step "
         "or a smaller envelope."},
        {0.5f, inf, DensitySupportError::tooManyPoints(0.5f, inf),
         "Sampling a inf Å envelope every 0.5 Å takes more than 128 points along each axis; use a coarser step "
         "or a smaller envelope."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            support(loneAtom(), wavy, wavy, c.step, {0.8f, c.radius, 30});
            ADD_FAILURE() << "not refused";
        } catch (const DensitySupportError& e) {
            EXPECT_EQ(e, c.error);
            EXPECT_EQ(e.description(), c.description);
        }
    }
    // NaN does not equal itself, so an error carrying it cannot be compared as a whole as in the
    // table above; only its kind is checked.
    try {
        support(loneAtom(), wavy, wavy, nan);
        ADD_FAILURE() << "not refused";
    } catch (const DensitySupportError& e) {
        EXPECT_EQ(e.kind, DensitySupportError::Kind::badStep);
    }
    // 129 offsets across the default envelope.
    EXPECT_THROW(support(loneAtom(), wavy, wavy, 5.f / 128), DensitySupportError);
}

TEST(DensitySupport, SkipsPointsThatCannotBeKeyed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN has no nearest cell, and 4e9 / 0.5 = 8e9 is beyond the 2147483647 a 32-bit index can
    // hold. Such points are dropped, leaving a count of 0 rather than an exception.
    const Structure s = StructureBuilder()
                            .residue("ALA", 1)
                            .atom("CA", "C", nan, 0, 0)
                            .residue("GLY", 2)
                            .atom("CA", "C", 4e9f, 0, 0)
                            .build();
    for (const ResidueDensitySupport& r : support(s, wavy, wavy)) EXPECT_EQ(r.sampleCount, 0) << r.residueIndex;
}

// A calculated density from the model: a Gaussian of 0.7 Å at each atom,
// moved by `shift`; against the deposited map of the entry, the model in
// place is backed and the moved one is not, which holds only if the map is
// sampled where the hexagonal cell puts its points.
TEST(DensitySupport, TheDepositedModelIsBackedByItsOwnMap) {
    const Structure s = MMCIFReader::read(fixtures / "mmcif" / "3pqr.cif");
    const VolumeMap map = MapReader::read(fixtures / "maps" / "3pqr.ccp4");
    std::vector<std::int64_t> all(std::size_t(s.atomCount()));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::int64_t(i);
    // Indexes every atom of the model. Without it each sampled point would need a sum over the
    // whole structure.
    const NeighbourGrid grid(s.atoms.x.values(), s.atoms.y.values(), s.atoms.z.values(), all, 2.5f);
    // Gives the median score with the calculated density moved by shift. The sampled points stay
    // around the deposited atoms in both runs, so only the agreement changes, not the places where
    // the map is read.
    const auto medianSupport = [&](Vec3 shift) {
        const auto model = [&](Vec3 p) {
            // Moving the density by shift is the same as looking up the unmoved one at p − shift,
            // so one grid serves both runs.
            const Vec3 q = p - shift;
            float sum = 0;
            // Cutting the sum off at 2.5 Å loses little: there the Gaussian is down to exp(−6.25 /
            // 0.98), about 0.002 of its peak.
            grid.forEachNeighbour(q.x, q.y, q.z, 2.5f, [&](std::int32_t atom) {
                const Vec3 d = q - s.atoms.position(std::size_t(atom));
                sum += std::exp(-dot(d, d) / (2 * 0.7f * 0.7f));
            });
            return std::optional<float>(sum);
        };
        const auto r = support(
            s, [&](Vec3 p) { return map.value(p); }, model, 0.7f);
        std::vector<float> reliable;
        for (const ResidueDensitySupport& each : r)
            if (each.isReliable) reliable.push_back(each.rscc);
        // Guards the median against resting on a handful of residues, which could happen if the
        // map had no value over much of the model.
        EXPECT_GT(reliable.size(), r.size() / 2);
        std::ranges::sort(reliable);
        // For an even count this takes the upper of the two middle values. The 0 for an empty list
        // avoids reading past its end; the expectation above has failed by then.
        return reliable.empty() ? 0.f : reliable[reliable.size() / 2];
    };
    // A move of 1.5 Å is about the length of a carbon–carbon bond and more than twice the 0.7 Å
    // width of the Gaussians, enough to take the peaks off the observed ones.
    const float inPlace = medianSupport({0, 0, 0}), moved = medianSupport({1.5f, 0, 0});
    EXPECT_GT(inPlace, 0.7f);
    EXPECT_LT(moved, inPlace - 0.3f);
}

} // namespace
