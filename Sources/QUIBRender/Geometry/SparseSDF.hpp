#pragma once

// The sparse signed distance field, stored only in the bricks that exist.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBRender/Geometry/SDFBrick.hpp"

namespace quib {

// A signed distance field stored only in the bricks that exist: negative
// inside, positive outside, in Å. Brick k covers the half-open box
// [origin(k), origin(k) + 8 voxels) on each axis, samples on grid nodes, so
// bricks share no border layer.
//
// Positions must be finite: the operations taking atom positions or radii
// throw SurfaceError for a non-finite one rather than loop over a box of
// unbounded size; reading at a non-finite point gives nothing. Brick
// coordinates beyond 32 bits saturate, and such points lie outside the field.
class SparseSDF {
public:
    using Bricks = std::unordered_map<BrickIndex, SDFBrick, BrickIndexHash>;

    // Throws SurfaceError for a voxel size that is not finite and above 0, or a non-finite origin.
    SparseSDF(float voxelSize, Vec3 origin);

    float voxelSize() const noexcept { return voxelSize_; }
    Vec3 origin() const noexcept { return origin_; }
    const Bricks& bricks() const noexcept { return bricks_; }
    Bricks& bricks() noexcept { return bricks_; }

    std::int64_t brickCount() const noexcept { return std::int64_t(bricks_.size()); }
    std::int64_t sampleCount() const noexcept { return brickCount() * SDFBrick::sampleCount; }
    std::int64_t storedBytes() const noexcept { return brickCount() * 2048; }
    // What a dense float grid over the bricks' bounding box would take; 0 when empty.
    std::int64_t denseBytes() const;
    // The bricks' component-wise least and greatest coordinates; none when empty.
    std::optional<std::pair<BrickIndex, BrickIndex>> bounds() const;

    Vec3 worldOrigin(BrickIndex brick) const;
    BrickIndex brickIndex(Vec3 containing) const;
    // Finite, with a brick coordinate that fits in 32 bits.
    bool inDomain(Vec3 p) const;

    void insert(SDFBrick brick) { bricks_.insert_or_assign(brick.index, std::move(brick)); }
    void remove(BrickIndex key) { bricks_.erase(key); }
    const SDFBrick* find(BrickIndex key) const;

    // Radii default to 1.7 Å past their end. Existing bricks are left alone.
    void allocate(std::span<const Vec3> positions, std::span<const float> radii, float probeRadius);
    // Distances from the brick's samples to the given probe-inflated atoms,
    // compared with every atom; the caller keeps the list to atoms near it.
    void compute(BrickIndex key, std::span<const Vec3> positions, std::span<const float> radii, float probeRadius);
    // Marks dirty every brick a cube of half-edge `radius` around a position
    // touches; returns how many distinct bricks that was.
    std::int64_t invalidate(std::span<const Vec3> around, float radius);
    // Sorted by z, then y, then x.
    std::vector<BrickIndex> dirtyBricks() const;

    // Trilinear, inside one brick only: in a brick's last voxel layer the
    // value is constant along that axis. Nothing outside every brick.
    std::optional<float> sample(Vec3 at) const;
    // Trilinear over the whole lattice, reading the next brick across a face,
    // so a gradient does not flatten in each brick's last layer. Nothing when
    // any of the eight nodes lies in no brick.
    std::optional<float> sampleAcrossBricks(Vec3 at) const;
    // The value at a grid node in global voxel coordinates; nothing outside every brick.
    std::optional<float> node(std::int64_t x, std::int64_t y, std::int64_t z) const;

    // The sorted coordinates of every brick.
    std::vector<BrickIndex> sortedIndices() const;

private:
    float voxelSize_;
    Vec3 origin_;
    Bricks bricks_;
};

// The surface settings that decide when a field must be recomputed.
struct SurfaceUniforms {
    float probeRadius = 1.4f;
    float contourLevel = 0;
    float carveDistance = 0;
    float opacity = 1;

    friend bool operator==(const SurfaceUniforms&, const SurfaceUniforms&) = default;
    // Only the probe shapes the field; level, carving and opacity are applied later.
    bool requiresRecompute(const SurfaceUniforms& movingTo) const { return probeRadius != movingTo.probeRadius; }
};

// Floor division and its remainder for grid coordinates, so negative nodes
// land in the brick below.
constexpr std::int64_t floorDiv8(std::int64_t v) { return v >= 0 ? v / 8 : -((7 - v) / 8); }
constexpr std::int32_t mod8(std::int64_t v) { return std::int32_t(v - 8 * floorDiv8(v)); }

} // namespace quib
