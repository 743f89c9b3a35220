/*
 * Simulates a colour-vision deficiency with a compute kernel that rewrites the picture in place.
 * apply() uploads the deficiency's matrix to a uniform buffer, binds the picture and that buffer
 * to the slots the kernel declares, and dispatches over the picture's pixels.
 */
#include "QUIBRender/GL/ColourVisionPass.hpp"

#include "QUIBRender/GL/ComputeProgram.hpp"

namespace quib {

namespace {

// GLSL fills matrices by column, so the constants are written as rows and transposed. Working in
// place is sound because each invocation reads and writes just its own pixel. The bounds test
// drops threads of edge groups that overhang the picture, and encode() clamps first because the
// projection can push a channel outside [0, 1], where pow may be undefined.
const char* const kColourVisionSource = R"(
layout(rgba8, binding = 0) uniform image2D colourImage;
layout(std140, binding = 1) uniform Projection { mat3 projection; };

const mat3 rgbToLMS = transpose(mat3(0.31399022, 0.63951294, 0.04649755,
                                     0.15537241, 0.75789446, 0.08670142,
                                     0.01775239, 0.10944209, 0.87256922));
const mat3 lmsToRGB = transpose(mat3(5.47221206, -4.64196010, 0.16963708,
                                     -1.12524190, 2.29317094, -0.16789520,
                                     0.02980165, -0.19318073, 1.16364789));

float linearise(float v) { return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4); }
float encode(float v) {
    v = clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 1.0 / 2.4) - 0.055;
}

void simulate_cvd() {
    const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    const ivec2 size = imageSize(colourImage);
    if (p.x >= size.x || p.y >= size.y) return;
    const vec4 texel = imageLoad(colourImage, p);
    const vec3 linear = vec3(linearise(texel.r), linearise(texel.g), linearise(texel.b));
    const vec3 seen = lmsToRGB * (projection * (rgbToLMS * linear));
    imageStore(colourImage, p, vec4(encode(seen.r), encode(seen.g), encode(seen.b), texel.a));
}
)";

} // namespace

ColourVisionPass::ColourVisionPass(GLDevice& device)
    : program_(makeComputeProgram(device, "ColourVisionShaders", kColourVisionSource, "simulate_cvd")),
      projection_(device.makeBuffer(48)) {}

void ColourVisionPass::apply(ColourVision vision, const GLTexture& colour) {
    const auto columns = vision.projectionColumns();
    projection_.write(0, columns.data(), 48);
    glUseProgram(program_.name());
    // The format must match the kernel's rgba8 declaration; loads and stores then see the stored
    // values, and the shader does the sRGB conversion itself.
    glBindImageTexture(0, colour.name(), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, projection_.name());
    // Makes image writes by earlier shaders visible to the kernel's loads; dispatchOverPixels()
    // places the barrier for what follows.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    dispatchOverPixels(colour.width(), colour.height());
}

} // namespace quib
