#pragma once

// The 32-byte vertex of every mesh the renderer, the ray tracer and figure export read.

#include <cstddef>
#include <cstdint>

namespace quib {

// One vertex of every mesh the renderer, the ray tracer and figure export read:
// eight little-endian 32-bit floats, no padding. Shaders see it as two float4s,
// position-and-slot at offset 0 and normal-and-pick at offset 16.
struct MeshVertex {
    float x = 0, y = 0, z = 0;
    // Palette slot 0...255 as a whole number; shaders truncate it with uint().
    float slot = 0;
    float nx = 0, ny = 0, nz = 0;
    // 2 * (atom index + 1) + selected; 0 is nothing to pick.
    float pick = 0;

    static constexpr std::size_t bytes = 32;
    static constexpr std::size_t floats = 8;

    // Largest atom index whose packed value a float still holds exactly (2^24).
    static constexpr std::int64_t maxPickableAtom = 8'388'606;

    // The packed pick value of an atom, or 0 (not pickable) for a negative
    // index or one past what a float holds exactly, so a pick never lands on
    // a neighbouring atom.
    static constexpr float packPick(std::int64_t atomIndex, bool selected) {
        if (atomIndex < 0 || atomIndex > maxPickableAtom) return 0.0f;
        return static_cast<float>(2 * (atomIndex + 1) + (selected ? 1 : 0));
    }
};

static_assert(sizeof(MeshVertex) == MeshVertex::bytes, "a mesh vertex is 32 bytes");
static_assert(MeshVertex::floats * sizeof(float) == MeshVertex::bytes);

} // namespace quib
