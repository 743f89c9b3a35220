/*
 * Checks that a density map, stored in whatever axis order its file used, is rearranged into a
 * texture addressed by x, y and z. Synthetic maps whose samples hold their own position in the
 * file make a misplaced sample visible, and one real map repeats the check. The map's statistics
 * must pass through unchanged, and a map with a bad axis order or sample count must be refused
 * with an exact message. The last group covers the memory layout of the drawing uniforms and their
 * effect on rebuilding.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "QUIBData/Files/MapReader.hpp"
#include "QUIBRender/Geometry/VolumeError.hpp"
#include "QUIBRender/Geometry/VolumeTexture.hpp"

using namespace quib;

namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// Sample i holds i, so where a sample lands says where it came from.
VolumeMap counting(std::int64_t c, std::int64_t r, std::int64_t s, VolumeMap::FileAxes order,
                   std::int64_t sampleCount = -1) {
    // A negative count means a full grid; any other value makes a map whose sample count disagrees
    // with its dimensions.
    std::vector<float> samples(std::size_t(sampleCount < 0 ? c * r * s : sampleCount));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i);
    return VolumeMap(std::move(samples), c, r, s, {c, r, s}, {10, 10, 10}, {90, 90, 90}, {0, 0, 0}, order, 0,
                     float(c * r * s), 0.1f, 0.3f, 1);
}

// Every stored sample is where its file axes put it along x, y and z.
void expectEverySampleInPlace(const VolumeMap& map, const VolumeTexture& t) {
    // The axis numbers are 1 for x, 2 for y and 3 for z, hence the - 1 below. They must be a
    // permutation, or two loop counters would land in the same element of p.
    const std::int64_t order[3] = {map.axisOrder().col, map.axisOrder().row, map.axisOrder().sect};
    std::int64_t mismatches = 0;
    for (std::int64_t s = 0; s < map.sections(); ++s)
        for (std::int64_t r = 0; r < map.rows(); ++r)
            for (std::int64_t c = 0; c < map.columns(); ++c) {
                std::int64_t p[3] = {};
                p[order[0] - 1] = c;
                p[order[1] - 1] = r;
                p[order[2] - 1] = s;
                // In the file, columns run fastest, then rows, then sections.
                const float stored = map.samples()[std::size_t(c + map.columns() * (r + map.rows() * s))];
                // Mismatches are counted and reported once, so a wrong permutation does not print
                // a failure for every sample.
                mismatches += t.value(p[0], p[1], p[2]) != stored;
            }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

TEST(VolumeTexture, ExtentsFollowTheAxisOrder) {
    struct Case {
        VolumeMap::FileAxes order;
        std::int64_t width, height, depth;
    };
    // Columns 2, rows 3, sections 4.
    const Case cases[] = {{{1, 2, 3}, 2, 3, 4}, {{3, 1, 2}, 3, 4, 2}, {{2, 3, 1}, 4, 2, 3},
                          {{2, 1, 3}, 3, 2, 4}, {{1, 3, 2}, 2, 4, 3}, {{3, 2, 1}, 4, 3, 2}};
    // For order 3, 1, 2 the 2 columns run along z, the 3 rows along x and the 4 sections along y,
    // so the texture is 3 × 4 × 2.
    for (const Case& c : cases) {
        const VolumeMap map = counting(2, 3, 4, c.order);
        const VolumeTexture t(map);
        SCOPED_TRACE(testing::Message() << c.order.col << c.order.row << c.order.sect);
        EXPECT_EQ(t.width(), c.width);
        EXPECT_EQ(t.height(), c.height);
        EXPECT_EQ(t.depth(), c.depth);
        EXPECT_EQ(t.sampleCount(), 24);
        expectEverySampleInPlace(map, t);
    }
    const VolumeMap plain = counting(2, 3, 4, {1, 2, 3});
    EXPECT_EQ(VolumeTexture(plain).samples(), plain.samples());
    // Columns along z, rows along x, sections along y.
    const VolumeTexture zxy(counting(2, 3, 4, {3, 1, 2}));
    // Here x = 2 is the row, y = 3 the section and z = 1 the column: 1 + 2 × (2 + 3 × 3) = 23, the
    // last sample of the file.
    EXPECT_EQ(zxy.value(2, 3, 1), float(1 + 2 * (2 + 3 * 3)));
}

TEST(VolumeTexture, StatisticsAndSizes) {
    const VolumeTexture t(counting(100, 80, 60, {1, 2, 3}));
    EXPECT_EQ(t.byteSize(), 1'920'000);
    EXPECT_EQ(t.mean(), 0.1f);
    EXPECT_EQ(t.sigma(), 0.3f);
    EXPECT_EQ(t.minValue(), 0.0f);
    // The largest sample is 479999, but the map declares 480000: the statistics are taken from the
    // map and not measured again.
    EXPECT_EQ(t.maxValue(), 480000.0f);
    EXPECT_EQ(t.sigmaBasis(), "whole map");
    // The default level is 1.5 sigma above the mean: 0.1 + 1.5 × 0.3 = 0.55.
    EXPECT_FLOAT_EQ(VolumeUniforms().absoluteLevel(t), 0.55f);
    // Each axis needs its own bounds check. As a flat index, x = 100 would quietly read the first
    // sample of the next row.
    EXPECT_THROW(t.value(100, 0, 0), std::out_of_range);
    EXPECT_THROW(t.value(0, -1, 0), std::out_of_range);
}

TEST(VolumeTexture, OutsideDataIsRefusedWithItsReason) {
    struct Case {
        VolumeMap::FileAxes order;
        std::int64_t sampleCount;
        const char* message;
    };
    // A count that is too large is refused as firmly as one that is too small, whether or not the
    // axes need rearranging.
    const Case cases[] = {
        {{1, 1, 3}, -1, "The map's axis order 1, 1, 3 must name x, y and z once each"},
        {{0, 2, 3}, -1, "The map's axis order 0, 2, 3 must name x, y and z once each"},
        {{1, 2, 4}, -1, "The map's axis order 1, 2, 4 must name x, y and z once each"},
        {{1, 2, 3}, 23, "The map holds 23 samples, but its 2 × 3 × 4 grid needs 24"},
        {{3, 1, 2}, 25, "The map holds 25 samples, but its 2 × 3 × 4 grid needs 24"},
    };
    for (const Case& c : cases) {
        try {
            const VolumeTexture t(counting(2, 3, 4, c.order, c.sampleCount));
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const VolumeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(VolumeUniforms, DefaultsPackingAndRebuilds) {
    const VolumeUniforms d;
    const float packed[4] = {1.5f, 2.0f, 1.0f, 0.5f};
    static_assert(offsetof(VolumeUniforms, stepSize) == 12);
    // Comparing raw bytes fixes the order and packing of the first four floats, not just their
    // values.
    EXPECT_EQ(std::memcmp(&d, packed, sizeof packed), 0);
    VolumeUniforms moved = d;
    moved.stepSize = 0.25f;
    moved.sigmaLevel = -3;
    EXPECT_NE(moved, d);
    // Level and step size act at drawing time, so changing them must keep the texture, whichever
    // of the two states is asked.
    EXPECT_FALSE(d.requiresTextureRebuild(moved));
    EXPECT_FALSE(moved.requiresTextureRebuild(d));
    EXPECT_FALSE(d.requiresTextureRebuild(d));
}

TEST(VolumeTexture, ElectronMicroscopyMapStoredZXYLandsInPlace) {
    const VolumeMap map = MapReader::read(fixtures / "maps" / "emd_3001.map");
    ASSERT_EQ(map.axisOrder(), (VolumeMap::FileAxes{3, 1, 2}));
    const VolumeTexture t(map);
    // With order 3, 1, 2 rows become the width, sections the height and columns the depth.
    EXPECT_EQ(t.width(), map.rows());
    EXPECT_EQ(t.height(), map.sections());
    EXPECT_EQ(t.depth(), map.columns());
    EXPECT_EQ(t.sampleCount(), map.sampleCount());
    expectEverySampleInPlace(map, t);
}
