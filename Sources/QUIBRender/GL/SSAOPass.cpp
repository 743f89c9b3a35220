/*
 * Darkens creases by estimating, from a depth image alone, how much nearby geometry covers each
 * pixel. A run uploads one set of uniforms, draws the occlusion as a full-screen strip and, if
 * enabled, draws a second strip that blurs it without crossing depth edges. It then blocks until
 * the GPU has finished, so the optional read-back and the timing describe completed work.
 * Background pixels, at depth 1, stay white in both passes.
 */
#include "QUIBRender/GL/SSAOPass.hpp"

#include <algorithm>
#include <chrono>

#include "QUIBRender/GL/CommandQueue.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/RenderError.hpp"
#include "QUIBRender/GL/ScreenTarget.hpp"
#include "QUIBRender/GL/SurfaceRaymarch.hpp"

namespace quib {

namespace {

// Samples follow a golden-angle spiral, turned by a per-pixel seed so that banding becomes noise
// for the blur to smooth. A sample counts when the stored surface lies more than 0.02 nearer the
// viewer, fully if within `radius` and half at twice that distance. Skipped samples still count in
// the divisor: 4 full hits of 16 at intensity 1.5 give 1 − 0.25 × 1.5 = 0.625. Background
// neighbours borrow the centre's depth, which keeps them from bending the normal at a silhouette.
const char* const kSSAOSource = R"(
#ifdef QUIB_VERTEX_STAGE
void ssao_vertex() {
    const vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
#endif
#ifdef QUIB_FRAGMENT_STAGE
layout(std140, binding = 3) uniform SSAOUniforms {
    mat4 inverseProjection;
    mat4 projection;
    vec4 params;
    vec4 blur;
    vec4 viewport;
} u;
layout(binding = 0) uniform sampler2D depthImage;
layout(binding = 1) uniform sampler2D occlusionImage;
layout(location = 0) out vec4 outValue;

// uv runs from the top-left corner, as the images are stored.
vec2 uvOfFragment() { return gl_FragCoord.xy * u.viewport.zw; }
float depthAt(vec2 uv) { return texelFetch(depthImage, clamp(ivec2(uv * u.viewport.xy), ivec2(0), ivec2(u.viewport.xy) - 1), 0).r; }
vec3 viewPosition(vec2 uv, float d) {
    const vec4 v = u.inverseProjection * vec4(uv.x * 2.0 - 1.0, (1.0 - uv.y) * 2.0 - 1.0, d, 1.0);
    return v.xyz / max(v.w, 1e-6);
}

void ssao_fragment() {
    const vec2 uv = uvOfFragment();
    const float d = depthAt(uv);
    if (d >= 1.0) { outValue = vec4(1.0); return; }
    const vec3 p = viewPosition(uv, d);
    const vec2 texel = u.viewport.zw;
    float dr = depthAt(uv + vec2(texel.x, 0)), dl = depthAt(uv - vec2(texel.x, 0));
    float dd = depthAt(uv + vec2(0, texel.y)), du = depthAt(uv - vec2(0, texel.y));
    if (dr >= 1.0) dr = d;
    if (dl >= 1.0) dl = d;
    if (dd >= 1.0) dd = d;
    if (du >= 1.0) du = d;
    const vec3 px = viewPosition(uv + vec2(texel.x, 0), dr), nx = viewPosition(uv - vec2(texel.x, 0), dl);
    const vec3 py = viewPosition(uv + vec2(0, texel.y), dd), ny = viewPosition(uv - vec2(0, texel.y), du);
    vec3 normal = normalize(cross(px - nx, py - ny));
    if (normal.z < 0.0) normal = -normal;
    const float radius = u.params.x, intensity = u.params.y;
    const int samples = int(u.params.z);
    const float seed = fract(sin(dot(uv, vec2(12.9898, 78.233))) * 43758.5453);
    float occlusion = 0.0;
    for (int i = 0; i < samples; ++i) {
        const float t = (float(i) + 0.5) / float(samples);
        const float angle = 2.39996323 * float(i) + seed * 6.28318;
        const float r = radius * sqrt(t);
        vec3 offset = vec3(cos(angle) * r, sin(angle) * r, 0.0);
        if (dot(offset, normal) < 0.0) offset = -offset;
        const vec3 sampleP = p + offset * 0.5 + normal * (radius * 0.05);
        const vec4 clip = u.projection * vec4(sampleP, 1.0);
        if (clip.w <= 0.0) continue;
        const vec2 ndc = clip.xy / clip.w;
        const vec2 suv = vec2(ndc.x * 0.5 + 0.5, 1.0 - (ndc.y * 0.5 + 0.5));
        if (any(lessThan(suv, vec2(0.0))) || any(greaterThan(suv, vec2(1.0)))) continue;
        const float sd = depthAt(suv);
        if (sd >= 1.0) continue;
        const vec3 sp = viewPosition(suv, sd);
        const float diff = sp.z - sampleP.z;
        const float range = smoothstep(0.0, 1.0, radius / max(abs(diff), 1e-4));
        if (diff > 0.02) occlusion += range;
    }
    occlusion = samples > 0 ? occlusion / float(samples) : 0.0;
    outValue = vec4(clamp(1.0 - occlusion * intensity, 0.0, 1.0));
}

void ssao_blur_fragment() {
    const vec2 uv = uvOfFragment();
    const float centre = depthAt(uv);
    if (centre >= 1.0) { outValue = vec4(1.0); return; }
    const int r = int(u.blur.x);
    const ivec2 here = ivec2(gl_FragCoord.xy);
    float sum = 0.0;
    int count = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const ivec2 q = clamp(here + ivec2(dx, dy), ivec2(0), ivec2(u.viewport.xy) - 1);
            const float d = texelFetch(depthImage, q, 0).r;
            if (d >= 1.0 || abs(d - centre) > 0.0015 * max(centre, 0.01)) continue;
            sum += texelFetch(occlusionImage, q, 0).r;
            ++count;
        }
    outValue = vec4(count > 0 ? sum / float(count) : texelFetch(occlusionImage, here, 0).r);
}
#endif
)";

// Vertex ids 0 to 3 become the four corners of the screen, so no vertex data is needed. Blending
// has to be off for the shader's value to replace the clear colour. The three states are left
// disabled afterwards.
void drawStrip(const GLProgram& program) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    drawFromVertexIds(program, GL_TRIANGLE_STRIP, 4);
}

} // namespace

// The programs and the buffer are made through `device_`, not the parameter, which may be null or
// already moved from.
SSAOPass::SSAOPass(std::shared_ptr<GLDevice> device)
    : device_(device ? std::move(device) : GLDevice::shared()),
      pipeline_(device_->makeProgram("SSAOShaders", kSSAOSource, "ssao_vertex", "ssao_fragment")),
      blurPipeline_(device_->makeProgram("SSAOShaders", kSSAOSource, "ssao_vertex", "ssao_blur_fragment")),
      uniformBuffer_(device_->makeBuffer(sizeof(Uniforms))) {}

SSAOPass::Uniforms SSAOPass::uniforms(const Camera& camera, int width, int height) const {
    Uniforms out{};
    const float aspect = float(width) / float(std::max(height, 1));
    out.projection = camera.projectionMatrix(aspect, {0, 0});
    out.inverseProjection = inverted(out.projection);
    out.params = {radius, intensity, float(sampleCount), aspect};
    out.blur = {float(blurRadius), 0, 0, 0};
    // The reciprocals turn pixel centres into image coordinates: at width 800 the first centre,
    // 0.5, becomes 0.000625.
    out.viewport = {float(width), float(height), 1.0f / float(width), 1.0f / float(height)};
    return out;
}

// With blurring on, `target` receives the unblurred occlusion, while the result and the read-back
// come from `blurred_`. Textures held by the pass are made anew on each run that needs them, so a
// later run replaces the contents behind an earlier result.
SSAOPass::Result SSAOPass::run(const GLTexture& depth, const Camera& camera, GLTexture* target,
                               std::vector<std::uint8_t>* readBack) {
    const int w = depth.width(), h = depth.height();
    auto make = [&](GLTexture& slot) -> GLTexture& {
        try {
            slot = device_->makeTexture2D(outputFormat, w, h);
        } catch (const GPUError&) {
            // Reports the size at one byte per pixel: 1920 × 1080 gives 2073600.
            throw GPUError::allocationFailed(std::int64_t(w) * h);
        }
        return slot;
    };
    GLTexture& occlusion = target != nullptr ? *target : make(made_);
    const bool blurring = blurEnabled && blurRadius >= 1;
    GLTexture* blurredTarget = blurring ? &make(blurred_) : nullptr;
    const Uniforms values = uniforms(camera, w, h);
    uniformBuffer_.write(0, &values, sizeof values);
    // Binding 3 must match the `SSAOUniforms` block in the shader; both draws read the same
    // values.
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, uniformBuffer_.name());
    CommandQueue queue(device_);
    auto buffer = queue.makeCommandBuffer();
    const float one[4] = {1, 1, 1, 1};
    {
        ScreenTarget pass({&occlusion});
        glClearNamedFramebufferfv(pass.name(), GL_COLOR, 0, one);
        glBindTextureUnit(0, depth.name());
        drawStrip(pipeline_);
    }
    if (blurredTarget != nullptr) {
        // The blur needs its own texture, since a draw that samples the image it is writing has
        // undefined results.
        ScreenTarget pass({blurredTarget});
        glClearNamedFramebufferfv(pass.name(), GL_COLOR, 0, one);
        glBindTextureUnit(0, depth.name());
        glBindTextureUnit(1, occlusion.name());
        drawStrip(blurPipeline_);
    }
    buffer->commit();
    // The status, the pixels and the times are read only after this wait.
    buffer->waitUntilCompleted();
    if (buffer->status() == CommandBuffer::Status::error) throw RenderError::gpu(buffer->error());
    const GLTexture& result = blurredTarget != nullptr ? *blurredTarget : occlusion;
    if (readBack != nullptr) {
        std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h));
        // Rows must be packed tightly: at the default alignment of 4, a row of width 5 would take
        // 8 bytes and the image would not fit in w × h bytes. The default is put back afterwards
        // for other readers.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(result.name(), 0, GL_RED, GL_UNSIGNED_BYTE, GLsizei(bytes.size()), bytes.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        *readBack = std::move(bytes);
    }
    double ms = 0;
    // Seconds become milliseconds; the time stays 0 when either end is absent.
    if (buffer->gpuStartTime() && buffer->gpuEndTime()) ms = (*buffer->gpuEndTime() - *buffer->gpuStartTime()) * 1000.0;
    return {&result, ms};
}

} // namespace quib
