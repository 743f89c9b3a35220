#pragma once

// One Embree scene over the renderer's arrays, for both the CPU still and the traced tier.
//
// It holds the process's device, the scene's lifetime, spheres and open cylinders as user geometry with
// their ray callbacks, shared triangle meshes and instances of another scene.

#include <embree3/rtcore.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "QUIBCore/Error.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

// Embree refused a scene, a geometry or a build; each caller says so in its own error.
class EmbreeError : public Error {
public:
    EmbreeError() : Error("Embree could not make the scene") {}
};

// Each caller keeps its own roots for spheres and cylinders (a raster shader's entry root is not a path tracer's
// nearest root in range), so a kind of primitive is a policy type:
//
//   static constexpr EmbreeScene::Padding padding;   how far each box reaches past the surface
//   static std::optional<float> hit(primitive..., Vec3 origin, Vec3 direction, float tnear, float tfar);
//                                                    the distance the ray takes, strictly inside (tnear, tfar)
//   static void roots(Vec4 sphere, const float* rays, unsigned n, float* t);   optional, for spheres
//   static void roots(Vec4 endA, Vec4 endB, const float* rays, unsigned n, float* t);   optional, for cylinders
//   static constexpr std::size_t stride;             optional, for cylinders: Vec4s per cylinder (2 unless given),
//                                                    the ends first and then what the kind works out once
//   static void roots(const Vec4* cylinder, const float* rays, unsigned n, float* t);   optional, with a stride
//
// where a sphere is (centre, radius) and a cylinder the two ends, its radius in the first end's w. `roots` answers
// a packet of up to 16 rays at once (the RTCRayN fields, n floats each; +inf for a miss) with the same values as
// `hit`. A hit leaves u = v = 0, the normal +z, the primitive, geometry and instance IDs; an occluded ray gets
// tfar = -inf.
//
// Geometry IDs are given in the order of adding, from 0. The arrays are read in place: they must stay where they
// are while the scene lives. Every call that Embree refuses throws EmbreeError.
class EmbreeScene {
public:
    struct Build {
        RTCBuildQuality quality = RTC_BUILD_QUALITY_MEDIUM;
        RTCSceneFlags flags = RTC_SCENE_FLAG_NONE;
    };

    // A box is the primitive's reach widened by radius × scale + margin, for roots that land just outside it.
    struct Padding {
        float scale = 1, margin = 0;
    };

    // The process's one device: made on first use, never released; null when Embree cannot start.
    static RTCDevice device();

    explicit EmbreeScene(Build build);
    ~EmbreeScene();
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;

    RTCScene handle() const noexcept { return handle_; }

    template <class Kind>
    unsigned addSpheres(std::span<const Vec4> centreRadius) {
        return addUser(centreRadius.size(), centreRadius.data(), sphereBounds<Kind>, sphereIntersect<Kind>,
                       sphereOccluded<Kind>);
    }
    // Two ends per cylinder, or the kind's stride of Vec4s starting with them.
    template <class Kind>
    unsigned addCylinders(std::span<const Vec4> ends) {
        return addUser(ends.size() / cylinderStride<Kind>, ends.data(), cylinderBounds<Kind>, cylinderIntersect<Kind>,
                       cylinderOccluded<Kind>);
    }
    // Positions are the first three floats of each `stride` bytes; Embree may read 16 bytes from the last one, so
    // the buffer must hold 4 bytes past its third float. Three indices per triangle.
    unsigned addTriangles(const void* vertices, std::size_t stride, std::size_t vertexCount,
                          std::span<const std::uint32_t> indices);
    // Spheres Embree meets itself, (centre, radius) each: its nearest root in
    // the ray's range, entry or exit, with the outward normal as Ng.
    unsigned addPointSpheres(std::span<const Vec4> centreRadius);
    // The committed `scene`, placed by a 3 × 4 column-major transform; `scene` must outlive this one.
    unsigned addInstance(const EmbreeScene& scene, const std::array<float, 12>& columns);

    void commit();

private:
    static constexpr unsigned widestPacket = 16;
    static constexpr float miss = std::numeric_limits<float>::infinity();

    unsigned addUser(std::size_t count, const void* data, RTCBoundsFunction bounds, RTCIntersectFunctionN intersect,
                     RTCOccludedFunctionN occluded);
    unsigned attach(RTCGeometry geometry);

    static void record(const RTCIntersectFunctionNArguments* args, RTCRayN* ray, RTCHitN* hit, unsigned i, float t) {
        const unsigned n = args->N;
        RTCRayN_tfar(ray, n, i) = t;
        RTCHitN_u(hit, n, i) = 0;
        RTCHitN_v(hit, n, i) = 0;
        RTCHitN_Ng_x(hit, n, i) = 0;
        RTCHitN_Ng_y(hit, n, i) = 0;
        RTCHitN_Ng_z(hit, n, i) = 1;
        RTCHitN_primID(hit, n, i) = args->primID;
        RTCHitN_geomID(hit, n, i) = args->geomID;
        RTCHitN_instID(hit, n, i, 0) = args->context->instID[0];
    }

    template <class Hit>
    static void intersectLanes(const RTCIntersectFunctionNArguments* args, Hit hitOf) {
        const unsigned n = args->N;
        RTCRayN* ray = RTCRayHitN_RayN(args->rayhit, n);
        RTCHitN* hit = RTCRayHitN_HitN(args->rayhit, n);
        for (unsigned i = 0; i < n; ++i) {
            if (args->valid[i] != -1) continue;
            const Vec3 o{RTCRayN_org_x(ray, n, i), RTCRayN_org_y(ray, n, i), RTCRayN_org_z(ray, n, i)};
            const Vec3 d{RTCRayN_dir_x(ray, n, i), RTCRayN_dir_y(ray, n, i), RTCRayN_dir_z(ray, n, i)};
            if (const std::optional<float> t = hitOf(o, d, RTCRayN_tnear(ray, n, i), RTCRayN_tfar(ray, n, i)))
                record(args, ray, hit, i, *t);
        }
    }

    template <class Hit>
    static void occludeLanes(const RTCOccludedFunctionNArguments* args, Hit hitOf) {
        const unsigned n = args->N;
        for (unsigned i = 0; i < n; ++i) {
            if (args->valid[i] != -1) continue;
            const Vec3 o{RTCRayN_org_x(args->ray, n, i), RTCRayN_org_y(args->ray, n, i),
                         RTCRayN_org_z(args->ray, n, i)};
            const Vec3 d{RTCRayN_dir_x(args->ray, n, i), RTCRayN_dir_y(args->ray, n, i),
                         RTCRayN_dir_z(args->ray, n, i)};
            if (hitOf(o, d, RTCRayN_tnear(args->ray, n, i), RTCRayN_tfar(args->ray, n, i)))
                RTCRayN_tfar(args->ray, n, i) = -miss;
        }
    }

    template <class Kind>
    static constexpr bool answersPackets = requires(Vec4 s, const float* rays, unsigned n, float* t) {
        Kind::roots(s, rays, n, t);
    };

    template <class Kind>
    static void sphereBounds(const RTCBoundsFunctionArguments* args) {
        const Vec4 s = static_cast<const Vec4*>(args->geometryUserPtr)[args->primID];
        const float r = s.w * Kind::padding.scale + Kind::padding.margin;
        *args->bounds_o = {s.x - r, s.y - r, s.z - r, 0, s.x + r, s.y + r, s.z + r, 0};
    }
    template <class Kind>
    static void sphereIntersect(const RTCIntersectFunctionNArguments* args) {
        const Vec4 s = static_cast<const Vec4*>(args->geometryUserPtr)[args->primID];
        if constexpr (answersPackets<Kind>) {
            if (args->N <= widestPacket) {
                RTCRayN* ray = RTCRayHitN_RayN(args->rayhit, args->N);
                RTCHitN* hit = RTCRayHitN_HitN(args->rayhit, args->N);
                float t[widestPacket];
                Kind::roots(s, reinterpret_cast<const float*>(ray), args->N, t);
                for (unsigned i = 0; i < args->N; ++i)
                    if (args->valid[i] == -1 && t[i] < miss) record(args, ray, hit, i, t[i]);
                return;
            }
        }
        intersectLanes(args, [&](Vec3 o, Vec3 d, float tnear, float tfar) { return Kind::hit(s, o, d, tnear, tfar); });
    }
    template <class Kind>
    static void sphereOccluded(const RTCOccludedFunctionNArguments* args) {
        const Vec4 s = static_cast<const Vec4*>(args->geometryUserPtr)[args->primID];
        if constexpr (answersPackets<Kind>) {
            if (args->N <= widestPacket) {
                float t[widestPacket];
                Kind::roots(s, reinterpret_cast<const float*>(args->ray), args->N, t);
                for (unsigned i = 0; i < args->N; ++i)
                    if (args->valid[i] == -1 && t[i] < miss) RTCRayN_tfar(args->ray, args->N, i) = -miss;
                return;
            }
        }
        occludeLanes(
            args, [&](Vec3 o, Vec3 d, float tnear, float tfar) { return Kind::hit(s, o, d, tnear, tfar).has_value(); });
    }

    template <class Kind>
    static constexpr bool answersCylinderPackets = requires(Vec4 a, const float* rays, unsigned n, float* t) {
        Kind::roots(a, a, rays, n, t);
    };
    template <class Kind>
    static constexpr bool answersFramedPackets = requires(const Vec4* c, const float* rays, unsigned n, float* t) {
        Kind::roots(c, rays, n, t);
    };
    template <class Kind>
    static constexpr std::size_t cylinderStride = [] {
        if constexpr (requires { Kind::stride; })
            return std::size_t(Kind::stride);
        else
            return std::size_t(2);
    }();
    // The packet's roots from the kind's own call: false when it has none for packets.
    template <class Kind>
    static bool cylinderPacket(const Vec4* cylinder, const float* rays, unsigned n, float* t) {
        if constexpr (answersFramedPackets<Kind>) {
            Kind::roots(cylinder, rays, n, t);
            return true;
        } else if constexpr (answersCylinderPackets<Kind>) {
            Kind::roots(cylinder[0], cylinder[1], rays, n, t);
            return true;
        } else {
            return false;
        }
    }

    template <class Kind>
    static void cylinderBounds(const RTCBoundsFunctionArguments* args) {
        const Vec4* ends = static_cast<const Vec4*>(args->geometryUserPtr) + cylinderStride<Kind> * args->primID;
        const Vec4 a = ends[0], b = ends[1];
        const float r = a.w * Kind::padding.scale + Kind::padding.margin;
        *args->bounds_o = {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::min(a.z, b.z) - r, 0,
                           std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, std::max(a.z, b.z) + r, 0};
    }
    template <class Kind>
    static void cylinderIntersect(const RTCIntersectFunctionNArguments* args) {
        const Vec4* ends = static_cast<const Vec4*>(args->geometryUserPtr) + cylinderStride<Kind> * args->primID;
        const Vec4 a = ends[0], b = ends[1];
        if (args->N <= widestPacket) {
            RTCRayN* ray = RTCRayHitN_RayN(args->rayhit, args->N);
            RTCHitN* hit = RTCRayHitN_HitN(args->rayhit, args->N);
            float t[widestPacket];
            if (cylinderPacket<Kind>(ends, reinterpret_cast<const float*>(ray), args->N, t)) {
                for (unsigned i = 0; i < args->N; ++i)
                    if (args->valid[i] == -1 && t[i] < miss) record(args, ray, hit, i, t[i]);
                return;
            }
        }
        intersectLanes(args,
                       [&](Vec3 o, Vec3 d, float tnear, float tfar) { return Kind::hit(a, b, o, d, tnear, tfar); });
    }
    template <class Kind>
    static void cylinderOccluded(const RTCOccludedFunctionNArguments* args) {
        const Vec4* ends = static_cast<const Vec4*>(args->geometryUserPtr) + cylinderStride<Kind> * args->primID;
        const Vec4 a = ends[0], b = ends[1];
        if (args->N <= widestPacket) {
            float t[widestPacket];
            if (cylinderPacket<Kind>(ends, reinterpret_cast<const float*>(args->ray), args->N, t)) {
                for (unsigned i = 0; i < args->N; ++i)
                    if (args->valid[i] == -1 && t[i] < miss) RTCRayN_tfar(args->ray, args->N, i) = -miss;
                return;
            }
        }
        occludeLanes(args, [&](Vec3 o, Vec3 d, float tnear, float tfar) {
            return Kind::hit(a, b, o, d, tnear, tfar).has_value();
        });
    }

    RTCScene handle_ = nullptr;
};

} // namespace quib
