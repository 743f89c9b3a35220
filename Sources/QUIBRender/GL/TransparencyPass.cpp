/*
 * Draws transparent meshes or flat full-screen layers into two float targets, then blends their
 * combined colour over an opaque image. The order is makeTargets, one accumulate overload, then
 * resolve. Both overloads clear the targets first, so a second call replaces the earlier result
 * instead of adding to it. The layer and resolve programs come from one GLSL source, with the
 * entry point chosen by name, and resolve programs are kept in a map by colour format.
 */
#include "QUIBRender/GL/TransparencyPass.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"
#include "QUIBRender/GL/RibbonShaders.hpp"
#include "QUIBRender/GL/ScreenTarget.hpp"

namespace quib {

namespace {

const char* const kOITSource = R"(
#ifdef QUIB_VERTEX_STAGE
void oit_resolve_vertex() {
    const vec2 corner = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
#endif
#ifdef QUIB_FRAGMENT_STAGE
layout(binding = 0) uniform sampler2D accumulation;
layout(binding = 1) uniform sampler2D revealage;
layout(location = 0) uniform vec4 colourAlpha;
layout(location = 1) uniform vec4 weight;
#ifdef QUIB_ENTRY_oit_layer_fragment
layout(location = 0) out vec4 outAccum;
layout(location = 1) out float outReveal;
void oit_layer_fragment() {
    const float a = colourAlpha.w, w = weight.x;
    outAccum = vec4(colourAlpha.rgb * a * w, a * w);
    outReveal = 1.0 - a;
}
#endif
#ifdef QUIB_ENTRY_oit_resolve_fragment
layout(location = 0) out vec4 outColour;
void oit_resolve_fragment() {
    const ivec2 p = ivec2(gl_FragCoord.xy);
    const float r = texelFetch(revealage, p, 0).r;
    if (r >= 1.0 - 1e-5) { outColour = vec4(0.0, 0.0, 0.0, 1.0); return; }
    const vec4 acc = texelFetch(accumulation, p, 0);
    outColour = vec4(acc.rgb / max(acc.a, 1e-5) * (1.0 - r), r);
}
#endif
#endif
)";

// Revealage is a running product and has to start at 1; accumulation is a sum and starts at 0.
// Indices 0 and 1 follow the order of the textures given to ScreenTarget.
void clearTargets(GLuint framebuffer) {
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, TransparencyPass::accumulationClear);
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 1, TransparencyPass::revealageClear);
}

// Only the enables are undone. The blend equations and functions stay set, which is why resolve
// sets its own.
void disableBlends() {
    glDisablei(GL_BLEND, 0);
    glDisablei(GL_BLEND, 1);
}

} // namespace

TransparencyPass::TransparencyPass(std::shared_ptr<GLDevice> device)
    : device_(device ? std::move(device) : GLDevice::shared()),
      meshPipeline_(
          device_->makeProgram("RibbonShaders", RibbonShaders::source(), "ribbon_vertex", "ribbon_oit_fragment")),
      layerPipeline_(device_->makeProgram("OITShaders", kOITSource, "oit_resolve_vertex", "oit_layer_fragment")),
      cameraBuffer_(device_->makeBuffer(CameraUniforms::bytes)) {
    // Building the RGBA8 program here makes a broken resolve shader fail at construction and
    // spares the first resolve to that format the build.
    resolveProgram(GL_RGBA8);
}

// The weight falls with the cube of distance and ignores the sign of viewDepth. Alpha 0.5 at depth
// 250 gives d = 0.5 and 0.5 · 3000 · 0.125 = 187.5; from depth 500 on, the floor of 0.01 keeps the
// weight above zero, so far layers still count.
float TransparencyPass::weight(float alpha, float viewDepth) {
    const float z = std::max(std::fabs(viewDepth), 1e-5f);
    const float d = std::clamp(1.0f - z / 500.0f, 0.0f, 1.0f);
    return std::max(alpha, 1e-4f) * std::max(3000.0f * d * d * d, 0.01f);
}

void TransparencyPass::configureAccumulation() {
    glEnablei(GL_BLEND, 0);
    glBlendEquationSeparatei(0, GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparatei(0, GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    glEnablei(GL_BLEND, 1);
    glBlendEquationSeparatei(1, GL_FUNC_ADD, GL_FUNC_ADD);
    // A zero source factor with the source colour as destination factor multiplies what is stored
    // by the shader's 1 − a. Alphas 0.5 and 0.2 leave 0.5 · 0.8 = 0.4 in either order.
    glBlendFuncSeparatei(1, GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_SRC_ALPHA);
}

TransparencyPass::Targets TransparencyPass::makeTargets(int width, int height) {
    try {
        Targets made;
        made.accumulation = device_->makeTexture2D(accumFormat, width, height);
        made.revealage = device_->makeTexture2D(revealFormat, width, height);
        return made;
    } catch (const GPUError&) {
        throw GPUError::allocationFailed(std::int64_t(width) * height * 8);
    }
}

bool TransparencyPass::accumulate(const RibbonMeshBuffers& mesh, float alpha, const CameraUniforms& uniforms,
                                  const GLTexture& palette, const InstanceTransforms& instances, const GLTexture& depth,
                                  Targets& into) {
    // This return comes before the clear, so the targets still hold their earlier contents and
    // should not be resolved for this mesh.
    if (mesh.vertices() == nullptr || mesh.indices() == nullptr || mesh.indexCount() < 1) return false;
    ScreenTarget target({&into.accumulation, &into.revealage}, &depth);
    clearTargets(target.name());
    cameraBuffer_.write(0, &uniforms, CameraUniforms::bytes);
    glBindBufferBase(GL_UNIFORM_BUFFER, CameraUniforms::bindingPoint, cameraBuffer_.name());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, mesh.vertices()->name());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, instances.buffer().name());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, mesh.indices()->name());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 6, mesh.vertices()->name());
    glBindTextureUnit(0, palette.name());
    // Hidden behind nearer opaque geometry; never hiding one another.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    configureAccumulation();
    const GLuint vao = emptyVertexArray();
    glBindVertexArray(vao);
    glVertexArrayElementBuffer(vao, mesh.indices()->name());
    glUseProgram(meshPipeline_.name());
    glProgramUniform1f(meshPipeline_.name(), 0, alpha);
    // Rounded down to whole triangles: 11 indices draw 9.
    const auto count = GLsizei(mesh.indexCount() - mesh.indexCount() % 3);
    glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, std::max(instances.count(), 1));
    // The layers overload takes its vertex array from the same call, so the mesh's index buffer is
    // detached again.
    glVertexArrayElementBuffer(vao, 0);
    disableBlends();
    // The depth mask also governs depth clears, so leaving it off would turn a later clear into a
    // no-op.
    glDepthMask(GL_TRUE);
    return true;
}

// Each layer covers the whole target at one depth, so its weight is worked out once on the CPU. An
// empty list leaves cleared targets, which resolve to an unchanged background.
void TransparencyPass::accumulate(const std::vector<Layer>& layers, Targets& into) {
    ScreenTarget target({&into.accumulation, &into.revealage});
    clearTargets(target.name());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    configureAccumulation();
    glBindVertexArray(emptyVertexArray());
    glUseProgram(layerPipeline_.name());
    for (const Layer& layer : layers) {
        glProgramUniform4f(layerPipeline_.name(), 0, layer.colour.x, layer.colour.y, layer.colour.z, layer.alpha);
        glProgramUniform4f(layerPipeline_.name(), 1, weight(layer.alpha, layer.viewDepth), 0, 0, 0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    disableBlends();
}

const GLProgram& TransparencyPass::resolveProgram(GLenum format) {
    if (auto found = resolvePipelines_.find(format); found != resolvePipelines_.end()) return found->second;
    GLProgram made = device_->makeProgram("OITShaders", kOITSource, "oit_resolve_vertex", "oit_resolve_fragment");
    // Map entries do not move when others are added, so the returned reference stays valid as more
    // formats arrive.
    return resolvePipelines_.emplace(format, std::move(made)).first->second;
}

void TransparencyPass::resolve(const Targets& targets, const GLTexture& colour) {
    const GLProgram& program = resolveProgram(colour.format());
    ScreenTarget target({&colour});
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // The shader has already scaled its colour by 1 − r and put r in alpha, so this gives source +
    // background · r. The zero and one factors keep the target's own alpha.
    glBlendFuncSeparate(GL_ONE, GL_SRC_ALPHA, GL_ZERO, GL_ONE);
    glBindTextureUnit(0, targets.accumulation.name());
    glBindTextureUnit(1, targets.revealage.name());
    drawFromVertexIds(program, GL_TRIANGLE_STRIP, 4);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

} // namespace quib
