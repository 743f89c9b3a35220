#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "QUIBCore/RawValues.hpp"

using namespace quib;

// In an unnamed namespace on purpose: clang spells its names with
// parentheses, "(anonymous namespace)::", which must not read as a cast.
namespace {

struct TideCases {
    enum Value : std::uint8_t { spring, neap, slack };
    static constexpr auto rawValues = std::to_array<std::string_view>({"spring", "neap", "slack water"});
};

class Tide : public RawValueEnum<Tide, TideCases> {
public:
    using RawValueEnum::RawValueEnum;
};

// The checks a wrong table fails to compile on: one text short or over, a
// repeated text, an empty one.
static_assert(rawvalues::coversEveryCase<Tide::Value, 3>());
static_assert(!rawvalues::coversEveryCase<Tide::Value, 2>());
static_assert(!rawvalues::coversEveryCase<Tide::Value, 4>());
static_assert(!rawvalues::distinctAndNonEmpty(std::to_array<std::string_view>({"neap", "spring", "neap"})));
static_assert(!rawvalues::distinctAndNonEmpty(std::to_array<std::string_view>({"neap", ""})));

static_assert(Tide::fromRawValue("slack water") == Tide::slack && Tide(Tide::neap).rawValue() == "neap");
static_assert(sizeof(Tide) == 1);

} // namespace

TEST(RawValues, EachCaseInOrderWithItsText) {
    const struct {
        Tide tide;
        std::string_view raw;
    } cases[] = {{Tide::spring, "spring"}, {Tide::neap, "neap"}, {Tide::slack, "slack water"}};
    ASSERT_EQ(Tide::caseCount, int(std::size(cases)));
    ASSERT_EQ(Tide::allCases().size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        EXPECT_EQ(Tide::allCases()[k], c.tide);
        EXPECT_EQ(c.tide.rawValue(), c.raw);
        EXPECT_EQ(Tide::fromRawValue(c.raw), c.tide);
    }
}

TEST(RawValues, OnlyTheExactTextMatches) {
    for (const char* raw : {"Spring", " neap", "neap ", "slack", "slack  water", "springs", ""})
        EXPECT_FALSE(Tide::fromRawValue(raw)) << "[" << raw << "]";
}
