#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBRender/BondGeometry.hpp"
#include "QUIBRender/CameraUniforms.hpp"
#include "QUIBRender/CommandQueue.hpp"
#include "QUIBRender/GLDevice.hpp"
#include "QUIBRender/GPUGeometry.hpp"
#include "QUIBRender/InstanceTransforms.hpp"
#include "QUIBRender/PassTimer.hpp"
#include "QUIBRender/RibbonMeshBuffers.hpp"
#include "QUIBStyle/Ramp.hpp"

namespace quib {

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
    void encodeSpheres(GPUGeometry& geometry, const InstanceTransforms& instances, const CameraUniforms& camera,
                       const PipelineSet& set);
    void encodeBonds(BondGeometry& bonds, const CameraUniforms& camera, const PipelineSet& set);
    // Triangles [firstIndex, firstIndex + count) of a mesh, all when count
    // is absent. The fragment stage reads the index buffer by primitive id,
    // so a draw not starting at index 0 is refused (std::invalid_argument).
    void encodeRibbon(const RibbonMeshBuffers& mesh, const InstanceTransforms& instances, const CameraUniforms& camera,
                      const PipelineSet& set, std::int64_t firstIndex = 0, std::optional<std::int64_t> count = {});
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

private:
    PipelineSet build(GLenum format);
    void bindCamera(const CameraUniforms& camera);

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
    GLuint emptyVertexArray_ = 0;
};

} // namespace quib
