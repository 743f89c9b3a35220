#pragma once

// Small scenes for the traced tier's tests, seen by one camera down −z.

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"

namespace quib::test {

// Small scenes for the traced tier, seen by one camera down −z.
inline Camera frontCamera() { return Camera({0, 0, 0}, 50, Quat::identity(), 30, 1, 200, false); }

struct TracedArrays {
    std::vector<Vec4> spheres;
    std::vector<std::uint8_t> colours;
    std::vector<Vec4> palette;
    std::vector<Vec4> bonds;
    std::vector<std::uint8_t> bondColours;
    std::shared_ptr<const RibbonMesh> ribbon;
};

inline std::vector<Vec4> greyPalette() {
    std::vector<Vec4> palette(256, Vec4{0.8f, 0.8f, 0.8f, 1});
    palette[2] = {0.2f, 0.6f, 0.9f, 1};
    palette[3] = {0.9f, 0.4f, 0.1f, 1};
    return palette;
}

// A square of two triangles facing the camera at depth z.
inline std::shared_ptr<const RibbonMesh> square(float half, std::uint8_t slot, float z, float pick = 0) {
    auto mesh = std::make_shared<RibbonMesh>();
    std::vector<MeshVertex> vertices;
    for (const auto& [x, y] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
        vertices.push_back({x, y, z, float(slot), 0, 0, 1, pick});
    mesh->upload(std::move(vertices), {0, 1, 2, 0, 2, 3});
    return mesh;
}

// A sphere at the origin and, when asked, a second one between it and the key lamp.
inline TracedArrays shadowScene(bool blocker) {
    TracedArrays scene;
    scene.spheres.push_back({0, 0, 0, 2});
    if (blocker) {
        const Vec3 lamp = RayTracedTierC::worldDirection(RayTracedTierC::keyDirection(), frontCamera()) * 6.0f;
        scene.spheres.push_back({lamp.x, lamp.y, lamp.z, 2});
    }
    scene.colours.assign(scene.spheres.size(), 1);
    scene.palette = greyPalette();
    return scene;
}

// Two atoms, the bond between them and a cartoon square behind.
inline TracedArrays mixedScene() {
    TracedArrays scene;
    scene.spheres = {{-3, 0, 1, 1.5f}, {3, 1, 0, 1.2f}};
    scene.colours = {2, 3};
    scene.palette = greyPalette();
    scene.bonds = {{-3, 0, 1, 0.4f}, {3, 1, 0, 0}};
    scene.bondColours = {2, 3};
    scene.ribbon = square(7, 1, -3);
    return scene;
}

// A triangle in the plane z = 0 with slots (1, 1, 2), and its point at weights w.
inline std::pair<std::shared_ptr<const RibbonMesh>, Vec3> twoColourTriangle(Vec3 w) {
    auto mesh = std::make_shared<RibbonMesh>();
    const Vec3 p[3] = {{-8, -6, 0}, {8, -6, 0}, {0, 8, 0}};
    const float slots[3] = {1, 1, 2};
    std::vector<MeshVertex> vertices;
    for (int i = 0; i < 3; ++i) vertices.push_back({p[i].x, p[i].y, p[i].z, slots[i], 0, 0, 1, 0});
    mesh->upload(std::move(vertices), {0, 1, 2});
    return {mesh, p[0] * w.x + p[1] * w.y + p[2] * w.z};
}

// The pixel whose square holds the point's projection.
inline std::pair<int, int> pixelOf(Vec3 point, const Camera& camera, int width, int height) {
    const Vec4 clip = camera.viewProjection(float(width) / float(height)) * Vec4{point.x, point.y, point.z, 1};
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    return {int(std::floor((nx + 1) / 2 * float(width))), int(std::floor((1 - ny) / 2 * float(height)))};
}

} // namespace quib::test
