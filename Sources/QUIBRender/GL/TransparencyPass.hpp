#pragma once

// Weighted blended order-independent transparency on the GL device.

#include <map>
#include <memory>
#include <vector>

#include "QUIBRender/Scene/CameraUniforms.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Scene/RibbonMeshBuffers.hpp"

namespace quib {

class InstanceTransforms;

// Weighted blended order-independent transparency. Transparent fragments add
// (rgb·a·w, a·w) into an RGBA16F accumulation target and multiply 1 − a into
// an R16F revealage target; both blends commute, so nothing is sorted. The
// resolve lays averaged · (1 − r) + background · r over the colour target.
class TransparencyPass {
public:
    static constexpr GLenum accumFormat = GL_RGBA16F;
    static constexpr GLenum revealFormat = GL_R16F;
    static constexpr float accumulationClear[4] = {0, 0, 0, 0};
    static constexpr float revealageClear[4] = {1, 1, 1, 1};

    struct Layer {
        Vec3 colour;
        float alpha;
        float viewDepth;
    };
    struct Targets {
        GLTexture accumulation, revealage;
    };

    // RenderError::shaderCompilation when its shaders do not build.
    explicit TransparencyPass(std::shared_ptr<GLDevice> device = nullptr);

    static float weight(float alpha, float viewDepth);
    // Per-attachment blending of the two targets.
    static void configureAccumulation();

    // GPUError::allocationFailed(width × height × 8) when either cannot be made.
    Targets makeTargets(int width, int height);
    // Clears the targets and accumulates the mesh, depth-tested (writes off)
    // against the opaque pass's depth; false, touching nothing, when the
    // mesh has no triangle.
    bool accumulate(const RibbonMeshBuffers& mesh, float alpha, const CameraUniforms& uniforms,
                    const GLTexture& palette, const InstanceTransforms& instances, const GLTexture& depth,
                    Targets& into);
    void accumulate(const std::vector<Layer>& layers, Targets& into);
    void resolve(const Targets& targets, const GLTexture& colour);

    std::size_t resolvePipelineCount() const noexcept { return resolvePipelines_.size(); }

private:
    const GLProgram& resolveProgram(GLenum format);

    std::shared_ptr<GLDevice> device_;
    GLProgram meshPipeline_;
    GLProgram layerPipeline_;
    std::map<GLenum, GLProgram> resolvePipelines_;
    GLBuffer cameraBuffer_;
};

} // namespace quib
