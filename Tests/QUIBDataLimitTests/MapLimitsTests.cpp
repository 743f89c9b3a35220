#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "QUIBData/Analysis/DensitySupport.hpp"
#include "QUIBData/Files/MapReader.hpp"

// Map headers and points at the ends of their ranges. This executable is
// built with UndefinedBehaviorSanitizer, so a conversion of a float to an
// index that does not fit, or a count that overflows, fails the test that
// reaches it instead of answering by chance.

using namespace quib;

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float huge = std::numeric_limits<float>::max();

std::string header(std::int32_t nc, std::int32_t nr, std::int32_t ns) {
    std::string bytes(1024, '\0');
    const std::int32_t words[] = {nc, nr, ns, 2};
    std::memcpy(bytes.data(), words, sizeof words);
    std::memcpy(&bytes[208], "MAP ", 4);
    return bytes;
}

TEST(MapLimits, HeaderCountsAtTheEndsOfTheirRangeAreRefused) {
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    EXPECT_THROW(MapReader::read(header(most, most, most)), MapReadError);
    EXPECT_THROW(MapReader::read(header(most, most, 4)), MapReadError);
    EXPECT_THROW(MapReader::read(header(least, least, 1)), MapReadError);
    std::string extended = header(1, 1, 1);
    std::memcpy(&extended[92], &most, 4);
    EXPECT_THROW(MapReader::read(extended), MapReadError);
}

TEST(MapLimits, FarAndNonFinitePointsAnswerAbsent) {
    const VolumeMap m(std::vector<float>(27, 1.f), 3, 3, 3, {2, 2, 2}, {1e-30f, 1, 1}, {90, 90, 120},
                      {std::numeric_limits<std::int32_t>::max(), 0, std::numeric_limits<std::int32_t>::min()},
                      {1, 2, 3}, 0, 0, 0, 1, 1);
    for (const Vec3 p :
         {Vec3{huge, huge, huge}, Vec3{-huge, 0, 0}, Vec3{0, huge, -huge}, Vec3{nan, 0, 0}, Vec3{1e30f, 1e-30f, 0}})
        EXPECT_EQ(m.value(p), std::nullopt);
}

TEST(MapLimits, DensitySupportSkipsCellsBeyondThirtyTwoBits) {
    Structure s;
    s.atoms.x.assign({huge, 3e9f, nan});
    s.atoms.y.assign({0, 0, 0});
    s.atoms.z.assign({0, 0, 0});
    s.residues.assign({Residue{"ALA", 1, 1, std::nullopt, 0, "1", true, {0, 3}}});
    const auto one = [](Vec3) { return std::optional<float>(1); };
    const auto r = DensitySupport::perResidue(s, one, one, {0.8f, 1.0f, 30}, 0.5f);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sampleCount, 0);
}

} // namespace
