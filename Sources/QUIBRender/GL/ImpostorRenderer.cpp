/*
 * Draws atoms, bonds, cartoon meshes and their lines by pulling vertex data from storage buffers,
 * with one attribute-free vertex array shared by all draws. The constructor compiles the standard
 * programs and makes the palette, camera and material buffers. Each encode method returns early
 * when it has nothing to draw, resets the common state through bindCamera, binds its own storage,
 * sets its uniforms and draws. Binding numbers are reused between the programs, so no encoder may
 * count on what an earlier one left bound. The caller provides the render target; everything runs
 * on the device's thread.
 */
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/GL/GLPalette.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/ImpostorShaders.hpp"
#include "QUIBRender/Scene/MaterialTable.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/GL/RenderError.hpp"
#include "QUIBRender/GL/RibbonShaders.hpp"
#include "QUIBRender/GL/TransparencyPass.hpp"

namespace quib {

namespace {

// Storage bindings shared with the shader texts.
constexpr GLuint kPositions = 0, kColours = 1, kVisibility = 2, kBondAtoms = 2, kInstances = 4, kHonesty = 5,
                 kSelection = 6, kVertices = 0, kTriangleIndices = 5, kFragmentVertices = 6;
// Uniform locations of the atom programs.
constexpr GLint kIDBase = 2, kBondCount = 3, kAtomBase = 4;

// A null pointer selects the process's device, which is made now if need be and may throw.
std::shared_ptr<GLDevice> deviceOrShared(std::shared_ptr<GLDevice> device) {
    return device ? std::move(device) : GLDevice::shared();
}

void bindStorage(GLuint binding, const GLBuffer& buffer) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer.name());
}

// The draw's per-element material codes, or none: the program then lights
// everything in the camera block's material and never reads the binding.
void useMaterialCodes(GLuint program, const GLBuffer* codes) {
    if (codes != nullptr) bindStorage(MaterialTable::codeBinding, *codes);
    // Set on every draw, because a uniform keeps its value in the program and the last draw's
    // choice would otherwise carry over.
    glProgramUniform1ui(program, MaterialTable::codesOnLocation, codes != nullptr ? 1u : 0u);
}

} // namespace

void ImpostorRenderer::DepthState::apply() const {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(compare);
    glDepthMask(writes ? GL_TRUE : GL_FALSE);
}

ImpostorRenderer::Sources ImpostorRenderer::Sources::standard() {
    return {ImpostorShaders::source(), CylinderShaders::source(), RibbonShaders::source()};
}

// The sources are kept because pipelines() compiles them again for other formats. A shader or
// allocation failure leaves as an exception, and no renderer exists then.
ImpostorRenderer::ImpostorRenderer(std::shared_ptr<GLDevice> device, const Sources& sources)
    : device_(deviceOrShared(std::move(device))), queue_(device_), sources_(sources) {
    standard_ = build(colourFormat);
    palette_ = GLPalette::make(*device_);
    cameraBuffer_ = device_->makeBuffer(CameraUniforms::bytes);
    materialTable_ = device_->makeBuffer(MaterialTable::bytes, &MaterialTable::standard());
    // Made last: a constructor that throws does not run the destructor, so a vertex array made
    // earlier would leak. Core profile refuses to draw without one bound, even when no attributes
    // are used.
    glCreateVertexArrays(1, &emptyVertexArray_);
}

ImpostorRenderer::~ImpostorRenderer() {
    // The members are still alive in this body, device_ among them, so the context is still there
    // for the delete.
    if (emptyVertexArray_ != 0) glDeleteVertexArrays(1, &emptyVertexArray_);
}

// The format is only recorded beside each program; compilation does not depend on it.
ImpostorRenderer::PipelineSet ImpostorRenderer::build(GLenum format) {
    PipelineSet set;
    // The cylinder shares the impostor's label, as both are atom impostors.
    set.impostor = {device_->makeProgram("ImpostorShaders", sources_.impostor, "impostor_vertex", "impostor_fragment"),
                    format};
    set.cylinder = {device_->makeProgram("ImpostorShaders", sources_.cylinder, "cylinder_vertex", "cylinder_fragment"),
                    format};
    set.ribbon = {device_->makeProgram("RibbonShaders", sources_.ribbon, "ribbon_vertex", "ribbon_fragment"), format};
    set.mesh = {device_->makeProgram("RibbonShaders", sources_.ribbon, "mesh_vertex", "mesh_fragment"), format};
    return set;
}

// Sets for other formats are compiled on first use and kept. If build throws, nothing is stored
// and the next call tries again.
const ImpostorRenderer::PipelineSet& ImpostorRenderer::pipelines(GLenum format) {
    if (format == colourFormat) return standard_;
    if (auto found = extraPipelines_.find(format); found != extraPipelines_.end()) return found->second;
    PipelineSet set = build(format);
    return extraPipelines_.emplace(format, std::move(set)).first->second;
}

GLTexture ImpostorRenderer::texture(GLenum format, int width, int height) {
    const auto started = std::chrono::steady_clock::now();
    // Called on success and on failure, so the sink also hears how long a refused allocation took.
    auto report = [&] {
        if (!cpuTimeSink) return;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        cpuTimeSink("texture " + std::to_string(width) + "x" + std::to_string(height), ms);
    };
    try {
        GLTexture made = device_->makeTexture2D(format, width, height);
        report();
        return made;
    } catch (const GPUError&) {
        report();
        throw GPUError::allocationFailed(std::int64_t(width) * height * 4);
    }
}

// No scale means the palette stays as it is. A repeated scale is skipped, so scaleWrites_ counts
// changes, not calls. The first scale is written even if it equals the palette's initial one, as
// scaleWritten_ starts empty.
void ImpostorRenderer::useScale(const std::optional<Ramp>& scale) {
    if (!scale) return;
    if (scaleWritten_ && *scaleWritten_ == *scale) return;
    GLPalette::write(*scale, palette_);
    scaleWritten_ = scale;
    ++scaleWrites_;
}

void ImpostorRenderer::bindCamera(const CameraUniforms& camera) {
    // One buffer serves all draws. GL keeps commands in order, so draws already issued still see
    // the camera they were given.
    cameraBuffer_.write(0, &camera, CameraUniforms::bytes);
    glBindBufferBase(GL_UNIFORM_BUFFER, CameraUniforms::bindingPoint, cameraBuffer_.name());
    glBindBufferBase(GL_UNIFORM_BUFFER, MaterialTable::bindingPoint, materialTable_.name());
    glBindTextureUnit(0, palette_.name());
    glBindVertexArray(emptyVertexArray_);
    depthState_.apply();
    // Blending and culling may have been left on by another pass, so both are switched off for
    // each draw.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

void ImpostorRenderer::encodeSpheres(GPUGeometry& geometry, const InstanceTransforms& instances,
                                     const CameraUniforms& camera, const PipelineSet& set, std::uint32_t idBase) {
    if (geometry.atomCount() == 0) return;
    geometry.prepareForDraw();
    bindCamera(camera);
    bindStorage(kPositions, geometry.positionRadius());
    bindStorage(kColours, geometry.colourIndex());
    bindStorage(kVisibility, geometry.visibility());
    bindStorage(kInstances, instances.buffer());
    bindStorage(kHonesty, geometry.honesty());
    bindStorage(kSelection, geometry.selection());
    glUseProgram(set.impostor.program.name());
    glProgramUniform1ui(set.impostor.program.name(), kIDBase, idBase);
    useMaterialCodes(set.impostor.program.name(), geometry.materialCodes());
    // Six vertices per atom and copy in plain draws (the shader takes the atom
    // from the vertex id), in chunks that keep every count within GLsizei.
    const std::int64_t total = geometry.atomCount() * instances.count();
    // 2^24 atoms make 100663296 vertices, well within a signed 32-bit count. A total of 20000000
    // takes two draws: one full chunk, then 3222784 atoms with 19336704 vertices.
    constexpr std::int64_t chunk = std::int64_t(1) << 24;
    for (std::int64_t first = 0; first < total; first += chunk) {
        // Vertex ids start at 0 again in each draw, so the program needs the number of the chunk's
        // first atom.
        glProgramUniform1ui(set.impostor.program.name(), kAtomBase, GLuint(first));
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(6 * std::min(chunk, total - first)));
    }
}

void ImpostorRenderer::encodeBonds(BondGeometry& bonds, const CameraUniforms& camera, const PipelineSet& set) {
    encodeBonds(bonds, identityInstances(), camera, set);
}

void ImpostorRenderer::encodeBonds(BondGeometry& bonds, const InstanceTransforms& instances,
                                   const CameraUniforms& camera, const PipelineSet& set, std::uint32_t idBase) {
    if (bonds.bondCount() == 0) return;
    bonds.prepareForDraw();
    bindCamera(camera);
    bindStorage(kPositions, bonds.endpoints());
    bindStorage(kColours, bonds.colourIndex());
    // This binding holds visibility in the sphere draws, so both encoders must bind their own
    // buffer each time.
    bindStorage(kBondAtoms, bonds.atomIndex());
    bindStorage(kInstances, instances.buffer());
    const GLuint program = set.cylinder.program.name();
    glUseProgram(program);
    glProgramUniform1ui(program, kIDBase, idBase);
    glProgramUniform1ui(program, kBondCount, GLuint(bonds.bondCount()));
    useMaterialCodes(program, bonds.materialCodes());
    // Each bond in each copy is one instance of a four-vertex strip: 10 bonds in 3 copies give 30
    // instances, and kBondCount tells the program how many belong to one copy.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(bonds.bondCount() * instances.count()));
}

const InstanceTransforms& ImpostorRenderer::identityInstances() {
    // Built from an empty instance list on first use and then kept, so the returned reference
    // stays good for the renderer's life.
    if (!identity_) identity_ = std::make_unique<InstanceTransforms>(*device_, std::vector<AssemblyInstance>{});
    return *identity_;
}

PassTimer* ImpostorRenderer::passTimer() {
    // If PassTimer::make yields nothing, the caller gets null and the next call tries again.
    if (!passTimer_) passTimer_ = PassTimer::make(device_);
    return passTimer_.get();
}

void ImpostorRenderer::encodeRibbon(const RibbonMeshBuffers& mesh, const InstanceTransforms& instances,
                                    const CameraUniforms& camera, const PipelineSet& set, std::int64_t firstIndex,
                                    std::optional<std::int64_t> count, std::uint32_t idBase, GPUGeometry* atoms) {
    if (firstIndex != 0)
        throw std::invalid_argument("a cartoon draw must start at index 0, not " + std::to_string(firstIndex) +
                                    ": its colours are read by primitive number from the start of the index buffer");
    if (mesh.vertices() == nullptr || mesh.indices() == nullptr) return;
    // Without a count the whole mesh is drawn; a count above the mesh's own is cut to it, so 120
    // asked of 90 indices becomes 90. Zero or less draws nothing.
    const std::int64_t drawn = std::min(count.value_or(mesh.indexCount()), mesh.indexCount());
    if (drawn <= 0) return;
    bindCamera(camera);
    bindStorage(kVertices, *mesh.vertices());
    // The same vertices are bound twice, as the two binding numbers are separate slots. The
    // indices likewise serve as storage here and as the element buffer below.
    bindStorage(kFragmentVertices, *mesh.vertices());
    bindStorage(kTriangleIndices, *mesh.indices());
    bindStorage(kInstances, instances.buffer());
    glVertexArrayElementBuffer(emptyVertexArray_, mesh.indices()->name());
    glUseProgram(set.ribbon.program.name());
    glProgramUniform1ui(set.ribbon.program.name(), kIDBase, idBase);
    // Comes before materialCodes() is read, as in the other encoders. Without atoms the program
    // falls back to the camera block's material.
    if (atoms != nullptr) atoms->prepareForDraw();
    useMaterialCodes(set.ribbon.program.name(), atoms != nullptr ? atoms->materialCodes() : nullptr);
    // Drops a trailing partial triangle: 100 indices draw 99.
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(drawn - drawn % 3), GL_UNSIGNED_INT, nullptr, instances.count());
    // The vertex array is shared, so the mesh's index buffer is detached rather than left attached
    // after the draw.
    glVertexArrayElementBuffer(emptyVertexArray_, 0);
}

void ImpostorRenderer::encodeLines(const RibbonMeshBuffers& mesh, const InstanceTransforms& instances,
                                   const CameraUniforms& camera, const PipelineSet& set) {
    if (mesh.vertices() == nullptr || mesh.lineIndices() == nullptr) return;
    bindCamera(camera);
    bindStorage(kVertices, *mesh.vertices());
    bindStorage(kInstances, instances.buffer());
    glVertexArrayElementBuffer(emptyVertexArray_, mesh.lineIndices()->name());
    glUseProgram(set.mesh.program.name());
    // Two indices make a line, so an odd last one is left out: 7 draw 6.
    glDrawElementsInstanced(GL_LINES, GLsizei(mesh.lineIndexCount() - mesh.lineIndexCount() % 2), GL_UNSIGNED_INT,
                            nullptr, instances.count());
    glVertexArrayElementBuffer(emptyVertexArray_, 0);
}

// Copies level 0 texel for texel, without a framebuffer. Both textures must match in format, size
// and kind; otherwise it returns false and the target is untouched, so callers have to look at the
// result.
bool ImpostorRenderer::copyTexture(const GLTexture& source, const GLTexture& target) {
    if (!source || !target || source.format() != target.format() || source.width() != target.width() ||
        source.height() != target.height() || source.target() != target.target())
        return false;
    glCopyImageSubData(source.name(), source.target(), 0, 0, 0, 0, target.name(), target.target(), 0, 0, 0, 0,
                       source.width(), source.height(), 1);
    return true;
}

} // namespace quib
