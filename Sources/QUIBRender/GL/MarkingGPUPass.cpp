/*
 * Outlines selected atoms by running a compute kernel over a finished colour image and its ID
 * image. Each encode call uploads the uniforms, binds both images and the selection bits, then
 * dispatches over the colour image's pixels, painting marked pixels that have an unmarked
 * neighbour.
 */
#include "QUIBRender/GL/MarkingGPUPass.hpp"

#include "QUIBRender/GL/ComputeProgram.hpp"

namespace quib {

namespace {

// The kernel reads only IDs and writes only colour, so painting in place cannot affect another
// pixel's test. The sentinel is compared before the top bit is masked off, since afterwards it
// would look like an atom. Clamping p makes neighbours outside the image repeat its border pixel.
const char* const kMarkSource = R"(
layout(rgba8, binding = 0) uniform image2D colourImage;
layout(r32ui, binding = 1) readonly uniform uimage2D idImage;
layout(std430, binding = 0) readonly buffer SelectionBits { uint selectionWords[]; };
layout(std140, binding = 1) uniform MarkUniforms {
    vec4 colour; // rgb, padding
    float innerEdgeFactor;
    int scale;
    uint sentinel;
} mark;

bool markedAt(ivec2 p) {
    const ivec2 size = imageSize(idImage);
    p = clamp(p, ivec2(0), size - 1);
    const uint v = imageLoad(idImage, p).r;
    if (v == 0u || v == mark.sentinel) return false;
    const uint part = v & 0x7FFFFFFFu;
    if (part == 0u) return false;
    const uint a = part - 1u;
    // Atoms past the buffer (a peer's, drawn in the same pass) are not selected.
    if (a / 32u >= uint(selectionWords.length())) return false;
    return ((selectionWords[a / 32u] >> (a % 32u)) & 1u) != 0u;
}

void mark_edges() {
    const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    const ivec2 size = imageSize(colourImage);
    if (p.x >= size.x || p.y >= size.y) return;
    const int s = max(1, mark.scale);
    if (!markedAt(p)) return;
    if (markedAt(p + ivec2(s, 0)) && markedAt(p - ivec2(s, 0)) && markedAt(p + ivec2(0, s)) && markedAt(p - ivec2(0, s)))
        return;
    // Rounded as the CPU classifier rounds, halves up: 107 × 1.5 is 160.5, stored as 161.
    const vec3 c = floor(min(mark.colour.rgb * mark.innerEdgeFactor, vec3(1.0)) * 255.0 + 0.5 + 1e-3) / 255.0;
    imageStore(colourImage, p, vec4(c, 1.0));
}
)";

} // namespace

MarkingGPUPass::MarkingGPUPass(GLDevice& device)
    : device_(device), program_(makeComputeProgram(device, "MarkingShaders", kMarkSource, "mark_edges")),
      uniforms_(device.makeBuffer(sizeof(Uniforms))) {}

MarkingGPUPass::Uniforms MarkingGPUPass::standardUniforms(int scale) {
    return {{200.0f / 255.0f, 48.0f / 255.0f, 107.0f / 255.0f}, 0, Marking::innerEdgeFactor, scale, 0xFFFFFFFFu, 0};
}

void MarkingGPUPass::encode(const GLTexture& colour, const GLTexture& ids, const GLBuffer& selection,
                            std::int64_t selectionBytes, const Uniforms& uniforms) {
    // The kernel derives its atom limit from the bound range: 10 bytes round up to 12, which is 96
    // atoms. The inner max keeps the clamp's upper bound from falling below 4.
    const std::int64_t bound =
        std::clamp<std::int64_t>((selectionBytes + 3) / 4 * 4, 4, std::max<std::int64_t>(selection.length(), 4));
    uniforms_.write(0, &uniforms, sizeof uniforms);
    glUseProgram(program_.name());
    glBindImageTexture(0, colour.name(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    glBindImageTexture(1, ids.name(), 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, selection.name(), 0, GLsizeiptr(bound));
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, uniforms_.name());
    // Has to precede the dispatch, so that image writes from earlier shaders are visible to the
    // kernel's reads.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    dispatchOverPixels(colour.width(), colour.height());
}

} // namespace quib
