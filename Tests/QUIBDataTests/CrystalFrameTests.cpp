/*
 * Checks the change of axes between fractional and Cartesian coordinates that a unit cell defines.
 * A frame is built from six cell parameters, or refused when they enclose no volume. Its two
 * matrices must undo each other, and a symmetry operator carried through them must move a point to
 * where the same step worked out in fractional coordinates puts it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Geometry/CrystalFrame.hpp"

using namespace quib;

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(CrystalFrame, ColumnsAreTheCellVectors) {
    const UnitCell cell{10, 20, 30, 80, 95, 110};
    const auto frame = CrystalFrame::of(cell);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->cell, cell);
    // The matrix is indexed by row first, so a cell vector is gathered from one entry of each row.
    const auto column = [&](std::size_t j) {
        return std::array<double, 3>{frame->toCartesian[0][j], frame->toCartesian[1][j], frame->toCartesian[2][j]};
    };
    const auto dot = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    const auto a = column(0), b = column(1), c = column(2);
    // Lengths and angles alone leave the cell free to turn, so its orientation is pinned as well:
    // a along x, b in the xy plane with y positive, c with z positive.
    EXPECT_EQ(a, (std::array<double, 3>{10, 0, 0}));
    EXPECT_EQ(b[2], 0);
    EXPECT_GT(b[1], 0);
    EXPECT_GT(c[2], 0);
    const auto angle = [&](const auto& u, const auto& v) {
        return std::acos(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v))) * 180 / std::numbers::pi;
    };
    EXPECT_NEAR(std::sqrt(dot(b, b)), 20, 1e-12);
    EXPECT_NEAR(std::sqrt(dot(c, c)), 30, 1e-12);
    EXPECT_NEAR(angle(b, c), 80, 1e-10);
    EXPECT_NEAR(angle(a, c), 95, 1e-10);
    EXPECT_NEAR(angle(a, b), 110, 1e-10);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < 3; ++k) sum += frame->toCartesian[i][k] * frame->toFractional[k][j];
            EXPECT_NEAR(sum, i == j ? 1 : 0, 1e-14) << i << j;
        }
}

TEST(CrystalFrame, NoFrameForACellThatSpansNoVolume) {
    // In doubles sin 180° comes out near 1e-16 rather than 0, hence a margin. For angles 10, 10,
    // 90 the term 1 − cos²α − cos²β − cos²γ + 2 cosα cosβ cosγ is about 1 − 0.97 − 0.97 = −0.94,
    // which has no real square root.
    const std::vector<UnitCell> cells = {
        {10, 10, 10, 90, 90, 180}, // sin gamma below 1e-9
        {10, 10, 10, 10, 10, 90},  // the volume term is negative
        {0, 10, 10, 90, 90, 90},   // an edge of 0
        {10, -1, 10, 90, 90, 90},
        {10, 10, notANumber, 90, 90, 90},
        {10, 10, std::numeric_limits<double>::infinity(), 90, 90, 90},
        {10, 10, 10, notANumber, 90, 90},
    };
    for (const UnitCell& cell : cells) {
        EXPECT_FALSE(CrystalFrame::of(cell)) << cell.described();
    }
}

TEST(CrystalFrame, CartesianTransformMatchesTheFractionalOperator) {
    const auto frame = *CrystalFrame::of({29.45, 10.5, 29.7, 90, 111.975, 90});
    EXPECT_EQ(frame.cartesianTransform(Symop::parse("x,y,z"), {0, 0, 0}), Transform::identity);
    // Whole-cell steps written in the operator have no effect; the shift argument is what moves a
    // point by cells.
    EXPECT_EQ(frame.cartesianTransform(Symop::parse("x+1,y,z-1"), {0, 0, 0}), Transform::identity);
    // With beta at 111.975 a step along c also changes x: the shift {1, 0, -1} adds about 29.45 +
    // 11.11 = 40.56 to x and −27.54 to z.
    for (const auto& [text, shift] : std::vector<std::pair<std::string, std::array<std::int64_t, 3>>>{
             {"x,y,z", {1, 0, -1}}, {"-x,y+1/2,-z", {0, 0, 0}}, {"-x,y+1/2,-z", {-2, 1, 3}}}) {
        const Symop op = Symop::parse(text);
        const Transform t = frame.cartesianTransform(op, shift);
        const std::array<double, 3> p{3.5, -7.25, 12};
        std::array<double, 3> f{};
        for (std::size_t i = 0; i < 3; ++i)
            f[i] = frame.toFractional[i][0] * p[0] + frame.toFractional[i][1] * p[1] + frame.toFractional[i][2] * p[2];
        auto g = op.apply(f);
        for (std::size_t i = 0; i < 3; ++i) g[i] += double(shift[i]);
        const auto image = t.apply(float(p[0]), float(p[1]), float(p[2]));
        for (std::size_t i = 0; i < 3; ++i) {
            const double expected =
                frame.toCartesian[i][0] * g[0] + frame.toCartesian[i][1] * g[1] + frame.toCartesian[i][2] * g[2];
            // The transform takes floats, so the tolerance is much wider than the 1e-14 allowed
            // for the matrices.
            EXPECT_NEAR(image[i], expected, 1e-4) << text;
        }
    }
}
