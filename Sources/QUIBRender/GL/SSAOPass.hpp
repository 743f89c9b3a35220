#pragma once

// Ambient occlusion from a depth image alone, as a GL pass.

#include <memory>
#include <optional>
#include <vector>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// Ambient occlusion from a depth image alone: view positions rebuilt from
// depth, normals from four neighbouring depths, a golden-angle spiral of
// samples with a fixed per-pixel seed (no shimmer, the same on every run),
// then an optional depth-aware blur. The result is R8: 1 open, lower occluded;
// background is always 1.
class SSAOPass {
public:
    static constexpr GLenum outputFormat = GL_R8;

    // 176 bytes, std140.
    struct Uniforms {
        Mat4 inverseProjection, projection;
        Vec4 params;   // radius, intensity, sample count, aspect
        Vec4 blur;     // blur radius
        Vec4 viewport; // w, h, 1/w, 1/h
    };
    static_assert(sizeof(Uniforms) == 176);

    // RenderError::shaderCompilation when the shaders do not build.
    explicit SSAOPass(std::shared_ptr<GLDevice> device = nullptr);

    float radius = 4.0f;
    float intensity = 0.85f;
    int sampleCount = 24;
    int blurRadius = 2;
    bool blurEnabled = true;

    struct Result {
        const GLTexture* texture;
        double milliseconds;
    };
    // Occlusion of a depth texture drawn with `camera`, into `target` when
    // given (else a texture the pass keeps until the next run). With
    // `readBack`, it is replaced by w × h bytes, top row first; on failure it
    // is left as it was.
    Result run(const GLTexture& depth, const Camera& camera, GLTexture* target = nullptr,
               std::vector<std::uint8_t>* readBack = nullptr);

    Uniforms uniforms(const Camera& camera, int width, int height) const;

private:
    std::shared_ptr<GLDevice> device_;
    GLProgram pipeline_, blurPipeline_;
    GLBuffer uniformBuffer_;
    GLTexture made_, blurred_;
};

} // namespace quib
