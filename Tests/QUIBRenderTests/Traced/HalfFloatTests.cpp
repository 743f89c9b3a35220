#include "QUIBRender/Traced/HalfFloat.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quib {
namespace {

TEST(HalfFloat, FloatsRoundToTheNearestHalfTiesToEven) {
    struct Case {
        float value;
        std::uint16_t half;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {
             Case{0.0f, 0x0000},
             Case{-0.0f, 0x8000},
             Case{1.0f, 0x3C00},
             Case{-2.0f, 0xC000},
             Case{0.1f, 0x2E66},
             Case{1.0f + 0x1p-11f, 0x3C00},     // a tie, to the even below
             Case{1.0f + 3 * 0x1p-11f, 0x3C02}, // a tie, to the even above
             Case{65504.0f, 0x7BFF},
             Case{65519.0f, 0x7BFF},
             Case{65520.0f, 0x7C00},
             Case{1e9f, 0x7C00},
             Case{-inf, 0xFC00},
             Case{0x1p-24f, 0x0001},   // the smallest subnormal
             Case{0x1p-25f, 0x0000},   // half of it, a tie to zero
             Case{0x1.8p-24f, 0x0002}, // a tie to the even subnormal
             Case{0x1p-14f, 0x0400},   // the smallest normal
             Case{1e-30f, 0x0000},
         }) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(halfOf(c.value), c.half);
    }
    EXPECT_TRUE(std::isnan(floatOfHalf(halfOf(std::numeric_limits<float>::quiet_NaN()))));
}

TEST(HalfFloat, EveryHalfConvertsToItsFloatAndBack) {
    for (std::uint32_t h = 0; h < 0x10000u; ++h) {
        const float f = floatOfHalf(std::uint16_t(h));
        const bool nan = (h & 0x7C00u) == 0x7C00u && (h & 0x3FFu) != 0;
        if (nan) {
            ASSERT_TRUE(std::isnan(f)) << h;
            continue;
        }
        ASSERT_EQ(halfOf(f), h) << h;
    }
    EXPECT_EQ(floatOfHalf(0x3555), 0x1.554p-2f);
    EXPECT_EQ(floatOfHalf(0x0001), 0x1p-24f);
    EXPECT_EQ(floatOfHalf(0x7C00), std::numeric_limits<float>::infinity());
}

} // namespace
} // namespace quib
