#pragma once
// The vector figure composition: the atoms as a raster under the
// cartoon and surface and a raster over them of the atoms in front, the
// cartoon and surface as depth-sorted facets, the 2-D ink over all, written as
// SVG or PDF.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBRender/Export/VectorExport.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"

namespace quib {

struct VectorFigure {
    VectorFigure() = delete;

    struct Layers {
        std::int64_t cartoonFacets = 0;
        std::int64_t surfaceFacets = 0;
        // The map's wire frame, the unit cell and any other mesh lines.
        std::int64_t lineSegments = 0;
        // The state holds a legend, whether or not it fitted on the page.
        bool legendText = false;
        // Visible atoms when a raster layer was rendered; none without one.
        std::optional<std::int64_t> rasterAtoms;
        // The state holds a surface distance field.
        bool rasterIncludesSurface = false;

        bool isPureVector() const { return !rasterAtoms; }
        friend bool operator==(const Layers&, const Layers&) = default;
    };

    struct Arguments {
        int pixelWidth = 0, pixelHeight = 0;
        double widthMillimetres = 0;
        Colour ground;
        int samples = 20;
        std::optional<FigureProvenance> provenance;
        std::vector<MeasurementLines::Placed> measurements;
        // Residue labels as the view places them (fractions, y down).
        std::vector<ViewportLabels::Placed> labels;
    };

    // What was drawn and the whole file.
    struct Composed {
        Layers layers;
        std::string bytes;
    };

    // The facets of the page, surface (opaque or see-through), cartoon, map
    // slice and the mesh's lines (map wire frame, unit cell) together and
    // drawn farthest first, each copy of the state's instances included; the
    // counts go to `cartoon`, `surface` and `lines` when given.
    static std::vector<VectorExport::Facet> facets(const SceneGPUState& state, const Camera& camera, float aspect,
                                                   std::int64_t* cartoon = nullptr, std::int64_t* surface = nullptr,
                                                   std::int64_t* lines = nullptr);
    // Which atom pixels of `atoms` lie in front of everything `all` drew (the
    // same atoms with the cartoon and surface, both unjittered renders of one
    // camera), widened by the one-pixel fringe that anti-aliasing leaves
    // outside them; one byte per pixel (1 in front), rows top first. Empty
    // when the frames' sizes or depths do not agree.
    static std::vector<std::uint8_t> atomsInFront(const Frame& atoms, const Frame& all);
    // Page points per ångström at the camera's target; 0 without a scale.
    static double pointsPerAngstrom(const Camera& camera, double heightMillimetres);

    // What draws the atoms' raster layers: the sampled still on a clear
    // ground, and one unjittered sample of the atoms alone or with the
    // cartoon and surface mesh, for the depths that tell which atoms lie in
    // front. From a GL renderer, or on the CPU for a scene in plain memory.
    struct Raster {
        std::function<Frame(int width, int height, ImpostorRenderer::ClearColour clear, int samples)> still;
        std::function<Frame(bool withMesh, int width, int height, ImpostorRenderer::ClearColour clear)> once;
        // Where there is one: the atoms with the cartoon and surface mesh, one
        // sample at the jitter of the still's first (given the still's
        // samples), whose depth the still's frame holds, so it is told apart
        // from the still's own; run beside the still, which shares no scene
        // with it (a GL raster's context is one thread's, so it has none).
        std::function<Frame(int width, int height, ImpostorRenderer::ClearColour clear, int samples)> meshAsStill;

        static Raster of(ImpostorRenderer& renderer, const SceneGPUState& state, const Camera& camera);
        // The state and camera must outlive the raster.
        static Raster onCPU(const SceneGPUState& state, const Camera& camera);
    };

    // Renders, builds and writes in memory. With atoms and facets both on
    // the page it renders the atoms with the cartoon and surface mesh once
    // more, to find the atoms in front: beside the still through its first
    // sample where the raster has `meshAsStill`, else without jitter, with
    // the atoms alone once more too.
    // Throws Failure::notVector for png (after rendering), the renderer's
    // errors, or Failure::contextFailed(name) for a PDF cairo cannot make.
    static Composed compose(const SceneGPUState& state, const Camera& camera, ImpostorRenderer& renderer,
                            const Arguments& arguments, FigureContainer container, const std::string& name = "memory");
    static Composed compose(const SceneGPUState& state, const Camera& camera, const Raster& raster,
                            const Arguments& arguments, FigureContainer container, const std::string& name = "memory");
    // The same, written atomically to `path` with `check` run on the temporary
    // before it replaces the target; throws FileError when it cannot be written.
    static Layers write(const SceneGPUState& state, const Camera& camera, const Raster& raster,
                        const Arguments& arguments, FigureContainer container, const std::string& path,
                        const files::WriteCheck& check = {});
};

} // namespace quib
