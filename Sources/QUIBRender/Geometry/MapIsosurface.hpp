#pragma once

// Geometry from a density map: the contour field and mesh, a coloured slice and a wire frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/VolumeMap.hpp"
#include "QUIBRender/Geometry/InterleavedMesh.hpp"
#include "QUIBRender/Geometry/SparseSDF.hpp"
#include "QUIBRender/Geometry/SurfaceMesh.hpp"

namespace quib {

// Geometry from a density map: a contour field, its mesh (optionally carved
// to the neighbourhood of chosen points), a coloured slice and a wire frame,
// each with the text a narration passes on. Pure functions over values.
//
// The contour field's samples are signed density differences, negative
// inside the contour. Its bricks tile the map's stored box wherever in space
// that lies (a box may start at negative grid indices), in any cell: the map
// is sampled through its own fractional frame.
//
// Maps whose axis order or sample count disagree throw VolumeError, a voxel
// size that is not finite and above 0 throws SurfaceError, and so do
// non-finite points: all before a sample is read.
namespace MapIsosurface {

// 125,000 bricks of 2 KB: 256 MB of samples.
inline constexpr std::int64_t brickLimit = 125'000;

struct Contour {
    float sigmaLevel = 0;   // asked for, in σ of the map
    float absolute = 0;     // the same level in map units
    std::string sigmaBasis; // what the map's statistics were taken over
    std::int64_t brickCount = 0;
    std::int64_t sampledVoxels = 0; // field samples that fell inside the map

    // "+1.5σ = 0.412 absolute (σ over the whole map), 12 bricks, 6144 voxels"
    std::string describe() const;
    friend bool operator==(const Contour&, const Contour&) = default;
};

// Why a map gives no contour, in words a caller can show.
struct Refusal {
    enum class Kind : std::uint8_t { noSpread, unplaceable, tooManyBricks, nothingSampled };
    Kind kind = Kind::noSpread;
    std::int64_t bricksNeeded = 0;
    std::int64_t limit = 0;

    std::string description() const;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

struct ContourField {
    SparseSDF field;
    Contour contour;
};

struct ContourMesh {
    SurfaceMesh mesh;
    Contour contour;
};

// Exactly one of the two is set.
struct FieldOutcome {
    std::optional<ContourField> result;
    std::optional<Refusal> refusal;
};

struct MeshOutcome {
    std::optional<ContourMesh> result;
    std::optional<Refusal> refusal;
};

struct Slice {
    InterleavedMesh mesh;
    std::string note; // "64×64 plane, 30.0 Å across, 50% inside the map (σ over the whole map)"
};

// The most samples a slice takes along a side.
inline constexpr std::int64_t sliceSampleLimit = 4096;

// `threads` workers share the bricks (0: one per core); the field is the
// same for every count.
FieldOutcome field(const VolumeMap& map, float sigmaLevel, float voxelSize, std::size_t threads = 0);

// The field meshed at its zero level; carved when `carve` is above 0 and
// there are points to carve to.
MeshOutcome mesh(const VolumeMap& map, float sigmaLevel, float voxelSize, std::span<const Vec3> near, float carve,
                 std::size_t threads = 0);

// The triangles with at least one corner within `radius` of some point,
// whole, their vertices renumbered in first use. Throws VolumeError for an
// index that names no vertex or a radius that is not finite.
SurfaceMesh carved(const SurfaceMesh& mesh, std::span<const Vec3> near, float radius);

// A square of samples × samples vertices centred on `through`, across the
// normal, coloured by the map's value in σ (palette 0 outside the map). None
// for fewer than 2 samples, a half width not above 0, a map without spread,
// or no vertex inside the map. Throws VolumeError for a zero or non-finite
// normal or more than sliceSampleLimit samples. `colourFor` is called on
// this thread only.
std::optional<Slice> slice(const VolumeMap& map, Vec3 through, Vec3 normal, float halfWidth, std::int64_t samples,
                           const std::function<std::uint8_t(float)>& colourFor);

// The line list of a triangle list: each edge once, lower index first, in the
// order first met; with pairedQuads, a pair of triangles (p, q, r), (p, r, s)
// leaves out its shared diagonal.
std::vector<std::uint32_t> wireIndices(std::span<const std::uint32_t> indices, bool pairedQuads);

} // namespace MapIsosurface

} // namespace quib
