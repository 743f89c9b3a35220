/*
 * Pins down how text becomes numbers and numbers become text. Parsing returns an optional that is
 * empty when the text as a whole is not a number. Formatting is compared character by character,
 * with separate forms for double and float. Conversion to int64 clamps values out of range but has
 * no answer for NaN.
 */
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBCore/Numbers.hpp"

using namespace quib;

TEST(Numbers, ParseDoubleAcceptsWhatStrtodAccepts) {
    struct Case {
        const char* text;
        double value;
    };
    // Hexadecimal forms count too: -0x1p3 is -(1 × 2^3) = -8. A value too large for a double, such
    // as 1e400, becomes infinity and is not refused.
    const Case cases[] = {
        {"5", 5},     {"+7", 7},      {"-2.5", -2.5}, {"1e3", 1000}, {".5", 0.5},         {"5.", 5},
        {"0x10", 16}, {"-0x1p3", -8}, {"1E-2", 0.01}, {"0", 0},      {"1e400", INFINITY},
    };
    for (const Case& c : cases) {
        auto v = numbers::parseDouble(c.text);
        // ASSERT leaves the test here, so the optional is not dereferenced when empty.
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    EXPECT_TRUE(std::isinf(*numbers::parseDouble("inf")));
    EXPECT_TRUE(std::isinf(*numbers::parseDouble("-Infinity")));
    EXPECT_TRUE(std::isnan(*numbers::parseDouble("NaN")));
    // Too small for a double: the result is zero, not a refusal.
    EXPECT_EQ(*numbers::parseDouble("1e-400"), 0.0);
}

TEST(Numbers, ParseDoubleRefusesPartialAndEmptyText) {
    // Spaces at either end are refused as well, though strtod itself skips leading ones.
    for (const char* text : {"", " 5", "5 ", "5a", "--5", "+-5", "0x", "1,000", "e5", "+", "-", "nanx", "5%", "1.2.3"})
        EXPECT_FALSE(numbers::parseDouble(text).has_value()) << '"' << text << '"';
}

TEST(Numbers, ShortestRoundTripForms) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{2.5, "2.5"}, {0.25, "0.25"}, {12.75, "12.75"}, {0.0001, "0.0001"}, {1e-05, "1e-05"},
                          {0.1, "0.1"}, {-2.3, "-2.3"}, {5, "5"},         {1e16, "1e+16"}};
    for (const Case& c : cases) EXPECT_EQ(numbers::shortest(c.value), c.text) << c.value;
    EXPECT_EQ(numbers::shortest(std::nan("")), "nan");
    EXPECT_EQ(numbers::shortest(-INFINITY), "-inf");
}

TEST(Numbers, FixedAndWhole) {
    EXPECT_EQ(numbers::fixed(2.5, 2), "2.50");
    // Rounding -0.001 to one decimal leaves zero, which must lose its minus sign.
    EXPECT_EQ(numbers::fixed(-0.001, 1), "0.0");
    EXPECT_EQ(numbers::wholeOrShortest(-0.0), "0");
    EXPECT_EQ(numbers::wholeOrShortest(90), "90");
    EXPECT_EQ(numbers::wholeOrShortest(22.25), "22.25");
    // These are the exact digits of the double nearest to 10^30, not a one followed by thirty
    // zeros.
    EXPECT_EQ(numbers::wholeOrShortest(1e30), "1000000000000000019884624838656");
    EXPECT_EQ(numbers::wholeOrShortest(INFINITY), "inf");
}

TEST(Numbers, SinglePrecisionFormsUseTheFloatsOwnDigits) {
    // Widened to double, 37.46f is no longer the double nearest 37.46 and would print extra
    // digits. Whole floats keep ".0" here, unlike shortest(5), which gives "5".
    const std::vector<std::pair<float, std::string>> shortestCases{
        {37.46f, "37.46"}, {-50.0f, "-50.0"}, {0.0f, "0.0"}, {12.5f, "12.5"}, {0.1f, "0.1"}, {1e-5f, "1e-05"},
        {INFINITY, "inf"}};
    for (const auto& [value, text] : shortestCases) EXPECT_EQ(numbers::shortestFloat(value), text) << text;
    const std::vector<std::pair<float, std::string>> wholeCases{
        {90.0f, "90"}, {-30.0f, "-30"}, {-0.0f, "0"}, {12.5f, "12.5"}, {37.5f, "37.5"}, {-5.1f, "-5.1"}};
    for (const auto& [value, text] : wholeCases) EXPECT_EQ(numbers::wholeOrShortestFloat(value), text) << text;
}

TEST(Numbers, TruncationSaturatesAndRefusesNaN) {
    EXPECT_EQ(numbers::truncatedInt64(5.9), 5);
    EXPECT_EQ(numbers::truncatedInt64(-5.9), -5);
    EXPECT_EQ(numbers::truncatedInt64(1e30), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(numbers::truncatedInt64(-INFINITY), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(numbers::truncatedInt64(std::nan("")).has_value());
    EXPECT_EQ(numbers::parseInt64("-42"), -42);
    // Text beyond the int64 range is refused, where truncatedInt64 clamps a number that is too
    // large.
    EXPECT_FALSE(numbers::parseInt64("99999999999999999999").has_value());
    for (const char* twoSigns : {"+-5", "++5", "--5", "-+5", "+", "-"})
        EXPECT_FALSE(numbers::parseInt64(twoSigns).has_value()) << twoSigns;
    EXPECT_EQ(numbers::parseInt64("+5"), 5);
}
