/*
 * Averages successive frames into one half-float texture and copies or cross-fades pictures into a
 * destination, using one shared shader source. accumulate() blends a frame into target_ with a
 * weight taken from samples_, which reset() or a size change takes back to zero. The two resolves
 * fetch a cached program from resolveProgram(), bind their inputs and end in drawTriangle(), as
 * accumulate() does.
 */
#include "QUIBRender/GL/AccumulationPass.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/ScreenTarget.hpp"

namespace quib {

namespace {

// Vertex ids 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so the corners land at (-1,-1), (3,-1)
// and (-1,3): one triangle covering the whole viewport without a diagonal seam. texelFetch reads
// the texel at the pixel's own coordinates, so nothing is filtered or scaled.
const char* const kAccumulationSource = R"(
#ifdef QUIB_VERTEX_STAGE
void accumulate_vertex() {
    const int i = gl_VertexID;
    const vec2 p = vec2((i << 1) & 2, i & 2);
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
#endif
#ifdef QUIB_FRAGMENT_STAGE
layout(binding = 0) uniform sampler2D picture;
layout(binding = 1) uniform sampler2D outgoing;
layout(location = 0) uniform float t;
layout(location = 0) out vec4 outColour;
void accumulate_fragment() { outColour = texelFetch(picture, ivec2(gl_FragCoord.xy), 0); }
void resolve_fragment() { outColour = texelFetch(picture, ivec2(gl_FragCoord.xy), 0); }
void resolve_blend_fragment() {
    outColour = mix(texelFetch(outgoing, ivec2(gl_FragCoord.xy), 0), texelFetch(picture, ivec2(gl_FragCoord.xy), 0), t);
}
#endif
)";

// Depth and cull state persist in the context, so they are set on each draw; they are not restored
// afterwards.
void drawTriangle(const GLProgram& program) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    drawFromVertexIds(program, GL_TRIANGLES, 3);
}

} // namespace

AccumulationPass::AccumulationPass(std::shared_ptr<GLDevice> device)
    : device_(device ? std::move(device) : GLDevice::shared()),
      pipeline_(device_->makeProgram("AccumulationShaders", kAccumulationSource, "accumulate_vertex",
                                     "accumulate_fragment")) {}

const GLTexture& AccumulationPass::accumulate(const GLTexture& frame) {
    // An empty target_ takes this branch too, which covers the first call.
    if (!target_ || target_.width() != frame.width() || target_.height() != frame.height()) {
        GLTexture made;
        // Made in a local first, so a failure leaves target_ and samples_ as they were. The size
        // counts 8 bytes per pixel, widened to 64 bits before multiplying: 1920 × 1080 gives
        // 16,588,800.
        try {
            made = device_->makeTexture2D(format, frame.width(), frame.height());
        } catch (const GPUError&) {
            throw GPUError::allocationFailed(std::int64_t(frame.width()) * frame.height() * 8);
        }
        target_ = std::move(made);
        samples_ = 0;
    }
    ScreenTarget target({&target_});
    // reset() keeps the texture, so old contents go here. A weight of 1 alone would not do: an
    // infinity or NaN in a half float survives multiplication by 0.
    if (samples_ == 0) {
        const float none[4] = {0, 0, 0, 0};
        glClearNamedFramebufferfv(target.name(), GL_COLOR, 0, none);
    }
    // prior + (s − prior) · w as a blend: s·w + prior·(1 − w).
    const float weight = 1.0f / float(samples_ + 1);
    // With three samples averaging 0.4 and a new value of 0.8, the weight is 0.25 and the result
    // 0.8 · 0.25 + 0.4 · 0.75 = 0.5.
    glEnable(GL_BLEND);
    glBlendColor(0, 0, 0, weight);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glBindTextureUnit(0, frame.name());
    drawTriangle(pipeline_);
    glDisable(GL_BLEND);
    ++samples_;
    return target_;
}

const GLProgram& AccumulationPass::resolveProgram(GLenum destinationFormat, bool fade) {
    // GLenum has 32 bits, so bit 32 cannot collide with a format.
    const std::uint64_t key = std::uint64_t(destinationFormat) + (fade ? (std::uint64_t(1) << 32) : 0);
    if (auto found = resolvePipelines_.find(key); found != resolvePipelines_.end()) return found->second;
    GLProgram made = device_->makeProgram("AccumulationShaders", kAccumulationSource, "accumulate_vertex",
                                          fade ? "resolve_blend_fragment" : "resolve_fragment");
    // Map nodes do not move, so the returned reference survives later insertions.
    return resolvePipelines_.emplace(key, std::move(made)).first->second;
}

void AccumulationPass::resolve(const GLTexture& source, const GLTexture& destination) {
    const GLProgram& program = resolveProgram(destination.format(), false);
    ScreenTarget target({&destination});
    glDisable(GL_BLEND);
    glBindTextureUnit(0, source.name());
    drawTriangle(program);
}

void AccumulationPass::resolveBlend(const GLTexture& incoming, const GLTexture& outgoing, float t,
                                    const GLTexture& destination) {
    const GLProgram& program = resolveProgram(destination.format(), true);
    // NaN is tested first because std::min and std::max, with these argument orders, would pass it
    // through.
    const float clamped = std::isnan(t) ? 1.0f : std::max(std::min(t, 1.0f), 0.0f);
    ScreenTarget target({&destination});
    glDisable(GL_BLEND);
    glBindTextureUnit(0, incoming.name());
    glBindTextureUnit(1, outgoing.name());
    glProgramUniform1f(program.name(), 0, clamped);
    drawTriangle(program);
}

} // namespace quib
