#pragma once

// The GL running mean of jittered frames at rest, and its resolves.

#include <cstdint>
#include <map>
#include <memory>

#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBRender/Scene/SampleJitter.hpp"

namespace quib {

// The running mean of jittered frames of a figure at rest, kept in an
// RGBA16F texture: sample n is blended in with constant alpha 1 / (n + 1)
// over a target cleared at sample 0, so after k samples the target holds
// their mean (each step rounded to half floats). Resolves draw a picture
// over a destination with one full-screen triangle, converting its format.
// Every operation only issues GL commands into the caller's frame.
class AccumulationPass {
public:
    static constexpr GLenum format = GL_RGBA16F;

    // RenderError::shaderCompilation when the pass's shaders do not build.
    explicit AccumulationPass(std::shared_ptr<GLDevice> device);

    // The Halton (2, 3) offset of sample n in pixels, each part in [−0.5, 0.5).
    static Vec2 jitter(int n) { return sampleJitter(n); }

    int samples() const noexcept { return samples_; }
    void reset() noexcept { samples_ = 0; }
    // Folds a frame in and returns the mean. A frame of a new size makes a
    // new target and restarts the mean; a target that cannot be made is
    // GPUError::allocationFailed(width × height × 8), changing nothing.
    const GLTexture& accumulate(const GLTexture& frame);
    void resolve(const GLTexture& source, const GLTexture& destination);
    // mix(outgoing, incoming, t), t clamped to [0, 1] (NaN as 1).
    void resolveBlend(const GLTexture& incoming, const GLTexture& outgoing, float t, const GLTexture& destination);

    const GLTexture* settledImage() const noexcept { return samples_ > 0 && target_ ? &target_ : nullptr; }
    bool hasSettled(int target) const noexcept { return samples_ >= target; }
    const GLTexture* target() const noexcept { return target_ ? &target_ : nullptr; }
    // Resolve programs made so far: destination format, bit 32 set for fades.
    std::size_t resolvePipelineCount() const noexcept { return resolvePipelines_.size(); }

private:
    const GLProgram& resolveProgram(GLenum destinationFormat, bool fade);

    std::shared_ptr<GLDevice> device_;
    GLProgram pipeline_;
    std::map<std::uint64_t, GLProgram> resolvePipelines_;
    GLTexture target_;
    int samples_ = 0;
};

} // namespace quib
