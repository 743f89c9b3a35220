/*
 * Draws a figure from pointers borrowed out of a SceneGPUState. The constructor gathers them once
 * into inputs_; render and both sample overloads then go through still(), which keeps one CPUStill
 * and reuses it while the camera compares equal.
 */
#include "QUIBRender/Figure/CPUFigure.hpp"

#include "QUIBRender/Scene/PaletteTexture.hpp"

namespace quib {

CPUFigure::CPUFigure(const SceneGPUState& state, bool withMesh)
    : palette_(PaletteTexture::bytes(PaletteTexture::indices(state.scale))) {
    inputs_.geometry = state.geometry.get();
    inputs_.bonds = state.bonds.get();
    if (withMesh && state.ribbon) {
        inputs_.ribbonVertices = state.ribbon->vertices();
        inputs_.ribbonIndices = state.ribbon->indices();
    }
    inputs_.instances = state.instances.get();
    inputs_.palette = palette_;
}

// The reference lasts until a call with a different camera, which destroys the CPUStill behind it.
const CPUStill& CPUFigure::still(const Camera& camera) const {
    // The scene is in view space, so a new camera makes it anew.
    if (!still_ || !camera_ || !(*camera_ == camera)) {
        still_ = std::make_unique<CPUStill>(inputs_, camera);
        // Set only after the still is built: if building throws, the old still and its camera stay
        // paired.
        camera_ = camera;
    }
    return *still_;
}

Frame CPUFigure::render(const Camera& camera, int width, int height, int samples, const CPUStill::Look& look) const {
    return still(camera).render(width, height, samples, look);
}

Frame CPUFigure::sample(const Camera& camera, int width, int height, const CPUStill::Look& look) const {
    return sample(camera, width, height, look, {0, 0});
}

Frame CPUFigure::sample(const Camera& camera, int width, int height, const CPUStill::Look& look, Vec2 jitter) const {
    return still(camera).sample(width, height, jitter, look);
}

} // namespace quib
