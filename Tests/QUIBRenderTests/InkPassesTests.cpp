#include "QUIBRender/Export/InkPasses.hpp"

#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include <algorithm>

namespace quib {
namespace {

// A figure of one grey (B = G = R = v, opaque) with every pixel covered.
struct Figure {
    int width, height;
    std::vector<std::uint8_t> pixels;
    std::vector<float> depth;

    Figure(int w, int h, std::uint8_t grey, float d = 0.5f)
        : width(w), height(h), pixels(std::size_t(w * h * 4), grey), depth(std::size_t(w * h), d) {
        for (std::size_t k = 3; k < pixels.size(); k += 4) pixels[k] = 255;
    }
    std::uint8_t* at(int x, int y) { return &pixels[std::size_t((y * width + x) * 4)]; }
    void set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        std::uint8_t* p = at(x, y);
        p[0] = b, p[1] = g, p[2] = r;
    }
};

using Pass = std::function<std::int64_t(Figure&)>;
const std::pair<const char*, Pass> everyPass[] = {
    {"flat", [](Figure& f) { return FlatColourPass::apply(f.pixels, f.depth, f.width, f.height, 4); }},
    {"halftone", [](Figure& f) { return HalftonePass::apply(f.pixels, f.depth, f.width, f.height, 300); }},
    {"hatch", [](Figure& f) { return HatchPass::apply(f.pixels, f.depth, f.width, f.height, 300); }},
    {"wash", [](Figure& f) { return WashPass::apply(f.pixels, f.depth, f.width, f.height, 300); }},
    {"outline", [](Figure& f) { return OutlinePass::apply(f.pixels, f.depth, f.width, f.height, 0.0015f, 40); }},
};

// A covered checkerboard of greys with jumping depth, so every pass changes something.
Figure busy() {
    Figure f(24, 24, 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const std::uint8_t v = std::uint8_t((x * 37 + y * 11) % 200 + 20);
            f.set(x, y, v, std::uint8_t(v / 2), v);
            f.depth[std::size_t(y * 24 + x)] = (x / 4 + y / 4) % 2 ? 0.4f : 0.6f;
        }
    return f;
}

TEST(InkPasses, SizesScaleFromThreeHundredDPI) {
    const std::tuple<int, int, int, int> rows[] = {
        // dpi, halftone pitch, hatch spacing, wash radius, after each pass's minimum
        {300, 8, 6, 9}, {600, 16, 12, 18}, {72, 3, 2, 2}, {0, 3, 2, 1}, {1, 3, 2, 1}, {150, 4, 3, 5}};
    for (const auto& [dpi, pitch, spacing, radius] : rows) {
        EXPECT_EQ(std::max(inkLength(dpi, HalftonePass::pitchAt300dpi), 3), pitch) << dpi;
        EXPECT_EQ(std::max(inkLength(dpi, HatchPass::spacingAt300dpi), 2), spacing) << dpi;
        EXPECT_EQ(std::max(inkLength(dpi, WashPass::radiusAt300dpi), 1), radius) << dpi;
    }
}

TEST(InkPasses, NothingCoveredOrListsTooShortChangeNothing) {
    for (const auto& [name, pass] : everyPass) {
        SCOPED_TRACE(name);
        Figure ground = busy();
        std::fill(ground.depth.begin(), ground.depth.end(), 1.0f);
        const auto before = ground.pixels;
        EXPECT_EQ(pass(ground), 0);
        EXPECT_EQ(ground.pixels, before);

        Figure shortDepth = busy();
        shortDepth.depth.pop_back();
        EXPECT_EQ(pass(shortDepth), 0);
        EXPECT_EQ(shortDepth.pixels, busy().pixels);

        Figure shortPixels = busy();
        shortPixels.pixels.pop_back();
        EXPECT_EQ(pass(shortPixels), 0);

        Figure changed = busy();
        EXPECT_GT(pass(changed), 0);
        for (std::size_t k = 3; k < changed.pixels.size(); k += 4) ASSERT_EQ(changed.pixels[k], busy().pixels[k]);
    }
    Figure f = busy();
    EXPECT_EQ(FlatColourPass::apply(f.pixels, f.depth, 24, 24, 1), 0);
    const std::vector<std::uint8_t> shortSource(24 * 24 * 4 - 1, 255);
    EXPECT_EQ(FlatColourPass::apply(f.pixels, f.depth, 24, 24, 4, shortSource), 0);
    EXPECT_EQ(WashPass::apply(f.pixels, f.depth, 24, 24, 300, shortSource), 0);
    EXPECT_EQ(HalftonePass::apply(f.pixels, f.depth, 24, 24, 300, shortSource), 0);
    EXPECT_EQ(f.pixels, busy().pixels);
}

TEST(FlatColourPass, BringsEachPixelToTheMiddleOfItsBand) {
    Figure f(5, 1, 0);
    f.set(0, 0, 77, 77, 77);    // luma 0.302, band 1: 0.375
    f.set(1, 0, 255, 255, 255); // band 3: 0.875
    f.set(2, 0, 2, 0, 0);       // luma 0.0006: left alone
    f.set(3, 0, 40, 80, 160);   // hue kept: all channels scaled alike
    f.set(4, 0, 0, 0, 250);     // red near the top: limited so it cannot overflow
    f.depth[4] = 1.0f;          // ... but uncovered
    EXPECT_EQ(FlatColourPass::apply(f.pixels, f.depth, 5, 1, 4), 3);
    const auto channels = [&](int x) { return std::vector<int>{f.at(x, 0)[0], f.at(x, 0)[1], f.at(x, 0)[2]}; };
    EXPECT_EQ(channels(0), (std::vector<int>{96, 96, 96}));
    EXPECT_EQ(channels(1), (std::vector<int>{223, 223, 223}));
    EXPECT_EQ(channels(2), (std::vector<int>{2, 0, 0}));
    // Luma 0.369 lies in band 1 too: every channel scaled by 0.375 / 0.369.
    EXPECT_EQ(channels(3), (std::vector<int>{41, 81, 163}));
    EXPECT_EQ(channels(4), (std::vector<int>{0, 0, 250}));

    // Measured on the source, the same grey 77 counts as white.
    Figure g(1, 1, 77);
    const std::vector<std::uint8_t> white(4, 255);
    EXPECT_EQ(FlatColourPass::apply(g.pixels, g.depth, 1, 1, 4, white), 1);
    EXPECT_EQ(g.at(0, 0)[1], 67);
}

TEST(HalftonePass, DotsCoverDarkPixelsAndSpareLightOnes) {
    Figure light(16, 16, 230); // luma 0.902
    EXPECT_EQ(HalftonePass::apply(light.pixels, light.depth, 16, 16, 300), 0);
    EXPECT_EQ(light.pixels, Figure(16, 16, 230).pixels);

    Figure black(16, 16, 0);
    EXPECT_EQ(HalftonePass::apply(black.pixels, black.depth, 16, 16, 300), 16 * 16 - 1);
    EXPECT_EQ(black.pixels, Figure(16, 16, 0).pixels);

    // Luma 0.706: darkness t = 0.216, dots of radius 4 sqrt(t) 1.414 in cells
    // of 8, so about pi t / 2 of the pixels; inked ones take 1 - (0.45 t + 0.35).
    Figure grey(16, 16, 180);
    const std::int64_t inked = HalftonePass::apply(grey.pixels, grey.depth, 16, 16, 300);
    const double t = (0.9 - 180 / 255.0) / 0.9;
    const int expected = int(180 * (1 - (0.45 * t + 0.35)));
    std::int64_t darkened = 0;
    for (std::size_t k = 0; k < grey.pixels.size(); k += 4) {
        ASSERT_TRUE(grey.pixels[k] == 180 || grey.pixels[k] == expected) << int(grey.pixels[k]);
        darkened += grey.pixels[k] == expected;
    }
    EXPECT_EQ(inked, darkened);
    EXPECT_NEAR(double(inked) / 256, std::numbers::pi * t / 2, 0.05);
}

TEST(HatchPass, OneFamilyOfLinesAtMidGreyBothWhenDark) {
    // Spacing 6 at 300 dpi. Luma 0.502: weight 1, offsets {0, 1}; luma 0.302:
    // weight 2, offsets {0, 1, 3}, crossed.
    const std::tuple<std::uint8_t, std::vector<int>, bool> rows[] = {{128, {0, 1}, false}, {77, {0, 1, 3}, true}};
    for (const auto& [grey, offsets, crossed] : rows) {
        Figure f(18, 12, grey);
        const std::int64_t inked = HatchPass::apply(f.pixels, f.depth, 18, 12, 300);
        const double w = (0.82 - grey / 255.0) / 0.82;
        const int dark = int(grey * (1 - (0.45 * w + 0.35)));
        const auto in = [&offsets = offsets](int o) {
            return std::find(offsets.begin(), offsets.end(), o) != offsets.end();
        };
        std::int64_t expected = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 18; ++x) {
                const bool ink = in((x + y) % 6) || (crossed && in(((x - y) % 6 + 6) % 6));
                expected += ink;
                ASSERT_EQ(f.at(x, y)[1], ink ? dark : grey) << x << "," << y;
            }
        EXPECT_EQ(inked, expected);
    }
    Figure light(8, 8, 210); // luma 0.82 and above stay clean
    EXPECT_EQ(HatchPass::apply(light.pixels, light.depth, 8, 8, 300), 0);
}

TEST(WashPass, SmoothsLightnessOverCoveredPixelsOnly) {
    // Radius 1 at 33 dpi. Columns: 0 uncovered white, 1 to 19 grey 50, 20 to 39 grey 200.
    Figure f(40, 3, 50);
    for (int y = 0; y < 3; ++y) {
        f.set(0, y, 255, 255, 255);
        f.depth[std::size_t(y * 40)] = 1;
        for (int x = 20; x < 40; ++x) f.set(x, y, 200, 200, 200);
    }
    const std::int64_t changed = WashPass::apply(f.pixels, f.depth, 40, 3, 33);
    EXPECT_EQ(f.at(0, 1)[0], 255); // uncovered: untouched and not averaged in
    EXPECT_EQ(f.at(1, 1)[0], 50);
    EXPECT_EQ(f.at(10, 2)[0], 50);
    EXPECT_EQ(f.at(19, 0)[0], 100); // (50 + 50 + 200) / 3
    EXPECT_EQ(f.at(20, 2)[0], 150); // (50 + 200 + 200) / 3
    EXPECT_EQ(f.at(21, 1)[0], 200);
    EXPECT_EQ(changed, 6);

    Figure even(12, 12, 90);
    EXPECT_EQ(WashPass::apply(even.pixels, even.depth, 12, 12, 300), 0);
}

TEST(OutlinePass, InksCoveredPixelsWhoseRightOrLowerNeighbourJumps) {
    Figure f(6, 6, 200, 1.0f);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) f.depth[std::size_t(y * 6 + x)] = 0.5f;
    f.depth[std::size_t(2 * 6 + 2)] = 0.501f; // a step below the threshold
    EXPECT_EQ(OutlinePass::apply(f.pixels, f.depth, 6, 6, 0.0015f, 40), 5);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool ink = (x == 3 && y >= 1 && y <= 3) || (y == 3 && x >= 1 && x <= 3);
            EXPECT_EQ(f.at(x, y)[2], ink ? 40 : 200) << x << "," << y;
            EXPECT_EQ(f.at(x, y)[3], 255);
        }

    // Jumps along the border are never inked; too small a figure is never touched.
    Figure border(4, 4, 200, 0.5f);
    for (int x = 0; x < 4; ++x) border.depth[std::size_t(x)] = 0.1f, border.depth[std::size_t(12 + x)] = 0.9f;
    EXPECT_EQ(OutlinePass::apply(border.pixels, border.depth, 4, 4, 0.0015f, 40), 2);
    EXPECT_EQ(border.at(1, 0)[0], 200);
    EXPECT_EQ(border.at(1, 2)[0], 40);
    Figure narrow(2, 5, 200, 0.5f);
    narrow.depth[4] = 0.1f;
    EXPECT_EQ(OutlinePass::apply(narrow.pixels, narrow.depth, 2, 5, 0.0015f, 40), 0);
}

// A surface seen at a grazing angle climbs steeply but evenly: it is inked
// only where it ends or folds, never along its slope (the stray whiskers of
// a helix's end seen edge-on).
TEST(OutlinePass, ASteepEvenSlopeIsNoEdgeButItsFoldAndItsEndAre) {
    struct Row {
        const char* what;
        std::vector<float> depth; // one row, repeated down an 8-row figure
        std::vector<int> inked;   // the columns inked
    };
    const std::vector<Row> rows = {
        {"an even slope of 0.01 a pixel", {0.40f, 0.41f, 0.42f, 0.43f, 0.44f, 0.45f, 0.46f, 0.47f}, {}},
        {"a slope that ends on the ground", {0.40f, 0.41f, 0.42f, 0.43f, 0.44f, 1.0f, 1.0f, 1.0f}, {4}},
        {"a slope that folds back", {0.40f, 0.41f, 0.42f, 0.43f, 0.42f, 0.41f, 0.40f, 0.39f}, {3}},
        {"a step on a flat", {0.40f, 0.40f, 0.40f, 0.40f, 0.50f, 0.50f, 0.50f, 0.50f}, {3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int w = int(row.depth.size()), h = 8;
        Figure f(w, h, 200);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) f.depth[std::size_t(y * w + x)] = row.depth[std::size_t(x)];
        EXPECT_EQ(OutlinePass::apply(f.pixels, f.depth, w, h, 0.0015f, 40), std::int64_t(row.inked.size()) * (h - 2));
        for (int x = 1; x + 1 < w; ++x) {
            const bool ink = std::find(row.inked.begin(), row.inked.end(), x) != row.inked.end();
            EXPECT_EQ(f.at(x, 3)[2], ink ? 40 : 200) << x;
        }
    }
}

} // namespace
} // namespace quib
