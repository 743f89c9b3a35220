/*
 * Checks the density grids that DensityField builds from a Gaussian for each chosen atom. The
 * Gaussian is 0.4 times the resolution wide, at least 0.4 Å, stops at three widths and weighs the
 * atom's element number, so many expectations are worked out by hand from those rules. compute
 * lays out its own grid round the atoms, computeOnGrid fills one it is given, and omit returns the
 * omitted atoms' density on the whole set's grid. Requests that leave no usable grid come back
 * empty, while numbers that are not finite, or a spacing that is not positive, throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "../../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/DensityField.hpp"
#include "QUIBRender/Geometry/SurfaceError.hpp"
#include "QUIBRender/Geometry/VolumeError.hpp"

using namespace quib;
using quib::testing::StructureBuilder;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

std::vector<std::int64_t> allAtoms(const Structure& s) {
    std::vector<std::int64_t> out(std::size_t(s.atomCount()));
    std::iota(out.begin(), out.end(), 0);
    return out;
}

// The sum of the samples times the volume of a cell, kept in double so that a long run of small
// floats adds up without rounding away the later ones.
double massOf(const DensityField::Grid& g) {
    double sum = 0;
    for (const float v : g.samples) sum += v;
    return sum * double(g.spacing) * g.spacing * g.spacing;
}

// The mass of a 3-D Gaussian inside three of its widths.
constexpr double insideThreeSigma = 0.9707;

} // namespace

TEST(DensityField, OneCarbonPeaksAtItsNormalisedHeight) {
    const Structure carbon = StructureBuilder().atom("C1", "C", 1.25f, -2.5f, 3.75f).build();
    const std::vector<std::int64_t> atoms{0};
    const auto g = DensityField::compute(carbon, atoms, 2.0f, 0.6f);
    ASSERT_TRUE(g.has_value());
    // σ 0.8 Å, cut-off 2.4 Å on each side: 4.8 / 0.6 = 8 points.
    EXPECT_EQ(g->dimensions, (std::array<std::int64_t, 3>{8, 8, 8}));
    EXPECT_FLOAT_EQ(g->origin.x, 1.25f - 2.4f);
    EXPECT_FLOAT_EQ(g->origin.z, 3.75f - 2.4f);
    const float peak = *std::max_element(g->samples.begin(), g->samples.end());
    // 2.5066283 is the square root of 2 pi, so this is the height at the centre: 6 / (0.8 x
    // 2.5066283)^3, about 0.744. Samples may miss the centre, so the peak is only bounded from
    // both sides.
    const float height = 6.0f / std::pow(0.8f * 2.5066283f, 3.0f);
    EXPECT_LE(peak, height);
    EXPECT_GT(peak, 0.5f * height);
    // The corner of the grid lies beyond the cut-off.
    EXPECT_EQ(g->samples.front(), 0.0f);
}

TEST(DensityField, WidthSetsTheGridAndHoldsTheMassInsideThreeWidths) {
    struct Case {
        float resolution, spacing;
        std::int64_t points; // per axis, for one atom
    };
    const Case cases[] = {
        {2.0f, 0.1f, 48}, // σ 0.8
        {0.5f, 0.1f, 24}, // σ floored at 0.4, not 0.2
        {0.1f, 0.1f, 24},
        {2.5f, 0.2f, 30}, // σ 1.0
    };
    const Structure oxygen = StructureBuilder().atom("O1", "O", 0.03f, 0.07f, -0.02f).build();
    const std::vector<std::int64_t> atoms{0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        const auto g = DensityField::compute(oxygen, atoms, c.resolution, c.spacing);
        ASSERT_TRUE(g.has_value());
        // Six widths over the spacing, as in 6 x 0.8 / 0.1 = 48, with one point of slack for float
        // rounding in the division.
        EXPECT_NEAR(double(g->dimensions[0]), double(c.points), 1.0);
        // Oxygen weighs 8, so this is the share of its mass inside the cut-off, which is the same
        // whatever the width.
        EXPECT_NEAR(massOf(*g) / 8.0, insideThreeSigma, 0.005);
    }
}

TEST(DensityField, WeightIsTheElementNumberWithHydrogenAndUnknownAsOne) {
    struct Case {
        const char* element;
        float weight;
    };
    const Case cases[] = {{"H", 1}, {"Xx", 1}, {"C", 6}, {"S", 16}, {"Fe", 26}};
    const auto peakOf = [](const char* element) {
        const Structure s = StructureBuilder().atom("A", element, 0, 0, 0).build();
        const std::vector<std::int64_t> atoms{0};
        const auto g = DensityField::compute(s, atoms, 2.0f, 0.5f);
        return g ? *std::max_element(g->samples.begin(), g->samples.end()) : -1.0f;
    };
    // The Xx case tests an unknown element only if the builder stores element number 0 for it.
    ASSERT_EQ(StructureBuilder().atom("A", "Xx", 0, 0, 0).build().atoms.elementZ[0], 0);
    const float hydrogen = peakOf("H");
    ASSERT_GT(hydrogen, 0);
    // The atoms all sit at the same place on the same grid, so the peaks differ by weight alone
    // and the ratio to hydrogen is the weight.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(peakOf(c.element) / hydrogen, c.weight) << c.element;
}

TEST(DensityField, GridSpansTheAtomsWithTheCutOffAndHasALimit) {
    const Structure cube = StructureBuilder().atom("C1", "C", 0, 0, 0).atom("C2", "C", 30, 30, 30).build();
    // The width is 0.4 x 2.5 = 1 Å and the cut-off 3 Å, so each side spans 30 + 2 x 3 = 36 Å,
    // which makes 60 points.
    const auto g = DensityField::compute(cube, allAtoms(cube), 2.5f, DensityField::defaultSpacing);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->dimensions, (std::array<std::int64_t, 3>{60, 60, 60}));
    EXPECT_EQ(g->samples.size(), 216'000u);
    EXPECT_FLOAT_EQ(g->origin.y, -3.0f);

    // (240 + 2.4) / 0.6 = 404 points a side: over 64 million.
    const Structure wide = StructureBuilder().atom("C1", "C", 0, 0, 0).atom("C2", "C", 240, 240, 240).build();
    // The width is floored at 0.4, which gives margins of 1.2 Å; 404 cubed is about 65.9 million.
    // Too large a grid is an empty result, not an exception.
    EXPECT_FALSE(DensityField::compute(wide, allAtoms(wide), 0.5f, 0.6f).has_value());
    // The cube has atoms 0 and 1, so none of these is valid and there is nothing to lay a grid
    // round.
    const std::vector<std::int64_t> invalid{-1, 2, 99};
    EXPECT_FALSE(DensityField::compute(cube, invalid, 2.5f).has_value());
}

TEST(DensityField, OmitGivesTheOmittedAtomsDensity) {
    const Structure pair = StructureBuilder().atom("C1", "C", 0, 0, 0).atom("N1", "N", 4, 0, 0).build();
    const std::vector<std::int64_t> all{0, 1};
    for (const std::vector<std::int64_t>& none : {std::vector<std::int64_t>{}, std::vector<std::int64_t>{5, -1}})
        EXPECT_FALSE(DensityField::omit(pair, all, none, 2.0f).has_value());

    const std::vector<std::int64_t> nitrogen{1};
    const auto omitted = DensityField::omit(pair, all, nitrogen, 2.0f);
    const auto whole = DensityField::compute(pair, all, 2.0f);
    ASSERT_TRUE(omitted && whole);
    EXPECT_EQ(omitted->dimensions, whole->dimensions);
    // Takes over the whole set's grid so that the samples can be compared index by index.
    const auto alone =
        DensityField::computeOnGrid(pair, nitrogen, 2.0f, whole->dimensions, whole->origin, whole->spacing);
    ASSERT_TRUE(alone.has_value());
    double worst = 0;
    for (std::size_t i = 0; i < alone->size(); ++i)
        worst = std::max(worst, std::abs(double(omitted->samples[i]) - (*alone)[i]));
    EXPECT_LT(worst, 1e-6);
    EXPECT_NEAR(massOf(*omitted) / 7.0, insideThreeSigma, 0.02);
}

TEST(DensityField, ComputeOnGridEdges) {
    const Structure carbon = StructureBuilder().atom("C1", "C", 0, 0, 0).build();
    const std::vector<std::int64_t> invalid{3};
    // On a given grid, no valid atom means 2 x 3 x 4 = 24 zeros, where compute would return
    // nothing.
    const auto zeros = DensityField::computeOnGrid(carbon, invalid, 2.0f, {2, 3, 4}, {0, 0, 0}, 1.0f);
    ASSERT_TRUE(zeros.has_value());
    EXPECT_EQ(*zeros, std::vector<float>(24, 0.0f));
    const std::vector<std::int64_t> atoms{0};
    EXPECT_FALSE(DensityField::computeOnGrid(carbon, atoms, 2.0f, {0, 3, 4}, {0, 0, 0}, 1.0f).has_value());
    // The product of these sides does not fit in 64 bits, so the grid has to be refused before the
    // product is used as a size.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() / 2;
    EXPECT_FALSE(DensityField::computeOnGrid(carbon, atoms, 2.0f, {huge, huge, 4}, {0, 0, 0}, 1.0f).has_value());
    // An atom far outside the grid touches nothing and overflows nothing.
    const Structure far = StructureBuilder().atom("C1", "C", 3e38f, -3e38f, 0).build();
    const auto untouched = DensityField::computeOnGrid(far, atoms, 2.0f, {2, 2, 2}, {0, 0, 0}, 1.0f);
    ASSERT_TRUE(untouched.has_value());
    EXPECT_EQ(*untouched, std::vector<float>(8, 0.0f));
}

TEST(DensityField, OutsideInputIsRefusedWithItsReason) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Structure carbon = StructureBuilder().atom("C1", "C", 0, 0, 0).atom("C2", "C", nan, 0, 0).build();
    const std::vector<std::int64_t> first{0}, both{0, 1};
    for (const float spacing : {0.0f, -0.6f, nan, std::numeric_limits<float>::infinity()})
        EXPECT_THROW(DensityField::compute(carbon, first, 2.0f, spacing), SurfaceError) << spacing;
    // A bad resolution or origin throws VolumeError, a bad spacing or atom position SurfaceError,
    // so a caller has to expect both.
    try {
        DensityField::compute(carbon, first, nan);
        ADD_FAILURE();
    } catch (const VolumeError& e) {
        EXPECT_EQ(std::string(e.what()), "The resolution must be a finite number, not nan");
    }
    try {
        DensityField::compute(carbon, both, 2.0f);
        ADD_FAILURE();
    } catch (const SurfaceError& e) {
        EXPECT_EQ(std::string(e.what()), "Position 1 of the atoms is not a finite point");
    }
    EXPECT_THROW(DensityField::computeOnGrid(carbon, first, 2.0f, {2, 2, 2}, {0, nan, 0}, 1.0f), VolumeError);
}

TEST(DensityField, Statistics) {
    struct Case {
        std::vector<float> samples;
        float mean, sigma;
    };
    // An empty list gives sigma 1 and equal samples give 1e-6, so neither leaves a zero to divide
    // by. The variance divides by the full count: for 0, 0, 0, 4 the mean is 1 and (1 + 1 + 1 + 9)
    // / 4 = 3.
    const Case cases[] = {{{}, 0, 1}, {{2, 2, 2}, 2, 1e-6f}, {{1, 3}, 2, 1}, {{0, 0, 0, 4}, 1, std::sqrt(3.0f)}};
    for (const Case& c : cases) {
        const DensityField::Statistics s = DensityField::statistics(c.samples);
        EXPECT_FLOAT_EQ(s.mean, c.mean);
        EXPECT_FLOAT_EQ(s.sigma, c.sigma);
    }
}

TEST(DensityField, UbiquitinHoldsItsWeightInsideThreeWidthsOnAnyThreadCount) {
    const Structure s = StructureFile::read(fixtures / "mmcif" / "1ubq.cif");
    const std::vector<std::int64_t> atoms = allAtoms(s);
    const auto one = DensityField::compute(s, atoms, 2.0f, DensityField::defaultSpacing, 1);
    const auto many = DensityField::compute(s, atoms, 2.0f, DensityField::defaultSpacing, 3);
    ASSERT_TRUE(one && many);
    // Compared exactly, so the order in which atoms are added to a sample must not depend on the
    // number of threads: float sums change with their order.
    EXPECT_EQ(one->samples, many->samples);
    double weight = 0;
    // The same rule as for single atoms: element numbers 0 and 1 both count as 1.
    for (const std::uint8_t z : s.atoms.elementZ) weight += z <= 1 ? 1 : z;
    EXPECT_NEAR(massOf(*one) / weight, insideThreeSigma, 0.015 * insideThreeSigma);
}
