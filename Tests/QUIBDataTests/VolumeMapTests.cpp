/*
 * Checks how VolumeMap answers a Cartesian point with an interpolated value, how it describes its
 * grid, converts contour levels and shares samples, and which names and levels MapKind gives. Most
 * maps come from linearBox, whose samples follow a linear formula. Trilinear interpolation
 * reproduces such a formula between nodes, so plane gives the expected value without a second
 * interpolator. A point with nothing to interpolate must give an absent value, not an error or a
 * zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "QUIBData/Model/VolumeMap.hpp"

using namespace quib;

namespace {

// A box whose sample at file indices (i, j, k) is i + 10 j + 100 k, so the
// trilinear value anywhere inside is that plane's value at the point's grid
// coordinates; every grid interval is 1 Å along a cell of (n - 1) Å edges.
VolumeMap linearBox(std::int64_t c, std::int64_t r, std::int64_t s, VolumeMap::CellAngles angles = {90, 90, 90},
                    VolumeMap::FileAxes axisOrder = {1, 2, 3}, VolumeMap::FileAxes origin = {0, 0, 0}) {
    // Columns vary fastest, then rows, then sections, and the loops must nest in that order to
    // match the storage. In a 4 by 4 by 4 box, sample (2, 1, 2) lands at offset 2 + 4 + 32 = 38
    // and holds 2 + 10 + 200 = 212.
    std::vector<float> samples;
    for (std::int64_t k = 0; k < s; ++k)
        for (std::int64_t j = 0; j < r; ++j)
            for (std::int64_t i = 0; i < c; ++i) samples.push_back(float(i + 10 * j + 100 * k));
    // Ten intervals over an edge of 10 make a grid step of 1 whatever the box size, so the box
    // covers only part of the cell.
    return VolumeMap(std::move(samples), c, r, s, {10, 10, 10}, {10, 10, 10}, angles, origin, axisOrder, 0, 0, 0, 1, 1);
}

// The arguments are column, row and section indices, which match x, y and z only for the plain
// axis order and origin.
float plane(float u, float v, float w) { return u + 10 * v + 100 * w; }

TEST(VolumeMap, InterpolatesTrilinearlyAndReturnsGridSamplesExactly) {
    const VolumeMap m = linearBox(4, 4, 4);
    EXPECT_EQ(m.value({0, 0, 0}), 0.f);
    EXPECT_EQ(m.value({2, 1, 2}), 212.f);
    // The third point lies just short of the last planes at 3, where interpolation is still
    // possible: 0.1 + 29 + 299 = 328.1.
    const struct { Vec3 at; } points[] = {{{0.5f, 0.5f, 0.5f}}, {{2.25f, 0.75f, 1.5f}}, {{0.1f, 2.9f, 2.99f}}};
    for (const auto& p : points) {
        const std::optional<float> v = m.value(p.at);
        ASSERT_TRUE(v);
        EXPECT_NEAR(*v, plane(p.at.x, p.at.y, p.at.z), 1e-4f);
    }
}

// The hexagonal cell written out plainly: a along x, b at gamma from a in the
// x-y plane, c along z.
TEST(VolumeMap, SamplesAnObliqueCellThroughItsFractionalAxes) {
    const VolumeMap m = linearBox(4, 4, 4, {90, 90, 120});
    const double g = 120 * std::numbers::pi / 180;
    // With gamma at 120 degrees, one step along b moves x by -0.5 and y by about 0.866, so node
    // (0, 1, 0) lies at (-0.5, 0.866, 0).
    const auto cartesian = [&](double u, double v, double w) {
        return Vec3{float(u + v * std::cos(g)), float(v * std::sin(g)), float(w)};
    };
    // One grid step along b is the node (0, 1, 0), not a point between nodes along y.
    EXPECT_EQ(m.value(cartesian(0, 1, 0)), 10.f);
    EXPECT_EQ(m.value(cartesian(2, 3, 1)), std::nullopt); // the last plane along b
    for (const Vec3 grid : {Vec3{0.5f, 0.5f, 0.5f}, Vec3{1.2f, 2.7f, 0.3f}, Vec3{2.9f, 0.1f, 2.5f}}) {
        const std::optional<float> v = m.value(cartesian(grid.x, grid.y, grid.z));
        ASSERT_TRUE(v);
        // An error in the coordinate along c is multiplied by 100 in the value, so rounding the
        // slanted point to float shows up here.
        EXPECT_NEAR(*v, plane(grid.x, grid.y, grid.z), 1e-3f);
    }
    // The same point in an orthogonal cell falls elsewhere in the grid.
    EXPECT_NE(linearBox(4, 4, 4).value(cartesian(1, 1, 0)), m.value(cartesian(1, 1, 0)));
}

TEST(VolumeMap, FollowsTheAxisOrderAndTheOrigin) {
    // Columns run along c, rows along a, sections along b.
    const VolumeMap turned = linearBox(4, 4, 4, {90, 90, 90}, {3, 1, 2});
    // The point has cell indices a 1, b 2, c 2. Columns follow c, rows a and sections b, so the
    // sample is column 2, row 1, section 2, which is 212.
    EXPECT_EQ(turned.value({1, 2, 2}), plane(2, 1, 2));
    // The first stored sample sits at grid index (2, 1, 0).
    const VolumeMap moved = linearBox(4, 4, 4, {90, 90, 90}, {1, 2, 3}, {2, 1, 0});
    EXPECT_EQ(moved.value({2, 1, 0}), 0.f);
    // Taking the origin from (3, 2, 1) leaves box indices (1, 1, 1), hence 111. The next point has
    // column 1 - 2 = -1 and so lies before the box.
    EXPECT_EQ(moved.value({3, 2, 1}), 111.f);
    EXPECT_EQ(moved.value({1, 1, 1}), std::nullopt);
}

TEST(VolumeMap, AnswersAbsentWhereThereIsNothingToInterpolate) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const VolumeMap m = linearBox(4, 4, 4);
    // The 64 samples always fill the box, so only the cell description can make the value absent.
    const auto withCell = [](VolumeMap::GridSampling n, VolumeMap::CellLengths l, VolumeMap::CellAngles a) {
        return VolumeMap(std::vector<float>(64, 1.f), 4, 4, 4, n, l, a, {0, 0, 0}, {1, 2, 3}, 0, 0, 0, 1, 1);
    };
    // Coordinates of 1e30 or infinity have no integer grid index, and converting one is undefined
    // in C++, so they must be turned away first. A single section has no second plane to
    // interpolate towards. Three angles of 120 degrees add up to 360, which lays the edges flat in
    // one plane, and the order 1, 1, 3 names one axis twice.
    const struct {
        const char* name;
        VolumeMap map;
        Vec3 at;
    } cases[] = {
        {"before the first plane", m, {-0.01f, 1, 1}},
        {"on the last plane", m, {1, 3, 1}},
        {"beyond the box", m, {1, 1, 7}},
        {"far away", m, {1e30f, 1, 1}},
        {"far away, negative", m, {-1e30f, 1, 1}},
        {"not a number", m, {nan, 1, 1}},
        {"infinite", m, {1, inf, 1}},
        {"a single section", linearBox(4, 4, 1), {1, 1, 0}},
        {"no grid sampling", withCell({10, 0, 10}, {10, 10, 10}, {90, 90, 90}), {1, 1, 1}},
        {"a cell edge of zero", withCell({10, 10, 10}, {10, 0, 10}, {90, 90, 90}), {1, 1, 1}},
        {"angles that span no volume", withCell({10, 10, 10}, {10, 10, 10}, {120, 120, 120}), {1, 1, 1}},
        {"no axis order", linearBox(4, 4, 4, {90, 90, 90}, {1, 1, 3}), {1, 1, 1}},
        {"samples that do not fill the box",
         VolumeMap({1, 2, 3}, 4, 4, 4, {10, 10, 10}, {10, 10, 10}, {90, 90, 90}, {0, 0, 0}, {1, 2, 3}, 0, 0, 0, 1, 1),
         {1, 1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.map.value(c.at), std::nullopt) << c.name;
}

TEST(VolumeMap, GridFrameMapsFileAxesOntoCellAxes) {
    const VolumeMap m(std::vector<float>(24, 1.f), 2, 3, 4, {8, 6, 5}, {10, 20, 30}, {90, 90, 90}, {0, 0, 0}, {3, 1, 2},
                      0, 0, 0, 1, 1);
    const std::optional<VolumeMap::GridFrame> grid = m.gridFrame();
    ASSERT_TRUE(grid.has_value());
    // This is the file's axis order counted from zero: 3, 1, 2 becomes 2, 0, 1.
    EXPECT_EQ(grid->cellAxisOf, (std::array<std::size_t, 3>{2, 0, 1}));
    // The intervals stay in the order they were given and are not rearranged to follow the file
    // axes.
    EXPECT_EQ(grid->intervals, (std::array<double, 3>{8, 6, 5}));
    EXPECT_NEAR(grid->frame.toCartesian[2][2], 30, 1e-9);
    // An axis order must be a permutation of 1, 2 and 3; a repeat, a 0 and a 4 each leave the map
    // without a grid frame.
    for (const VolumeMap::FileAxes order : {VolumeMap::FileAxes{1, 1, 3}, {0, 2, 3}, {1, 2, 4}})
        EXPECT_FALSE(VolumeMap(std::vector<float>(24, 1.f), 2, 3, 4, {8, 6, 5}, {10, 20, 30}, {90, 90, 90}, {0, 0, 0},
                               order, 0, 0, 0, 1, 1)
                         .gridFrame()
                         .has_value());
}

TEST(VolumeMap, ConvertsContourLevelsAndRecognisesDifferenceMaps) {
    // These maps hold no samples, so the answers below can come only from the stored statistics.
    const auto stats = [](float minValue, float maxValue, float mean, float sigma) {
        return VolumeMap({}, 0, 0, 0, {}, {}, {}, {}, {1, 2, 3}, minValue, maxValue, mean, sigma, 1);
    };
    const VolumeMap m = stats(-1, 4, 0.5f, 2);
    // The mean plus the level times sigma: 0.5 + 1.5 * 2 = 3.5. The next line goes back the same
    // way.
    EXPECT_EQ(m.absolute(1.5f), 3.5f);
    EXPECT_EQ(m.sigmaValue(3.5f), 1.5f);
    // A sigma of zero must give 0, not a division by zero.
    EXPECT_EQ(stats(-1, 4, 0.5f, 0).sigmaValue(3.5f), 0);

    const struct {
        float minValue, maxValue, mean, sigma;
        bool difference;
    } cases[] = {
        {-4, 5, 0.1f, 1, true},        {-4, 5, 0.3f, 1, false}, // mean too far from zero
        {-1.5f, 5, 0, 1, false},                                // not deep enough
        {-4, 1.5f, 0, 1, false},                                // not high enough
        {-4, 5, 0, 0, false},                                   // no spread
        {-0.5f, 3, 0.2f, 0.3f, false},
    };
    // In rows two to five one value is off and the rest would pass, so each condition is seen to
    // matter by itself.
    for (const auto& c : cases)
        EXPECT_EQ(stats(c.minValue, c.maxValue, c.mean, c.sigma).looksLikeDifferenceMap(), c.difference)
            << c.minValue << " " << c.maxValue << " " << c.mean << " " << c.sigma;
}

TEST(VolumeMap, CopiesShareTheirSamples) {
    const VolumeMap a = linearBox(4, 4, 4);
    const VolumeMap b = a;
    // Equal addresses prove sharing; a deep copy would hold equal values at another address.
    EXPECT_EQ(&a.samples(), &b.samples());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, linearBox(4, 4, 3));
}

TEST(MapKind, NamesItsCoefficientAndItsContourLevel) {
    const struct {
        const char* raw;
        MapKind kind;
        bool residual;
        float sigma;
    } cases[] = {
        {"2mFo-DFc", MapKind::twoFoFc, false, 1},
        {"mFo-DFc", MapKind::difference, true, 3},
        {"anomalous difference", MapKind::anomalous, true, 3},
        {"Fo", MapKind::observed, false, 1},
        {"Fc", MapKind::calculated, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        ASSERT_EQ(MapKind::fromRawValue(c.raw), c.kind);
        EXPECT_EQ(c.kind.rawValue(), c.raw);
        EXPECT_EQ(c.kind.isResidual(), c.residual);
        EXPECT_EQ(c.kind.defaultSigma(), c.sigma);
    }
    // Names must match exactly: letter case is not folded and a trailing space is not trimmed.
    for (const char* other : {"mfo-dfc", "2FOFC", "", "Fo "}) EXPECT_EQ(MapKind::fromRawValue(other), std::nullopt);
}

} // namespace
