// The renderer's frames: offscreen renders read back into a Frame, the live
// frame into a drawable, and picking on the live ID image.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include "QUIBRender/GL/GLPalette.hpp"
#include "QUIBRender/GL/AccumulationPass.hpp"
#include "QUIBRender/Traced/CPUStill.hpp"
#include "QUIBRender/GL/ColourVisionPass.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/GL/MarkingGPUPass.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/GL/RenderError.hpp"
#include "QUIBRender/GL/ScreenTarget.hpp"
#include "QUIBRender/GL/SurfaceRaymarch.hpp"
#include "QUIBRender/GL/TransparencyPass.hpp"
#include "QUIBStyle/Look/TierAAppearance.hpp"

namespace quib {

// Turns scenes into pixels in three ways: blocking offscreen renders that come back as a Frame,
// live frames drawn into a drawable, and atom lookups on the ID image the live frames leave
// behind. Offscreen overloads funnel into renderOnce, or into renderOnCPU when drawsStillOnCPU
// allows it, while draw runs its own chain of passes. Both raster routes share encodeStructure, so
// a structure is drawn the same way in either. draw must have run before picking finds anything,
// because it creates and fills liveIDTexture_. The offscreen renders leave that texture alone, so
// a figure can be rendered without disturbing picking.
std::unique_ptr<ColourVisionPass> ImpostorRenderer::colourVisionPass;
std::unique_ptr<MarkingGPUPass> ImpostorRenderer::markingPass;
// Set once the outline pass fails to build, after which draw stops trying. The colour vision pass
// has no such flag and is attempted again on each frame that asks for it.
bool ImpostorRenderer::markingPassRefused = false;

namespace {

// Clears colour, IDs and depth of a two-attachment raster target. The ID attachment holds unsigned
// integers, so it needs the uiv form of the clear; the float form is undefined on it. ID 0 thereby
// means that nothing was drawn at the pixel.
void clearRaster(GLuint framebuffer, const ImpostorRenderer::ClearColour& clear) {
    const GLuint none[4] = {0, 0, 0, 0};
    const float far = 1.0f;
    // Depth clears obey the depth mask. If an earlier pass left writes off, the depth clear below
    // would do nothing and the old depths would go on hiding new fragments.
    glDepthMask(GL_TRUE);
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, clear.data());
    glClearNamedFramebufferuiv(framebuffer, GL_COLOR, 1, none);
    glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &far);
}

// Reads level 0 of a texture into one tightly packed array, row after row. perPixel counts
// elements of T, not bytes: 4 for BGRA bytes, 1 for an ID or a depth. The callers here read four
// bytes per pixel in each case, which fits GL's default pack alignment of 4, so rows carry no
// padding.
template <class T>
std::vector<T> readWhole(const GLTexture& texture, GLenum format, GLenum type, std::size_t perPixel) {
    std::vector<T> out(std::size_t(texture.width()) * std::size_t(texture.height()) * perPixel);
    glGetTextureImage(texture.name(), 0, format, type, GLsizei(out.size() * sizeof(T)), out.data());
    return out;
}

// Reads a w by h window of the ID image whose first pixel is (x0, y0). The caller must clip the
// window to the texture first, since GL rejects a region that reaches outside it. The result is
// indexed from the window's own corner, not the image's.
std::vector<std::uint32_t> readIDs(const GLTexture& ids, int x0, int y0, int w, int h) {
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    glGetTextureSubImage(ids.name(), 0, x0, y0, 0, w, h, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, GLsizei(out.size() * 4),
                         out.data());
    return out;
}

// Ends an offscreen pass: commits, blocks, and turns a failed buffer into an exception. Callers
// read textures back only after this returns, so a failed render never yields a Frame.
void finishAndWait(CommandBuffer& buffer) {
    buffer.commit();
    buffer.waitUntilCompleted();
    if (buffer.status() == CommandBuffer::Status::error) throw RenderError::gpu(buffer.error());
}

// Copies out the selection as one bit per atom. The byte count is rounded up so that a partial
// last byte is included: 9 atoms give (9 + 7) / 8 = 2 bytes, and 0 atoms give none.
std::vector<std::uint8_t> selectionBytes(const GPUGeometry& geometry) {
    const auto& store = geometry.selectionStore();
    const auto* bytes = static_cast<const std::uint8_t*>(store.pointer());
    return std::vector<std::uint8_t>(bytes, bytes + (geometry.atomCount() + 7) / 8);
}

} // namespace

// Returns the kept pair when its size matches and otherwise replaces it. The pass is used only on
// a rebuild. The returned reference dies at the next call with another size, because the old pair
// is destroyed then. Only live frames use this; renderOnce makes its own targets for each render.
const ImpostorRenderer::OITPair& ImpostorRenderer::oitTargets(int width, int height, TransparencyPass& pass) {
    if (oitPair_ && oitPair_->accumulation.width() == width && oitPair_->accumulation.height() == height)
        return *oitPair_;
    auto made = pass.makeTargets(width, height);
    oitPair_ = std::make_unique<OITPair>(OITPair{std::move(made.accumulation), std::move(made.revealage)});
    return *oitPair_;
}

// Draws one structure, main or peer, into the bound target. The depth test decides what is visible
// between spheres, bonds, triangles and lines. idBase goes to everything that writes atom IDs;
// lines take none.
void ImpostorRenderer::encodeStructure(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon,
                                       const InstanceTransforms& instances, const CameraUniforms& camera,
                                       const PipelineSet& set, std::uint32_t idBase) {
    encodeSpheres(geometry, instances, camera, set, idBase);
    if (bonds != nullptr && bonds->bondCount() > 0) encodeBonds(*bonds, instances, camera, set, idBase);
    // Each buffer is checked because a mesh may hold triangles, lines, both or neither. The
    // geometry is passed along so that triangles can use the material of the atom they pick.
    if (ribbon != nullptr && ribbon->vertices() != nullptr && ribbon->indices() != nullptr && ribbon->indexCount() > 0)
        encodeRibbon(*ribbon, instances, camera, set, 0, std::nullopt, idBase, &geometry);
    // Tested apart from the triangles, so a mesh that has only line indices is still drawn.
    if (ribbon != nullptr && ribbon->vertices() != nullptr && ribbon->lineIndices() != nullptr &&
        ribbon->lineIndexCount() > 0)
        encodeLines(*ribbon, instances, camera, set);
}

// ---- Offscreen ----

ImpostorRenderer::Frame ImpostorRenderer::renderOnce(GPUGeometry& geometry, BondGeometry* bonds,
                                                     const RibbonMeshBuffers* ribbon,
                                                     const InstanceTransforms* instances, const Camera& camera,
                                                     int width, int height, ClearColour clear, Vec2 jitter,
                                                     Material material, Lighting lighting,
                                                     std::optional<Transparent> transparent) {
    // The single raster render behind the offscreen overloads. It draws the opaque scene, waits,
    // lays the transparent mesh over the colour, waits again, reads the three images back, and
    // finally paints the outline into the bytes in memory.
    const TierAAppearance appearance(material);
    GLTexture colour = texture(colourFormat, width, height);
    GLTexture ids = texture(idFormat, width, height);
    GLTexture depth = texture(depthFormat, width, height);
    const InstanceTransforms& copies = instances != nullptr ? *instances : identityInstances();
    const CameraUniforms uniforms(camera, width, height, geometry.atomCount(), copies.count(), jitter, appearance,
                                  lighting, boundaryAA);
    auto buffer = queue_.makeCommandBuffer();
    {
        // The inner braces destroy the target and the timer before the buffer is committed. Locals
        // die in reverse order, so the target goes first and the timer covers it.
        auto timed = PassTimer::timeCurrent("id+colour raster");
        ScreenTarget target({&colour, &ids}, &depth);
        clearRaster(target.name(), clear);
        encodeStructure(geometry, bonds, ribbon, copies, uniforms, pipelines(colourFormat), 0);
    }
    finishAndWait(*buffer);

    // Alpha must lie strictly between 0 and 1: a mesh at 0.4 gets this layer, one at 0 or 1 does
    // not. drawsStillOnCPU repeats the same test, and the two must change together or the CPU path
    // would accept a still whose layer it cannot draw.
    if (transparent && transparent->mesh != nullptr && transparent->alpha > 0 && transparent->alpha < 1) {
        if (!oit_) {
            try {
                oit_ = std::make_unique<TransparencyPass>(device_);
            } catch (const std::exception&) {
                // Drawn without the transparent mesh; the next render tries again.
            }
        }
        if (oit_) {
            // The opaque depth goes in along with the new targets, and resolve composites onto the
            // opaque colour. The ID texture is not handed over, so the IDs read back below are
            // those of the opaque scene.
            auto pair = oit_->makeTargets(width, height);
            auto layer = queue_.makeCommandBuffer();
            if (oit_->accumulate(*transparent->mesh, transparent->alpha, uniforms, palette_, copies, depth, pair))
                oit_->resolve(pair, colour);
            finishAndWait(*layer);
        }
    }

    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.colour = readWhole<std::uint8_t>(colour, GL_BGRA, GL_UNSIGNED_BYTE, 4);
    frame.ids = readWhole<std::uint32_t>(ids, GL_RED_INTEGER, GL_UNSIGNED_INT, 1);
    frame.depth = readWhole<float>(depth, GL_DEPTH_COMPONENT, GL_FLOAT, 1);
    // Moved only after the readback above, since the local texture is empty from here on. The kept
    // texture is what lastDepthTexture() returns until the next offscreen render replaces it.
    lastDepthTexture_ = std::move(depth);

    // The rendered geometry's own selection: a figure never shows another
    // structure's outline, and a batch figure gets its own.
    const auto bits = selectionBytes(geometry);
    // With no bit set the outline step is skipped entirely. Otherwise it edits the bytes already
    // read back, using the IDs of this same render, so outline and image line up pixel for pixel.
    if (std::any_of(bits.begin(), bits.end(), [](std::uint8_t b) { return b != 0; }))
        Marking::apply(frame.colour, frame.ids, width, height, Marking::edgeScale,
                       [&](int atom) { return Marking::selectedIn(bits, atom); });
    return frame;
}

// Given an explicit jitter, the render goes straight to the raster; the still path setting has no
// say here. Only the overload taking a sample count consults it.
ImpostorRenderer::Frame ImpostorRenderer::render(GPUGeometry& geometry, BondGeometry* bonds,
                                                 const RibbonMeshBuffers* ribbon, const InstanceTransforms* instances,
                                                 const Camera& camera, int width, int height, ClearColour clear,
                                                 Vec2 jitter, Material material, Lighting lighting,
                                                 std::optional<Transparent> transparent) {
    return renderOnce(geometry, bonds, ribbon, instances, camera, width, height, clear, jitter, material, lighting,
                      transparent);
}

// Defaults for the short overloads: opaque black background, no jitter, matte, three-point light,
// no copies and no transparent mesh.
ImpostorRenderer::Frame ImpostorRenderer::render(GPUGeometry& geometry, BondGeometry* bonds,
                                                 const RibbonMeshBuffers* ribbon, const Camera& camera, int width,
                                                 int height) {
    return renderOnce(geometry, bonds, ribbon, nullptr, camera, width, height, {0, 0, 0, 1}, {0, 0}, Material::matte,
                      Lighting::threePoint, std::nullopt);
}

ImpostorRenderer::Frame ImpostorRenderer::render(GPUGeometry& geometry, BondGeometry* bonds, const Camera& camera,
                                                 int width, int height) {
    return render(geometry, bonds, nullptr, camera, width, height);
}

ImpostorRenderer::Frame ImpostorRenderer::render(GPUGeometry& geometry, const Camera& camera, int width, int height) {
    return render(geometry, nullptr, nullptr, camera, width, height);
}

ImpostorRenderer::Frame ImpostorRenderer::render(GPUGeometry& geometry, BondGeometry* bonds,
                                                 const RibbonMeshBuffers* ribbon, const InstanceTransforms* instances,
                                                 const Camera& camera, int width, int height, ClearColour clear,
                                                 int samples, Material material, Lighting lighting,
                                                 std::optional<Transparent> transparent) {
    // Decided before the sample count is looked at, so a single-sample still can also be drawn on
    // the CPU.
    if (drawsStillOnCPU(ribbon, transparent))
        return renderOnCPU(geometry, bonds, ribbon, instances, camera, width, height, clear, samples, material,
                           lighting);
    if (samples < 2)
        return renderOnce(geometry, bonds, ribbon, instances, camera, width, height, clear, {0, 0}, material, lighting,
                          transparent);
    // Averages in float and rounds once at the end, so no error builds up per sample. Byte sums
    // stay exact while they fit a float's 24-bit integer range, up to 65,793 samples of 255. Each
    // sample arrives with its outline already painted, so the outline is smoothed along with the
    // image.
    Frame first;
    std::vector<float> sum;
    for (int i = 0; i < samples; ++i) {
        const Vec2 j = AccumulationPass::jitter(i);
        // Clip space spans 2 units across the image, so an offset in pixels is scaled by 2 / size.
        // A shift of 0.25 pixel at width 800 becomes 2 * 0.25 / 800 = 0.000625.
        Frame sample = renderOnce(geometry, bonds, ribbon, instances, camera, width, height, clear,
                                  {2 * j.x / float(width), 2 * j.y / float(height)}, material, lighting, transparent);
        // The sum takes its size from the first sample, so this must come before the adding loop.
        // The move of that sample into first comes after the loop, because it empties the colour
        // array being added.
        if (i == 0) sum.assign(sample.colour.size(), 0.0f);
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += float(sample.colour[k]);
        // IDs and depth are kept from one sample, not averaged: the mean of IDs 3 and 5 would be
        // 4, which names an atom that may not be there at all.
        if (i == 0) first = std::move(sample);
    }
    // std::round takes halves away from zero, so samples of 10 and 11 sum to 21, average 10.5 and
    // are stored as 11.
    for (std::size_t k = 0; k < sum.size(); ++k)
        first.colour[k] = std::uint8_t(std::clamp(std::round(sum[k] / float(samples)), 0.0f, 255.0f));
    return first;
}

bool ImpostorRenderer::drawsStillOnCPU(const RibbonMeshBuffers* ribbon,
                                       const std::optional<Transparent>& transparent) const {
    // The raster setting wins outright. Automatic needs both the compile-time switch and a
    // software device. A forced CPU path skips the device test but still has to pass the content
    // tests below.
    if (stillPath_ == StillPath::raster) return false;
    if (stillPath_ == StillPath::automatic && !(cpuStillOnSoftware && device_->caps().isSoftware)) return false;
    const bool lines = ribbon != nullptr && ribbon->vertices() != nullptr && ribbon->lineIndices() != nullptr &&
                       ribbon->lineIndexCount() > 0;
    const bool layered =
        transparent && transparent->mesh != nullptr && transparent->alpha > 0 && transparent->alpha < 1;
    // A mesh with triangles alone passes, as does a transparent mesh whose alpha is exactly 0 or
    // 1, since the raster path would not layer that one either.
    return !lines && !layered;
}

ImpostorRenderer::Frame ImpostorRenderer::renderOnCPU(GPUGeometry& geometry, BondGeometry* bonds,
                                                      const RibbonMeshBuffers* ribbon,
                                                      const InstanceTransforms* instances, const Camera& camera,
                                                      int width, int height, ClearColour clear, int samples,
                                                      Material material, Lighting lighting) {
    // The cartoon's arrays live only in its GL buffers; read them back once per still.
    std::vector<MeshVertex> vertices;
    // Both arrays stay empty when the ribbon has no triangles, and the still is then made of
    // spheres and bonds alone.
    std::vector<std::uint32_t> indices;
    if (ribbon != nullptr && ribbon->vertices() != nullptr && ribbon->indices() != nullptr &&
        ribbon->indexCount() > 0) {
        vertices.resize(std::size_t(ribbon->vertexCount()));
        indices.resize(std::size_t(ribbon->indexCount()));
        // The read covers vertexCount() * MeshVertex::bytes, so MeshVertex in memory must match
        // the layout of the GL buffer exactly. A change to one without the other would scramble
        // the cartoon in CPU stills only.
        glGetNamedBufferSubData(ribbon->vertices()->name(), 0, GLsizeiptr(vertices.size() * MeshVertex::bytes),
                                vertices.data());
        glGetNamedBufferSubData(ribbon->indices()->name(), 0, GLsizeiptr(indices.size() * sizeof(std::uint32_t)),
                                indices.data());
    }
    // Read from the live palette texture at the time of the call, so a scale installed by useScale
    // beforehand shows up in the still too.
    const auto paletteBytes = GLPalette::read(palette_);
    CPUStill::Inputs inputs;
    inputs.geometry = &geometry;
    inputs.bonds = bonds;
    inputs.ribbonVertices = vertices;
    inputs.ribbonIndices = indices;
    inputs.instances = instances;
    inputs.palette = paletteBytes;
    const CPUStill still(inputs, camera);
    Frame frame = still.render(width, height, samples, {clear, material, lighting, boundaryAA});
    // Later passes read the last render's depth as the raster leaves it.
    GLTexture depth = texture(depthFormat, width, height);
    // Uploads the still's depth into a texture of the raster's depth format. lastDepthTexture()
    // therefore works the same whichever path drew the image.
    glTextureSubImage2D(depth.name(), 0, 0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
    lastDepthTexture_ = std::move(depth);
    return frame;
}

// Draws spheres only; the bond and ribbon arguments are unnamed because they are ignored. The
// result is in milliseconds.
double ImpostorRenderer::renderTimed(GPUGeometry& geometry, BondGeometry*, const RibbonMeshBuffers*,
                                     const InstanceTransforms* instances, const Camera& camera, int width, int height) {
    // One size check stands for all three textures, as they are always remade together.
    if (!timedColour_ || timedColour_.width() != width || timedColour_.height() != height) {
        timedColour_ = texture(colourFormat, width, height);
        timedIDs_ = texture(idFormat, width, height);
        timedDepth_ = texture(depthFormat, width, height);
    }
    const GLTexture &colour = timedColour_, &ids = timedIDs_, &depth = timedDepth_;
    const InstanceTransforms& copies = instances != nullptr ? *instances : identityInstances();
    const CameraUniforms uniforms(camera, width, height, geometry.atomCount(), copies.count(), {0, 0},
                                  TierAAppearance(Material::matte), Lighting::threePoint, boundaryAA);
    // The clock starts after the targets and uniforms are ready, so allocation on a first call or
    // a resize does not count towards the wall time.
    const auto started = std::chrono::steady_clock::now();
    auto buffer = queue_.makeCommandBuffer();
    {
        auto timed = PassTimer::timeCurrent("raster (timed)");
        ScreenTarget target({&colour, &ids}, &depth);
        clearRaster(target.name(), {0, 0, 0, 1});
        encodeSpheres(geometry, copies, uniforms, pipelines(colourFormat));
    }
    finishAndWait(*buffer);
    // The buffer's times are in seconds, hence the factor: a start of 2.000 and an end of 2.004
    // give 4 ms.
    if (buffer->gpuStartTime() && buffer->gpuEndTime())
        return (*buffer->gpuEndTime() - *buffer->gpuStartTime()) * 1000.0;
    // Without timer queries the wall time of the blocking frame stands in.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

ImpostorRenderer::Frame ImpostorRenderer::renderSurface(SurfaceRaymarch& surface, const Camera& camera, int width,
                                                        int height, int occlusionRays, int samples, bool isDensity,
                                                        float isoLevel,
                                                        const std::optional<DifferenceContours>& contours, float sigma,
                                                        Material material, Lighting lighting, Vec3 tint) {
    // A count of zero or less is treated as 1, which also keeps the division at the end away from
    // zero. The returned Frame has colour only; its ID and depth arrays are not filled.
    const int count = std::max(samples, 1);
    std::vector<float> sum(std::size_t(width) * std::size_t(height) * 4, 0.0f);
    for (int i = 0; i < count; ++i) {
        GLTexture colour = texture(colourFormat, width, height);
        GLTexture ids = texture(idFormat, width, height);
        GLTexture depth = texture(depthFormat, width, height);
        auto buffer = queue_.makeCommandBuffer();
        {
            auto timed = PassTimer::timeCurrent("surface raster");
            ScreenTarget target({&colour, &ids}, &depth);
            clearRaster(target.name(), {1, 1, 1, 1});
            // Without a field nothing is drawn and the result is plain white.
            if (surface.field() != nullptr) {
                RaymarchUniforms u;
                u.occlusionRays = occlusionRays;
                // The index changes with each pass, so the raymarch can vary its sampling from one
                // image to the next; the loop then averages the images.
                u.sampleIndex = i;
                // With contours, two surfaces are drawn into the same target and share its depth.
                // In this case isoLevel, isDensity, tint, material and lighting from the arguments
                // are not used.
                if (contours) {
                    u.isDensity = true;
                    u.isoLevel = sigma * contours->positive().sigmaLevel();
                    u.colour = {0.18f, 0.78f, 0.33f};
                    surface.encode(camera, width, height, u, colourFormat);
                    // The negative contour is found by flipping the field, so its level must be
                    // positive. With sigma 0.5 and a level of -3 the threshold is 0.5 * 3 = 1.5,
                    // applied to the negated field.
                    u.isoLevel = sigma * std::fabs(contours->negative().sigmaLevel());
                    u.negate = true;
                    u.colour = {0.88f, 0.22f, 0.22f};
                    surface.encode(camera, width, height, u, colourFormat);
                } else {
                    u.isoLevel = isoLevel;
                    u.isDensity = isDensity;
                    u.colour = tint;
                    u.material = material;
                    u.lighting = lighting;
                    surface.encode(camera, width, height, u, colourFormat);
                }
            }
        }
        finishAndWait(*buffer);
        const auto bytes = readWhole<std::uint8_t>(colour, GL_BGRA, GL_UNSIGNED_BYTE, 4);
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += float(bytes[k]);
    }
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.colour.resize(sum.size());
    for (std::size_t k = 0; k < sum.size(); ++k)
        frame.colour[k] = std::uint8_t(std::clamp(std::round(sum[k] / float(count)), 0.0f, 255.0f));
    return frame;
}

// ---- Live ----

void ImpostorRenderer::draw(Drawable& into, const LiveFrame& f) {
    // Checked before any GL work, so a bad call leaves the live ID image and the drawable as they
    // were. The passes that follow run in a fixed order, each drawing over the result of the one
    // before.
    if (f.geometry == nullptr || f.camera == nullptr)
        throw std::invalid_argument("a live frame needs a geometry and a camera");
    const int w = into.width(), h = into.height();
    Vec2 jitter{0, 0};
    GLTexture accumulationColour;
    // In progressive mode the scene goes into a separate texture with a per-sample jitter, and the
    // drawable receives only the resolved mean. Otherwise the scene is drawn straight into the
    // drawable's texture.
    if (f.accumulation != nullptr) {
        const Vec2 j = AccumulationPass::jitter(f.sampleIndex);
        jitter = {2 * j.x / float(w), 2 * j.y / float(h)};
        accumulationColour = texture(AccumulationPass::format, w, h);
    }
    const GLTexture& colour = f.accumulation != nullptr ? accumulationColour : into.texture();
    GLTexture depth = texture(depthFormat, w, h);
    // Kept between frames because picking reads it after draw has returned. It is remade only when
    // the drawable changes size.
    if (!liveIDTexture_ || liveIDTexture_.width() != w || liveIDTexture_.height() != h)
        liveIDTexture_ = texture(idFormat, w, h);

    const TierAAppearance appearance(f.material);
    const InstanceTransforms& copies = f.instances != nullptr ? *f.instances : identityInstances();
    const CameraUniforms uniforms(*f.camera, w, h, f.geometry->atomCount(), copies.count(), jitter, appearance,
                                  f.lighting, boundaryAA);
    auto buffer = queue_.makeCommandBuffer();
    {
        auto timed = PassTimer::timeCurrent("raster present");
        ScreenTarget target({&colour, &liveIDTexture_}, &depth);
        clearRaster(target.name(), f.clear);
        try {
            // The format follows the target, which in progressive mode is the accumulation format,
            // so this may build a new program set. Only RenderError is swallowed here; other
            // exceptions leave draw.
            const PipelineSet& set = pipelines(colour.format());
            encodeStructure(*f.geometry, f.bonds, f.ribbon, copies, uniforms, set, 0);
        } catch (const RenderError&) {
            // The structure's draws are dropped; the frame goes on.
        }
        // The outline reads the main structure's selection; peers get none.
        markingSelection_ = f.geometry;
        // Peers write IDs past the structure's (and earlier peers') atoms, so
        // a click on a peer never names a main-structure atom.
        std::uint32_t idBase = std::uint32_t(f.geometry->atomCount());
        // With a main structure of 1000 atoms and peers of 200 and 50, the bases are 1000 and
        // 1200. The base grows even if a peer's draws were dropped, so the later peers keep the
        // same IDs either way.
        for (const Peer& peer : f.peers) {
            if (peer.geometry == nullptr) continue;
            const InstanceTransforms& peerCopies = peer.instances != nullptr ? *peer.instances : identityInstances();
            // Peers share the camera, jitter and lighting of the main structure. Only the
            // instancing counts are replaced, because the sphere draw needs the atom count of the
            // geometry being drawn.
            CameraUniforms peerUniforms = uniforms;
            peerUniforms.instancing = {float(peer.geometry->atomCount()), float(peerCopies.count()), 0, 0};
            try {
                const PipelineSet& set = pipelines(colour.format());
                encodeStructure(*peer.geometry, peer.bonds, peer.ribbon, peerCopies, peerUniforms, set, idBase);
            } catch (const RenderError&) {}
            idBase += std::uint32_t(peer.geometry->atomCount());
        }
        // Drawn inside the same target as the structures, so the surface and the atoms are tested
        // against one depth buffer.
        if (f.surface != nullptr && f.surface->field() != nullptr)
            f.surface->encode(*f.camera, w, h, f.surfaceUniforms ? *f.surfaceUniforms : RaymarchUniforms{},
                              colour.format());
    }

    if (f.transparent && f.transparent->mesh != nullptr && f.transparent->alpha > 0 && f.transparent->alpha < 1 &&
        f.transparent->mesh->vertices() != nullptr && f.transparent->mesh->indices() != nullptr &&
        f.transparent->mesh->indexCount() > 0) {
        if (!oit_) {
            try {
                oit_ = std::make_unique<TransparencyPass>(device_);
            } catch (const std::exception&) {}
        }
        if (oit_) {
            const OITPair& pair = oitTargets(w, h, *oit_);
            TransparencyPass::Targets targets{GLTexture(), GLTexture()};
            // The pass takes the pair by value-free view: borrow the kept textures.
            std::swap(targets.accumulation, const_cast<GLTexture&>(pair.accumulation));
            // These swaps lend the kept textures to the pass, and the two after it return them.
            // Without the return, the local struct would destroy the textures and oitPair_ would
            // be left holding empty ones.
            std::swap(targets.revealage, const_cast<GLTexture&>(pair.revealage));
            if (oit_->accumulate(*f.transparent->mesh, f.transparent->alpha, uniforms, palette_, copies, depth,
                                 targets))
                oit_->resolve(targets, colour);
            std::swap(targets.accumulation, const_cast<GLTexture&>(pair.accumulation));
            std::swap(targets.revealage, const_cast<GLTexture&>(pair.revealage));
        }
    }

    if (f.accumulation != nullptr) {
        // Runs after the transparent mesh, so that layer is averaged too. The outline and colour
        // vision below work on the drawable's texture and never enter the mean, which would
        // otherwise collect them sample by sample.
        const GLTexture& mean = f.accumulation->accumulate(colour);
        f.accumulation->resolve(mean, into.texture());
    }

    if (liveIDTexture_ && markingSelection_ != nullptr) {
        if (!markingPass && !markingPassRefused) {
            try {
                markingPass = std::make_unique<MarkingGPUPass>(*device_);
            } catch (const std::exception& error) {
                markingPassRefused = true;
                std::cerr << "marking  the selection outline did not compile: " << error.what() << "\n";
            }
        }
        if (markingPass) {
            auto timed = PassTimer::timeCurrent("selection outline");
            // The outline comes before colour vision, so its own colour is put through the
            // simulation as well. The byte count rounds up as in selectionBytes.
            markingPass->encode(into.texture(), liveIDTexture_, markingSelection_->selection(),
                                (markingSelection_->atomCount() + 7) / 8, MarkingGPUPass::standardUniforms());
        }
    }

    if (f.colourVision) {
        if (!colourVisionPass) {
            try {
                colourVisionPass = std::make_unique<ColourVisionPass>(*device_);
            } catch (const std::exception&) {
                // Presented unsimulated; the next frame tries again.
            }
        }
        if (colourVisionPass) {
            auto timed = PassTimer::timeCurrent("colour vision");
            colourVisionPass->apply(*f.colourVision, into.texture());
        }
    }

    // Frames that are not presented report no GPU time. The handler tests the sink again because
    // it runs later, when the sink may have been cleared. The 0 says that a raster frame carries
    // no traced samples.
    if (f.present && gpuTimeSink)
        buffer->addCompletedHandler([](const CommandBuffer& done) {
            if (gpuTimeSink && done.gpuStartTime() && done.gpuEndTime())
                gpuTimeSink(*done.gpuEndTime() - *done.gpuStartTime(), 0);
        });
    buffer->commit();
    // A frame the driver refused is not shown as if it had been drawn.
    if (buffer->status() == CommandBuffer::Status::error || !buffer->error().empty())
        throw RenderError::gpu(buffer->error());
    if (f.present) into.present();
}

// ---- Picking ----

std::optional<std::pair<int, int>> ImpostorRenderer::liveIDBufferSize() const {
    if (!liveIDTexture_) return std::nullopt;
    return std::pair{liveIDTexture_.width(), liveIDTexture_.height()};
}

// Reads only the square around the click, clipped to the image, and lets the ring search choose
// within it. At x = 2 with tolerance 5 on a 100-pixel width, the window spans columns 0 to 7. A
// click far enough outside leaves an empty window and returns none.
std::optional<int> ImpostorRenderer::pickLive(int x, int y, int tolerance) {
    if (!liveIDTexture_) return std::nullopt;
    const int t = std::max(tolerance, 0);
    const int x0 = std::max(0, x - t), x1 = std::min(x + t, liveIDTexture_.width() - 1);
    const int y0 = std::max(0, y - t), y1 = std::min(y + t, liveIDTexture_.height() - 1);
    if (x1 < x0 || y1 < y0) return std::nullopt;
    const int ww = x1 - x0 + 1;
    const auto window = readIDs(liveIDTexture_, x0, y0, ww, y1 - y0 + 1);
    return picking::ringSearch(x, y, t, x0, y0, x1, y1, [&](int px, int py) {
        // Image coordinates become window coordinates first. In a window 8 wide that starts at
        // column 0, column 3 of its second row is element 3 + 1 * 8 = 11.
        return window[std::size_t(px - x0) + std::size_t(py - y0) * std::size_t(ww)];
    });
}

std::set<int> ImpostorRenderer::pickLive(const std::vector<Vec2>& lasso) {
    std::set<int> found;
    // Fewer than three points enclose no area, so the result is empty, as it is before the first
    // live frame.
    if (lasso.size() < 3 || !liveIDTexture_) return found;
    float minX = lasso[0].x, maxX = minX, minY = lasso[0].y, maxY = minY;
    for (const Vec2& p : lasso)
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    // The bounds are widened to whole pixels and then clipped, so just one window is read however
    // many points the lasso has.
    const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(liveIDTexture_.width() - 1, int(std::ceil(maxX)));
    const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(liveIDTexture_.height() - 1, int(std::ceil(maxY)));
    if (x1 < x0 || y1 < y0) return found;
    const int ww = x1 - x0 + 1;
    const auto window = readIDs(liveIDTexture_, x0, y0, ww, y1 - y0 + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const auto atom = Frame::pickable(window[std::size_t(x - x0) + std::size_t(y - y0) * std::size_t(ww)]);
            // The pixel is tested at its centre, hence the half offsets. An atom counts as soon as
            // one of its visible pixels lies inside; hidden atoms are not found, and the set
            // absorbs repeats.
            if (atom && Frame::contains(lasso, {float(x) + 0.5f, float(y) + 0.5f})) found.insert(*atom);
        }
    return found;
}

// Averages over pixels, not atoms, so an atom covering more of the screen weighs more. Background
// and bond pixels are left out; peers' atoms take part. The count returned is the number of
// pixels.
std::optional<ImpostorRenderer::Centroid> ImpostorRenderer::liveAtomCentroid() {
    if (!liveIDTexture_ || liveIDTexture_.width() == 0 || liveIDTexture_.height() == 0) return std::nullopt;
    const auto ids = readWhole<std::uint32_t>(liveIDTexture_, GL_RED_INTEGER, GL_UNSIGNED_INT, 1);
    double sx = 0, sy = 0;
    int count = 0;
    const int w = liveIDTexture_.width();
    for (std::size_t p = 0; p < ids.size(); ++p) {
        if (ids[p] == 0 || ids[p] == Frame::bondSentinel) continue;
        // Splits the linear index into column and row: at width 100, pixel 250 is column 50 of row
        // 2.
        sx += double(int(p) % w);
        sy += double(int(p) / w);
        ++count;
    }
    if (count == 0) return std::nullopt;
    return Centroid{sx / count, sy / count, count};
}

std::optional<std::pair<int, int>> ImpostorRenderer::liveNearestPickable(double x, double y) {
    if (!liveIDTexture_ || liveIDTexture_.width() == 0 || liveIDTexture_.height() == 0) return std::nullopt;
    const auto ids = readWhole<std::uint32_t>(liveIDTexture_, GL_RED_INTEGER, GL_UNSIGNED_INT, 1);
    const int w = liveIDTexture_.width();
    std::optional<std::pair<int, int>> nearest;
    double best = 0;
    for (std::size_t p = 0; p < ids.size(); ++p) {
        if (!Frame::pickable(ids[p])) continue;
        const int px = int(p) % w, py = int(p) / w;
        const double d = (px - x) * (px - x) + (py - y) * (py - y);
        // Squared distances are enough to rank pixels, so no root is taken. The strict comparison
        // keeps the first pixel in row order when two are equally near.
        if (!nearest || d < best) nearest = std::pair{px, py}, best = d;
    }
    return nearest;
}

std::optional<ImpostorRenderer::Pick> ImpostorRenderer::resolve(std::optional<int> atom, const Structure& structure) {
    // Picks on a peer carry numbers past the main structure's atoms, so they end here: atom 1200
    // against a structure of 1000 gives none.
    if (!atom || *atom < 0 || *atom >= structure.atomCount()) return std::nullopt;
    const std::int32_t residue = structure.atoms.residueIndex[std::size_t(*atom)];
    std::string chain;
    // A residue or chain index outside its table leaves the chain name empty, but the pick itself
    // is still returned with the atom and the raw residue index.
    if (residue >= 0 && std::size_t(residue) < structure.residues.size()) {
        const auto chainIndex = structure.residues[std::size_t(residue)].chainIndex;
        if (chainIndex >= 0 && std::size_t(chainIndex) < structure.chains.size())
            chain = structure.chains[std::size_t(chainIndex)].authAsymID;
    }
    return Pick{*atom, residue, chain};
}

// Builds a selection over universe atoms from a picked set. Numbers outside the range are dropped,
// so a lasso that also caught peers selects only atoms of this structure. The set hands them over
// sorted and without duplicates.
Selection ImpostorRenderer::selection(const std::set<int>& atoms, std::int64_t universe) {
    std::vector<std::int64_t> inside;
    for (int atom : atoms)
        if (atom >= 0 && atom < universe) inside.push_back(atom);
    return Selection(universe, inside);
}

} // namespace quib
