#pragma once

// The surface pass: a molecular surface or density volume ray-marched straight from its field.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Geometry/SparseSDF.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Material.hpp"

namespace quib {

// The per-draw settings of the surface pass.
struct RaymarchUniforms {
    float isoLevel = 0;
    float carveDistance = 0;
    float opacity = 1;
    float colourIndex = 0;
    int occlusionRays = 0;
    int sampleIndex = 0;
    bool isDensity = false;
    Vec3 colour{0.72f, 0.74f, 0.78f};
    bool negate = false;
    Material material = Material::matte;
    Lighting lighting = Lighting::threePoint;
    friend bool operator==(const RaymarchUniforms&, const RaymarchUniforms&) = default;
};

// A molecular surface or density volume drawn straight from its field: the
// field densified into one R16F 3-D texture, and a full-screen triangle whose
// fragments march their ray through it in voxel steps to the iso level,
// refine the hit, shade it from the field's gradient and write its depth and
// the surface ID 0xFFFFFFFF. Samples lie on the grid's nodes.
class SurfaceRaymarch {
public:
    using Uniforms = RaymarchUniforms;
    static constexpr GLenum fieldFormat = GL_R16F;
    // Half-float 10.0: empty space reads as solvent.
    static constexpr std::uint16_t emptyHalf = 0x4900;

    // The GPU block: 20 rows of 16 bytes, std140.
    struct Block {
        Mat4 viewProjection, inverseViewProjection;
        Vec4 eye, origin, dimensions, params, depthParams, secondary, tint, surface, keyLight, fillLight, rimLight,
            ambient;
    };
    static_assert(sizeof(Block) == 320);

    // RenderError::shaderCompilation when the pass's shaders do not build.
    explicit SurfaceRaymarch(std::shared_ptr<GLDevice> device = nullptr);

    const GLTexture* field() const noexcept { return field_ ? &field_ : nullptr; }
    Vec3 fieldOrigin() const noexcept { return fieldOrigin_; }
    float voxelSize() const noexcept { return voxelSize_; }
    std::array<int, 3> voxelCounts() const noexcept { return voxelCounts_; }

    // The program for a colour format: one for RGBA8, one variant for any other.
    const GLProgram& pipeline(GLenum format);

    // Densifies the bricks (missing voxels 10.0). Nothing to upload, a box
    // past `maximumVoxels` or a texture the device refuses drops the field,
    // so no stale surface is drawn; the refusal throws
    // GPUError::allocationFailed(2 × voxels).
    bool upload(const SparseSDF& field, std::int64_t maximumVoxels);
    // A dense field, x fastest. False, dropping the field, for a count below 1,
    // past the limit, or more than the samples given.
    bool upload(std::span<const float> samples, std::array<int, 3> dimensions, Vec3 origin, float spacing,
                std::int64_t maximumVoxels);

    Block block(const Camera& camera, int width, int height, const Uniforms& uniforms) const;
    // Draws into the bound framebuffer (colour, IDs, depth); nothing without a
    // field or when the program for `format` cannot be made.
    void encode(const Camera& camera, int width, int height, const Uniforms& uniforms, GLenum format);

    // Round to nearest even; beyond the half range becomes infinite.
    static std::uint16_t halfFromFloat(float value);

private:
    bool store(const std::vector<std::uint16_t>& halves, std::array<int, 3> counts, Vec3 origin, float spacing);
    void drop();

    std::shared_ptr<GLDevice> device_;
    GLProgram pipeline_;
    std::optional<GLProgram> hdrPipeline_;
    GLTexture field_;
    Vec3 fieldOrigin_{0, 0, 0};
    float voxelSize_ = 0.5f;
    std::array<int, 3> voxelCounts_{0, 0, 0};
    GLBuffer blockBuffer_;
};

} // namespace quib
