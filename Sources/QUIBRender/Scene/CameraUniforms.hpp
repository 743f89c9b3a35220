#pragma once

// The camera, viewport, material and light values every raster draw binds, in std140 layout.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/TierAAppearance.hpp"

namespace quib {

// The camera, viewport, material and light values every raster draw binds:
// 18 slots of 16 bytes, no padding, the layout of std140 for these members.
// New fields go at the end only, so a shorter declaration still reads every
// earlier field at its offset. Flags and counts are floats (1 or 0; shaders
// test > 0.5).
struct CameraUniforms {
    Mat4 viewProjection; // projection × view, jitter and shift included
    Mat4 view;
    Mat4 projection;
    Vec4 eye;         // (eye, 1)
    Vec4 viewport;    // (w, h, 1/w, 1/h)
    Vec4 depthParams; // (near, far, orthographic, 0)
    Vec4 instancing;  // (atom count, instance count, 0, 0)
    Vec4 material;    // (specular exponent, specular strength, posterise, boundary anti-aliasing)
    Vec4 lighting;    // (key, fill, rim, ambient)

    static constexpr std::size_t bytes = 288;

    // The one declaration of the block in GLSL; every shader source that reads
    // the camera includes this text, so the CPU and GPU layouts cannot drift.
    // Its members are read through the instance name: camera.view.
    static constexpr int bindingPoint = 0;
    static constexpr std::string_view glslBlock = R"(layout(std140, binding = 0) uniform CameraUniforms {
    mat4 viewProjection;
    mat4 view;
    mat4 projection;
    vec4 eye;
    vec4 viewport;
    vec4 depthParams;
    vec4 instancing;
    vec4 material;
    vec4 lighting;
} camera;
)";

    // `jitter` is already in clip-space units (2 × pixels / width, 2 × pixels / height).
    CameraUniforms(const Camera& camera, int width, int height, std::int64_t atomCount, std::int64_t instanceCount,
                   Vec2 jitter, const TierAAppearance& material, Lighting lighting, bool boundaryAA);

    // The (key, fill, rim, ambient) the shaders light with for a preset.
    static Vec4 lightingFactors(Lighting lighting);
    // The shaders' key, fill and rim directions, in view space.
    static constexpr Vec3 keyDirection{0.267261242f, 0.445435403f, 0.890870806f};
    static constexpr Vec3 fillDirection{-0.588348405f, -0.196116135f, 0.784464541f};
    static constexpr Vec3 rimDirection{0.0f, 0.330277563f, -0.943650180f};
    // The ribbon shader's exposure of a summed light under `rig` (the
    // factors above): the three lights add up to 1.8 on a face toward the
    // viewer, so a full-strength channel would clip flat over most of a
    // surface. A rig that can light a face past 1 is scaled so its best-lit
    // face gets 1.4, then eased above 0.8 toward 1 (slope 1 at 0.8, never
    // reaching 1), so every face keeps its shading.
    static float exposed(float light, const Vec4& rig);

    friend bool operator==(const CameraUniforms&, const CameraUniforms&) = default;
};

static_assert(sizeof(CameraUniforms) == CameraUniforms::bytes, "the camera block is 288 bytes");
static_assert(offsetof(CameraUniforms, viewProjection) == 0);
static_assert(offsetof(CameraUniforms, view) == 64);
static_assert(offsetof(CameraUniforms, projection) == 128);
static_assert(offsetof(CameraUniforms, eye) == 192);
static_assert(offsetof(CameraUniforms, viewport) == 208);
static_assert(offsetof(CameraUniforms, depthParams) == 224);
static_assert(offsetof(CameraUniforms, instancing) == 240);
static_assert(offsetof(CameraUniforms, material) == 256);
static_assert(offsetof(CameraUniforms, lighting) == 272);

} // namespace quib
