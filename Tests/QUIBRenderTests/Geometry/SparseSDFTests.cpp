/*
 * Exercises a signed distance field stored as 8 × 8 × 8 bricks of float samples. The tests follow
 * a brick's life: insert or allocate creates it dirty, compute fills it and clears the flag, and
 * invalidate marks it again. The read side is probed with linear ramps, whose interpolated values
 * can be worked out by hand, first within one brick and then across a shared face. Bad input must
 * end in a SurfaceError or an empty optional, depending on the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "QUIBRender/Geometry/SparseSDF.hpp"
#include "QUIBRender/Geometry/SurfaceError.hpp"

using namespace quib;

namespace {

// The callback receives voxel numbers counted over the whole field, not within the brick: local x
// = 1 in brick 1 is passed as 9. Neighbouring bricks filled from one function therefore join
// without a step.
SDFBrick filled(BrickIndex k, float (*value)(std::int32_t, std::int32_t, std::int32_t)) {
    SDFBrick b(k);
    for (std::int32_t z = 0; z < 8; ++z)
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 8; ++x) b.at(x, y, z) = value(x + 8 * k.x, y + 8 * k.y, z + 8 * k.z);
    return b;
}

} // namespace

TEST(SparseSDF, EmptyFieldHoldsNothingAndReadsNothing) {
    const SparseSDF f(0.5f, {});
    EXPECT_EQ(f.brickCount(), 0);
    EXPECT_EQ(f.storedBytes(), 0);
    EXPECT_EQ(f.denseBytes(), 0);
    EXPECT_TRUE(f.dirtyBricks().empty());
    EXPECT_FALSE(f.sample({0, 0, 0}).has_value());
    EXPECT_FALSE(f.sampleAcrossBricks({1, 1, 1}).has_value());
}

TEST(SparseSDF, BrickGeometryAndByteCounts) {
    SparseSDF f(0.5f, {});
    SDFBrick b({0, 0, 0});
    for (std::int32_t x = 0; x < 8; ++x) b.at(x, 0, 0) = float(10 * x);
    f.insert(b);
    // One brick is 8³ samples of 4 bytes, 2048 in all, and a single brick is its own bounding box,
    // so both counts agree.
    EXPECT_EQ(f.storedBytes(), 2048);
    EXPECT_EQ(f.denseBytes(), 2048);
    struct Case {
        Vec3 p;
        BrickIndex brick;
    };
    // A brick spans 8 × 0.5 = 4 Å and includes its lower face only. Indices round down, not toward
    // zero: -0.4 / 4 = -0.1 gives brick -1.
    for (const Case& c : {Case{{3.99f, 0, 0}, {0, 0, 0}}, Case{{4.0f, 0, 0}, {1, 0, 0}},
                          Case{{-0.4f, 0, 0}, {-1, 0, 0}}, Case{{0, 8.1f, -4.0f}, {0, 2, -1}}})
        EXPECT_EQ(f.brickIndex(c.p), c.brick) << c.p.x << " " << c.p.y << " " << c.p.z;
    // The last voxel layer never reads the next brick: 3.9 Å is sample 7 exactly.
    EXPECT_EQ(f.sample({3.9f, 0, 0}), 70.0f);
    // 0.75 Å is 1.5 voxels, halfway between the samples 10 and 20.
    EXPECT_EQ(f.sample({0.75f, 0, 0}), 15.0f);
    EXPECT_FALSE(f.sample({4.0f, 0, 0}).has_value());
    f.insert(SDFBrick({2, 3, 1}));
    // The dense size covers the box around all bricks, here (0, 0, 0) to (2, 3, 1), which is 3 × 4
    // × 2 bricks although two are stored.
    EXPECT_EQ(f.denseBytes(), 3 * 4 * 2 * 2048);
}

TEST(SparseSDF, AllocatesTheBricksAnInflatedSphereTouchesOnce) {
    SparseSDF f(0.5f, {});
    const std::vector<Vec3> atom{{2, 2, 2}};
    const std::vector<float> radius{1.7f};
    f.allocate(atom, radius, 1.4f);
    // The inflated radius 1.7 + 1.4 = 3.1 reaches from -1.1 to 5.1 Å on each axis, bricks -1 to 1.
    // The sphere's box decides: the corner (4, 4, 4) is 3.46 Å from the atom, yet its brick is
    // allocated.
    EXPECT_EQ(f.brickCount(), 27);
    for (const auto& [k, brick] : f.bricks()) {
        EXPECT_TRUE(k.x >= -1 && k.x <= 1 && k.y >= -1 && k.y <= 1 && k.z >= -1 && k.z <= 1);
        EXPECT_EQ(brick.lod, 0);
        EXPECT_TRUE(brick.dirty);
    }
    f.compute({0, 0, 0}, atom, radius, 1.4f);
    const SDFBrick computed = *f.find({0, 0, 0});
    // Allocating again must leave bricks that exist alone; otherwise finished samples would be
    // lost and computed again.
    f.allocate(atom, radius, 1.4f);
    EXPECT_EQ(f.brickCount(), 27);
    EXPECT_EQ(f.find({0, 0, 0})->samples, computed.samples);
    EXPECT_FALSE(f.find({0, 0, 0})->dirty);
}

TEST(SparseSDF, ComputeStoresDistanceToTheNearestInflatedSphere) {
    SparseSDF f(0.5f, {-1, -1, -1});
    f.insert(SDFBrick({0, 0, 0}, 3));
    // No atoms: every sample stays empty, and the brick is no longer dirty.
    f.compute({0, 0, 0}, {}, {}, 1.4f);
    EXPECT_FALSE(f.find({0, 0, 0})->dirty);
    EXPECT_EQ(f.find({0, 0, 0})->lod, 3);
    for (float v : f.find({0, 0, 0})->samples) EXPECT_EQ(v, SDFBrick::emptyValue);
    // Missing radii take 1.7 Å; the nearer sphere wins sample by sample.
    const std::vector<Vec3> atoms{{0, 0, 0}, {2.5f, 2.5f, 2.5f}};
    f.compute({0, 0, 0}, atoms, {}, 1.4f);
    const SDFBrick& b = *f.find({0, 0, 0});
    for (std::int32_t z = 0; z < 8; ++z)
        for (std::int32_t y = 0; y < 8; ++y)
            for (std::int32_t x = 0; x < 8; ++x) {
                const Vec3 p{-1 + 0.5f * float(x), -1 + 0.5f * float(y), -1 + 0.5f * float(z)};
                const float d0 = norm(p - atoms[0]) - 3.1f, d1 = norm(p - atoms[1]) - 3.1f;
                // The comparison is exact, so reordering the float arithmetic in compute can fail
                // here even when the distances stay right to within rounding.
                EXPECT_EQ(b.at(x, y, z), std::min(d0, d1));
            }
    // Computing an absent brick does nothing.
    f.compute({5, 5, 5}, atoms, {}, 1.4f);
    EXPECT_EQ(f.brickCount(), 1);
}

TEST(SparseSDF, DirtyListAndInvalidation) {
    SparseSDF f(0.5f, {});
    for (BrickIndex k : {BrickIndex{1, 0, 0}, BrickIndex{0, 1, 0}, BrickIndex{0, 0, 1}, BrickIndex{-1, 0, 1}})
        f.insert(SDFBrick(k));
    // The list is sorted by z, then y, then x, whatever the order of insertion, so (-1, 0, 1)
    // comes before (0, 0, 1) and after (0, 1, 0).
    EXPECT_EQ(f.dirtyBricks(), (std::vector<BrickIndex>{{1, 0, 0}, {0, 1, 0}, {-1, 0, 1}, {0, 0, 1}}));
    for (auto& [k, brick] : f.bricks()) brick.dirty = false;
    const std::vector<Vec3> far{{100, 100, 100}};
    // Points whose cubes meet no stored brick mark nothing and return 0.
    EXPECT_EQ(f.invalidate(far, 1.0f), 0);
    EXPECT_TRUE(f.dirtyBricks().empty());
    // Two overlapping cubes over brick (1, 0, 0) mark it once.
    const std::vector<Vec3> twice{{5, 1, 1}, {6, 1, 1}};
    EXPECT_EQ(f.invalidate(twice, 0.5f), 1);
    EXPECT_EQ(f.dirtyBricks(), (std::vector<BrickIndex>{{1, 0, 0}}));
}

TEST(SparseSDF, MayContainSurface) {
    SDFBrick empty({0, 0, 0});
    EXPECT_FALSE(empty.mayContainSurface(0, 0.5f));
    SDFBrick b({0, 0, 0});
    b.at(0, 0, 0) = 5;
    b.at(1, 0, 0) = 9; // margin 8 × 0.5 × √3 = 6.93
    struct Case {
        float iso;
        bool may;
    };
    // The stored values 5 and 9 widened by the margin give about -1.93 to 15.93, and the four
    // isovalues near those ends fall just inside and just outside. Samples that were never set
    // must not count towards the range.
    for (const Case& c : {Case{0, true}, Case{-1.9f, true}, Case{-2.0f, false}, Case{15.9f, true}, Case{16.0f, false}})
        EXPECT_EQ(b.mayContainSurface(c.iso, 0.5f), c.may) << c.iso;
}

TEST(SparseSDF, SamplingAcrossBricksKeepsTheGradientThroughFaces) {
    SparseSDF f(0.5f, {});
    // Without captures the lambda converts to the plain function pointer that filled takes.
    const auto ramp = [](std::int32_t x, std::int32_t, std::int32_t) { return float(x); };
    f.insert(filled({0, 0, 0}, ramp));
    f.insert(filled({1, 0, 0}, ramp));
    // In the last layer of brick 0 the one-brick sample is flat; across bricks it is the ramp.
    EXPECT_EQ(f.sample({3.75f, 1, 1}), 7.0f);
    EXPECT_EQ(f.sampleAcrossBricks({3.75f, 1, 1}), 7.5f);
    EXPECT_EQ(f.sampleAcrossBricks({5.0f, 1, 1}), 10.0f);
    // A node beyond the last brick is missing, so the interpolation is too.
    EXPECT_FALSE(f.sampleAcrossBricks({7.75f, 1, 1}).has_value());
    EXPECT_EQ(f.node(-1, 0, 0), std::nullopt);
    // Voxel 9 is local voxel 1 of brick 1, found by its number in the whole field.
    EXPECT_EQ(f.node(9, 2, 3), 9.0f);
}

TEST(SparseSDF, RefusesOutsideData) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN fails every ordered comparison, so a check written as voxel <= 0 alone would let it
    // through.
    for (float voxel : {0.0f, -0.5f, nan, inf}) {
        try {
            SparseSDF f(voxel, {});
            ADD_FAILURE() << voxel;
        } catch (const SurfaceError& e) {
            EXPECT_EQ(e.kind(), SurfaceError::Kind::spacing);
        }
    }
    EXPECT_THROW(SparseSDF(0.5f, {nan, 0, 0}), SurfaceError);
    SparseSDF f(0.5f, {});
    const std::vector<Vec3> bad{{0, 0, 0}, {inf, 0, 0}};
    try {
        f.allocate(bad, {}, 1.4f);
        ADD_FAILURE();
    } catch (const SurfaceError& e) {
        EXPECT_EQ(e.description(), "Position 1 of the atoms is not a finite point");
    }
    // Position 0 was valid, yet no brick exists: the whole list is checked before anything is
    // allocated.
    EXPECT_EQ(f.brickCount(), 0);
    const std::vector<Vec3> one{{0, 0, 0}};
    const std::vector<float> negative{-1.0f};
    EXPECT_THROW(f.allocate(one, negative, 1.4f), SurfaceError);
    // Far beyond 32-bit brick coordinates is outside the field, never a loop over a huge box.
    const std::vector<Vec3> huge{{1e30f, 0, 0}};
    EXPECT_THROW(f.allocate(huge, {}, 1.4f), SurfaceError);
    // Reading at NaN gives no value instead of throwing, unlike the calls that build the field.
    EXPECT_FALSE(f.sample({nan, 0, 0}).has_value());
}

// Opacity and carving act on a finished surface, while the probe radius enters the distances
// themselves.
TEST(SurfaceUniforms, OnlyTheProbeRequiresRecomputing) {
    const SurfaceUniforms base;
    SurfaceUniforms faded = base, carved = base, probe = base;
    faded.opacity = 0.5f;
    carved.carveDistance = 2;
    probe.probeRadius = 1.2f;
    EXPECT_FALSE(base.requiresRecompute(faded));
    EXPECT_FALSE(base.requiresRecompute(carved));
    EXPECT_TRUE(base.requiresRecompute(probe));
}
