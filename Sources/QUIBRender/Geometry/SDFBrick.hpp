#pragma once

// One 8 × 8 × 8 brick of a signed distance field, and its integer index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace quib {

// A brick's integer coordinate; also its key in the field.
struct BrickIndex {
    std::int32_t x = 0, y = 0, z = 0;

    friend bool operator==(const BrickIndex&, const BrickIndex&) = default;
    // z, then y, then x, each signed and ascending: the order every consumer
    // that depends on order processes bricks in.
    friend bool operator<(const BrickIndex& a, const BrickIndex& b) {
        if (a.z != b.z) return a.z < b.z;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    }
};

struct BrickIndexHash {
    std::size_t operator()(const BrickIndex& k) const noexcept {
        std::uint64_t h = std::uint32_t(k.x);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.y);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.z);
        return std::size_t(h ^ (h >> 29));
    }
};

// Eight by eight by eight samples of a signed distance field, x fastest.
struct SDFBrick {
    static constexpr std::int32_t dimension = 8;
    static constexpr std::int32_t sampleCount = 512;
    // What a sample nothing has written holds: far outside.
    static constexpr float emptyValue = std::numeric_limits<float>::max();

    BrickIndex index;
    std::array<float, 512> samples;
    // A level-of-detail tag carried through every rewrite and read by nothing here.
    std::int32_t lod = 0;
    // True while the samples do not reflect the current atoms.
    bool dirty = true;

    explicit SDFBrick(BrickIndex at = {}, std::int32_t lodTag = 0) : index(at), lod(lodTag) {
        samples.fill(emptyValue);
    }

    static constexpr std::int32_t position(std::int32_t x, std::int32_t y, std::int32_t z) {
        return x + 8 * y + 64 * z;
    }
    float& at(std::int32_t x, std::int32_t y, std::int32_t z) { return samples[std::size_t(position(x, y, z))]; }
    float at(std::int32_t x, std::int32_t y, std::int32_t z) const { return samples[std::size_t(position(x, y, z))]; }

    // Whether the iso level can cross the brick: its written samples, widened
    // by the brick's diagonal, reach the level. A brick with nothing written cannot.
    bool mayContainSurface(float isoLevel, float voxelSize) const;
};

} // namespace quib
