/*
 * Turns a sparse or dense scalar field into a half-float 3-D texture and ray-marches it with one
 * full-screen triangle. Either upload converts its samples and hands them to store, which replaces
 * the texture, counts, origin and spacing together; a failed upload empties the field instead.
 * encode then picks a program, fills the uniform block from the camera, settings and stored field
 * placement, and draws into whatever framebuffer is bound. An upload has to succeed before encode
 * draws anything.
 */
#include "QUIBRender/GL/SurfaceRaymarch.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/ScreenTarget.hpp"
#include "QUIBStyle/Look/LightRig.hpp"
#include "QUIBStyle/Look/TierAAppearance.hpp"

namespace quib {

namespace {

// Has to equal the binding of SurfaceBlock in the shader text, or the shader reads another buffer.
constexpr GLuint kBlockBinding = 2;

// Vertex ids 0, 1 and 2 give corners (-1,-1), (3,-1) and (-1,3), which cover the screen. A
// fragment clips its ray to the field's box, takes at most 512 steps of one voxel, then halves the
// last step six times, down to 1/64 voxel. Distance fields are inside below the iso level,
// densities above it, so the density normal is flipped. Occlusion rays start 1.5 voxels off the
// surface to clear it and look 12 voxels far; with 2 of 4 blocked, visibility is 1 - 0.75 × 0.5 =
// 0.625.
const char* const kSurfaceSource = R"(
#ifdef QUIB_VERTEX_STAGE
#define VARYING out
#else
#define VARYING in
#endif
layout(std140, binding = 2) uniform SurfaceBlock {
    mat4 viewProjection;
    mat4 inverseViewProjection;
    vec4 eye;
    vec4 origin;
    vec4 dimensions;
    vec4 params;
    vec4 depthParams;
    vec4 secondary;
    vec4 tint;
    vec4 surface;
    vec4 keyLight;
    vec4 fillLight;
    vec4 rimLight;
    vec4 ambient;
} s;

VARYING vec2 vNDC;

#ifdef QUIB_VERTEX_STAGE
void surface_vertex() {
    const int id = gl_VertexID;
    const vec2 p = vec2((id * 2) & 2, id & 2);
    vNDC = 2.0 * p - 1.0;
    gl_Position = vec4(vNDC, 1.0, 1.0);
}
#endif

#ifdef QUIB_FRAGMENT_STAGE
layout(binding = 0) uniform sampler3D field;
layout(location = 0) out vec4 outColour;
layout(location = 1) out uint outID;

float sampleField(vec3 p) {
    const vec3 local = (p - s.origin.xyz) / s.origin.w;
    const bool density = s.secondary.z > 0.5;
    if (any(lessThan(local, vec3(0.0))) || any(greaterThanEqual(local, s.dimensions.xyz)))
        return density ? -1e4 : 10.0;
    // Samples sit on the grid's nodes: node i is texel centre i + 0.5.
    float v = texture(field, (local + 0.5) / s.dimensions.xyz).r;
    return s.secondary.w > 0.5 ? -v : v;
}

bool insideAt(vec3 p, float iso) {
    const float v = sampleField(p);
    return s.secondary.z > 0.5 ? v > iso : v < iso;
}

void surface_fragment() {
    const vec4 nearH = s.inverseViewProjection * vec4(vNDC, 0.0, 1.0);
    const vec4 farH = s.inverseViewProjection * vec4(vNDC, 1.0, 1.0);
    const vec3 ro = nearH.xyz / nearH.w;
    const vec3 rd = normalize(farH.xyz / farH.w - ro);
    const float voxel = s.origin.w;
    const vec3 boxLo = s.origin.xyz, boxHi = s.origin.xyz + s.dimensions.xyz * voxel;
    const vec3 inv = 1.0 / rd;
    const vec3 t0 = (boxLo - ro) * inv, t1 = (boxHi - ro) * inv;
    const vec3 tmin = min(t0, t1), tmax = max(t0, t1);
    const float tEnter = max(max(tmin.x, tmin.y), tmin.z);
    const float tExit = min(min(tmax.x, tmax.y), tmax.z);
    if (tExit <= tEnter || tExit <= 0.0) discard;
    const float iso = s.params.x - s.params.y;
    float t = max(tEnter, 0.0);
    bool found = false;
    for (int i = 0; i < 512 && t < tExit; ++i) {
        if (insideAt(ro + rd * t, iso)) { found = true; break; }
        t += voxel;
    }
    if (!found) discard;
    float lo = max(t - voxel, tEnter), hi = t;
    for (int i = 0; i < 6; ++i) {
        const float mid = 0.5 * (lo + hi);
        if (insideAt(ro + rd * mid, iso)) hi = mid; else lo = mid;
    }
    const vec3 hit = ro + rd * hi;
    const vec3 dx = vec3(voxel, 0, 0), dy = vec3(0, voxel, 0), dz = vec3(0, 0, voxel);
    vec3 normal = normalize(vec3(sampleField(hit + dx) - sampleField(hit - dx), sampleField(hit + dy) - sampleField(hit - dy),
                                 sampleField(hit + dz) - sampleField(hit - dz)));
    if (s.secondary.z > 0.5) normal = -normal;
    const vec4 clip = s.viewProjection * vec4(hit, 1.0);
    gl_FragDepth = clip.z / clip.w;

    float visibility = 1.0;
    const int rays = int(s.secondary.x);
    if (rays > 0) {
        const float seed = fract(sin(dot(vNDC, vec2(12.9898, 78.233)) + s.secondary.y * 0.7913) * 43758.5453);
        const vec3 start = hit + normal * (1.5 * voxel);
        const vec3 up = abs(normal.z) >= 0.9 ? vec3(1, 0, 0) : vec3(0, 0, 1);
        const vec3 tangent = normalize(cross(up, normal));
        const vec3 bitangent = cross(normal, tangent);
        int blocked = 0;
        for (int i = 0; i < rays; ++i) {
            const float a = (float(i) + seed) / float(rays) * 6.2831853;
            const float z = fract(seed * 7.0 + float(i) * 0.37) * 0.9 + 0.1;
            const float r = sqrt(max(0.0, 1.0 - z * z));
            const vec3 dir = normalize(tangent * r * cos(a) + bitangent * r * sin(a) + normal * z);
            for (int k = 1; k <= 8; ++k)
                if (insideAt(start + dir * (float(k) / 8.0 * 12.0 * voxel), iso)) { ++blocked; break; }
        }
        visibility = 1.0 - 0.75 * float(blocked) / float(rays);
    }
    const vec3 toEye = normalize(s.eye.xyz - hit);
    const vec3 key = normalize(s.keyLight.xyz), fill = normalize(s.fillLight.xyz), rim = normalize(s.rimLight.xyz);
    const vec3 halfway = normalize(toEye + key);
    float specular = pow(max(dot(normal, halfway), 0.0), max(s.surface.x, 1.0)) * s.surface.y * s.keyLight.w;
    float diffuse = min(s.ambient.x + max(dot(normal, key), 0.0) * s.keyLight.w + max(dot(normal, fill), 0.0) * s.fillLight.w
                        + max(dot(normal, rim), 0.0) * s.rimLight.w, 1.0);
    if (s.surface.w > 0.5) {
        diffuse = floor(diffuse * 4.0) / 4.0 + 0.125;
        specular = specular > 0.5 ? s.surface.y : 0.0;
    }
    const float occlusion = mix(1.0, visibility, s.surface.z);
    outColour = vec4(s.tint.rgb * diffuse * occlusion + vec3(specular), s.params.z);
    outID = 0xFFFFFFFFu;
}
#endif
)";

} // namespace

// Works on the bits alone: the sign moves from bit 31 to bit 15, the exponent bias changes from
// 127 to 15, and the mantissa shrinks from 23 bits to 10. For 10.0 the new exponent is 18 and the
// kept mantissa 0x100, giving 0x4900, the same pattern as emptyHalf.
std::uint16_t SurfaceRaymarch::halfFromFloat(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    // Infinity keeps a zero mantissa; a NaN gets one mantissa bit set, so it stays a NaN instead
    // of turning into infinity.
    if (exponent == 0xFFu) return std::uint16_t(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
    const int e = int(exponent) - 127 + 15;
    if (e >= 31) return std::uint16_t(sign | 0x7C00u);
    if (e <= 0) {
        // Below 2^-25 even rounding up cannot reach the smallest half, 2^-24, so the result is a
        // signed zero. Float zeros and subnormals end here too.
        if (e < -10) return std::uint16_t(sign);
        // A half subnormal has no implied leading one, so the bit is made explicit before
        // shifting. For 2^-24, e is -9 and the shift 23, which leaves exactly 1.
        mantissa |= 0x800000u;
        const int shift = 14 - e;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u), halfway = 1u << (shift - 1);
        // Ties go to the even neighbour: 2^-25 is exactly halfway between 0 and 1 and becomes 0. A
        // carry to 0x400 is the smallest normal half, so it needs no special case.
        if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
        return std::uint16_t(sign | half);
    }
    std::uint32_t half = (std::uint32_t(e) << 10) | (mantissa >> 13);
    // The 13 bits cut off decide the rounding. For 65520 they are 0x1000, a tie over the odd
    // 0x7BFF, so the result steps up to 0x7C00, infinity.
    const std::uint32_t rest = mantissa & 0x1FFFu;
    // A carry out of the mantissa rounds into the exponent, up to infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
    return std::uint16_t(sign | half);
}

// A null device means the shared one. The initialisers below read device_, not the parameter,
// which has been moved from by then; this relies on device_ being declared first.
SurfaceRaymarch::SurfaceRaymarch(std::shared_ptr<GLDevice> device)
    : device_(device ? std::move(device) : GLDevice::shared()),
      pipeline_(device_->makeProgram("SurfaceShaders", kSurfaceSource, "surface_vertex", "surface_fragment")),
      blockBuffer_(device_->makeBuffer(sizeof(Block))) {}

// The variant is built on the first request for a format other than RGBA8 and then serves them
// all. If the build throws, hdrPipeline_ stays empty and the next request tries again.
const GLProgram& SurfaceRaymarch::pipeline(GLenum format) {
    if (format == GL_RGBA8) return pipeline_;
    if (!hdrPipeline_)
        hdrPipeline_ = device_->makeProgram("SurfaceShaders", kSurfaceSource, "surface_vertex", "surface_fragment");
    return *hdrPipeline_;
}

// Emptying field_ is what makes encode draw nothing and field() return null. Origin and spacing
// keep their old values, which have no meaning until the next store.
void SurfaceRaymarch::drop() {
    field_ = GLTexture();
    voxelCounts_ = {0, 0, 0};
}

bool SurfaceRaymarch::store(const std::vector<std::uint16_t>& halves, std::array<int, 3> counts, Vec3 origin,
                            float spacing) {
    const std::int64_t bytes = std::int64_t(halves.size()) * 2;
    // The device's fault switch takes the same path as a real refusal: the old field goes first,
    // then the error is thrown with the size in bytes, two per voxel.
    if (device_->faults().refuseTexture) {
        drop();
        throw GPUError::allocationFailed(bytes);
    }
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_3D, 1, &name);
    glTextureStorage3D(name, 1, fieldFormat, counts[0], counts[1], counts[2]);
    // The error is read before any sample is sent, and the new name is deleted here because no
    // GLTexture owns it yet.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        drop();
        throw GPUError::allocationFailed(bytes);
    }
    // Rows are tightly packed two-byte samples. A dense field 5 samples wide has rows of 10 bytes,
    // where an alignment of 4 would step 12 and skew each following row. The alignment is put back
    // to 4, GL's default, for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTextureSubImage3D(name, 0, 0, 0, 0, counts[0], counts[1], counts[2], GL_RED, GL_HALF_FLOAT, halves.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping matters in the outermost cells: past the centre of the last texel the filter would
    // otherwise mix in samples from the opposite face.
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTextureParameteri(name, wrap, GL_CLAMP_TO_EDGE);
    // From here field_ owns the name. The four members change together, since block derives the
    // shader's box from the counts, origin and spacing.
    field_ = GLTexture(name, GL_TEXTURE_3D, fieldFormat, counts[0], counts[1]);
    voxelCounts_ = counts;
    fieldOrigin_ = origin;
    voxelSize_ = spacing;
    return true;
}

// The texture spans the whole brick bounding box, gaps included, so two small bricks far apart can
// exceed the limit although they hold few samples.
bool SurfaceRaymarch::upload(const SparseSDF& field, std::int64_t maximumVoxels) {
    const auto bounds = field.bounds();
    if (!bounds) {
        drop();
        return false;
    }
    const auto [lo, hi] = *bounds;
    // The bounds include both ends: brick indices 2 to 4 along an axis are 3 bricks, or 24
    // samples.
    const std::array<int, 3> counts = {8 * (hi.x - lo.x + 1), 8 * (hi.y - lo.y + 1), 8 * (hi.z - lo.z + 1)};
    const std::int64_t count = std::int64_t(counts[0]) * counts[1] * counts[2];
    if (count < 1 || count > maximumVoxels) {
        drop();
        return false;
    }
    // Filled with the empty value first, because the loop below writes just the bricks that exist.
    std::vector<std::uint16_t> halves(std::size_t(count), emptyHalf);
    for (const auto& [index, brick] : field.bricks()) {
        const int bx = 8 * (index.x - lo.x), by = 8 * (index.y - lo.y), bz = 8 * (index.z - lo.z);
        for (int z = 0; z < 8; ++z)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // x runs fastest, then y, then z, the order the texture upload expects. With
                    // lo.x = 2, sample x = 1 of brick 3 sits at 8 + 1 = 9 in its row.
                    const std::int64_t at =
                        (bx + x) + std::int64_t(counts[0]) * ((by + y) + std::int64_t(counts[1]) * (bz + z));
                    halves[std::size_t(at)] = halfFromFloat(brick.at(x, y, z));
                }
    }
    return store(halves, counts, field.worldOrigin(lo), field.voxelSize());
}

bool SurfaceRaymarch::upload(std::span<const float> samples, std::array<int, 3> dimensions, Vec3 origin, float spacing,
                             std::int64_t maximumVoxels) {
    const std::int64_t count = std::int64_t(dimensions[0]) * dimensions[1] * dimensions[2];
    // Each dimension is tested by itself, since two negative ones would multiply to a positive
    // count. Surplus samples are allowed and ignored.
    if (dimensions[0] < 1 || dimensions[1] < 1 || dimensions[2] < 1 || count > maximumVoxels ||
        count > std::int64_t(samples.size())) {
        drop();
        return false;
    }
    std::vector<std::uint16_t> halves(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = halfFromFloat(samples[i]);
    return store(halves, dimensions, origin, spacing);
}

// Packs the settings into the rows the shader reads, with spare fourth components carrying
// scalars. The field's placement comes from the last store, so this has to follow the upload it is
// meant to draw.
SurfaceRaymarch::Block SurfaceRaymarch::block(const Camera& camera, int width, int height,
                                              const Uniforms& uniforms) const {
    Block b{};
    // A height of 0 counts as 1, which avoids a division by zero.
    const float aspect = float(width) / float(std::max(height, 1));
    b.viewProjection = camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix();
    // The shader unprojects depths 0 and 1 with this inverse to get its ray, then projects the hit
    // with the forward matrix for the fragment depth, so both have to come from the same camera.
    b.inverseViewProjection = inverted(b.viewProjection);
    const Vec3 eye = camera.eye();
    b.eye = {eye.x, eye.y, eye.z, 1};
    b.origin = {fieldOrigin_.x, fieldOrigin_.y, fieldOrigin_.z, voxelSize_};
    b.dimensions = {float(voxelCounts_[0]), float(voxelCounts_[1]), float(voxelCounts_[2]), 0};
    // The shader marches to isoLevel minus carveDistance: 0 and 1.5 give a level of -1.5, deeper
    // inside a distance field.
    b.params = {uniforms.isoLevel, uniforms.carveDistance, uniforms.opacity, uniforms.colourIndex};
    b.depthParams = {camera.nearPlane, camera.farPlane, camera.isOrthographic ? 1.0f : 0.0f, 0};
    // Flags travel as 0 or 1 and the shader compares them with 0.5.
    b.secondary = {float(uniforms.occlusionRays), float(uniforms.sampleIndex), uniforms.isDensity ? 1.0f : 0.0f,
                   uniforms.negate ? 1.0f : 0.0f};
    b.tint = {uniforms.colour.x, uniforms.colour.y, uniforms.colour.z, 1};
    const TierAAppearance appearance(uniforms.material);
    // The third value weighs the ray occlusion, 0 leaving it without effect. With the fourth set,
    // diffuse light falls into quarter bands: 0.6 becomes 0.5 + 0.125 = 0.625.
    b.surface = {appearance.specularExponent(), appearance.specularStrength(), appearance.ssaoWeight(),
                 appearance.posterise() ? 1.0f : 0.0f};
    const LightRig rig(uniforms.lighting);
    b.keyLight = {rig.key().x, rig.key().y, rig.key().z, rig.keyIntensity()};
    b.fillLight = {rig.fill().x, rig.fill().y, rig.fill().z, rig.fillIntensity()};
    b.rimLight = {rig.rim().x, rig.rim().y, rig.rim().z, rig.rimIntensity()};
    b.ambient = {rig.ambient(), 0, 0, 0};
    return b;
}

void SurfaceRaymarch::encode(const Camera& camera, int width, int height, const Uniforms& uniforms, GLenum format) {
    if (!field_) return;
    const GLProgram* program = nullptr;
    // A failed build skips the surface and leaves the rest of the frame to be drawn; the exception
    // does not reach the caller.
    try {
        program = &pipeline(format);
    } catch (const std::exception&) {
        return;
    }
    const Block b = block(camera, width, height, uniforms);
    blockBuffer_.write(0, &b, sizeof b);
    glBindBufferBase(GL_UNIFORM_BUFFER, kBlockBinding, blockBuffer_.name());
    glBindTextureUnit(0, field_.name());
    // The state is set outright because earlier passes may have left it otherwise, and it is not
    // restored. Depth test and writes let the surface and geometry already in the depth buffer
    // hide each other; with blending off, opacity is stored in alpha, not mixed here.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    drawFromVertexIds(*program, GL_TRIANGLES, 3);
}

} // namespace quib
