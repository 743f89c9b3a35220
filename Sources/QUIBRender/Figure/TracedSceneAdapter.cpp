/*
 * Copies a built scene's state into the plain arrays a traced figure reads, and lends the tracer a
 * raster render for its pick and depth pictures. The scene-state render joins the two: it passes
 * the copied arrays, the device capabilities from the renderer and the raster callback to the
 * general overload. The copy keeps only flags for the surface field, map and slice, while the
 * callback goes back to the live state each time it is called.
 */
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"

namespace quib {

TracedFigure::GPUScene TracedFigure::arrays(const SceneGPUState& state) {
    if (!state.geometry) throw SceneRenderError::noGeometry();
    // The geometry overload fills the per-atom, per-bond and palette arrays first; the lines after
    // it add only what that overload is not given.
    GPUScene gpu = arrays(*state.geometry, state.bonds.get(), state.scale, state.ribbon);
    if (state.ribbonGeometry) {
        std::vector<Vec3> samples;
        samples.reserve(state.ribbonGeometry->samples.size());
        for (const RibbonSample& sample : state.ribbonGeometry->samples) samples.push_back(sample.position);
        gpu.ribbonSamples = std::move(samples);
    }
    const auto points = [](const std::vector<SceneGPUState::Point>& from) {
        std::vector<Vec4> to;
        to.reserve(from.size());
        for (const auto& p : from) to.push_back({p[0], p[1], p[2], p[3]});
        return to;
    };
    gpu.visiblePoints = points(state.visiblePoints);
    gpu.framingPoints = points(state.framingPoints);
    gpu.surfacedAtoms = state.surfacedAtoms;
    gpu.surfaceField = state.surfaceField != nullptr;
    gpu.surfaceInRibbon = state.surfaceInRibbon;
    gpu.ribbonHidden = state.ribbonHidden;
    gpu.mapMesh = state.mapMesh != nullptr;
    gpu.sliceMesh = state.sliceMesh != nullptr;
    // Left empty without instance buffers, so a reader can tell no copies from a count.
    if (state.instances) gpu.instances = state.instances->count();
    return gpu;
}

TracedFigure::PickRender TracedFigure::offscreenPickRender(ImpostorRenderer& renderer, const SceneGPUState& state) {
    return [&renderer, &state](const GPUScene&, const Camera& camera, int width, int height) {
        // Checked when the callback runs, since `state` is held by reference and read only then.
        if (!state.geometry) throw SceneRenderError::noGeometry();
        const Frame raster = renderer.render(*state.geometry, state.bonds.get(), state.ribbonBuffers.get(),
                                             state.instances.get(), camera, width, height, {0, 0, 0, 1}, Vec2{0, 0},
                                             Material::matte, Lighting::threePoint, std::nullopt);
        TracedStill::Frame frame;
        // Only size, IDs and depth are carried over; the raster's colours are dropped.
        frame.width = raster.width;
        frame.height = raster.height;
        frame.ids = raster.ids;
        frame.depth = raster.depth;
        return frame;
    };
}

TracedFigure::Rendered TracedFigure::render(const SceneState& scene, const SceneGPUState& state,
                                            ImpostorRenderer& renderer, Camera camera, bool reframe,
                                            const TracedStill::Request& still) {
    return render(scene, arrays(state), renderer.device()->caps(), std::move(camera), reframe, still,
                  offscreenPickRender(renderer, state));
}

} // namespace quib
