/*
 * Checks the parts of the renderer whose results can be worked out by hand: reading atoms back
 * from an ID picture, merging two pictures by depth, painting a selection's outline, and the
 * numeric helpers for jitter, transparency weights and half floats. Frames are built directly from
 * a few pixels, so the tests here set up no GL device. IDs tie the picture tests together: 0 is an
 * empty pixel, atom n is stored as n + 1, and values with the top bit set belong to bonds or
 * surfaces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QUIBRender/GL/AccumulationPass.hpp"
#include "QUIBRender/Scene/Frame.hpp"
#include "QUIBRender/Scene/Marking.hpp"
#include "QUIBRender/GL/SurfaceRaymarch.hpp"
#include "QUIBRender/GL/TransparencyPass.hpp"

namespace quib {
namespace {

// A frame whose IDs are all 0 but for the given pixels.
Frame idFrame(int w, int h, std::vector<std::tuple<int, int, std::uint32_t>> set) {
    Frame f;
    f.width = w;
    f.height = h;
    f.colour.assign(std::size_t(w * h * 4), 0);
    f.ids.assign(std::size_t(w * h), 0);
    f.depth.assign(std::size_t(w * h), 1.0f);
    for (auto [x, y, id] : set) f.ids[std::size_t(x + y * w)] = id;
    return f;
}

// Picking and marking differ for bond halves: 0x80000005 cannot be picked, but marks atom 5 - 1 =
// 4, so a selected atom's sticks can be highlighted with it. The flag without an atom number and
// the sentinel do neither.
TEST(FrameTests, IDsPickAndMarkAsEncoded) {
    struct Case {
        std::uint32_t id;
        std::optional<int> pick, mark;
    };
    const Case cases[] = {{0, {}, {}},
                          {1, 0, 0},
                          {0x7FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFE},
                          {0x80000000u | 5u, {}, 4},
                          {Frame::bondFlag, {}, {}},
                          {Frame::bondSentinel, {}, {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(Frame::pickable(c.id), c.pick) << c.id;
        EXPECT_EQ(Frame::marking(c.id), c.mark) << c.id;
    }
}

TEST(FrameTests, PointPickSearchesRingsInOrder) {
    // Atom pixels only at (−2, 0) and (0, 2) from (5, 5): both ring 2, distance 2; the row dy = 0 comes first.
    const Frame f = idFrame(11, 11, {{3, 5, 8}, {5, 7, 9}});
    EXPECT_EQ(f.pick(5, 5, 4), 7);
    // Both atoms lie two pixels away, so a search radius of 1 finds nothing.
    EXPECT_EQ(f.pick(5, 5, 1), std::nullopt);
    // A ring-2 corner (distance 2.83) beats a ring-3 edge pixel (distance 3).
    const Frame corner = idFrame(11, 11, {{7, 7, 2}, {8, 5, 3}});
    EXPECT_EQ(corner.pick(5, 5, 4), 1);
    // Exactly on an atom wins over a neighbour; near the border only the inside is read.
    const Frame on = idFrame(4, 4, {{0, 0, 4}, {1, 0, 5}});
    EXPECT_EQ(on.pick(1, 0, 3), 4);
    // The radius is inclusive: the atom at (0, 0) is exactly 3 rows away. Its neighbour at (1, 0)
    // is in the same ring but further off, at 3.16.
    EXPECT_EQ(on.pick(0, 3, 3), 3);
    // Bond halves and surfaces never pick.
    const Frame sticks = idFrame(5, 5, {{2, 2, Frame::bondFlag | 1u}, {3, 2, Frame::bondSentinel}});
    EXPECT_EQ(sticks.pick(2, 2, 4), std::nullopt);
    // Only the flagged bond half counts as a bond pixel; the sentinel still counts as covered,
    // hence 1 and 2.
    EXPECT_EQ(sticks.bondPixelCount(), 1);
    EXPECT_EQ(sticks.coveredCount(), 2);
}

TEST(FrameTests, LassoUsesPixelCentresAndTheEvenOddRule) {
    const Frame f = idFrame(10, 10, {{1, 1, 1}, {5, 5, 2}, {8, 8, 3}, {5, 6, Frame::bondFlag | 4u}});
    // Two points enclose no area, so the result is empty.
    EXPECT_TRUE(f.atoms({{0, 0}, {9, 9}}).empty());
    EXPECT_EQ(f.atoms({{0, 0}, {7, 0}, {7, 7}, {0, 7}}), (std::set<int>{0, 1}));
    // The last two arguments are a width and a height: the rectangle runs from 4 to 10 and so
    // takes in the atom at (8, 8). The bond half at (5, 6) lies inside as well, but adds no atom.
    EXPECT_EQ(f.atomsInRect(4, 4, 6, 6), (std::set<int>{1, 2}));
    // A bow tie: the centre crossing is inside neither half twice.
    const std::vector<Vec2> bowTie = {{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    // A ray to the right from (3.5, 2) crosses one edge, so the point is inside; from (2, 0.5) it
    // crosses two, so that point is outside.
    EXPECT_TRUE(Frame::contains(bowTie, {3.5f, 2}));
    EXPECT_FALSE(Frame::contains(bowTie, {2, 0.5f}));
    EXPECT_FALSE(Frame::contains({}, {0, 0}));
}

TEST(FrameTests, BlendingChangesOnlyNearerPixels) {
    Frame base = idFrame(2, 1, {{0, 0, 1}, {1, 0, 2}});
    base.colour = {100, 100, 100, 255, 100, 100, 100, 255};
    Frame layer = idFrame(2, 1, {{0, 0, 7}, {1, 0, 8}});
    layer.colour = {200, 0, 50, 255, 200, 0, 50, 255};
    layer.depth = {0.5f, 1.0f};
    base.depth = {0.8f, 0.8f};
    // Only the first pixel is nearer in the layer, 0.5 against 0.8. Its colour is mixed as 0.7 *
    // base + 0.3 * layer, so red becomes 70 + 60 = 130.
    const auto light = Frame::blended(base, layer, 0.3f);
    EXPECT_EQ(light.pixels, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(light.frame.colour.begin(), light.frame.colour.begin() + 4),
              (std::vector<std::uint8_t>{130, 70, 85, 255}));
    // A faint layer tints the pixel but leaves the base's ID, so picking still finds what shows
    // through. At 0.8 the layer's ID and depth take over.
    EXPECT_EQ(light.frame.ids[0], 1u);
    EXPECT_EQ(light.frame.colour[4], 100);
    const auto heavy = Frame::blended(base, layer, 0.8f);
    EXPECT_EQ(heavy.frame.ids[0], 7u);
    EXPECT_EQ(heavy.frame.depth[0], 0.5f);
    // Frames of different sizes are not blended, and no pixel is counted.
    EXPECT_EQ(Frame::blended(base, idFrame(1, 1, {}), 0.5f).pixels, 0);
    const Frame over = Frame::composited(base, layer, 0);
    EXPECT_EQ(over.ids, (std::vector<std::uint32_t>{7, 2}));
}

TEST(MarkingTests, InnerBandFollowsTheSelectionsOutline) {
    // A 12 × 12 selected square (atom 0) inside a 20 × 20 picture, one bond
    // half of it, and a surface pixel.
    const int w = 20, h = 20;
    std::vector<std::uint32_t> ids(std::size_t(w * h), 0);
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x) ids[std::size_t(x + y * w)] = 1;
    ids[std::size_t(4 + 4 * w)] = Frame::bondFlag | 1u;
    ids[std::size_t(0)] = Frame::bondSentinel;
    std::vector<std::uint8_t> colour(std::size_t(w * h * 4), 7);
    // The width of 3 means that a pixel is painted when a neighbour three steps away along a row
    // or column is outside the selection. For a square covering 4 to 15, the unpainted core is 7
    // to 12 on each axis.
    const int painted = Marking::apply(colour, ids, w, h, 3, [](int atom) { return atom == 0; });
    // 144 pixels less the 6 × 6 core whose four neighbours at 3 are all inside.
    EXPECT_EQ(painted, 144 - 36);
    const std::size_t at = std::size_t(4 + 4 * w) * 4;
    // The bytes are in BGRA order, so the RGB colour 255, 72, 161 appears reversed, and alpha
    // keeps its old 7. This corner pixel is a bond half, painted along with its atom.
    EXPECT_EQ((std::vector<std::uint8_t>(colour.begin() + long(at), colour.begin() + long(at) + 4)),
              (std::vector<std::uint8_t>{161, 72, 255, 7}));
    EXPECT_EQ(colour[0], 7);
    // Small objects are filled, the border makes no edge, nothing selected paints nothing.
    std::vector<std::uint32_t> full(std::size_t(w * h), 1);
    std::vector<std::uint8_t> c2(std::size_t(w * h * 4), 0);
    EXPECT_EQ(Marking::apply(c2, full, w, h, 3, [](int) { return true; }), 0);
    EXPECT_EQ(Marking::apply(c2, ids, w, h, 3, [](int) { return false; }), 0);
    std::vector<std::uint8_t> shortImage(10);
    EXPECT_EQ(Marking::apply(shortImage, ids, w, h, 3, [](int) { return true; }), 0);
    EXPECT_EQ(Marking::colour(Marking::Edge::inner), (Marking::RGB{255, 72, 161}));
    EXPECT_EQ(Marking::colour(Marking::Edge::outer), (Marking::RGB{200, 48, 107}));
    const auto dot = [](int x, int y) { return x == 2 && y == 2; };
    // Even a width of 0 gives a single selected pixel its inner edge.
    EXPECT_EQ(Marking::edge(2, 2, 5, 5, 0, dot), Marking::Edge::inner);
    // Selection bits are counted from the lowest bit of each byte, so 0x02 selects atom 1. Atom 8
    // lies beyond the one byte given and counts as not selected.
    EXPECT_TRUE(Marking::selectedIn({0x02}, 1));
    EXPECT_FALSE(Marking::selectedIn({0xFF}, 8));
}

TEST(AccumulationPassTests, JitterIsTheHaltonSequence) {
    // Entry n is the Halton point n + 1 in bases 2 and 3, moved by -0.5 to centre it on the pixel.
    // For n = 1 that is 1/4 - 0.5 = -0.25 and 2/3 - 0.5 = 0.1667; n = -1 gives point 0, the corner
    // (-0.5, -0.5).
    const std::vector<Vec2> expected = {{0, -0.16666666f},        {-0.25f, 0.16666669f}, {0.25f, -0.3888889f},
                                        {-0.375f, -0.055555552f}, {0.125f, 0.2777778f},  {-0.125f, -0.2777778f},
                                        {0.375f, 0.05555558f},    {-0.4375f, 0.3888889f}};
    for (int n = 0; n < 8; ++n) {
        EXPECT_FLOAT_EQ(AccumulationPass::jitter(n).x, expected[std::size_t(n)].x) << n;
        EXPECT_FLOAT_EQ(AccumulationPass::jitter(n).y, expected[std::size_t(n)].y) << n;
    }
    EXPECT_EQ(AccumulationPass::jitter(-1), (Vec2{-0.5f, -0.5f}));
}

TEST(TransparencyPassTests, WeightFallsWithDepth) {
    // The depth factor has a lower limit of 0.01 and is 3000 at depth 0, where an alpha of 0.5
    // gives 1500. An alpha of 0 still weighs 1e-4, so the weight does not vanish.
    EXPECT_FLOAT_EQ(TransparencyPass::weight(0.5f, 600), 0.5f * 0.01f);
    EXPECT_NEAR(TransparencyPass::weight(0.5f, 0), 1500.0f, 0.01f);
    EXPECT_FLOAT_EQ(TransparencyPass::weight(0, -1000), 1e-4f * 0.01f);
}

TEST(SurfaceRaymarchTests, HalfFloatsRoundToNearestAndOverflowToInfinity) {
    struct Case {
        float value;
        std::uint16_t half;
    };
    // 65504 is the largest finite half, and 65520, midway to the next step, already becomes
    // infinity. Ties go to the even neighbour: 1 + 1/2048 falls back to 0x3C00, while 1 + 3/2048
    // rises to 0x3C02. The last row is the smallest subnormal half, which must not be flushed to
    // zero.
    const Case cases[] = {{10.0f, 0x4900},
                          {1.0f, 0x3C00},
                          {-2.0f, 0xC000},
                          {65504.0f, 0x7BFF},
                          {65520.0f, 0x7C00},
                          {1e9f, 0x7C00},
                          {-1e9f, 0xFC00},
                          {0.0f, 0x0000},
                          {1.0f + 1.0f / 2048, 0x3C00},
                          {1.0f + 3.0f / 2048, 0x3C02},
                          {5.96046448e-8f, 0x0001}};
    for (const Case& c : cases) EXPECT_EQ(SurfaceRaymarch::halfFromFloat(c.value), c.half) << c.value;
}

} // namespace
} // namespace quib
