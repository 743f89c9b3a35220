#pragma once

// The renderer object: the GL device and queue, the raster programs, depth state and palette.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <array>
#include <string>
#include <vector>

#include "QUIBRender/Scene/BondGeometry.hpp"
#include "QUIBRender/Scene/CameraUniforms.hpp"
#include "QUIBRender/GL/CommandQueue.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/GL/Drawable.hpp"
#include "QUIBRender/Scene/Frame.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"
#include "QUIBRender/GL/PassTimer.hpp"
#include "QUIBRender/Scene/RibbonMeshBuffers.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBStyle/Colour/ColourVision.hpp"
#include "QUIBStyle/Look/DifferenceContours.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Material.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

class AccumulationPass;
class ColourVisionPass;
class MarkingGPUPass;
class SurfaceRaymarch;
struct RaymarchUniforms;
class TransparencyPass;

// The renderer object: the device and its queue, the raster programs
// (sphere impostors, bond cylinders, cartoon triangles and mesh lines), the
// depth state and the palette texture. Used on the device's thread only.
//
// Raster targets: colour attachment 0 RGBA8 (read back as BGRA), colour
// attachment 1 R32UI atom IDs, depth DEPTH_COMPONENT32F. The encode calls
// draw into whatever framebuffer is bound, with the caller's viewport.
class ImpostorRenderer {
public:
    static constexpr GLenum colourFormat = GL_RGBA8;
    static constexpr GLenum idFormat = GL_R32UI;
    static constexpr GLenum depthFormat = GL_DEPTH_COMPONENT32F;

    // One raster program and the colour format it was made for.
    struct Pipeline {
        GLProgram program;
        GLenum colourFormat = colourFormat;
    };
    struct PipelineSet {
        Pipeline impostor, cylinder, ribbon, mesh;
    };

    // Compare less, depth writes on.
    struct DepthState {
        GLenum compare = GL_LESS;
        bool writes = true;
        void apply() const;
    };

    // The shader texts to compile; tests substitute a broken one.
    struct Sources {
        std::string impostor, cylinder, ribbon;
        static Sources standard();
    };

    // The given device, else the process's (GPUError::noDevice without one);
    // RenderError::shaderCompilation ("ImpostorShaders: " or "RibbonShaders: "
    // and the driver's log) or missingShaderFunction for a source that does
    // not build; the palette's GPUError is passed on.
    explicit ImpostorRenderer(std::shared_ptr<GLDevice> device = nullptr, const Sources& sources = Sources::standard());
    ~ImpostorRenderer();
    ImpostorRenderer(const ImpostorRenderer&) = delete;
    ImpostorRenderer& operator=(const ImpostorRenderer&) = delete;

    const std::shared_ptr<GLDevice>& device() const noexcept { return device_; }
    CommandQueue& queue() noexcept { return queue_; }
    const DepthState& depthState() const noexcept { return depthState_; }
    const GLTexture& palette() const noexcept { return palette_; }
    const std::optional<Ramp>& scaleWritten() const noexcept { return scaleWritten_; }
    // How many times the palette's scale texels have been rewritten.
    int scaleWrites() const noexcept { return scaleWrites_; }

    bool boundaryAA = true;

    // A 2-D texture; GPUError::allocationFailed(width × height × 4) when it
    // cannot be made, whatever the format. The CPU time sink, when set, hears
    // "texture WxH" and the milliseconds taken, failure or not.
    GLTexture texture(GLenum format, int width, int height);

    // Puts a scale into the palette's scale slots; none, or the ramp already
    // there, writes nothing.
    void useScale(const std::optional<Ramp>& scale);

    // The four programs for a colour format: the standard set for RGBA8, else
    // a set built on the first request for that format and kept for it. A
    // build error is thrown and nothing is cached.
    const PipelineSet& pipelines(GLenum format);
    // Formats with a set of their own beyond the standard one.
    int extraPipelineSets() const noexcept { return int(extraPipelines_.size()); }

    // Sphere impostors of every copy: a 4-vertex strip per atom and copy.
    // `camera.instancing.x` must be the geometry's atom count.
    // `idBase` is added to every atom ID written (peers drawn after the
    // main structure write IDs past its atoms).
    void encodeSpheres(GPUGeometry& geometry, const InstanceTransforms& instances, const CameraUniforms& camera,
                       const PipelineSet& set, std::uint32_t idBase = 0);
    void encodeBonds(BondGeometry& bonds, const CameraUniforms& camera, const PipelineSet& set);
    // Every copy's bonds: bondCount × copies instances, bond = instance mod
    // bondCount, copy = instance div bondCount, transformed as spheres are.
    void encodeBonds(BondGeometry& bonds, const InstanceTransforms& instances, const CameraUniforms& camera,
                     const PipelineSet& set, std::uint32_t idBase = 0);
    // Triangles [firstIndex, firstIndex + count) of a mesh, all when count
    // is absent. The fragment stage reads the index buffer by primitive id,
    // so a draw not starting at index 0 is refused (std::invalid_argument).
    // With `atoms`, the geometry the triangles pick from, a triangle that
    // picks an atom is lit in that atom's material when it carries one.
    void encodeRibbon(const RibbonMeshBuffers& mesh, const InstanceTransforms& instances, const CameraUniforms& camera,
                      const PipelineSet& set, std::int64_t firstIndex = 0, std::optional<std::int64_t> count = {},
                      std::uint32_t idBase = 0, GPUGeometry* atoms = nullptr);
    // The mesh's line list, unlit, ID 0.
    void encodeLines(const RibbonMeshBuffers& mesh, const InstanceTransforms& instances, const CameraUniforms& camera,
                     const PipelineSet& set);

    // Copies the whole of `source` into `target`; false, copying nothing,
    // when they differ in format or size.
    bool copyTexture(const GLTexture& source, const GLTexture& target);

    // Process-wide sinks. GPU time of a finished frame in seconds and the
    // traced samples it carried; per-pass spans and the frame's GPU
    // milliseconds; a label and CPU milliseconds.
    static inline std::function<void(double, int)> gpuTimeSink;
    static inline std::function<void(const std::vector<PassTimer::Span>&, double)> passTimingSink;
    static inline std::function<void(const std::string&, double)> cpuTimeSink;

    // ---- Frames ----
    using Frame = quib::Frame;
    using ClearColour = std::array<float, 4>;
    struct Transparent {
        const RibbonMeshBuffers* mesh = nullptr;
        float alpha = 1;
    };
    // One more structure drawn in the same pass as the main one.
    struct Peer {
        GPUGeometry* geometry = nullptr;
        BondGeometry* bonds = nullptr;
        const RibbonMeshBuffers* ribbon = nullptr;
        const InstanceTransforms* instances = nullptr;
    };
    // What one live raster frame draws (see draw()).
    struct LiveFrame {
        GPUGeometry* geometry = nullptr;
        BondGeometry* bonds = nullptr;
        const RibbonMeshBuffers* ribbon = nullptr;
        const InstanceTransforms* instances = nullptr;
        const Camera* camera = nullptr;
        ClearColour clear{0, 0, 0, 1};
        AccumulationPass* accumulation = nullptr;
        int sampleIndex = 0;
        SurfaceRaymarch* surface = nullptr;
        const RaymarchUniforms* surfaceUniforms = nullptr;
        std::optional<ColourVision> colourVision;
        Material material = Material::matte;
        Lighting lighting = Lighting::threePoint;
        std::optional<Transparent> transparent;
        std::vector<Peer> peers;
        bool present = true;
    };

    // One live frame into a drawable: the structure, then each peer (their
    // atom IDs after the structure's), the surface, the transparent mesh,
    // the progressive mean, the selection outline and colour vision, in one
    // command buffer that is committed and not waited for. A GL error raised
    // by the frame throws RenderError::gpu and the drawable is not presented.
    void draw(Drawable& into, const LiveFrame& frame);

    // Offscreen renders block until the GPU has finished and read back
    // colour (B, G, R, A), IDs and depth. The outline painted into them is
    // that of the geometry rendered, never another structure's.
    Frame render(GPUGeometry& geometry, const Camera& camera, int width, int height);
    Frame render(GPUGeometry& geometry, BondGeometry* bonds, const Camera& camera, int width, int height);
    Frame render(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon, const Camera& camera,
                 int width, int height);
    // `jitter` is in clip-space units.
    Frame render(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon,
                 const InstanceTransforms* instances, const Camera& camera, int width, int height, ClearColour clear,
                 Vec2 jitter, Material material, Lighting lighting, std::optional<Transparent> transparent);
    // Below 2 samples one unjittered render; otherwise the byte mean of
    // `samples` jittered renders with the IDs and depth of the first.
    Frame render(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon,
                 const InstanceTransforms* instances, const Camera& camera, int width, int height, ClearColour clear,
                 int samples, Material material, Lighting lighting, std::optional<Transparent> transparent);
    // Which path draws the sampled render above: `automatic` takes the CPU
    // still on a software device when the still holds only spheres, bonds
    // and opaque cartoon (see CPUStill), the raster otherwise; the others
    // force a path. A forced CPU still falls back to the raster for lines or
    // a transparent mesh, which it does not draw.
    enum class StillPath : std::uint8_t { automatic, raster, cpu };
    // Whether `automatic` takes the CPU still on a software device at all:
    // on llvmpipe it beats the raster at every sample count measured (see
    // Benchmarks/CPUStillBenchmark.cpp); turn it off should that stop holding.
    static constexpr bool cpuStillOnSoftware = true;
    void setStillPath(StillPath path) noexcept { stillPath_ = path; }
    StillPath stillPath() const noexcept { return stillPath_; }
    // Whether a sampled render of these would be drawn on the CPU.
    bool drawsStillOnCPU(const RibbonMeshBuffers* ribbon, const std::optional<Transparent>& transparent) const;
    // GPU milliseconds of the sphere pass alone (nothing read back).
    double renderTimed(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon,
                       const InstanceTransforms* instances, const Camera& camera, int width, int height);
    double timedRender(GPUGeometry& geometry, const Camera& camera, int width, int height) {
        return renderTimed(geometry, nullptr, nullptr, nullptr, camera, width, height);
    }
    // The surface alone on white, averaged over samples; colour only.
    Frame renderSurface(SurfaceRaymarch& surface, const Camera& camera, int width, int height, int occlusionRays,
                        int samples, bool isDensity, float isoLevel, const std::optional<DifferenceContours>& contours,
                        float sigma, Material material, Lighting lighting, Vec3 tint);

    // ---- Picking on the live ID image ----
    std::optional<int> pickLive(int x, int y, int tolerance);
    std::set<int> pickLive(const std::vector<Vec2>& lasso);
    struct Centroid {
        double x, y;
        int count;
    };
    std::optional<Centroid> liveAtomCentroid();
    // The pixel nearest (x, y) whose ID picks an atom, from one reading of the
    // live ID buffer; none when no pixel does. Bond halves never pick, and in
    // sticks they cover most of an atom, so a sparse probe can miss them all.
    std::optional<std::pair<int, int>> liveNearestPickable(double x, double y);
    std::optional<std::pair<int, int>> liveIDBufferSize() const;
    struct Pick {
        int atom;
        int residue;
        std::string chain;
        friend bool operator==(const Pick&, const Pick&) = default;
    };
    static std::optional<Pick> resolve(std::optional<int> atom, const Structure& structure);
    static Selection selection(const std::set<int>& atoms, std::int64_t universe);

    const GLTexture* liveIDTexture() const noexcept { return liveIDTexture_ ? &liveIDTexture_ : nullptr; }
    const GLTexture* lastDepthTexture() const noexcept { return lastDepthTexture_ ? &lastDepthTexture_ : nullptr; }
    // The selection bits of the geometry a live frame drew last (the main
    // structure's: peers get no outline).
    const GPUGeometry* markingSelection() const noexcept { return markingSelection_; }
    TransparencyPass* oit() noexcept { return oit_.get(); }
    // The live frame's transparency targets, kept while the size holds.
    struct OITPair {
        GLTexture accumulation, revealage;
    };
    const OITPair& oitTargets(int width, int height, TransparencyPass& pass);

    // Passes made by the first live frame that needs them, kept for the process.
    static std::unique_ptr<ColourVisionPass> colourVisionPass;
    static std::unique_ptr<MarkingGPUPass> markingPass;
    static bool markingPassRefused;

    // The identity alone, for draws given no copies.
    const InstanceTransforms& identityInstances();

    // The timer of the passes of timed frames, made on first need and kept;
    // none while the device cannot time.
    PassTimer* passTimer();

private:
    PipelineSet build(GLenum format);
    void encodeStructure(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon,
                         const InstanceTransforms& instances, const CameraUniforms& camera, const PipelineSet& set,
                         std::uint32_t idBase);
    Frame renderOnce(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon,
                     const InstanceTransforms* instances, const Camera& camera, int width, int height,
                     ClearColour clear, Vec2 jitter, Material material, Lighting lighting,
                     std::optional<Transparent> transparent);
    void bindCamera(const CameraUniforms& camera);
    Frame renderOnCPU(GPUGeometry& geometry, BondGeometry* bonds, const RibbonMeshBuffers* ribbon,
                      const InstanceTransforms* instances, const Camera& camera, int width, int height,
                      ClearColour clear, int samples, Material material, Lighting lighting);

    std::shared_ptr<GLDevice> device_;
    CommandQueue queue_;
    Sources sources_;
    PipelineSet standard_;
    std::map<GLenum, PipelineSet> extraPipelines_;
    DepthState depthState_;
    GLTexture palette_;
    std::optional<Ramp> scaleWritten_;
    int scaleWrites_ = 0;
    GLBuffer cameraBuffer_;
    GLBuffer materialTable_;
    GLuint emptyVertexArray_ = 0;
    std::unique_ptr<InstanceTransforms> identity_;
    GLTexture liveIDTexture_;
    GLTexture lastDepthTexture_;
    const GPUGeometry* markingSelection_ = nullptr;
    std::unique_ptr<TransparencyPass> oit_;
    std::unique_ptr<OITPair> oitPair_;
    StillPath stillPath_ = StillPath::automatic;
    // The timed render's targets, kept while the size holds: nothing is read
    // back from them, and remaking them each frame would be timed as drawing.
    GLTexture timedColour_, timedIDs_, timedDepth_;
    std::unique_ptr<PassTimer> passTimer_;
};

} // namespace quib
