#pragma once

// The GPU-side picture of one figure as the scene builder leaves it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBRender/Scene/BondGeometry.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"
#include "QUIBRender/Geometry/InterleavedMesh.hpp"
#include "QUIBRender/Geometry/RibbonGeometry.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Scene/RibbonMeshBuffers.hpp"
#include "QUIBRender/Geometry/SparseSDF.hpp"
#include "QUIBStyle/Colour/Legend.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Look/RibbonOptions.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

// The GPU-side picture of one figure, as the scene builder leaves it. A value
// whose heavy members are shared: copying a state shares its GPU objects and
// meshes, never duplicates them. Null pointers and empty optionals are the
// parts the figure does not have. `geometry` holds one entry per atom of the
// structure it was built from and is drawn once per instance, instance 0
// being the untransformed model; the point lists are in the structure's own
// frame, copies already transformed.
struct SceneGPUState {
    using Point = std::array<float, 4>;

    std::shared_ptr<GPUGeometry> geometry;
    std::shared_ptr<BondGeometry> bonds;
    // The polymer style's mesh, with an opaque surface, the map's wire frame
    // and the unit-cell box appended; its buffers on the build's device.
    std::shared_ptr<const RibbonMesh> ribbon;
    std::shared_ptr<RibbonMeshBuffers> ribbonBuffers;
    std::shared_ptr<const RibbonGeometry> ribbonGeometry;
    std::vector<std::uint8_t> ribbonResidueColours;
    Style ribbonStyle = Style::cartoon;
    RibbonOptions ribbonOptions;
    std::array<float, 3> centre{0, 0, 0};
    float radius = 1.0f;
    std::vector<Point> visiblePoints;
    std::vector<Point> framingPoints;
    std::vector<std::string> undrawable;
    std::vector<std::int64_t> surfacedAtoms;
    std::shared_ptr<const SparseSDF> surfaceField;
    std::uint8_t surfacePaletteIndex = 0;
    std::shared_ptr<const InterleavedMesh> surfaceMesh;
    bool surfaceInRibbon = false;
    // The polymer style draws no residue: every one it names is hidden, or
    // no line shows it any more. No ribbon is then the figure, not a failure.
    bool ribbonHidden = false;
    std::shared_ptr<const RibbonMesh> transparentSurface;
    std::shared_ptr<RibbonMeshBuffers> transparentSurfaceBuffers;
    std::int64_t drawnAtoms = 0;
    float surfaceAlpha = 1.0f;
    std::shared_ptr<const InterleavedMesh> mapMesh;
    std::optional<std::string> mapContour;
    std::shared_ptr<const InterleavedMesh> sliceMesh;
    std::shared_ptr<const InterleavedMesh> surfaceOverModel;
    std::optional<Legend> legend;
    std::optional<Ramp> scale;
    std::shared_ptr<const InstanceTransforms> instances;
    // The riding hydrogens the figure draws as sticks after the structure's
    // own bonds: computed beside the structure, never added to it.
    std::vector<HydrogenPlacement::Placed> ridingHydrogens;
    // What the script asks of the figure that it cannot show, in words for
    // the user: a figure that leaves a clause out says so.
    std::vector<std::string> notes;

    int instanceCount() const noexcept { return instances ? instances->count() : 1; }
};

// Why a build gave no state: the structure yields no atom to draw, or its
// per-atom geometry cannot be made. Callers keep their previous state.
class SceneRenderError : public Error {
public:
    enum class Kind : std::uint8_t { noGeometry };
    static SceneRenderError noGeometry() { return SceneRenderError(); }
    Kind kind() const noexcept { return Kind::noGeometry; }
    friend bool operator==(const SceneRenderError&, const SceneRenderError&) { return true; }

private:
    SceneRenderError() : Error("noGeometry") {}
};

} // namespace quib
