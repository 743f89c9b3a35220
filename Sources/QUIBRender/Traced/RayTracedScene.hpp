#pragma once

// The traced tier's scene as its kernels read it: arrays, per-triangle facts and the Embree scene over them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBRender/Traced/EmbreeScene.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"

namespace quib {

// What shading reads of a cartoon triangle that depends on its corners
// alone, worked out once at the build: the unit facet normal (by the corners'
// winding), the longest edge and whether its first corner is selected.
struct TriangleFacts {
    Vec3 facet;
    float scale = 0;
    bool selected = false;
};

struct RayTracedTierC::Scene {
    std::vector<TriangleFacts> triangles;
    std::vector<Vec4> spheres;
    std::vector<std::uint8_t> colours;
    std::vector<Vec4> palette;
    std::vector<Vec4> bondEnds;
    // Three a bond for Embree: its ends, then its unit axis with the length in w.
    std::vector<Vec4> bondFrames;
    std::vector<std::uint8_t> bondColours;
    std::shared_ptr<const RibbonMesh> ribbon;
    std::int64_t atomCount = 0, bondCount = 0, ribbonTriangles = 0;
    int sphereInstance = -1, bondInstance = -1, ribbonInstance = -1;
    // The Embree scene over the arrays above.
    std::optional<EmbreeScene> embree;
    // Where the primitives project in the last view asked for, kept while a
    // `SameView` is held (all three under the lock).
    struct Reach;
    mutable std::mutex reachLock;
    mutable std::shared_ptr<const Reach> reach;
    mutable int reachHolders = 0;

    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

} // namespace quib
