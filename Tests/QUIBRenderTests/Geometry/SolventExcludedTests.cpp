/*
 * Checks the step that turns a sampled distance field into a solvent-excluded one, where each node
 * becomes the probe radius minus its distance to the nearest solvent node. Random brick layouts
 * are compared with an exhaustive search, and small atom fields are compared with the geometry of
 * spheres. The remaining tests cover refusal, which must leave the field as it was, and a field
 * that is solvent throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "QUIBRender/Geometry/SolventExcluded.hpp"

using namespace quib;

namespace {

// Allocation has to come first, because it creates the bricks that the loop then fills one by one.
SparseSDF atomsField(const std::vector<Vec3>& atoms, const std::vector<float>& radii, float probe) {
    SparseSDF f(0.5f, {-8, -8, -8});
    f.allocate(atoms, radii, probe);
    for (BrickIndex k : f.sortedIndices()) f.compute(k, atoms, radii, probe);
    return f;
}

} // namespace

TEST(SolventExcluded, EqualsBruteForceDistancesOnRandomGrids) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 6; ++trial) {
        SparseSDF f(0.5f, {});
        // A 3 × 2 × 2 box of bricks with some left out: missing bricks are solvent.
        for (std::int32_t z = 0; z < 2; ++z)
            for (std::int32_t y = 0; y < 2; ++y)
                for (std::int32_t x = 0; x < 3; ++x) {
                    // Two opposite corner bricks are kept so that the bounding box stays 24 by 16
                    // by 16 nodes, the range scanned for seeds below. Trial 1 drops the bricks
                    // whose coordinates add up to 3; trials 0, 4 and 5 drop none.
                    if ((x + y + z + trial) % 5 == 4 && !(x == 0 && y == 0 && z == 0) && !(x == 2 && y == 1 && z == 1))
                        continue;
                    SDFBrick b({x, y, z}, trial);
                    // Mostly inside; outside samples sit a voxel or more out so none is measured from beside its seed.
                    for (float& v : b.samples) v = int(random() % 10) < 2 + trial ? 1.0f : -1.0f;
                    b.dirty = trial % 2 == 0;
                    f.insert(b);
                }
        std::vector<std::array<std::int64_t, 3>> seeds;
        for (std::int64_t z = 0; z < 16; ++z)
            for (std::int64_t y = 0; y < 16; ++y)
                for (std::int64_t x = 0; x < 24; ++x) {
                    const auto v = f.node(x, y, z);
                    // A node without a brick or with a value of zero or more counts as solvent.
                    // Nodes outside the box are not seeds, so the expected distances ignore the
                    // space around it.
                    if (!v || *v >= 0) seeds.push_back({x, y, z});
                }
        const SparseSDF before = f;
        // The last argument runs through 1, 2 and 3, and the result must not depend on it.
        ASSERT_TRUE(SolventExcluded::apply(f, 1.4f, 64'000'000, std::size_t(trial % 3 + 1)));
        std::int64_t compared = 0;
        for (const auto& [k, brick] : f.bricks()) {
            EXPECT_EQ(brick.lod, trial);
            EXPECT_EQ(brick.dirty, before.find(k)->dirty);
            for (std::int32_t z = 0; z < 8; ++z)
                for (std::int32_t y = 0; y < 8; ++y)
                    for (std::int32_t x = 0; x < 8; ++x) {
                        const std::int64_t gx = 8 * k.x + x, gy = 8 * k.y + y, gz = 8 * k.z + z;
                        std::int64_t best = std::numeric_limits<std::int64_t>::max();
                        for (const auto& s : seeds) {
                            const std::int64_t dx = gx - s[0], dy = gy - s[1], dz = gz - s[2];
                            best = std::min(best, dx * dx + dy * dy + dz * dz);
                        }
                        // Squared distances are whole numbers, so an exact comparison is possible.
                        // A seed gives 1.4, and a node two voxels from its nearest seed gives 1.4
                        // - 0.5 * 2 = 0.4.
                        ASSERT_EQ(brick.at(x, y, z), 1.4f - 0.5f * std::sqrt(float(best)))
                            << trial << " at " << gx << " " << gy << " " << gz;
                        ++compared;
                    }
        }
        EXPECT_GT(compared, 0);
    }
}

TEST(SolventExcluded, RefusesWithoutBricksOrOverTheCellLimit) {
    SparseSDF empty(0.5f, {});
    EXPECT_FALSE(SolventExcluded::apply(empty, 1.4f, 64'000'000));
    EXPECT_EQ(SolventExcluded::cellsNeeded(empty), 0);
    SparseSDF wide(0.5f, {});
    SDFBrick a({0, 0, 0});
    a.samples.fill(-2.0f);
    wide.insert(a);
    wide.insert(SDFBrick({50, 50, 50}));
    // The cost is that of the whole bounding box: 51 bricks of 8 nodes on an axis make 408, and
    // its cube of 67,917,312 exceeds the limit of 64,000,000 although just two bricks exist.
    EXPECT_EQ(SolventExcluded::cellsNeeded(wide), 408LL * 408 * 408);
    EXPECT_FALSE(SolventExcluded::apply(wide, 1.4f, 64'000'000));
    EXPECT_EQ(wide.find({0, 0, 0})->samples, a.samples);
}

TEST(SolventExcluded, AccessibleSpaceBecomesTheProbeRadius) {
    SparseSDF f(0.5f, {});
    SDFBrick b({0, 0, 0});
    b.samples.fill(0.25f);
    f.insert(b);
    ASSERT_TRUE(SolventExcluded::apply(f, 1.4f, 64'000'000));
    // With no negative sample each node is its own seed at distance 0, so the former value of 0.25
    // has no influence.
    for (float v : f.find({0, 0, 0})->samples) EXPECT_EQ(v, 1.4f);
}

TEST(SolventExcluded, LoneAtomKeepsItsOwnSphereAndCrevicesFill) {
    const float r = 1.7f, probe = 1.4f;
    SparseSDF lone = atomsField({{0, 0, 0}}, {r}, probe);
    ASSERT_TRUE(SolventExcluded::apply(lone, probe, 64'000'000));
    for (const auto& [k, brick] : lone.bricks()) {
        const Vec3 base = lone.worldOrigin(k);
        for (std::int32_t z = 0; z < 8; ++z)
            for (std::int32_t y = 0; y < 8; ++y)
                for (std::int32_t x = 0; x < 8; ++x) {
                    const float d = norm(base + 0.5f * Vec3{float(x), float(y), float(z)});
                    const float v = brick.at(x, y, z);
                    // Solvent begins at 3.1 from the centre, so a node at distance d gets about
                    // 1.4 - (3.1 - d) = d - 1.7. Seeds lie on grid nodes, which is why the
                    // tolerance is one voxel.
                    if (d < r + probe - 0.5f) {
                        EXPECT_NEAR(v, d - r, 0.5f) << d;
                    }
                    if (d >= r + probe) {
                        EXPECT_EQ(v, probe);
                    }
                }
    }
    // Two atoms 4 Å apart: a probe cannot reach the waist between them, which
    // fills in, while the far faces stay at the atoms' own radii.
    SparseSDF pair = atomsField({{-2, 0, 0}, {2, 0, 0}}, {r, r}, probe);
    ASSERT_TRUE(SolventExcluded::apply(pair, probe, 64'000'000));
    const auto waist = pair.sample({0, 0, 0});
    ASSERT_TRUE(waist.has_value());
    // The nearest solvent lies on a ring of radius sqrt(3.1^2 - 2^2), about 2.37, around the
    // midpoint, so the value there is near -0.97.
    EXPECT_LT(*waist, 0.0f);
    // This point is on the left atom's own surface, 1.4 from the solvent beyond it, so the field
    // should cross zero here.
    const auto outer = pair.sample({-2 - r, 0, 0});
    ASSERT_TRUE(outer.has_value());
    EXPECT_NEAR(*outer, 0.0f, 0.5f);
}
