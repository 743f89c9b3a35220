#pragma once

// A built figure's pictures drawn on the CPU from the scene's own copies, with no GL context.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/Frame.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBRender/Traced/CPUStill.hpp"

namespace quib {

// The still of a built figure, drawn by CPUStill from the scene's CPU arrays
// (atoms, bonds, the cartoon and surface mesh, the copies) with the palette
// its scale fills: the picture a software GL device draws of the same scene,
// for a scene built in plain memory. Holds the palette, and reads the state,
// which must outlive it; one Embree scene per camera and mesh choice.
class CPUFigure {
public:
    CPUFigure(const SceneGPUState& state, bool withMesh = true);

    // `samples` jittered samples, or one unjittered below 2, as CPUStill renders.
    Frame render(const Camera& camera, int width, int height, int samples, const CPUStill::Look& look) const;
    // One unjittered sample: the pick and depth pictures of the raster's pick pass.
    Frame sample(const Camera& camera, int width, int height, const CPUStill::Look& look) const;
    // One sample at a jitter in clip-space units.
    Frame sample(const Camera& camera, int width, int height, const CPUStill::Look& look, Vec2 jitter) const;

private:
    const CPUStill& still(const Camera& camera) const;

    std::vector<std::uint8_t> palette_;
    CPUStill::Inputs inputs_;
    mutable std::unique_ptr<CPUStill> still_;
    mutable std::optional<Camera> camera_;
};

} // namespace quib
