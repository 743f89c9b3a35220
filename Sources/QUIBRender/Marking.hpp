#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "QUIBRender/GLDevice.hpp"

namespace quib {

// The selection outline: a band of fixed colour along the inside edge of
// every selected object, found from the atom-ID image. A pixel is marked
// when its ID names a selected atom (bond halves name their atom; surfaces
// and background never are); it is painted when it is marked and one of its
// four neighbours `scale` pixels away is not. Neighbours are clamped into
// the picture, so the border never makes an edge by itself.
namespace Marking {

enum class Edge : std::uint8_t { none, outer, inner };
using RGB = std::array<std::uint8_t, 3>;

constexpr int edgeScale = 3;
constexpr RGB edgeColour = {200, 48, 107};
constexpr float innerEdgeFactor = 1.5f;

// A scale below 1 acts as 1. Never `outer`: that case is for bands drawn outside.
Edge edge(int x, int y, int width, int height, int scale, const std::function<bool(int, int)>& marked);
std::optional<RGB> colour(Edge edge);
// Paints the inner band into BGRA bytes (alpha kept) and returns how many
// pixels it painted; arrays shorter than the size given change nothing.
int apply(std::vector<std::uint8_t>& colour, const std::vector<std::uint32_t>& ids, int width, int height, int scale,
          const std::function<bool(int)>& isSelected);

// Atom i is selected when bit i mod 8 of byte i div 8 lies in the bytes and is set.
bool selectedIn(const std::vector<std::uint8_t>& bits, std::int64_t atom);

} // namespace Marking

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
