/*
 * Pins how the colour texture's 196 slots are shared out, and which slot or colour each lookup
 * gives. Named colours take slots 1 to 60, greys 61 to 67, the rainbow block 68 to 131 and the
 * scale block 132 to 195. The first tests fix those borders and the arithmetic from a hue or ramp
 * position to a slot. The ColourScheme tests then check that its lookups land on the same numbers,
 * and the last test checks the 64 colours sampled from a ramp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

using namespace quib;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Widens a byte slot to int, the type the expected values have, and keeps an empty result empty.
std::optional<int> asInt(std::optional<std::uint8_t> slot) {
    if (!slot) return std::nullopt;
    return int(*slot);
}

} // namespace

TEST(PaletteSlots, BlocksTileTheTextureAsTheRendererExpects) {
    EXPECT_EQ(PaletteSlots::paletteColourCount, int(Palette::all().size()));
    EXPECT_EQ(PaletteSlots::greyBase, 61);
    EXPECT_EQ(PaletteSlots::rainbowBase, PaletteSlots::greyBase + int(PaletteSlots::greys.size()));
    EXPECT_EQ(PaletteSlots::rainbowBase, 68);
    EXPECT_EQ(PaletteSlots::scaleBase, PaletteSlots::rainbowBase + PaletteSlots::rampSteps);
    EXPECT_EQ(PaletteSlots::scaleBase, 132);
    // The range's end is exclusive: the last scale slot is 195, one below slotCount.
    EXPECT_EQ(PaletteSlots::scaleSlots, (PaletteSlots::SlotRange{132, 196}));
    EXPECT_EQ(PaletteSlots::slotCount, 196);
    // A grey's place in this array fixes its slot, so the order matters: 50 has index 3 and sits
    // in slot 61 + 3 = 64.
    EXPECT_EQ(PaletteSlots::greys, (std::array<float, 7>{0, 20, 30, 50, 80, 90, 100}));
    EXPECT_EQ(Palette::grey(PaletteSlots::greys.front()), Palette::black());
    EXPECT_EQ(Palette::grey(PaletteSlots::greys.back()), Palette::white());
}

TEST(PaletteSlots, HueSlotsNameThePaletteColourInThatSlot) {
    struct Case {
        int hue;
        Palette::Step step;
        int slot;
    };
    // Each step owns twelve slots in a row: pale from 1, light from 13, base from 25, deep from 37
    // and dark from 49. Hues wrap after 11, so hue 19 counts as 7 and its deep slot is 37 + 7 =
    // 44.
    const Case cases[] = {
        {0, Palette::Step::base, 25},  {11, Palette::Step::base, 36}, {12, Palette::Step::base, 25},
        {0, Palette::Step::pale, 1},   {11, Palette::Step::pale, 12}, {0, Palette::Step::light, 13},
        {11, Palette::Step::dark, 60}, {0, Palette::Step::deep, 37},  {19, Palette::Step::deep, 44},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(PaletteSlots::hue(c.hue, c.step)), c.slot) << c.hue << " " << c.step.rawValue();

    // Every hue at every step lands on the slot holding that very colour.
    const auto& all = Palette::all();
    for (int h = 0; h < 12; ++h) {
        for (Palette::Step step : Palette::Step::allCases()) {
            const int slot = PaletteSlots::hue(h, step);
            ASSERT_GE(slot, 1);
            ASSERT_LE(slot, 60);
            // Slots count from 1 and the palette list from 0, hence the minus one.
            EXPECT_EQ(all[std::size_t(slot - 1)].second, *Palette::colour(Palette::hues[std::size_t(h)], step))
                << Palette::hues[std::size_t(h)] << " " << step.rawValue();
        }
    }
}

TEST(PaletteSlots, RampPositionsMapOntoTheirBlock) {
    struct Case {
        float t;
        std::optional<int> scale;
        std::optional<int> rainbow;
    };
    // A finite t is clamped to 0...1, scaled by 63 and rounded, so 0.999 gives 62.9, then 63, and
    // scale slot 132 + 63 = 195. Infinities are not clamped like 7 or -3: they give no slot, as
    // NaN does.
    const Case cases[] = {
        {0, 132, 68},
        {1, 195, 131},
        {7, 195, 131},
        {-3, 132, 68},
        {0.5f, 164, 100}, // 31.5 rounds up
        {1.0f / 63, 133, 69},
        {0.999f, 195, 131},
        {notANumber, std::nullopt, std::nullopt},
        {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asInt(PaletteSlots::scaleSlot(c.t)), c.scale) << c.t;
        EXPECT_EQ(asInt(PaletteSlots::rainbowSlot(c.t)), c.rainbow) << c.t;
    }
}

TEST(ColourScheme, SequentialIndexClampsIntoTheScaleBlock) {
    struct Case {
        float value;
        int slot;
    };
    // Here there is no empty result: NaN takes the first scale slot, and infinities clamp to the
    // ends.
    const Case cases[] = {{notANumber, 132}, {-1, 132}, {0, 132},   {0.5f, 164},
                          {1, 195},          {2, 195},  {inf, 195}, {-inf, 132}};
    for (const Case& c : cases) EXPECT_EQ(int(ColourScheme::sequentialIndex(c.value)), c.slot) << c.value;
}

TEST(ColourScheme, NearestPaletteIndexPrefersNamedColoursOverEqualGreys) {
    struct Case {
        const char* name;
        Colour colour;
        int slot;
    };
    const Case cases[] = {
        {"base blue", OKLab::resolve(0.68f, 0.17f, 258), 32},
        {"grey 0.8", OKLab::resolve(0.8f, 0, 0), 65},
        {"pure white", OKLab::fromSRGB(1, 1, 1), 67},
        {"pure black", OKLab::fromSRGB(0, 0, 0), 61},
        {"grey 50 %", Palette::grey(50), 64},
        {"just off base red", OKLab::resolve(0.67f, 0.16f, 30), 25},
    };
    for (const Case& c : cases) EXPECT_EQ(int(ColourScheme::nearestPaletteIndex(c.colour)), c.slot) << c.name;

    // Each named colour finds its own slot, first in the palette winning a tie.
    const auto& all = Palette::all();
    for (std::size_t k = 0; k < all.size(); ++k) {
        std::size_t first = k;
        // Stops at the earliest colour with the same red, green and blue. Without such a twin,
        // first stays k.
        for (std::size_t j = 0; j < k && first == k; ++j) {
            const Colour &a = all[j].second, &b = all[k].second;
            if (a.r == b.r && a.g == b.g && a.b == b.b) first = j;
        }
        EXPECT_EQ(int(ColourScheme::nearestPaletteIndex(all[k].second)), int(first) + 1) << all[k].first;
    }
}

TEST(PaletteSlots, ScaleSamplesSpanTheDomainOrTheUnitInterval) {
    // Bands read their values directly, so without a domain they show the 0...1 span.
    Ramp unit;
    unit.name = "unit";
    unit.kind = RampKind::banded;
    // The bands meet at 0.5, between sample 31 (31/63 = 0.492) and sample 32 (32/63 = 0.508),
    // which the last two checks rely on.
    unit.bands = {{0, 0.5f, Palette::black(), "low"}, {0.5f, 1, Palette::white(), "high"}};
    const Ramp& withDomain = Ramps::bFactor();
    ASSERT_TRUE(withDomain.domain.has_value());

    for (const Ramp* ramp : std::vector<const Ramp*>{&unit, &withDomain}) {
        const float lo = ramp->domain ? ramp->domain->min : 0.0f;
        const float hi = ramp->domain ? ramp->domain->max : 1.0f;
        const std::vector<Colour> samples = PaletteSlots::scaleSamples(*ramp);
        ASSERT_EQ(samples.size(), std::size_t(PaletteSlots::rampSteps)) << ramp->name;
        EXPECT_EQ(samples.front(), ramp->colour(lo)) << ramp->name;
        EXPECT_EQ(samples.back(), ramp->colour(hi)) << ramp->name;
        // Sample k stands for lo + (hi - lo) * k / 63, so 21 lies a third of the way along. The
        // comparison is exact, so reordering these float operations could make it fail.
        EXPECT_EQ(samples[21], ramp->colour(lo + (hi - lo) * 21.0f / 63.0f)) << ramp->name;
        EXPECT_NE(samples.front(), samples.back()) << ramp->name;
    }
    const std::vector<Colour> unitSamples = PaletteSlots::scaleSamples(unit);
    EXPECT_EQ(unitSamples[31], Palette::black());
    EXPECT_EQ(unitSamples[32], Palette::white());
}
