#pragma once

// The one in-memory triangle mesh, with optional lines, that GL, the ray tracer and export read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "QUIBRender/Geometry/MeshVertex.hpp"
#include "QUIBRender/Geometry/RibbonGeometry.hpp"
#include "QUIBRender/Geometry/RibbonProfile.hpp"
#include "QUIBStyle/Look/RibbonOptions.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

// A triangle mesh with an optional line list, held in memory as the one copy
// that the GL holder, the ray tracer and figure export all read. Triangle and
// line indices both index `vertices`. An empty mesh has no vertices.
class RibbonMesh {
public:
    static constexpr std::size_t bytesPerVertex = MeshVertex::bytes;
    static constexpr int defaultSides = 16;

    using ColourFor = std::function<std::uint8_t(std::int32_t residue)>;
    using SelectedFor = std::function<bool(std::int32_t residue)>;
    // The atom a click on the residue picks; negative for none.
    using AtomFor = std::function<std::int64_t(std::int32_t residue)>;

    // Replaces the mesh with the swept cartoon of `geometry` and its rungs.
    // False, and the mesh empty, when there is nothing to draw.
    bool build(const RibbonGeometry& geometry, Style style, RibbonOptions options, const ColourFor& colourFor,
               const SelectedFor& selectedResidue, const AtomFor& atomFor);
    // Replaces the whole mesh, line list included. False, and the mesh empty,
    // when either array is empty. False, and nothing changed, when an index
    // names no vertex or the last triangle is incomplete.
    bool upload(std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices);
    // Adds triangles whose indices count from the new vertices; the line list
    // is kept. False, and nothing changed, when either array is empty, an
    // index names none of the new vertices, the last triangle is incomplete
    // or the vertex count would leave the 32-bit index range.
    bool append(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices);
    // Adds a line list whose indices count from the new vertices, after any
    // lines already held. False, and nothing changed, as for `append`.
    bool appendLines(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> lines);

    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    const std::vector<std::uint32_t>& lineIndices() const { return lineIndices_; }
    std::int64_t vertexCount() const { return std::int64_t(vertices_.size()); }
    std::int64_t indexCount() const { return std::int64_t(indices_.size()); }
    std::int64_t lineIndexCount() const { return std::int64_t(lineIndices_.size()); }
    bool isEmpty() const { return vertices_.empty(); }
    // Vertices at 32 bytes and triangle indices at 4.
    std::int64_t residentBytes() const { return vertexCount() * std::int64_t(bytesPerVertex) + indexCount() * 4; }

    // Nucleic-acid rungs are drawn in cartoon and ribbon only.
    static bool drawsLadder(Style style);
    // The ring of one sample: `sides` points (4 when fewer than 5), starting
    // on the binormal side and turning toward the normal.
    static std::vector<Vec3> crossSection(const RibbonSample& sample, Style style, bool arrows, int sides,
                                          const RibbonDimensions* dimensions = nullptr);
    // The superellipse's own normals at the ring's points.
    static std::vector<Vec3> crossSectionNormals(const RibbonSample& sample, Style style, bool arrows, int sides,
                                                 const RibbonDimensions* dimensions = nullptr);
    // Normals of the swept surface from the rings' neighbours, kept pointing
    // the way of `fallback`; a ring whose neighbours do not match keeps its fallback.
    static std::vector<std::vector<Vec3>> sweptNormals(const std::vector<std::vector<Vec3>>& rings,
                                                       const std::vector<std::vector<Vec3>>& fallback);
    // Every sample's dimensions averaged over four samples either side.
    static std::vector<RibbonDimensions> blendedDimensions(const std::vector<RibbonSample>& samples, Style style);
    // The same with arrows drawn: the window never reaches across an arrow's
    // tip into the loop after it.
    static std::vector<RibbonDimensions> blendedDimensions(const std::vector<RibbonSample>& samples, Style style,
                                                           bool arrows);
    // An open 8-sided tube: 16 vertices and 16 triangles, none when the ends meet.
    // `pick` is the vertices' packed pick (MeshVertex::packPick), 0 for none.
    static void appendStick(Vec3 from, Vec3 to, float radius, std::uint8_t colour, std::vector<MeshVertex>& vertices,
                            std::vector<std::uint32_t>& indices, float pick = 0);
    // Two faces of a ring offset by the half-thickness, closed by rim tubes
    // when `rim` is positive and by side walls otherwise.
    static void appendPlate(const std::vector<Vec3>& ring, Vec3 centre, Vec3 planeNormal, float halfThickness,
                            float rim, std::uint8_t colour, std::vector<MeshVertex>& vertices,
                            std::vector<std::uint32_t>& indices, float pick = 0);
    // Where a rung starts: its backbone point moved onto the ribbon, or left
    // where it is when no sample lies within one residue of it.
    static Vec3 rungStart(const RibbonGeometry& geometry, const RibbonRung& rung, bool filled);

private:
    void clear();

    std::vector<MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<std::uint32_t> lineIndices_;
};

} // namespace quib
