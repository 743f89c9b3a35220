/*
 * Checks the path from a reflection table to a summed map: usable rows are picked, symmetry
 * operators are chosen, indices are expanded over the half sphere, and the result is summed on a
 * grid. A direct summation serves as the reference for the transform, and a cosine worked out by
 * hand serves as the reference for both. Maps of several space groups are also compared with their
 * own symmetry images. Refusals are matched by their full text, so a change of wording in the
 * summing code shows up here too. Pseudo-random input starts from a fixed seed, so a failure
 * repeats from run to run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "QUIBData/Files/StructureFactorMap.hpp"

using namespace quib;

namespace {

using Sum = VolumeMap (*)(const std::vector<Reflection>&, const UnitCell&, VolumeMap::GridSampling, int,
                          const std::vector<Symop>&, float);
// Both routines share one signature, so a test can loop over this table and hold them to the same
// numbers; the string labels the routine in a failure trace.
const std::vector<std::pair<std::string, Sum>> bothSums{{"transform", &StructureFactors::transform},
                                                        {"direct sum", &StructureFactors::directSum}};

// The volume is 10 × 10 × 10 = 1000, the divisor in the expected samples of the cosine test.
const UnitCell cube{10, 10, 10, 90, 90, 90};
const std::vector<Symop> p1{Symop()};

// Turns a refusal into text that can be compared. A run that returns normally yields a string that
// none of the expected refusals uses, so a missing error fails the comparison. An exception of
// another type is not caught here and reaches the test framework.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const StructureFactors::Failure& e) {
        return e.description();
    }
    return "(no error)";
}

// Deterministic pseudo-random reflections, |index| ≤ reach, none at 000. With
// `general`, only indices that no operator but the identity and the centring
// shifts maps onto themselves or their mate, and none that a centring
// extinguishes, so that a map of them is exactly symmetric.
std::vector<Reflection> someReflections(int count, int reach, const std::vector<Symop>& ops, bool general) {
    // Each call restarts the same sequence, so two calls with equal arguments return equal lists.
    std::uint64_t state = 12345;
    const auto next = [&](int n) {
        // The unsigned product wraps modulo 2^64, which the generator relies on. The shift by 33
        // below leaves the upper 31 bits, which vary better than the low ones.
        state = state * 6364136223846793005u + 1442695040888963407u;
        return int((state >> 33) % std::uint64_t(n));
    };
    std::vector<Reflection> out;
    // Counts accepted reflections rather than draws, so a rejected index is replaced by a further
    // draw. Repeats are not removed: an index may come back with another amplitude and phase.
    while (int(out.size()) < count) {
        // Values in braces are evaluated from left to right, which fixes the draw that each field
        // receives. With reach 4, h and k run from -4 to 4, l from 0 to 4, the amplitude from 1 to
        // 100.9 and the phase from 0 to 359.9.
        const Reflection r{next(2 * reach + 1) - reach, next(2 * reach + 1) - reach, next(reach + 1),
                           1 + float(next(1000)) / 10, float(next(3600)) / 10};
        if (r.h == 0 && r.k == 0 && r.l == 0) continue;
        bool special = false;
        // The first operator is taken to be the identity, which rejects nothing, so the loop
        // starts at the second. Without `general` it does not run at all.
        for (std::size_t k = 1; general && k < ops.size(); ++k) {
            // An index transforms as a row vector, so each component sums over a column of the
            // matrix, where a coordinate would sum over a row. For x-y,x,z the index (1,0,0)
            // becomes (1,-1,0), while the point (1,0,0) becomes (1,1,0).
            const auto& R = ops[k].rows;
            const double img[3] = {r.h * R[0][0] + r.k * R[1][0] + r.l * R[2][0],
                                   r.h * R[0][1] + r.k * R[1][1] + r.l * R[2][1],
                                   r.h * R[0][2] + r.k * R[1][2] + r.l * R[2][2]};
            // The phase shift in whole turns. For a C centring it is (h + k) / 2: (1,1,0) gives 1
            // and stays, (1,0,0) gives 0.5, which cancels the reflection, and is left out.
            const double shift = r.h * ops[k].translation[0].value() + r.k * ops[k].translation[1].value() +
                                 r.l * ops[k].translation[2].value();
            const bool pureShift = R == Symop().rows, whole = shift == std::round(shift);
            // A centring shift only keeps out the indices it extinguishes.
            special |= (img[0] == r.h && img[1] == r.k && img[2] == r.l && !(pureShift && whole)) ||
                       (img[0] == -r.h && img[1] == -r.k && img[2] == -r.l);
        }
        if (!special) out.push_back(r);
    }
    return out;
}

} // namespace

TEST(StructureFactors, OneReflectionGivesTheCosineOfItsPlanes) {
    const std::vector<Reflection> one{{0, 0, 1, 1, 0}};
    for (const auto& [name, sum] : bothSums) {
        SCOPED_TRACE(name);
        const VolumeMap map = sum(one, cube, {1, 1, 4}, 7, p1, 0);
        // The samples lie at w = 0, 1/4, 1/2 and 3/4, where the cosine is 1, 0, -1 and 0. The
        // factor 2 counts the reflection together with its mate (0,0,-1), and 1000 is the volume
        // of the cube.
        const std::vector<float> expected{0.002f, 0, -0.002f, 0}; // 2 cos(2π w) / 1000
        ASSERT_EQ(map.samples().size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(map.samples()[k], expected[k], 1e-9) << k;
        EXPECT_EQ(map.columns(), 1);
        EXPECT_EQ(map.sections(), 4);
        EXPECT_EQ(map.gridSampling(), (VolumeMap::GridSampling{1, 1, 4}));
        EXPECT_EQ(map.cellAngles(), (VolumeMap::CellAngles{90, 90, 90}));
        EXPECT_EQ(map.axisOrder(), (VolumeMap::FileAxes{1, 2, 3}));
        EXPECT_EQ(map.spaceGroup(), 7);
        EXPECT_NEAR(map.maxValue(), 0.002f, 1e-9);
        EXPECT_NEAR(map.minValue(), -0.002f, 1e-9);
        // The mean is 0, so sigma is the root mean square: two of the four samples have the size
        // 0.002 and two are 0, which halves the mean square and divides the root by √2.
        EXPECT_NEAR(map.sigma(), 0.002f / std::sqrt(2.f), 1e-9);

        // A phase of 180° negates the plane; twice the amplitude doubles the map.
        const VolumeMap turned = sum({{0, 0, 1, 2, 180}}, cube, {1, 1, 4}, 7, p1, 0);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(turned.samples()[k], -2 * expected[k], 1e-9) << k;
        EXPECT_NEAR(turned.sigma(), 2 * map.sigma(), 1e-9);

        // B = 20 on s = 1/d² = 0.25 scales by exp(−1.25); in the oblique cell
        // d is a sin β, not a.
        const double beta = 120;
        // The second edge is 2 / sin 120° ≈ 2.309, so that d = 2.309 × sin 120° = 2 again and the
        // same factor, exp(-20 × 0.25 / 4), holds for both cells.
        for (const UnitCell& cell : {UnitCell{2, 10, 10, 90, 90, 90},
                                     UnitCell{2 / std::sin(beta * std::numbers::pi / 180), 10, 10, 90, beta, 90}}) {
            SCOPED_TRACE(cell.beta);
            const std::vector<Reflection> row{{1, 0, 0, 1, 30}};
            const VolumeMap sharp = sum(row, cell, {4, 4, 2}, 1, p1, 20);
            const VolumeMap plain = sum(row, cell, {4, 4, 2}, 1, p1, 0);
            // A map of zeros would satisfy the scaled comparison below whatever the factor, so the
            // plain map must have some height first.
            ASSERT_GT(plain.maxValue(), 0);
            for (std::size_t k = 0; k < plain.samples().size(); ++k)
                EXPECT_NEAR(sharp.samples()[k], plain.samples()[k] * std::exp(-1.25f), 1e-7) << k;
        }
    }
}

TEST(StructureFactors, TransformMatchesTheDirectSumInEverySpaceGroupAndCell) {
    struct Case {
        std::string group;
        UnitCell cell;
        VolumeMap::GridSampling grid;
        // A positive value damps the high-resolution terms, as 20 does with exp(-1.25) in the test
        // above; the -10 given to P 61 raises them instead.
        float sharpenB;
    };
    // Grids coarser than the indices need (reach 4 wants 9 points) and finer ones.
    const std::vector<Case> cases{
        {"P 1", {10, 11, 12, 90, 90, 90}, {5, 6, 7}, 0},         {"P -1", {10, 11, 12, 70, 80, 100}, {9, 11, 10}, 0},
        {"P 21 21 21", {12, 13, 14, 90, 90, 90}, {8, 4, 10}, 0}, {"C 1 2 1", {20, 6, 9, 90, 101.7, 90}, {9, 5, 7}, 15},
        {"P 61", {8, 8, 15, 90, 90, 120}, {6, 6, 12}, -10},      {"R 3:H", {10, 10, 20, 90, 90, 120}, {6, 6, 9}, 0},
        {"P 43 21 2", {9, 9, 13, 90, 90, 90}, {8, 8, 3}, 5},     {"F 2 3", {15, 15, 15, 90, 90, 90}, {10, 10, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const auto ops = Symop::operators(c.group);
        // With `general` off, the list may hold indices that an operator maps onto themselves or
        // that a centring extinguishes, so the two routines have to agree on those as well.
        const auto reflections = someReflections(25, 4, ops, false);
        const VolumeMap fast = StructureFactors::transform(reflections, c.cell, c.grid, 3, ops, c.sharpenB);
        const VolumeMap direct = StructureFactors::directSum(reflections, c.cell, c.grid, 3, ops, c.sharpenB);
        ASSERT_EQ(fast.samples().size(), direct.samples().size());
        // The tolerances below are fractions of sigma and mean nothing for a flat map, which could
        // arise if each reflection drawn were extinguished.
        ASSERT_GT(direct.sigma(), 0);
        // One maximum over the grid gives a single failure with a telling number instead of a
        // message for each sample.
        double worst = 0;
        for (std::size_t k = 0; k < fast.samples().size(); ++k)
            worst = std::max(worst, std::abs(double(fast.samples()[k]) - double(direct.samples()[k])));
        EXPECT_LT(worst, 1e-5 * direct.sigma());
        EXPECT_NEAR(fast.meanValue(), direct.meanValue(), 1e-5 * direct.sigma());
        EXPECT_NEAR(fast.sigma(), direct.sigma(), 1e-5 * direct.sigma());
        EXPECT_EQ(fast.cellAngles(),
                  (VolumeMap::CellAngles{float(c.cell.alpha), float(c.cell.beta), float(c.cell.gamma)}));
    }
}

TEST(StructureFactors, ExpandedMapHasTheSpaceGroupsSymmetry) {
    struct Case {
        std::string group;
        UnitCell cell;
        std::int64_t n; // grid points along each edge, divided by every translation
    };
    // With 12 points along an edge, the shifts 1/2, 1/3, 1/4 and 1/6 become 6, 4, 3 and 2 whole
    // steps. An image of a grid point is then again a grid point, and samples can be compared
    // without interpolation.
    const std::vector<Case> cases{
        {"P 21 21 21", {12, 13, 14, 90, 90, 90}, 12},
        {"C 1 2 1", {20, 6, 9, 90, 101.7, 90}, 12},
        {"P 61", {8, 8, 15, 90, 90, 120}, 12},
        {"P 43 21 2", {9, 9, 13, 90, 90, 90}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const auto ops = Symop::operators(c.group);
        // The reflections must be general ones here. An index that an operator maps onto itself
        // with a phase shift would need two phases at once, and since the expansion keeps the
        // first, the map of a random phase would not be symmetric.
        const VolumeMap map =
            StructureFactors::transform(someReflections(30, 4, ops, true), c.cell, {c.n, c.n, c.n}, 1, ops, 0);
        const auto at = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            // The remainder takes the sign of the dividend, so -2 % 12 is -2; adding 12 and taking
            // the remainder again gives 10.
            const auto wrap = [&](std::int64_t v) { return ((v % c.n) + c.n) % c.n; };
            // x runs fastest and z slowest: the point (1,2,3) on 12 points is sample 1 + 12 × (2 +
            // 12 × 3) = 457.
            return map.samples()[std::size_t(wrap(x) + c.n * (wrap(y) + c.n * wrap(z)))];
        };
        double worst = 0;
        for (const Symop& op : ops)
            for (std::int64_t z = 0; z < c.n; ++z)
                for (std::int64_t y = 0; y < c.n; ++y)
                    for (std::int64_t x = 0; x < c.n; ++x) {
                        // For -x+1/2,-y,z+1/2 the point (1,2,3) goes to (-1 + 6, -2, 3 + 6) =
                        // (5,-2,9), which wraps to (5,10,9). Rounding removes only the
                        // floating-point error of a result that is already whole.
                        std::int64_t image[3];
                        for (std::size_t i = 0; i < 3; ++i)
                            image[i] =
                                std::llround(op.rows[i][0] * double(x) + op.rows[i][1] * double(y) +
                                             op.rows[i][2] * double(z) + op.translation[i].value() * double(c.n));
                        worst = std::max(worst, double(std::abs(at(x, y, z) - at(image[0], image[1], image[2]))));
                    }
        EXPECT_LT(worst, 1e-5 * map.sigma());
    }
}

TEST(StructureFactors, RefusesWhatItCannotSum) {
    std::vector<Reflection> many;
    // 200001 reflections on 10 × 10 × 10 points with one operator make 200001000 terms; one
    // reflection fewer would fill the limit exactly.
    for (std::int32_t l = 1; l <= 200'001; ++l) many.push_back({0, 0, l, 1, 0});
    const std::vector<Reflection> one{{0, 0, 1, 1, 0}};
    // The working grid needs 2 × |index| + 1 points along an edge: 80000001 for h = 40000000, 1
    // for k = 0 and 3 for l = 1.
    const std::vector<Reflection> farOut{{0, 0, 1, 1, 0}, {40'000'000, 0, 0, 1, 0}};
    struct Case {
        std::string name;
        // The lambdas capture by reference, so the reflection lists above must outlive the table.
        std::function<void()> run;
        std::string description;
    };
    const std::vector<Case> cases{
        {"past the term limit",
         [&] {
             StructureFactors::directSum(many, cube, {10, 10, 10}, 1, p1, 0);
         },
         "this is a DIRECT summation, not an FFT: 200001000 terms exceeds the 200000000 limit and would take hours. A "
         "real dataset needs an FFT; this path is for small maps and tests."},
        {"working grid past the limit",
         [&] {
             StructureFactors::transform(farOut, cube, {1, 1, 1}, 1, p1, 0);
         },
         "holding every reflection at this sampling needs a working grid of 80000001×1×3 points, over the limit of "
         "67108864 points; choose a coarser grid or fewer, lower-resolution reflections"},
        {"index at the 32-bit limit",
         [&] {
             // The sizes 2 × 2147483647 + 1 and 2 × 2147483648 + 1 are raised to the next multiple
             // of the requested 4, giving 4294967296 and 4294967300. Neither these sizes nor the
             // magnitude of INT32_MIN fits in 32 signed bits.
             StructureFactors::transform({{INT32_MAX, INT32_MIN, 1, 1, 0}}, cube, {4, 4, 4}, 1,
                                         Symop::operators("P 21 21 21"), 0);
         },
         "holding every reflection at this sampling needs a working grid of 4294967296×4294967300×4 points, over the "
         "limit of 67108864 points; choose a coarser grid or fewer, lower-resolution reflections"},
        {"grid past 64 bits",
         [&] {
             // The product of the edges does not fit in 64 bits, so the limit has to be applied
             // without relying on that product; the message prints the edges themselves.
             StructureFactors::transform(one, cube, {INT64_MAX, INT64_MAX, 4}, 1, p1, 0);
         },
         "holding every reflection at this sampling needs a working grid of 9223372036854775807×9223372036854775807×4 "
         "points, over the limit of 67108864 points; choose a coarser grid or fewer, lower-resolution reflections"},
        {"no samples along b",
         [&] {
             StructureFactors::transform(one, cube, {4, 0, 4}, 1, p1, 0);
         },
         "a map needs at least one grid point along each cell edge, not 4×0×4"},
        {"no samples, direct",
         [&] {
             StructureFactors::directSum(one, cube, {4, 4, -1}, 1, p1, 0);
         },
         "a map needs at least one grid point along each cell edge, not 4×4×-1"},
        {"a flat cell",
         [&] {
             StructureFactors::transform(one, {0, 10, 10, 90, 90, 90}, {4, 4, 4}, 1, p1, 0);
         },
         "the cell 0.00 × 10.00 × 10.00 Å, 90° 90° 90° spans no volume, so no map can be placed in it"},
        {"nothing to sum",
         [&] {
             StructureFactors::transform({}, cube, {4, 4, 4}, 1, p1, 0);
         },
         "no reflections to transform"},
        {"nothing to sum, direct",
         [&] {
             StructureFactors::directSum({}, cube, {4, 4, 4}, 1, p1, 0);
         },
         "no reflections to transform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure(c.run), c.description);
    }
}

TEST(StructureFactors, PicksTheUsableRowsOfTheTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The names h and fwt are in lower case and must still be found. Were the last column, FWT of
    // type Q, taken for the amplitudes, its zeros would leave no row at all.
    const std::vector<MTZColumn> columns{{"h", 'H'}, {"K", 'H'}, {"L", 'H'}, {"fwt", 'F'}, {"PHWT", 'P'}, {"FWT", 'Q'}};
    // The values lie row after row, six to a row, in the order of the columns above.
    const MTZReflectionTable table{6,
                                   {
                                       1,     2,    3,  10,  45,  0, // kept
                                       1,     2,    4,  nan, 45,  0, // no amplitude
                                       1,     2,    5,  0,   45,  0, // zero amplitude
                                       1,     2,    6,  -3,  45,  0, // negative amplitude
                                       1,     2,    7,  10,  inf, 0, // no phase
                                       nan,   2,    8,  10,  45,  0, // no index
                                       3e9f,  2,    9,  10,  45,  0, // index past 32 bits
                                       -1.7f, 2.9f, 10, 5,   -90, 0, // indices truncated toward zero
                                   }};
    const ColumnPairing fwt = ColumnPairing::known()[0];
    EXPECT_EQ(StructureFactors::reflections(table, columns, fwt),
              (std::vector<Reflection>{{1, 2, 3, 10, 45}, {-1, 2, 10, 5, -90}}));

    // Without an L column the picker returns an empty list rather than throwing; the refusal comes
    // later, when the transform receives that list.
    const std::vector<MTZColumn> noL{{"H", 'H'}, {"K", 'H'}, {"M", 'H'}, {"FWT", 'F'}, {"PHWT", 'P'}, {"X", 'R'}};
    const auto none = StructureFactors::reflections(table, noL, fwt);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(failure([&] {
                  StructureFactors::transform(none, cube, {4, 4, 4}, 1, p1, 0);
              }),
              "no reflections to transform");
}

TEST(StructureFactors, OperatorsComeFromTheTableThenTheFile) {
    struct Case {
        std::string name;
        int number;
        std::vector<std::string> records;
        std::string triplets; // or the refusal
    };
    // An unknown name falls back on the file's records, and so does an empty one. Number 1 with
    // neither still gives the identity, but number 19 beside an unknown name and an unreadable
    // record is refused, although P 21 21 21 has that number.
    const std::vector<Case> cases{
        {"P 21 21 21", 19, {}, "x,y,z;-x+1/2,-y,z+1/2;x+1/2,-y+1/2,-z;-x,y+1/2,-z+1/2"},
        {"Q 1", 4, {"X,  Y,  Z", "-X,  Y+1/2,  -Z"}, "x,y,z;-x,y+1/2,-z"},
        {"", 4, {"X,  Y,  Z", "-X,  Y+1/2,  -Z"}, "x,y,z;-x,y+1/2,-z"},
        {"", 1, {}, "x,y,z"},
        {"Q 1",
         19,
         {"X, Y"},
         "the file names space group 19 (Q 1) but neither QUIB's table nor the file's SYMM records give its "
         "operators, so the map cannot be expanded by its symmetry"},
        {"",
         5,
         {},
         "the file names space group 5 but neither QUIB's table nor the file's SYMM records give its "
         "operators, so the map cannot be expanded by its symmetry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.number));
        MTZFile file;
        file.spaceGroupName = c.name;
        file.spaceGroupNumber = c.number;
        file.symmetryOperators = c.records;
        std::string got;
        try {
            for (const Symop& op : StructureFactors::operators(file)) got += (got.empty() ? "" : ";") + op.triplet();
        } catch (const StructureFactors::Failure& e) {
            got = e.description();
        }
        EXPECT_EQ(got, c.triplets);
    }
}

TEST(StructureFactors, ExpansionWritesEachIndexOnceOnTheHalfSphere) {
    // In P 21, (1,2,3) has the image (-1,2,-3), whose mate (1,-2,3) carries
    // the phase negated after the screw's shift of 180° × k; (0,1,0) is its
    // own image and keeps its first phase; a repeated index keeps the first.
    const auto ops = Symop::operators("P 1 21 1");
    // The screw turns (1,2,3) into (-1,2,-3) with a shift of 2 × 180° = 360°, so the phase stays
    // 10 and the mate (1,-2,3) gets 350. The third input is the mate of the first and is dropped.
    // (0,-3,0) is written as its mate (0,3,0), and its phase 20 becomes 340.
    const auto out =
        StructureFactors::expanded({{1, 2, 3, 5, 10}, {0, 1, 0, 2, 90}, {-1, -2, -3, 7, 0}, {0, -3, 0, 1, 20}}, ops);
    EXPECT_EQ(out,
              (std::vector<Reflection>{{1, 2, 3, 5, 10}, {1, -2, 3, 5, 350}, {0, 1, 0, 2, 90}, {0, 3, 0, 1, 340}}));

    // Phases stay below 360 in single precision: a hair under 0 reads as 0.
    const std::vector<Symop> p1{Symop()};
    // Floats near 360 lie about 0.00003 apart, so -0.000001 + 360 rounds to 360 itself and has to
    // be brought to 0 after the addition. 719.5 loses one turn and becomes 359.5.
    EXPECT_EQ(StructureFactors::expanded({{1, 0, 0, 1, -1e-6f}, {0, 0, 1, 1, -360}, {0, 1, 0, 1, 719.5f}}, p1),
              (std::vector<Reflection>{{1, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {0, 1, 0, 1, 359.5f}}));
}
