#pragma once

// The selection outline drawn by a compute kernel on the GL device.

#include <cstdint>

#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Scene/Marking.hpp"

namespace quib {

// The outline kernel over a colour image in place. The kernel reads the
// selection buffer's own length, so IDs of atoms beyond it (a peer drawn in
// the same pass) are never outlined.
class MarkingGPUPass {
public:
    // RenderError::shaderCompilation when the kernel does not build.
    explicit MarkingGPUPass(GLDevice& device);

    // 32 bytes, std140: colour (padded), inner-edge factor, scale, sentinel.
    struct Uniforms {
        float colour[3];
        float pad;
        float innerEdgeFactor;
        std::int32_t scale;
        std::uint32_t sentinel;
        std::uint32_t pad2;
    };
    static Uniforms standardUniforms(int scale = Marking::edgeScale);

    // Paints into an RGBA8 texture from an R32UI ID texture of the same size.
    // Only the first `selectionBytes` of the buffer are bound (rounded up to
    // whole words, at least one): atoms past them count as not selected.
    void encode(const GLTexture& colour, const GLTexture& ids, const GLBuffer& selection, std::int64_t selectionBytes,
                const Uniforms& uniforms);

    const GLProgram& pipeline() const noexcept { return program_; }

private:
    GLDevice& device_;
    GLProgram program_;
    GLBuffer uniforms_;
};

} // namespace quib
