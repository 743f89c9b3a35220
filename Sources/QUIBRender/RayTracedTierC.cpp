/*
 * Path-traces spheres, bonds and a ribbon mesh on the CPU with Embree. build copies the atoms and
 * bonds into a Scene, registers each kind as one geometry whose ID is its instance index, and
 * replaces the old scene only at the end. trace then packs camera and lights into Uniforms and
 * runs Tracer once per pixel across TBB tasks; the Embree callbacks find sphere and bond hits, and
 * Tracer uses the geometry ID of a hit to look up its normal and colour. Without a built scene,
 * trace returns false.
 */
#include "QUIBRender/RayTracedTierC.hpp"

#include <embree3/rtcore.h>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>

#include "QUIBRender/BoundaryChoice.hpp"
#include "QUIBStyle/LightRig.hpp"

namespace quib {

namespace {

// One Embree device for the process; made on first use, never released.
RTCDevice processDevice() {
    // A function-local static is initialised once even when several threads arrive together. The
    // result can be null; the constructor turns that into an unsupported error.
    static RTCDevice device = rtcNewDevice(nullptr);
    return device;
}

constexpr Vec4 paddingGrey{0.7f, 0.71f, 0.74f, 1.0f};
constexpr unsigned invalidID = RTC_INVALID_GEOMETRY_ID;

Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
Vec3 times(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

Vec4 transform(const Mat4& m, Vec4 v) { return m * v; }

// The general inverse by cofactors, in double so a perspective matrix with a
// far plane thousands of units out keeps its precision.
Mat4 inverse(const Mat4& m) {
    double a[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) a[c * 4 + r] = m.columns[c][std::size_t(r)];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands the determinant along the first column of m, reusing four finished cofactors. The
    // matrix must be invertible: a determinant of 0 makes the result non-finite.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out.columns[c][std::size_t(r)] = float(inv[c * 4 + r] / det);
    return out;
}

} // namespace

// Holds what Embree reads during a trace. The callbacks keep its address as user data and the
// ribbon geometry points into the shared mesh, so it cannot be copied, and it holds the mesh
// pointer for its whole life. An instance of -1 means that kind is absent.
struct RayTracedTierC::Scene {
    RTCScene handle = nullptr;
    std::vector<Vec4> spheres;
    std::vector<std::uint8_t> colours;
    std::vector<Vec4> palette;
    // Two ends per bond, at 2i and 2i + 1; the radius comes from w of the first.
    std::vector<Vec4> bondEnds;
    // Two slots per bond, one for each half.
    std::vector<std::uint8_t> bondColours;
    std::shared_ptr<const RibbonMesh> ribbon;
    std::int64_t atomCount = 0, bondCount = 0, ribbonTriangles = 0;
    int sphereInstance = -1, bondInstance = -1, ribbonInstance = -1;

    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Runs before the members are destroyed, so the Embree scene is released before the arrays it
    // points into.
    ~Scene() {
        if (handle) rtcReleaseScene(handle);
    }
};

namespace {

using Scene = RayTracedTierC::Scene;

// Nearest root of the sphere in (tnear, tfar): the entry, else the exit.
std::optional<float> sphereHit(Vec4 s, Vec3 o, Vec3 d, float tnear, float tfar) {
    const Vec3 oc = o - s.xyz();
    const float a = dot(d, d);
    const float b = dot(oc, d);
    const float c = dot(oc, oc) - s.w * s.w;
    // b is half the usual linear term, so the roots are (-b ± √disc) / a. A unit sphere at the
    // origin seen from (0, 0, -3) along +z has a = 1, b = -3, c = 8, disc = 1: entry at 2, exit at
    // 4.
    const float disc = b * b - a * c;
    if (!(disc >= 0) || !(a > 0)) return std::nullopt;
    const float root = std::sqrt(disc);
    for (float t : {(-b - root) / a, (-b + root) / a})
        if (t > tnear && t < tfar) return t;
    return std::nullopt;
}

// Nearest root of the open cylinder (no caps) between the two ends.
std::optional<float> cylinderHit(Vec4 endA, Vec4 endB, Vec3 o, Vec3 d, float tnear, float tfar) {
    const Vec3 axisVector = endB.xyz() - endA.xyz();
    const float length = std::max(norm(axisVector), 1e-6f);
    const Vec3 axis = axisVector / length;
    const Vec3 oa = o - endA.xyz();
    // Taking out the part along the axis leaves a circle problem in the plane across it. For ends
    // (0, 0, 0) and (0, 0, 2) with radius 0.5, a ray from (-3, 0, 1) along +x gives a = 1, b = -3,
    // c = 8.75 and enters at 2.5.
    const Vec3 dp = d - axis * dot(d, axis);
    const Vec3 op = oa - axis * dot(oa, axis);
    const float a = dot(dp, dp);
    const float b = dot(op, dp);
    const float c = dot(op, op) - endA.w * endA.w;
    const float disc = b * b - a * c;
    // A ray parallel to the axis has no crossing with the side wall.
    if (!(disc >= 0) || !(a > 1e-12f)) return std::nullopt;
    const float root = std::sqrt(disc);
    for (float t : {(-b - root) / a, (-b + root) / a}) {
        if (!(t > tnear && t < tfar)) continue;
        // The wall is infinite until here. When the entry lies past an end, the exit is tried,
        // which lets a ray through the open end hit the inner wall.
        const float along = dot(oa + d * t, axis);
        if (along >= 0 && along <= length) return t;
    }
    return std::nullopt;
}

template <class Hit>
void intersectN(const RTCIntersectFunctionNArguments* args, Hit hitOf) {
    RTCRayN* ray = RTCRayHitN_RayN(args->rayhit, args->N);
    RTCHitN* hit = RTCRayHitN_HitN(args->rayhit, args->N);
    for (unsigned i = 0; i < args->N; ++i) {
        // Embree passes packets of N rays and marks the active ones with -1; the others must stay
        // untouched.
        if (args->valid[i] != -1) continue;
        const Vec3 o{RTCRayN_org_x(ray, args->N, i), RTCRayN_org_y(ray, args->N, i), RTCRayN_org_z(ray, args->N, i)};
        const Vec3 d{RTCRayN_dir_x(ray, args->N, i), RTCRayN_dir_y(ray, args->N, i), RTCRayN_dir_z(ray, args->N, i)};
        const auto t = hitOf(o, d, RTCRayN_tnear(ray, args->N, i), RTCRayN_tfar(ray, args->N, i));
        if (!t) continue;
        // Accepting a hit means shortening tfar, so later primitives must be nearer to win.
        RTCRayN_tfar(ray, args->N, i) = *t;
        RTCHitN_u(hit, args->N, i) = 0;
        RTCHitN_v(hit, args->N, i) = 0;
        RTCHitN_Ng_x(hit, args->N, i) = 0;
        RTCHitN_Ng_y(hit, args->N, i) = 0;
        // Not the real normal: Tracer works out sphere and bond normals from the hit point.
        RTCHitN_Ng_z(hit, args->N, i) = 1;
        RTCHitN_primID(hit, args->N, i) = args->primID;
        RTCHitN_geomID(hit, args->N, i) = args->geomID;
        RTCHitN_instID(hit, args->N, i, 0) = args->context->instID[0];
    }
}

template <class Hit>
void occludedN(const RTCOccludedFunctionNArguments* args, Hit hitOf) {
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] != -1) continue;
        const Vec3 o{RTCRayN_org_x(args->ray, args->N, i), RTCRayN_org_y(args->ray, args->N, i),
                     RTCRayN_org_z(args->ray, args->N, i)};
        const Vec3 d{RTCRayN_dir_x(args->ray, args->N, i), RTCRayN_dir_y(args->ray, args->N, i),
                     RTCRayN_dir_z(args->ray, args->N, i)};
        // Embree takes a tfar of minus infinity as occluded; the shadow test in run looks for a
        // negative tfar.
        if (hitOf(o, d, RTCRayN_tnear(args->ray, args->N, i), RTCRayN_tfar(args->ray, args->N, i)))
            RTCRayN_tfar(args->ray, args->N, i) = -std::numeric_limits<float>::infinity();
    }
}

void sphereBounds(const RTCBoundsFunctionArguments* args) {
    const Vec4 s = static_cast<const Scene*>(args->geometryUserPtr)->spheres[args->primID];
    *args->bounds_o = {s.x - s.w, s.y - s.w, s.z - s.w, 0, s.x + s.w, s.y + s.w, s.z + s.w, 0};
}
void sphereIntersect(const RTCIntersectFunctionNArguments* args) {
    const Vec4 s = static_cast<const Scene*>(args->geometryUserPtr)->spheres[args->primID];
    intersectN(args, [&](Vec3 o, Vec3 d, float n, float f) { return sphereHit(s, o, d, n, f); });
}
void sphereOccluded(const RTCOccludedFunctionNArguments* args) {
    const Vec4 s = static_cast<const Scene*>(args->geometryUserPtr)->spheres[args->primID];
    occludedN(args, [&](Vec3 o, Vec3 d, float n, float f) { return sphereHit(s, o, d, n, f).has_value(); });
}

void bondBounds(const RTCBoundsFunctionArguments* args) {
    const auto* scene = static_cast<const Scene*>(args->geometryUserPtr);
    const Vec4 a = scene->bondEnds[2 * args->primID], b = scene->bondEnds[2 * args->primID + 1];
    // The box goes around both end balls, so it encloses the open cylinder. The radius is that of
    // the first end, as in cylinderHit.
    const float r = a.w;
    *args->bounds_o = {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::min(a.z, b.z) - r, 0,
                       std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, std::max(a.z, b.z) + r, 0};
}
void bondIntersect(const RTCIntersectFunctionNArguments* args) {
    const auto* scene = static_cast<const Scene*>(args->geometryUserPtr);
    const Vec4 a = scene->bondEnds[2 * args->primID], b = scene->bondEnds[2 * args->primID + 1];
    intersectN(args, [&](Vec3 o, Vec3 d, float n, float f) { return cylinderHit(a, b, o, d, n, f); });
}
void bondOccluded(const RTCOccludedFunctionNArguments* args) {
    const auto* scene = static_cast<const Scene*>(args->geometryUserPtr);
    const Vec4 a = scene->bondEnds[2 * args->primID], b = scene->bondEnds[2 * args->primID + 1];
    occludedN(args, [&](Vec3 o, Vec3 d, float n, float f) { return cylinderHit(a, b, o, d, n, f).has_value(); });
}

// Commits and attaches one geometry under its instance index; any Embree
// error on the way is an allocation failure.
void attach(RTCScene scene, RTCGeometry geometry, int instance) {
    rtcCommitGeometry(geometry);
    const unsigned id = static_cast<unsigned>(instance);
    // The geometry ID is forced to the instance index, because run compares hit.geomID with it.
    // The scene takes its own reference, so ours is dropped, and this happens before the error
    // check so that a throw does not leave it behind.
    rtcAttachGeometryByID(scene, geometry, id);
    rtcReleaseGeometry(geometry);
    if (rtcGetDeviceError(processDevice()) != RTC_ERROR_NONE) throw RayTraceError::allocation();
}

RTCGeometry userGeometry(Scene& scene, std::int64_t count, RTCBoundsFunction bounds, RTCIntersectFunctionN intersect,
                         RTCOccludedFunctionN occluded) {
    RTCGeometry geometry = rtcNewGeometry(processDevice(), RTC_GEOMETRY_TYPE_USER);
    if (!geometry) throw RayTraceError::allocation();
    rtcSetGeometryUserPrimitiveCount(geometry, static_cast<unsigned>(count));
    // A raw pointer, so the Scene must not move. It lives on the heap, and handing over its
    // shared_ptr in build leaves the address as it is.
    rtcSetGeometryUserData(geometry, &scene);
    rtcSetGeometryBoundsFunction(geometry, bounds, nullptr);
    rtcSetGeometryIntersectFunction(geometry, intersect);
    rtcSetGeometryOccludedFunction(geometry, occluded);
    return geometry;
}

} // namespace

RayTracedTierC::RayTracedTierC(const DeviceCaps& caps) {
    if (!caps.supportsRayTracing || !processDevice()) throw RayTraceError::unsupported();
}

RayTracedTierC::~RayTracedTierC() = default;

RayTracedTierC::Counts RayTracedTierC::build(std::span<const Vec4> positionRadius,
                                             std::span<const std::uint8_t> colourIndices,
                                             std::span<const Vec4> palette, std::shared_ptr<const RibbonMesh> ribbon,
                                             std::span<const Vec4> bonds,
                                             std::span<const std::uint8_t> bondColourIndices) {
    // Counts calls, including the ones that clear the scene or throw.
    ++buildCount_;
    const auto atomCount = std::int64_t(positionRadius.size());
    const auto bondCount = std::int64_t(bonds.size() / 2);
    const bool ribbonUsable = ribbon && ribbon->indexCount() >= 3 && ribbon->vertexCount() > 0;
    const std::int64_t ribbonTriangles = ribbonUsable ? ribbon->indexCount() / 3 : 0;
    // Nothing to trace is not an error: it clears the scene, after which isAvailable is false.
    if (atomCount == 0 && !ribbonUsable && bondCount == 0) {
        scene_.reset();
        return {};
    }

    // Everything is made into a fresh scene and swapped in only at the end, so
    // a throw anywhere leaves the previous scene as it was.
    std::shared_ptr<Scene> next;
    try {
        next = std::make_shared<Scene>();
        next->atomCount = atomCount;
        next->bondCount = bondCount;
        next->spheres.assign(positionRadius.begin(), positionRadius.end());
        next->colours.assign(colourIndices.begin(), colourIndices.end());
        if (std::int64_t(next->colours.size()) < atomCount) next->colours.resize(std::size_t(atomCount), 0);
        // Cut to what one byte can address, then filled with grey: 10 colours given leave 246 grey
        // entries.
        next->palette.assign(palette.begin(), palette.begin() + std::ptrdiff_t(std::min<std::size_t>(palette.size(), 256)));
        next->palette.resize(256, paddingGrey);
        if (bondCount > 0) {
            next->bondEnds.assign(bonds.begin(), bonds.begin() + 2 * bondCount);
            next->bondColours.assign(bondColourIndices.begin(), bondColourIndices.end());
            if (std::int64_t(next->bondColours.size()) < 2 * bondCount)
                next->bondColours.resize(std::size_t(2 * bondCount), 0);
        }
    } catch (const std::bad_alloc&) {
        throw RayTraceError::allocation();
    }

    next->handle = rtcNewScene(processDevice());
    if (!next->handle) throw RayTraceError::allocation();
    rtcSetSceneBuildQuality(next->handle, RTC_BUILD_QUALITY_HIGH);
    rtcSetSceneFlags(next->handle, RTC_SCENE_FLAG_ROBUST);

    int instances = 0;
    // Fails at a chosen instance as if memory had run out, before its geometry is made; scene_
    // still holds the old scene then.
    const auto refuse = [&](int instance) {
        if (faults_.refuseInstance == instance) throw RayTraceError::allocation();
    };
    if (atomCount > 0) {
        refuse(instances);
        // Indices count only the kinds present: atoms and a ribbon without bonds get 0 and 1, and
        // bondInstance stays -1.
        next->sphereInstance = instances++;
        attach(next->handle, userGeometry(*next, atomCount, sphereBounds, sphereIntersect, sphereOccluded),
               next->sphereInstance);
    }
    if (bondCount > 0) {
        refuse(instances);
        next->bondInstance = instances++;
        attach(next->handle, userGeometry(*next, bondCount, bondBounds, bondIntersect, bondOccluded),
               next->bondInstance);
    }
    if (ribbonUsable) {
        refuse(instances);
        RTCGeometry geometry = rtcNewGeometry(processDevice(), RTC_GEOMETRY_TYPE_TRIANGLE);
        if (!geometry) throw RayTraceError::allocation();
        // The cartoon is traced in place: the first three floats of each
        // 32-byte vertex, and the mesh's own index array.
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, ribbon->vertices().data(), 0,
                                   MeshVertex::bytes, std::size_t(ribbon->vertexCount()));
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, ribbon->indices().data(), 0,
                                   3 * sizeof(std::uint32_t), std::size_t(ribbonTriangles));
        next->ribbonInstance = instances++;
        next->ribbon = ribbon;
        next->ribbonTriangles = ribbonTriangles;
        attach(next->handle, geometry, next->ribbonInstance);
    }
    // Builds the search tree and calls the bounds functions, so the arrays must be filled by now
    // and not resized afterwards.
    rtcCommitScene(next->handle);
    if (rtcGetDeviceError(processDevice()) != RTC_ERROR_NONE) throw RayTraceError::allocation();

    scene_ = std::move(next);
    return {atomCount, ribbonTriangles, bondCount};
}

bool RayTracedTierC::isAvailable() const noexcept { return scene_ != nullptr; }
std::int64_t RayTracedTierC::atomCount() const noexcept { return scene_ ? scene_->atomCount : 0; }
std::int64_t RayTracedTierC::bondCount() const noexcept { return scene_ ? scene_->bondCount : 0; }
std::int64_t RayTracedTierC::ribbonTriangles() const noexcept { return scene_ ? scene_->ribbonTriangles : 0; }
int RayTracedTierC::sphereInstance() const noexcept { return scene_ ? scene_->sphereInstance : -1; }
int RayTracedTierC::bondInstance() const noexcept { return scene_ ? scene_->bondInstance : -1; }
int RayTracedTierC::ribbonInstance() const noexcept { return scene_ ? scene_->ribbonInstance : -1; }
// The view points into the scene and must not be kept across a build.
std::span<const Vec4> RayTracedTierC::palette() const noexcept {
    return scene_ ? std::span<const Vec4>(scene_->palette) : std::span<const Vec4>();
}

// MARK: sampling

std::uint32_t RayTracedTierC::whiteState(int x, int y, int width, std::uint32_t sampleIndex) {
    // Neighbouring pixels start from different states: x = 5, y = 2, width 100, sample 3 gives 205
    // × 9781 + 3 × 6271 + 1 = 2023919. Larger values wrap modulo 2^32.
    return (std::uint32_t(y) * std::uint32_t(width) + std::uint32_t(x)) * 9781u + sampleIndex * 6271u + 1u;
}

float RayTracedTierC::whiteDraw(std::uint32_t& state) {
    // A linear congruential step followed by a mixing step (PCG), since the low bits of the raw
    // state repeat quickly. The state is passed by reference, so the order of draws matters:
    // adding one shifts those after it in the pixel.
    state = state * 747796405u + 2891336453u;
    std::uint32_t r = ((state >> ((state >> 28) + 4u)) ^ state) * 277803737u;
    r = (r >> 22) ^ r;
    return float(r) / 4294967295.0f;
}

float RayTracedTierC::sequence(int x, int y, int width, int dimension, std::uint32_t sampleIndex) {
    static constexpr std::uint32_t steps[6] = {3859688306u, 3468523226u, 3117001274u,
                                               2801104767u, 2517223199u, 2262111973u};
    const std::uint32_t key = (std::uint32_t(y) * std::uint32_t(width) + std::uint32_t(x)) * 2654435761u + 12345u;
    std::uint32_t h = key + std::uint32_t(dimension) * 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // The hash gives the pixel and dimension a fixed offset; each sample then adds the same step
    // modulo 2^32, so successive samples go round [0, 1) in equal strides. dimension must be 0 to
    // 5.
    const std::uint32_t v = h + sampleIndex * steps[dimension];
    // 24 bits fit a float exactly, so the result stays below 1.
    return float(v >> 8) / 16777216.0f;
}

Vec3 RayTracedTierC::cosineDirection(Vec3 n, float u1, float u2) {
    // Uniform points on a disc, lifted onto the hemisphere, are cosine-weighted. u1 = 0 gives n
    // itself and u1 = 1 a direction in the surface, so a cap on u1 narrows the cone.
    const float r = std::sqrt(u1);
    const float a = 6.2831853f * u2;
    const Vec3 up = std::fabs(n.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 t = normalize(cross(up, n));
    const Vec3 b = cross(n, t);
    return normalize(t * (r * std::cos(a)) + b * (r * std::sin(a)) + n * std::sqrt(std::max(0.0f, 1.0f - u1)));
}

RayTracedTierC::LightShares RayTracedTierC::shares(Lighting lighting) {
    struct Row {
        float key, fill, rim, ambient, target;
    };
    // Rows are picked by case value, so their order must follow Lighting.
    static constexpr auto rows = perCase<Lighting, Row>({
        {1.0f, 0.45f, 0.3f, 0.25f, 1.45f},  // three point
        {0.6f, 0.6f, 0.0f, 0.5f, 1.45f},    // flat
        {0.5f, 0.2f, 1.0f, 0.2f, 1.45f},    // rim
        {1.2f, 0.08f, 0.5f, 0.05f, 1.45f},  // dramatic
        {0.0f, 0.0f, 0.0f, 1.0f, 1.0f},     // ambient only
    });
    const Row& row = rows[std::size_t(LightingCases::Value(lighting))];
    // Scales the row so its four lights add up to target. Three point sums to 2.0, so e = 1.45 /
    // 2.0 = 0.725 and the key becomes 0.725.
    const float e = row.target / (row.key + row.fill + row.rim + row.ambient);
    // Fill and ambient are split, 12% as a constant floor and 88% as light gathered by bounces:
    // for three point, 0.7 × 0.725 gives 0.0609 and 0.812. The division by 0.55 cancels the 0.55
    // that run puts into throughput at a bounce.
    return {row.key * e, row.rim * e, 0.12f * (row.fill + row.ambient) * e, 0.88f * (row.fill + row.ambient) * e / 0.55f};
}

Vec3 RayTracedTierC::keyDirection() {
    static const Vec3 direction = normalize(Vec3{0.5f, 0.7f, 0.65f});
    return direction;
}

Vec3 RayTracedTierC::worldDirection(Vec3 viewDirection, const Camera& camera) {
    return normalize(camera.orientation.act(viewDirection));
}

// MARK: trace

namespace {

// Constant for one trace and shared by its tasks. trace fills it by position, so a new member must
// go in at the same place there.
struct Uniforms {
    Mat4 inverseViewProjection;
    Vec3 eye;
    std::uint32_t sampleIndex;
    int bounces;
    bool boundaryAA;
    Vec3 light;
    bool centred;
    std::int32_t phase;
    bool softLamp;
    bool stratified;
    RayTracedTierC::LightShares shares;
    Vec3 rimLight;
    Vec3 background;
};

// Starts as a miss. normal.w is 0 for a miss, 1 for a hit and 2 for a hit on a triangle of mixed
// slots; albedo.w is the distance from the eye, or -1; direct.w holds the shadow share, described
// where run writes it.
struct Pixel {
    Vec3 radiance{0, 0, 0};
    Vec4 normal{0, 0, 0, 0};
    Vec4 albedo{0, 0, 0, -1};
    Vec4 direct{0, 0, 0, 2};
};

struct Tracer {
    const Scene& scene;
    const Uniforms& u;
    int width, height;

    Vec3 unproject(float nx, float ny, float depth) const {
        const Vec4 p = transform(u.inverseViewProjection, {nx, ny, depth, 1});
        return Vec3{p.x, p.y, p.z} / p.w;
    }

    float epsilon(float hitScale, float ndl) const {
        // The offset grows with the triangle's size and with the tilt, tan = sin / cos, capped at
        // 8. An edge of 0.4 gives 0.02 head-on and 0.4 × 0.05 × 9 = 0.18 at grazing light; spheres
        // and bonds pass 0 and get 0.001.
        const float slope = std::sqrt(std::max(0.0f, 1.0f - ndl * ndl)) / std::max(ndl, 0.05f);
        return std::max(0.001f, hitScale * 0.05f * (1.0f + std::min(slope, 8.0f)));
    }

    // Follows one path: the camera ray, then up to bounces - 1 diffuse rays, adding direct light
    // at each hit and stopping at the first miss. Only the camera ray fills normal, albedo and
    // direct.
    Pixel run(int x, int y) const {
        Pixel out;
        std::uint32_t white = RayTracedTierC::whiteState(x, y, width, u.sampleIndex);
        const auto dimension = [&](int d, std::uint32_t index) {
            return RayTracedTierC::sequence(x, y, width, d, index);
        };

        Vec2 jitter{0, 0};
        if (!u.centred) {
            if (u.stratified) {
                jitter = {dimension(0, u.sampleIndex) - 0.5f, dimension(1, u.sampleIndex) - 0.5f};
            } else {
                const float jx = RayTracedTierC::whiteDraw(white);
                jitter = {jx - 0.5f, RayTracedTierC::whiteDraw(white) - 0.5f};
            }
        }
        const float nx = (float(x) + 0.5f + jitter.x) / float(width) * 2.0f - 1.0f;
        const float ny = -((float(y) + 0.5f + jitter.y) / float(height) * 2.0f - 1.0f);
        Vec3 origin = unproject(nx, ny, 0);
        Vec3 direction = normalize(unproject(nx, ny, 1) - origin);

        Vec3 throughput{1, 1, 1};
        const int bounces = std::max(u.bounces, 1);
        // A phase of 0 to 3 lets one pixel of each 2 × 2 block bounce: pixel (3, 2) has number 1 +
        // 2 × 0 = 1. A negative phase lets them all.
        const bool doesBounces = u.phase < 0 || ((x & 1) + 2 * (y & 1)) == u.phase;
        const Vec3 lamp = normalize(u.light);

        for (int depth = 0; depth < bounces; ++depth) {
            if (depth > 0 && !doesBounces) break;
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            RTCRayHit rh{};
            rh.ray.org_x = origin.x, rh.ray.org_y = origin.y, rh.ray.org_z = origin.z;
            rh.ray.dir_x = direction.x, rh.ray.dir_y = direction.y, rh.ray.dir_z = direction.z;
            rh.ray.tnear = RayTracedTierC::minimumDistance;
            rh.ray.tfar = RayTracedTierC::maximumDistance;
            rh.ray.mask = 0xFFFFFFFFu;
            // Embree needs geomID invalid beforehand, since it leaves the field alone on a miss.
            rh.hit.geomID = invalidID;
            rh.hit.instID[0] = invalidID;
            rtcIntersect1(scene.handle, &context, &rh);

            if (rh.hit.geomID == invalidID) {
                // The background is only what the camera sees; a bounced ray that escapes brings
                // in the sky light instead.
                out.radiance = out.radiance + times(throughput, depth == 0 ? u.background : Vec3{u.shares.sky, u.shares.sky, u.shares.sky});
                if (depth == 0) {
                    out.normal = {0, 0, 0, 0};
                    out.albedo = {u.background.x, u.background.y, u.background.z, -1};
                    out.direct = {u.background.x, u.background.y, u.background.z, 2};
                }
                break;
            }
            const Vec3 p = origin + direction * rh.ray.tfar;
            const int instance = int(rh.hit.geomID);
            Vec3 n;
            std::optional<Vec3> geometric;
            float hitScale = 0;
            std::uint8_t slot = 0;
            bool twoColour = false;
            bool selected = false;

            if (instance == scene.ribbonInstance) {
                const auto& vertices = scene.ribbon->vertices();
                const auto& indices = scene.ribbon->indices();
                const MeshVertex& c0 = vertices[indices[3 * std::size_t(rh.hit.primID)]];
                const MeshVertex& c1 = vertices[indices[3 * std::size_t(rh.hit.primID) + 1]];
                const MeshVertex& c2 = vertices[indices[3 * std::size_t(rh.hit.primID) + 2]];
                const Vec3 p0{c0.x, c0.y, c0.z}, p1{c1.x, c1.y, c1.z}, p2{c2.x, c2.y, c2.z};
                const Vec3 w{1.0f - rh.hit.u - rh.hit.v, rh.hit.u, rh.hit.v};
                const Vec3 blend = Vec3{c0.nx, c0.ny, c0.nz} * w.x + Vec3{c1.nx, c1.ny, c1.nz} * w.y +
                                   Vec3{c2.nx, c2.ny, c2.nz} * w.z;
                const Vec3 across = cross(p1 - p0, p2 - p0);
                Vec3 facet = normalize(across);
                n = dot(blend, blend) <= 1e-12f ? facet : normalize(blend);
                hitScale = std::max({norm(p1 - p0), norm(p2 - p1), norm(p0 - p2)});
                // Here the shading normal points away from the viewer. If the facet, turned to the
                // same side as n, still faces the viewer, only the interpolation has overshot at
                // the silhouette, and n is bent back until its dot product with the ray is -0.001
                // before normalising. Otherwise the back of the ribbon is seen and n is flipped.
                if (dot(n, direction) > 0) {
                    if (dot(facet, n) < 0) facet = -1.0f * facet;
                    if (isFinite(facet) && dot(facet, direction) < 0)
                        n = normalize(n - direction * (dot(n, direction) + 0.001f));
                    else
                        n = -1.0f * n;
                }
                geometric = facet;

                const std::array<std::uint32_t, 3> slots = {std::min(std::uint32_t(c0.slot), 255u),
                                                            std::min(std::uint32_t(c1.slot), 255u),
                                                            std::min(std::uint32_t(c2.slot), 255u)};
                if (!u.boundaryAA) {
                    std::size_t heaviest = 0;
                    if (w.y > w[heaviest]) heaviest = 1;
                    if (w.z > w[heaviest]) heaviest = 2;
                    slot = std::uint8_t(slots[heaviest]);
                } else if (slots[0] == slots[1] && slots[1] == slots[2]) {
                    slot = std::uint8_t(slots[0]);
                } else {
                    slot = std::uint8_t(slots[boundaryChoice(slots, w, {0, 0, 0}, {0, 0, 0}, false).first]);
                    twoColour = true;
                }
                // An odd pick on the first corner means selected: 3 leaves 1, 2 leaves 0. The
                // depth test keeps the highlight out of bounced light.
                selected = depth == 0 && std::fmod(c0.pick, 2.0f) > 0.5f;
            } else if (instance == scene.bondInstance) {
                const Vec4 a = scene.bondEnds[2 * std::size_t(rh.hit.primID)];
                const Vec4 b = scene.bondEnds[2 * std::size_t(rh.hit.primID) + 1];
                const Vec3 axisVector = b.xyz() - a.xyz();
                const float length = std::max(norm(axisVector), 1e-6f);
                const Vec3 axis = axisVector / length;
                const float t = dot(p - a.xyz(), axis);
                n = normalize(p - (a.xyz() + axis * t));
                // The open end can show the inner wall, whose normal must face the ray.
                if (dot(n, direction) > 0) n = -1.0f * n;
                slot = scene.bondColours[2 * std::size_t(rh.hit.primID) + (t < length / 2 ? 0 : 1)];
            } else {
                const Vec4 s = scene.spheres[rh.hit.primID];
                n = normalize(p - s.xyz());
                slot = scene.colours[rh.hit.primID];
            }

            Vec3 albedo = scene.palette[slot].xyz();
            if (selected) {
                const float facing = std::fabs(dot(n, direction));
                const float rim = (1 - facing) * (1 - facing);
                const float luminance = 0.2126f * albedo.x + 0.7152f * albedo.y + 0.0722f * albedo.z;
                // Bright colours are darkened and dark ones lightened, by 10% facing the viewer
                // and up to 35% at the rim. The albedo output gets the tinted colour, but the
                // added glow goes only into radiance.
                albedo = mix(albedo, luminance > 0.5f ? Vec3{0, 0, 0} : Vec3{1, 1, 1}, 0.10f + 0.25f * rim);
                out.radiance = out.radiance + Vec3{0.25f, 0.85f, 1.0f} * (std::pow(1 - facing, 1.5f) * 1.35f);
            }
            if (depth == 0) {
                out.normal = {n.x, n.y, n.z, twoColour ? 2.0f : 1.0f};
                // Measured from the eye, as the ray itself starts on the near plane.
                out.albedo = {albedo.x, albedo.y, albedo.z, norm(p - u.eye)};
            }

            // The shadow ray towards a point of the lamp.
            float l1, l2;
            if (depth == 0 && u.stratified) {
                // A centred trace fixes the index at 0, so its lamp point does not change from one
                // sample to the next.
                const std::uint32_t index = u.centred ? 0u : u.sampleIndex;
                l1 = dimension(2, index);
                l2 = dimension(3, index);
            } else {
                l1 = RayTracedTierC::whiteDraw(white);
                l2 = RayTracedTierC::whiteDraw(white);
            }
            // Limiting u1 to 0.12 keeps the direction within asin(√0.12) ≈ 20° of the lamp; mixing
            // in 12% of it below leaves about 2.4°, a narrow penumbra.
            const Vec3 jittered = RayTracedTierC::cosineDirection(lamp, l1 * 0.12f, l2);
            Vec3 offsetNormal = geometric.value_or(n);
            // The flat normal lifts the origin off the real triangle; it must be on the same side
            // as n, or the ray would start behind the surface.
            if (dot(offsetNormal, n) < 0) offsetNormal = -1.0f * offsetNormal;
            const float ndl = std::max(dot(n, lamp), 0.0f);
            const float eps = epsilon(hitScale, ndl);
            const Vec3 shadowOrigin = p + offsetNormal * eps + n * 0.001f;
            const Vec3 shadowDirection =
                (u.centred && depth == 0 && !u.softLamp) ? lamp : normalize(mix(lamp, jittered, 0.12f));
            RTCRay shadow{};
            shadow.org_x = shadowOrigin.x, shadow.org_y = shadowOrigin.y, shadow.org_z = shadowOrigin.z;
            shadow.dir_x = shadowDirection.x, shadow.dir_y = shadowDirection.y, shadow.dir_z = shadowDirection.z;
            shadow.tnear = eps;
            shadow.tfar = RayTracedTierC::maximumDistance;
            shadow.mask = 0xFFFFFFFFu;
            RTCIntersectContext shadowContext;
            rtcInitIntersectContext(&shadowContext);
            rtcOccluded1(scene.handle, &shadowContext, &shadow);
            const bool blocked = shadow.tfar < 0;
            // Brightness uses the lamp's centre and the shadow ray decides visibility alone, so
            // jitter blurs shadow edges without changing the shading of unshadowed areas.
            const float lit = blocked ? 0.0f : ndl;

            const float rimLit = std::max(dot(n, u.rimLight), 0.0f) * u.shares.rim;
            const float shaded = u.shares.floor + u.shares.key * lit + rimLit;
            const Vec3 direct = albedo * shaded;
            if (depth == 0) {
                const float open = u.shares.floor + u.shares.key * ndl + rimLit;
                const float share = open > 1e-6f ? shaded / open : 1.0f;
                const Vec3 unshadowed = albedo * open;
                // direct stores the light without shadow, and w the part of it that remains: |w| -
                // 1 = shaded / open. Three point with ndl = 0.8, no rim light and the lamp blocked
                // gives 0.0609 / 0.6409 = 0.095, so w is 1.095, or -1.095 when the pixel is not in
                // the bouncing phase.
                out.direct = {unshadowed.x, unshadowed.y, unshadowed.z, (doesBounces ? 1.0f : -1.0f) * (1.0f + share)};
            }
            out.radiance = out.radiance + times(throughput, direct);
            // Comes after the addition, because direct already contains this surface's albedo.
            throughput = times(throughput, albedo * 0.55f);

            float b1, b2;
            if (depth == 0 && u.stratified) {
                b1 = dimension(4, u.sampleIndex);
                b2 = dimension(5, u.sampleIndex);
            } else {
                b1 = RayTracedTierC::whiteDraw(white);
                b2 = RayTracedTierC::whiteDraw(white);
            }
            // Cosine-weighted directions cancel the cosine against the probability, so no further
            // weight is needed.
            direction = RayTracedTierC::cosineDirection(n, b1, b2);
            origin = p + offsetNormal * epsilon(hitScale, std::max(dot(n, direction), 0.0f)) + n * 0.001f;
        }
        return out;
    }
};

void put(TracedImage* image, int x, int y, Vec4 v) {
    if (!image) return;
    float* p = &image->rgba[(std::size_t(y) * image->width + x) * 4];
    p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
}

} // namespace

bool RayTracedTierC::trace(TracedImage& picture, const TraceRequest& request, Outputs outputs, bool keepGuides) const {
    // Nothing to trace or a size not above 0 returns false and leaves the picture untouched.
    if (!scene_ || (scene_->atomCount == 0 && scene_->ribbonTriangles == 0 && scene_->bondCount == 0)) return false;
    const int width = picture.width, height = picture.height;
    if (width <= 0 || height <= 0) return false;

    const Camera& camera = request.camera;
    const float aspect = float(width) / float(std::max(height, 1));
    const LightRig rig(request.lighting);
    // The projection is taken without jitter, since run moves the ray within the pixel itself. A
    // seed, when given, replaces the sample index; the low 16 bits are kept, so 65537 acts as 1.
    Uniforms u{inverse(camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix()),
               camera.eye(),
               std::uint32_t(request.seed.value_or(request.sampleIndex)) & 0xFFFFu,
               request.bounces,
               boundaryAA,
               worldDirection(keyDirection(), camera),
               request.centred,
               request.indirectPhase,
               request.softLamp,
               request.sampler == Sampler::stratified,
               shares(request.lighting),
               worldDirection(rig.rim(), camera),
               request.background};

    // keepGuides leaves the given normal and albedo images as they are, while direct is still
    // written, though only when all three images are given.
    const bool writeGuides = outputs.normal && outputs.albedo && !keepGuides;
    const bool writeDirect = outputs.normal && outputs.albedo && outputs.direct;
    const Tracer tracer{*scene_, u, width, height};
    // Pixels write only their own values and draw from their own state, so the tiles can run in
    // any order with the same result.
    tbb::parallel_for(tbb::blocked_range2d<int>(0, height, 16, 0, width, 16), [&](const tbb::blocked_range2d<int>& r) {
        for (int y = r.rows().begin(); y < r.rows().end(); ++y)
            for (int x = r.cols().begin(); x < r.cols().end(); ++x) {
                const Pixel pixel = tracer.run(x, y);
                put(&picture, x, y, {pixel.radiance.x, pixel.radiance.y, pixel.radiance.z, 1});
                if (writeGuides) {
                    put(outputs.normal, x, y, pixel.normal);
                    put(outputs.albedo, x, y, pixel.albedo);
                }
                if (writeDirect) put(outputs.direct, x, y, pixel.direct);
            }
    });
    return true;
}

} // namespace quib
