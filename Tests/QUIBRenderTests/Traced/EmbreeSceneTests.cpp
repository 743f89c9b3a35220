/*
 * Builds one small Embree scene of spheres, a cylinder, triangles and an instance, then shoots
 * rays whose answers can be worked out by hand. PlainSphere and UprightCylinder supply the roots
 * of the curved kinds, so the expected distances rest on formulas written here. Scenes adds and
 * commits the geometry, rayDown makes the rays, and the tests trace them first singly and then as
 * a packet of four. The packet counters are static and outlive a test, so the packet test zeroes
 * them before it traces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "QUIBRender/Traced/EmbreeScene.hpp"

namespace quib {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// Entry roots in the ray's range, written plainly; `roots` counts the packets it answers.
struct PlainSphere {
    static constexpr EmbreeScene::Padding padding{};
    static inline int packets = 0;
    // The direction must have length 1, because the quadratic is solved with a leading factor of
    // 1. For the sphere (0, 0, -10, 1) and a ray from the origin along -z, b = -10, c = 99 and
    // disc = 1, so t = 10 - 1 = 9.
    static std::optional<float> hit(Vec4 s, Vec3 o, Vec3 d, float tnear, float tfar) {
        const Vec3 oc = o - s.xyz();
        const float b = dot(oc, d), c = dot(oc, oc) - s.w * s.w;
        const float disc = b * b - c;
        if (disc < 0) return std::nullopt;
        const float t = -b - std::sqrt(disc);
        if (!(t > tnear && t < tfar)) return std::nullopt;
        return t;
    }
    // Rays lie in blocks of n floats, one block a field: origin in 0 to 2, tnear in 3, direction
    // in 4 to 6, tfar in 8. With n = 4, lane 1 has its tfar at rays[33]. A miss is written as
    // infinity, so each lane gets a value.
    static void roots(Vec4 s, const float* rays, unsigned n, float* t) {
        ++packets;
        for (unsigned i = 0; i < n; ++i)
            t[i] = hit(s, {rays[i], rays[n + i], rays[2 * n + i]}, {rays[4 * n + i], rays[5 * n + i], rays[6 * n + i]},
                       rays[3 * n + i], rays[8 * n + i])
                       .value_or(inf);
    }
};

// Open cylinders whose axis is y, for rays along -z; `roots` counts the packets it answers.
struct UprightCylinder {
    static constexpr EmbreeScene::Padding padding{};
    static inline int packets = 0;
    static std::optional<float> hit(Vec4 a, Vec4 b, Vec3 o, Vec3 d, float tnear, float tfar) {
        const float dx = o.x - a.x;
        if (std::fabs(dx) > a.w || o.y < std::min(a.y, b.y) || o.y > std::max(a.y, b.y)) return std::nullopt;
        // The front wall stands sqrt(r² - dx²) nearer than the axis: radius 0.5 met head-on at
        // depth 10 gives 9.5. The check on dx above keeps the root's argument from going negative.
        const float t = (o.z - a.z - std::sqrt(a.w * a.w - dx * dx)) / -d.z;
        if (!(t > tnear && t < tfar)) return std::nullopt;
        return t;
    }
    static void roots(Vec4 a, Vec4 b, const float* rays, unsigned n, float* t) {
        ++packets;
        for (unsigned i = 0; i < n; ++i)
            t[i] = hit(a, b, {rays[i], rays[n + i], rays[2 * n + i]},
                       {rays[4 * n + i], rays[5 * n + i], rays[6 * n + i]}, rays[3 * n + i], rays[8 * n + i])
                       .value_or(inf);
    }
};

// Embree writes the hit distance into tfar, so an infinity still there afterwards means a miss.
// The IDs start invalid because a trace that finds nothing leaves them alone.
RTCRayHit rayDown(float x, float tfar = inf) {
    RTCRayHit rh{};
    rh.ray.org_x = x;
    rh.ray.dir_z = -1;
    rh.ray.tfar = tfar;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

// Two spheres, a cylinder and two triangles at z = -10, and an instance of
// the second triangle moved 3 along x, each met by a ray straight down -z.
struct Scenes {
    std::vector<Vec4> spheres{{-3, 0, -10, 1}, {0, 0, -10, 1}};
    std::vector<Vec4> cylinder{{3, -1, -10, 0.5f}, {3, 1, -10, 0.5f}};
    // x, y, z and a pad float, so the last vertex may be read 16 bytes wide.
    std::vector<float> vertices{5, -1, -10, 0, 7, -1, -10, 0, 6, 1, -10, 0, 5, 2, -10, 0};
    // At y = 0 the second triangle covers x from 5.5 to 6.5 and the first 5 to 5.5, so a ray at x
    // = 6 meets just the second: primitive 1 here, primitive 0 in the inner scene.
    std::vector<std::uint32_t> indices{0, 3, 2, 0, 1, 2};
    // Members are destroyed in reverse order, so outer goes before the inner scene it instances,
    // and both before the arrays above.
    EmbreeScene inner{{}};
    EmbreeScene outer{{}};
    unsigned sphereID, cylinderID, meshID, instanceID, innerMeshID;

    Scenes() {
        sphereID = outer.addSpheres<PlainSphere>(spheres);
        cylinderID = outer.addCylinders<UprightCylinder>(cylinder);
        meshID = outer.addTriangles(vertices.data(), 4 * sizeof(float), 4, indices);
        innerMeshID = inner.addTriangles(vertices.data(), 4 * sizeof(float), 4, std::span(indices).subspan(3));
        inner.commit();
        // The transform lists three basis columns and then the translation. Inner is committed
        // first, since outer's build needs its finished bounds.
        instanceID = outer.addInstance(inner, {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 0});
        outer.commit();
    }
};

TEST(EmbreeScene, EachKindReportsItsIDsAndDistanceAndOccludes) {
    Scenes s;
    EXPECT_EQ(s.sphereID, 0u);
    EXPECT_EQ(s.cylinderID, 1u);
    EXPECT_EQ(s.meshID, 2u);
    EXPECT_EQ(s.instanceID, 3u);
    struct Case {
        float x;
        unsigned geomID, primID, instID;
        float t;
    };
    // The instance is met at x = 6 + 3 = 9; its geomID counts within the inner scene, so instID
    // tells it apart. The ray at 1.5 passes between the sphere's edge at 1 and the cylinder's at
    // 2.5.
    const unsigned none = RTC_INVALID_GEOMETRY_ID;
    const Case cases[] = {
        {0, s.sphereID, 1, none, 9}, {3, s.cylinderID, 0, none, 9.5f},
        {6, s.meshID, 1, none, 10},  {9, s.innerMeshID, 0, s.instanceID, 10},
        {1.5f, none, 0, none, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh = rayDown(c.x);
        rtcIntersect1(s.outer.handle(), &context, &rh);
        EXPECT_EQ(rh.hit.geomID, c.geomID);
        EXPECT_EQ(rh.hit.instID[0], c.instID);
        EXPECT_FLOAT_EQ(rh.ray.tfar, c.t);
        if (c.geomID == none) continue;
        EXPECT_EQ(rh.hit.primID, c.primID);

        // A shadow ray stopping short of the hit passes; one reaching it is blocked.
        RTCRay shortRay = rayDown(c.x, c.t - 0.25f).ray, longRay = rayDown(c.x).ray;
        // An occlusion query marks a blocked ray by setting tfar to minus infinity and otherwise
        // leaves tfar as it was.
        rtcOccluded1(s.outer.handle(), &context, &shortRay);
        rtcOccluded1(s.outer.handle(), &context, &longRay);
        EXPECT_EQ(shortRay.tfar, c.t - 0.25f);
        EXPECT_EQ(longRay.tfar, -inf);
    }
}

TEST(EmbreeScene, PacketsTakeTheKindsRootsAndLeaveInvalidLanes) {
    Scenes s;
    alignas(16) RTCRayHit4 rh{};
    // Here -1 turns a lane on and 0 turns it off. Lane 1 aims at the same sphere as lane 0, so its
    // untouched result comes from the mask and not from a miss.
    alignas(16) const int valid[4] = {-1, 0, -1, -1};
    const float xs[4] = {0, 0, 3, 1.5f};
    for (int k = 0; k < 4; ++k) {
        const RTCRayHit one = rayDown(xs[k]);
        rh.ray.org_x[k] = one.ray.org_x;
        rh.ray.dir_z[k] = one.ray.dir_z;
        rh.ray.tfar[k] = one.ray.tfar;
        rh.ray.mask[k] = one.ray.mask;
        rh.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
        rh.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
    }
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    PlainSphere::packets = 0;
    UprightCylinder::packets = 0;
    rtcIntersect4(valid, s.outer.handle(), &context, &rh);
    EXPECT_GT(PlainSphere::packets, 0);
    EXPECT_GT(UprightCylinder::packets, 0);
    const unsigned geomIDs[4] = {s.sphereID, RTC_INVALID_GEOMETRY_ID, s.cylinderID, RTC_INVALID_GEOMETRY_ID};
    const unsigned primIDs[4] = {1, 0, 0, 0};
    const float ts[4] = {9, inf, 9.5f, inf};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rh.hit.geomID[k], geomIDs[k]);
        EXPECT_FLOAT_EQ(rh.ray.tfar[k], ts[k]);
        if (geomIDs[k] != RTC_INVALID_GEOMETRY_ID) {
            EXPECT_EQ(rh.hit.primID[k], primIDs[k]);
        }
    }
}

} // namespace
} // namespace quib
