#pragma once

// The molecular surface of a set of atoms, as a field or a coloured mesh.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Geometry/InterleavedMesh.hpp"
#include "QUIBRender/Geometry/SparseSDF.hpp"

namespace quib {

// The molecular surface of a set of atoms: a field whose zero level is the
// solvent-accessible surface, eroded to the solvent-excluded one, then
// either handed on whole or meshed and coloured per vertex.
namespace SurfaceBuilder {

struct Parameters {
    float probeRadius = 1.4f;
    float voxelSize = 0.5f;
    float contour = 0;    // the field level the mesh is cut at
    bool excluded = true; // erode to the solvent-excluded surface
};

// The dense grid the solvent-excluded step may work on, about 1.1 GB at most.
inline constexpr std::int64_t maximumCells = 64'000'000;

// Why there is no surface, in words a caller can show.
struct Refusal {
    enum class Kind : std::uint8_t { noAtoms, tooManyCells };
    Kind kind = Kind::noAtoms;
    std::int64_t cellsNeeded = 0;
    std::int64_t limit = 0;

    std::string description() const;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

struct FieldOutcome {
    std::optional<SparseSDF> field; // exactly one of the two is set
    std::optional<Refusal> refusal;
};

struct MeshOutcome {
    InterleavedMesh mesh; // empty when refused
    std::optional<Refusal> refusal;
};

// The nearest atom's palette slot, from atoms bucketed in cubic cells of at
// least 0.5 Å. A lookup widens shell by shell until no further shell can hold
// an atom nearer than the best found, visiting at most 16 shells; ties go to
// the atom met first. Safe to call from several threads at once.
class AtomColourField {
public:
    // Throws SurfaceError when colours and positions differ in number, for a
    // non-finite position, or for a cell that is not finite.
    AtomColourField(std::vector<Vec3> positions, std::vector<std::uint8_t> colours, float cell, std::uint8_t fallback);

    std::uint8_t colour(Vec3 at) const;
    float cell() const noexcept { return cell_; }
    std::uint8_t fallback() const noexcept { return fallback_; }

    static constexpr std::int32_t shells = 16;

private:
    float cell_;
    std::vector<Vec3> positions_;
    std::vector<std::uint8_t> colours_;
    std::uint8_t fallback_;
    // Each cell's atoms, in the order given, as a run of the flat columns below.
    struct Run {
        std::uint32_t begin = 0, count = 0;
    };
    std::unordered_map<BrickIndex, Run, BrickIndexHash> buckets_;
    std::vector<float> xs_, ys_, zs_;
    std::vector<std::uint32_t> atomOf_;
};

// Atom numbers that are negative or not below the atom count are skipped;
// the radius is the element's van der Waals radius. Throws SurfaceError for a
// kept atom whose position is not finite, or parameters that cannot make a
// field. `threads` workers share the bricks and the passes (0: one per core);
// the field is the same for every count.
FieldOutcome field(const Structure& structure, std::span<const std::int64_t> atoms, const Parameters& parameters,
                   std::size_t threads = 0);

// The field meshed at the contour level, normals smoothed twice, coloured and
// split at colour boundaries; measured before the split when asked.
// `colourFor` is called on this thread only.
MeshOutcome mesh(const Structure& structure, std::span<const std::int64_t> atoms, const Parameters& parameters,
                 bool measuring, const SurfaceColouring& colourFor, std::size_t threads = 0);
// The same, coloured by the nearest atom, with the per-vertex lookups shared among the workers.
MeshOutcome mesh(const Structure& structure, std::span<const std::int64_t> atoms, const Parameters& parameters,
                 bool measuring, const AtomColourField& colours, std::size_t threads = 0);

// The triangles whose three corners all lie within `within` of some point;
// vertices stay as they are. No points or within <= 0: the mesh unchanged.
InterleavedMesh carve(const InterleavedMesh& mesh, std::span<const Vec3> points, float within);

// How many different palette slots the vertices carry (slots past 255 count as 255).
std::int64_t distinctColours(const InterleavedMesh& mesh);

} // namespace SurfaceBuilder

} // namespace quib
