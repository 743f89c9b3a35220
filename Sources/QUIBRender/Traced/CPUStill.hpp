#pragma once

// The sampled offscreen still drawn on the CPU with Embree, shaded as the raster shaders shade.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/Frame.hpp"
#include "QUIBRender/Geometry/MeshVertex.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Material.hpp"

namespace quib {

class BondGeometry;
class GPUGeometry;
class InstanceTransforms;

// The sampled offscreen still drawn on the CPU: one Embree primary ray per
// pixel and sample, shaded as the sphere, bond and cartoon fragment shaders
// shade (lighting, specular, posterising, honesty patterns, the cartoon's
// soft colour boundary and selection glow), so a software GL device need not
// rasterise every sample. Rays pass through the same jittered pixel centres
// as the raster's samples; the IDs and depth are the first sample's, written
// as the raster writes them.
//
// Only opaque spheres, bonds and cartoon triangles are drawn; lines,
// transparent meshes and surfaces are the raster's. Each pixel depends only
// on its position and the sample, so the picture does not depend on the
// number of threads.
class CPUStill {
public:
    // What one still draws, in the renderer's own CPU copies. The cartoon is
    // the mesh's vertices and triangle indices; the palette 256 RGBA bytes.
    // The cartoon's arrays are read in place, so they must outlive the still.
    struct Inputs {
        const GPUGeometry* geometry = nullptr;
        const BondGeometry* bonds = nullptr;
        std::span<const MeshVertex> ribbonVertices;
        std::span<const std::uint32_t> ribbonIndices;
        // Copy 0 is the identity; none draws the identity alone.
        const InstanceTransforms* instances = nullptr;
        std::span<const std::uint8_t> palette;
    };

    struct Look {
        std::array<float, 4> clear{0, 0, 0, 1};
        Material material = Material::matte;
        Lighting lighting = Lighting::threePoint;
        bool boundaryAA = true;
        // Every sample at every pixel, not only where the first one changes:
        // the reference the adaptive still is measured against.
        bool everyPixelSampled = false;
    };

    // The largest step of a channel between neighbouring first samples that
    // still counts as smooth shading.
    static constexpr int smoothStep = 3;

    // The scene in view space for one camera (jitter moves only the
    // projection, so every sample of a still shares it). Throws
    // std::invalid_argument without a geometry, and std::runtime_error when
    // the Embree scene cannot be made.
    CPUStill(const Inputs& inputs, const Camera& camera);
    ~CPUStill();
    CPUStill(const CPUStill&) = delete;
    CPUStill& operator=(const CPUStill&) = delete;

    // Below 2 samples one unjittered sample; otherwise the byte mean of the
    // samples at the raster's jitter offsets, with the first sample's IDs and
    // depth. The selection outline is painted into each sample, as the
    // raster's renders paint it.
    Frame render(int width, int height, int samples, const Look& look) const;

    // One sample with a jitter in clip-space units.
    Frame sample(int width, int height, Vec2 jitter, const Look& look) const;
    // The jitter of `render`'s first sample, whose IDs and depth it gives.
    static Vec2 firstJitter(int width, int height, int samples);

    struct Scene;

private:
    bool hasSelection() const;
    std::unique_ptr<Scene> scene_;
};

} // namespace quib
