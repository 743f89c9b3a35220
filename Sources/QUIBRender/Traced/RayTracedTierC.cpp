#include "QUIBRender/Traced/RayTracedTierC.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "QUIBRender/Geometry/BoundaryChoice.hpp"
#include "QUIBRender/Traced/EmbreeScene.hpp"
#include "QUIBRender/Traced/RayTracedScene.hpp"
#include "QUIBRender/Traced/ReuseMaths.hpp"
#include "QUIBRender/Traced/VectorLanes.hpp"
#include "QUIBStyle/Look/LightRig.hpp"

namespace quib {

namespace {

constexpr Vec4 paddingGrey{0.7f, 0.71f, 0.74f, 1.0f};
constexpr unsigned invalidID = RTC_INVALID_GEOMETRY_ID;

Vec3 times(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }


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
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out.columns[c][std::size_t(r)] = float(inv[c * 4 + r] / det);
    return out;
}

} // namespace

namespace {

using TracedScene = RayTracedTierC::Scene;

// Nearest root of the sphere in (tnear, tfar): the entry, else the exit.
std::optional<float> sphereHit(Vec4 s, Vec3 o, Vec3 d, float tnear, float tfar) {
    const Vec3 oc = o - s.xyz();
    const float a = dot(d, d);
    const float b = dot(oc, d);
    const float c = dot(oc, oc) - s.w * s.w;
    const float disc = b * b - a * c;
    if (!(disc >= 0) || !(a > 0)) return std::nullopt;
    const float root = std::sqrt(disc);
    for (float t : {(-b - root) / a, (-b + root) / a})
        if (t > tnear && t < tfar) return t;
    return std::nullopt;
}

// Whether a bond's far end is round-capped (it is no atom, so no sphere covers it).
bool tracedBondCapped(Vec4 endB) { return endB.w > 0.5f; }

#if defined(__SSE2__)
// Four lanes of a packet's rays from lane i (`rays` as RTCRayN, n floats a
// field): the origins less a centre (cx, cy, cz), the directions and the range.
struct FourRays {
    __m128 ox, oy, oz, tnear, dx, dy, dz, tfar;
    FourRays(const float* rays, unsigned n, unsigned i, __m128 cx, __m128 cy, __m128 cz)
        : ox(_mm_sub_ps(_mm_loadu_ps(rays + i), cx)), oy(_mm_sub_ps(_mm_loadu_ps(rays + n + i), cy)),
          oz(_mm_sub_ps(_mm_loadu_ps(rays + 2 * n + i), cz)), tnear(_mm_loadu_ps(rays + 3 * n + i)),
          dx(_mm_loadu_ps(rays + 4 * n + i)), dy(_mm_loadu_ps(rays + 5 * n + i)), dz(_mm_loadu_ps(rays + 6 * n + i)),
          tfar(_mm_loadu_ps(rays + 8 * n + i)) {}
};

// The nearest of two roots per lane: t0 where in0 holds, else t1 where in1
// holds, else +inf; +inf too where the roots are not real.
__m128 nearestRoot(__m128 t0, __m128 in0, __m128 t1, __m128 in1, __m128 real) {
    const __m128 miss = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 second = _mm_or_ps(_mm_and_ps(in1, t1), _mm_andnot_ps(in1, miss));
    const __m128 nearest = _mm_or_ps(_mm_and_ps(in0, t0), _mm_andnot_ps(in0, second));
    return _mm_or_ps(_mm_and_ps(real, nearest), _mm_andnot_ps(real, miss));
}
#endif

// A cylinder's axis, worked out once for every ray a packet meets it with.
struct CylinderAxis {
    Vec3 axis;
    float length;
    explicit CylinderAxis(Vec4 endA, Vec4 endB) {
        const Vec3 axisVector = endB.xyz() - endA.xyz();
        length = std::max(norm(axisVector), 1e-6f);
        axis = axisVector / length;
    }
    // As kept in a bond's frame: the axis, the length in w.
    explicit CylinderAxis(Vec4 kept) : axis(kept.xyz()), length(kept.w) {}
    Vec4 kept() const { return {axis.x, axis.y, axis.z, length}; }
};

// Nearest root of the cylinder between the two ends: open at a, where the
// atom's sphere covers it, and at b unless b is capped, when the half-sphere
// past b closes it.
std::optional<float> cylinderHit(Vec4 endA, Vec4 endB, const CylinderAxis& frame, Vec3 o, Vec3 d, float tnear,
                                 float tfar) {
    const Vec3 axis = frame.axis;
    const float length = frame.length;
    const Vec3 oa = o - endA.xyz();
    const float dAlong = dot(d, axis), oAlong = dot(oa, axis);
    std::optional<float> side;
    const Vec3 dp = d - axis * dAlong;
    const Vec3 op = oa - axis * oAlong;
    const float a = dot(dp, dp);
    const float b = dot(op, dp);
    const float c = dot(op, op) - endA.w * endA.w;
    const float disc = b * b - a * c;
    if (disc >= 0 && a > 1e-12f) {
        const float root = std::sqrt(disc);
        for (float t : {(-b - root) / a, (-b + root) / a}) {
            if (!(t > tnear && t < tfar)) continue;
            const float along = oAlong + dAlong * t;
            if (along >= 0 && along <= length) {
                side = t;
                break;
            }
        }
    }
    if (!tracedBondCapped(endB)) return side;
    // The cap's roots before the side's, past b only.
    const Vec3 ob = o - endB.xyz();
    const float ca = dot(d, d), cb = dot(ob, d), cc = dot(ob, ob) - endA.w * endA.w;
    const float capDisc = cb * cb - ca * cc;
    if (!(capDisc >= 0) || !(ca > 0)) return side;
    const float capRoot = std::sqrt(capDisc);
    for (float t : {(-cb - capRoot) / ca, (-cb + capRoot) / ca}) {
        if (!(t > tnear && t < side.value_or(tfar))) continue;
        if (dot(ob + d * t, axis) >= 0) return t;
    }
    return side;
}

std::optional<float> cylinderHit(Vec4 endA, Vec4 endB, Vec3 o, Vec3 d, float tnear, float tfar) {
    return cylinderHit(endA, endB, CylinderAxis(endA, endB), o, d, tnear, tfar);
}

#if defined(__SSE2__)
// cylinderHit's steps on eight lanes, for packets of eight where the
// processor has AVX2: the same operations in the same order (no fused
// multiply-adds), so the same values.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 dot3Wide(__m256 x0, __m256 y0, __m256 z0, __m256 x1,
                                                                   __m256 y1, __m256 z1) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x0, x1), _mm256_mul_ps(y0, y1)), _mm256_mul_ps(z0, z1));
}
// Where a root lies in the ray's range and along the cylinder.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 acceptedWide(__m256 at, __m256 tnear, __m256 tfar,
                                                                       __m256 oAlong, __m256 dAlong, __m256 length) {
    const __m256 along = _mm256_add_ps(oAlong, _mm256_mul_ps(dAlong, at));
    const __m256 zero = _mm256_setzero_ps();
    return _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(at, tnear, _CMP_GT_OQ), _mm256_cmp_ps(at, tfar, _CMP_LT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(along, zero, _CMP_GE_OQ), _mm256_cmp_ps(along, length, _CMP_LE_OQ)));
}
[[gnu::target("avx2")]] void cylinderRootsWide(const CylinderAxis& frame, Vec4 endA, const float* rays, unsigned n,
                                               float* t) {
    const __m256 ax = _mm256_set1_ps(frame.axis.x), ay = _mm256_set1_ps(frame.axis.y),
                 az = _mm256_set1_ps(frame.axis.z);
    const __m256 px = _mm256_set1_ps(endA.x), py = _mm256_set1_ps(endA.y), pz = _mm256_set1_ps(endA.z);
    const __m256 rr = _mm256_set1_ps(endA.w * endA.w), zero = _mm256_setzero_ps(), tiny = _mm256_set1_ps(1e-12f);
    const __m256 length = _mm256_set1_ps(frame.length);
    const __m256 sign = _mm256_set1_ps(-0.0f), miss = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    for (unsigned i = 0; i < n; i += 8) {
        const __m256 ox = _mm256_sub_ps(_mm256_loadu_ps(rays + i), px),
                     oy = _mm256_sub_ps(_mm256_loadu_ps(rays + n + i), py),
                     oz = _mm256_sub_ps(_mm256_loadu_ps(rays + 2 * n + i), pz);
        const __m256 tnear = _mm256_loadu_ps(rays + 3 * n + i), dx = _mm256_loadu_ps(rays + 4 * n + i),
                     dy = _mm256_loadu_ps(rays + 5 * n + i), dz = _mm256_loadu_ps(rays + 6 * n + i),
                     tfar = _mm256_loadu_ps(rays + 8 * n + i);
        const __m256 dAlong = dot3Wide(dx, dy, dz, ax, ay, az), oAlong = dot3Wide(ox, oy, oz, ax, ay, az);
        const __m256 dpx = _mm256_sub_ps(dx, _mm256_mul_ps(ax, dAlong)),
                     dpy = _mm256_sub_ps(dy, _mm256_mul_ps(ay, dAlong)),
                     dpz = _mm256_sub_ps(dz, _mm256_mul_ps(az, dAlong));
        const __m256 opx = _mm256_sub_ps(ox, _mm256_mul_ps(ax, oAlong)),
                     opy = _mm256_sub_ps(oy, _mm256_mul_ps(ay, oAlong)),
                     opz = _mm256_sub_ps(oz, _mm256_mul_ps(az, oAlong));
        const __m256 a = dot3Wide(dpx, dpy, dpz, dpx, dpy, dpz);
        const __m256 b = dot3Wide(opx, opy, opz, dpx, dpy, dpz);
        const __m256 c = _mm256_sub_ps(dot3Wide(opx, opy, opz, opx, opy, opz), rr);
        const __m256 disc = _mm256_sub_ps(_mm256_mul_ps(b, b), _mm256_mul_ps(a, c));
        const __m256 real = _mm256_and_ps(_mm256_cmp_ps(disc, zero, _CMP_GE_OQ), _mm256_cmp_ps(a, tiny, _CMP_GT_OQ));
        if (_mm256_movemask_ps(real) == 0) {
            _mm256_storeu_ps(t + i, miss);
            continue;
        }
        const __m256 root = _mm256_sqrt_ps(_mm256_and_ps(real, disc));
        const __m256 minusB = _mm256_xor_ps(b, sign);
        const __m256 t0 = _mm256_div_ps(_mm256_sub_ps(minusB, root), a);
        const __m256 t1 = _mm256_div_ps(_mm256_add_ps(minusB, root), a);
        const __m256 in0 = acceptedWide(t0, tnear, tfar, oAlong, dAlong, length),
                     in1 = acceptedWide(t1, tnear, tfar, oAlong, dAlong, length);
        const __m256 second = _mm256_blendv_ps(miss, t1, in1);
        const __m256 nearest = _mm256_blendv_ps(second, t0, in0);
        _mm256_storeu_ps(t + i, _mm256_blendv_ps(miss, nearest, real));
    }
}
#endif

// cylinderHit for the n rays of a packet, as sphereRoots is for spheres: the
// same float operations in the same order, eight lanes side by side where
// the processor has AVX2 (the packets it traces are of eight). A capped
// cylinder (rare: a bond to an atom not drawn) is met lane by lane.
void cylinderRoots(Vec4 endA, Vec4 endB, const CylinderAxis& frame, const float* rays, unsigned n, float* t) {
    unsigned i = 0;
#if defined(__SSE2__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && n % 8 == 0 && !tracedBondCapped(endB)) {
        cylinderRootsWide(frame, endA, rays, n, t);
        return;
    }
#endif
    for (; i < n; ++i) {
        const Vec3 o{rays[i], rays[n + i], rays[2 * n + i]};
        const Vec3 d{rays[4 * n + i], rays[5 * n + i], rays[6 * n + i]};
        t[i] = cylinderHit(endA, endB, frame, o, d, rays[3 * n + i], rays[8 * n + i])
                   .value_or(std::numeric_limits<float>::infinity());
    }
}

// sphereHit for the n rays of a packet at once, lane by lane in the same
// float operations in the same order (so the same values), four lanes side
// by side where the processor has SSE: `t` gets the nearest root in
// (tnear, tfar), or +inf where the ray misses. `rays` is the packet's
// RTCRayN, n floats per field: origin x, y, z, tnear, direction x, y, z,
// time, tfar.
void sphereRoots(Vec4 s, const float* rays, unsigned n, float* t) {
    unsigned i = 0;
#if defined(__SSE2__)
    if (n % 4 == 0) {
        const __m128 sx = _mm_set1_ps(s.x), sy = _mm_set1_ps(s.y), sz = _mm_set1_ps(s.z);
        const __m128 rr = _mm_set1_ps(s.w * s.w), zero = _mm_setzero_ps();
        const __m128 sign = _mm_set1_ps(-0.0f);
        for (; i < n; i += 4) {
            const FourRays r(rays, n, i, sx, sy, sz);
            const __m128 ox = r.ox, oy = r.oy, oz = r.oz, tnear = r.tnear;
            const __m128 dx = r.dx, dy = r.dy, dz = r.dz, tfar = r.tfar;
            const __m128 a = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 b = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, dx), _mm_mul_ps(oy, dy)), _mm_mul_ps(oz, dz));
            const __m128 c =
                _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz)), rr);
            const __m128 disc = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(a, c));
            const __m128 real = _mm_and_ps(_mm_cmpge_ps(disc, zero), _mm_cmpgt_ps(a, zero));
            const __m128 root = _mm_sqrt_ps(_mm_and_ps(real, disc));
            const __m128 minusB = _mm_xor_ps(b, sign);
            const __m128 t0 = _mm_div_ps(_mm_sub_ps(minusB, root), a);
            const __m128 t1 = _mm_div_ps(_mm_add_ps(minusB, root), a);
            const __m128 in0 = _mm_and_ps(_mm_cmpgt_ps(t0, tnear), _mm_cmplt_ps(t0, tfar));
            const __m128 in1 = _mm_and_ps(_mm_cmpgt_ps(t1, tnear), _mm_cmplt_ps(t1, tfar));
            _mm_storeu_ps(t + i, nearestRoot(t0, in0, t1, in1, real));
        }
    }
#endif
    for (; i < n; ++i) {
        const Vec3 o{rays[i], rays[n + i], rays[2 * n + i]};
        const Vec3 d{rays[4 * n + i], rays[5 * n + i], rays[6 * n + i]};
        t[i] = sphereHit(s, o, d, rays[3 * n + i], rays[8 * n + i]).value_or(std::numeric_limits<float>::infinity());
    }
}

// The tracer's primitives for Embree: exact boxes, and the nearest root in
// the ray's range, a packet's four lanes at a time.
struct TracedSphere {
    static constexpr EmbreeScene::Padding padding{1, 0};
    static std::optional<float> hit(Vec4 s, Vec3 o, Vec3 d, float tnear, float tfar) {
        return sphereHit(s, o, d, tnear, tfar);
    }
    static void roots(Vec4 s, const float* rays, unsigned n, float* t) { sphereRoots(s, rays, n, t); }
};
// A bond is met from its frame (RayTracedTierC::Scene::bondFrames), its
// axis worked out once at the build rather than at every packet.
struct TracedBond {
    static constexpr EmbreeScene::Padding padding{1, 0};
    static constexpr std::size_t stride = 3;
    static std::optional<float> hit(Vec4 a, Vec4 b, Vec3 o, Vec3 d, float tnear, float tfar) {
        return cylinderHit(a, b, o, d, tnear, tfar);
    }
    static void roots(const Vec4* bond, const float* rays, unsigned n, float* t) {
        cylinderRoots(bond[0], bond[1], CylinderAxis(bond[2]), rays, n, t);
    }
};

} // namespace

RayTracedTierC::RayTracedTierC(const DeviceCaps& caps) {
    if (!caps.supportsRayTracing || !EmbreeScene::device()) throw RayTraceError::unsupported();
}

RayTracedTierC::~RayTracedTierC() = default;

RayTracedTierC::Counts RayTracedTierC::build(std::span<const Vec4> positionRadius,
                                             std::span<const std::uint8_t> colourIndices, std::span<const Vec4> palette,
                                             std::shared_ptr<const RibbonMesh> ribbon, std::span<const Vec4> bonds,
                                             std::span<const std::uint8_t> bondColourIndices) {
    ++buildCount_;
    const auto atomCount = std::int64_t(positionRadius.size());
    const auto bondCount = std::int64_t(bonds.size() / 2);
    const bool ribbonUsable = ribbon && ribbon->indexCount() >= 3 && ribbon->vertexCount() > 0;
    const std::int64_t ribbonTriangles = ribbonUsable ? ribbon->indexCount() / 3 : 0;
    if (atomCount == 0 && !ribbonUsable && bondCount == 0) {
        scene_.reset();
        return {};
    }

    // Everything is made into a fresh scene and swapped in only at the end, so
    // a throw anywhere leaves the previous scene as it was.
    std::shared_ptr<TracedScene> next;
    try {
        next = std::make_shared<TracedScene>();
        next->atomCount = atomCount;
        next->bondCount = bondCount;
        next->spheres.assign(positionRadius.begin(), positionRadius.end());
        next->colours.assign(colourIndices.begin(), colourIndices.end());
        if (std::int64_t(next->colours.size()) < atomCount) next->colours.resize(std::size_t(atomCount), 0);
        next->palette.assign(palette.begin(),
                             palette.begin() + std::ptrdiff_t(std::min<std::size_t>(palette.size(), 256)));
        next->palette.resize(256, paddingGrey);
        if (bondCount > 0) {
            next->bondEnds.assign(bonds.begin(), bonds.begin() + 2 * bondCount);
            next->bondFrames.resize(3 * std::size_t(bondCount));
            for (std::size_t b = 0; b < std::size_t(bondCount); ++b) {
                const Vec4 a = bonds[2 * b], z = bonds[2 * b + 1];
                next->bondFrames[3 * b] = a;
                next->bondFrames[3 * b + 1] = z;
                next->bondFrames[3 * b + 2] = CylinderAxis(a, z).kept();
            }
            next->bondColours.assign(bondColourIndices.begin(), bondColourIndices.end());
            if (std::int64_t(next->bondColours.size()) < 2 * bondCount)
                next->bondColours.resize(std::size_t(2 * bondCount), 0);
        }
        if (ribbonUsable) next->triangles.resize(std::size_t(ribbonTriangles));
    } catch (const std::bad_alloc&) {
        throw RayTraceError::allocation();
    }
    if (ribbonUsable) {
        next->ribbon = ribbon;
        next->ribbonTriangles = ribbonTriangles;
        const auto& vertices = ribbon->vertices();
        const auto& indices = ribbon->indices();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, std::size_t(ribbonTriangles), 4096),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t t = r.begin(); t < r.end(); ++t) {
                                  const MeshVertex& c0 = vertices[indices[3 * t]];
                                  const MeshVertex& c1 = vertices[indices[3 * t + 1]];
                                  const MeshVertex& c2 = vertices[indices[3 * t + 2]];
                                  const Vec3 p0{c0.x, c0.y, c0.z}, p1{c1.x, c1.y, c1.z}, p2{c2.x, c2.y, c2.z};
                                  TriangleFacts& facts = next->triangles[t];
                                  facts.facet = normalize(cross(p1 - p0, p2 - p0));
                                  facts.scale = std::max({norm(p1 - p0), norm(p2 - p1), norm(p0 - p2)});
                                  facts.selected = std::fmod(c0.pick, 2.0f) > 0.5f;
                              }
                          });
    }

    int instances = 0;
    const auto refuse = [&](int instance) {
        if (faults_.refuseInstance == instance) throw RayTraceError::allocation();
    };
    try {
        EmbreeScene& embree = next->embree.emplace(EmbreeScene::Build{RTC_BUILD_QUALITY_MEDIUM, RTC_SCENE_FLAG_NONE});
        // Geometry IDs follow the order of adding, so they are the instance indices.
        if (atomCount > 0) {
            refuse(instances++);
            // Embree's own spheres are met faster, but in a hierarchy of
            // their own that every ray then walks besides the others': worth
            // it only where spheres are nearly all there is.
            next->sphereInstance = atomCount > 4 * (bondCount + ribbonTriangles)
                                       ? int(embree.addPointSpheres(next->spheres))
                                       : int(embree.addSpheres<TracedSphere>(next->spheres));
        }
        if (bondCount > 0) {
            refuse(instances++);
            next->bondInstance = int(embree.addCylinders<TracedBond>(next->bondFrames));
        }
        if (ribbonUsable) {
            refuse(instances++);
            // The cartoon is traced in place: the first three floats of each
            // 32-byte vertex, and the mesh's own index array.
            next->ribbonInstance = int(
                embree.addTriangles(ribbon->vertices().data(), MeshVertex::bytes, std::size_t(ribbon->vertexCount()),
                                    std::span(ribbon->indices().data(), 3 * std::size_t(ribbonTriangles))));
        }
        embree.commit();
    } catch (const EmbreeError&) {
        throw RayTraceError::allocation();
    }

    scene_ = std::move(next);
    return {atomCount, ribbonTriangles, bondCount};
}

RayTracedTierC::SameView::SameView(const RayTracedTierC& tier) : scene_(tier.scene_) {
    if (!scene_) return;
    const std::lock_guard lock(scene_->reachLock);
    ++scene_->reachHolders;
}

RayTracedTierC::SameView::~SameView() {
    if (!scene_) return;
    const std::lock_guard lock(scene_->reachLock);
    if (--scene_->reachHolders == 0) scene_->reach.reset();
}

bool RayTracedTierC::isAvailable() const noexcept { return scene_ != nullptr; }
std::int64_t RayTracedTierC::atomCount() const noexcept { return scene_ ? scene_->atomCount : 0; }
std::int64_t RayTracedTierC::bondCount() const noexcept { return scene_ ? scene_->bondCount : 0; }
std::int64_t RayTracedTierC::ribbonTriangles() const noexcept { return scene_ ? scene_->ribbonTriangles : 0; }
int RayTracedTierC::sphereInstance() const noexcept { return scene_ ? scene_->sphereInstance : -1; }
int RayTracedTierC::bondInstance() const noexcept { return scene_ ? scene_->bondInstance : -1; }
int RayTracedTierC::ribbonInstance() const noexcept { return scene_ ? scene_->ribbonInstance : -1; }
std::span<const Vec4> RayTracedTierC::palette() const noexcept {
    return scene_ ? std::span<const Vec4>(scene_->palette) : std::span<const Vec4>();
}

// MARK: sampling

std::uint32_t RayTracedTierC::whiteState(int x, int y, int width, std::uint32_t sampleIndex) {
    return (std::uint32_t(y) * std::uint32_t(width) + std::uint32_t(x)) * 9781u + sampleIndex * 6271u + 1u;
}

float RayTracedTierC::whiteDraw(std::uint32_t& state) {
    state = state * 747796405u + 2891336453u;
    std::uint32_t r = ((state >> ((state >> 28) + 4u)) ^ state) * 277803737u;
    r = (r >> 22) ^ r;
    return float(r) / 4294967295.0f;
}

namespace {
// Each dimension's step from one sample to the next, a fraction of 2^32:
// the first two, a sample's place in its pixel, step as the two-dimensional
// sequence of the plastic number (1/ρ, 1/ρ²) does, whose points cover a
// square more evenly than two dimensions of a longer sequence, so an edge's
// share of a pixel is found from fewer of them; the others as the
// six-dimensional one.
constexpr std::uint32_t sequenceSteps[6] = {3242174889u, 2447445413u, 3117001274u,
                                            2801104767u, 2517223199u, 2262111973u};
} // namespace

float RayTracedTierC::sequence(int x, int y, int width, int dimension, std::uint32_t sampleIndex) {
    const auto& steps = sequenceSteps;
    const std::uint32_t key = (std::uint32_t(y) * std::uint32_t(width) + std::uint32_t(x)) * 2654435761u + 12345u;
    std::uint32_t h = key + std::uint32_t(dimension) * 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    const std::uint32_t v = h + sampleIndex * steps[dimension];
    return float(v >> 8) / 16777216.0f;
}

RayTracedTierC::LightShares RayTracedTierC::shares(Lighting lighting) {
    struct Row {
        float key, fill, rim, ambient, target;
    };
    static constexpr auto rows = perCase<Lighting, Row>({
        {1.0f, 0.45f, 0.3f, 0.25f, 1.45f}, // three point
        {0.6f, 0.6f, 0.0f, 0.5f, 1.45f},   // flat
        {0.5f, 0.2f, 1.0f, 0.2f, 1.45f},   // rim
        {1.2f, 0.08f, 0.5f, 0.05f, 1.45f}, // dramatic
        {0.0f, 0.0f, 0.0f, 1.0f, 1.0f},    // ambient only
    });
    const Row& row = rows[std::size_t(LightingCases::Value(lighting))];
    const float e = row.target / (row.key + row.fill + row.rim + row.ambient);
    return {row.key * e, row.rim * e, 0.12f * (row.fill + row.ambient) * e,
            0.88f * (row.fill + row.ambient) * e / 0.55f};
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

// A vector scaled to unit length by one reciprocal, where the tracer needs
// no more than a unit vector's few last bits.
Vec3 unit(Vec3 v) { return v * (1.0f / std::sqrt(dot(v, v))); }

// The tangent and bitangent cosineDirection turns about a unit normal,
// without a square root (Duff and others' branchless frame).
std::pair<Vec3, Vec3> cosineFrame(Vec3 n) {
    const float sign = std::copysign(1.0f, n.z);
    const float a = -1.0f / (sign + n.z);
    const float b = n.x * n.y * a;
    return {Vec3{1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x}, Vec3{b, sign + n.y * n.y * a, -n.y}};
}

// Sine and cosine of an angle in [0, 2π), to within 2e-5: enough to aim a
// sample, and several times cheaper than the library's exact pair. The
// half angle about π is taken by polynomials on [−π/2, π/2], then doubled.
std::pair<float, float> sampleSinCos(float angle) {
    const float h = 0.5f * (angle - std::numbers::pi_v<float>);
    const float h2 = h * h;
    const float s = h * (1.0f + h2 * (-1.0f / 6 + h2 * (1.0f / 120 + h2 * (-1.0f / 5040 + h2 * (1.0f / 362880)))));
    const float c =
        1.0f + h2 * (-0.5f + h2 * (1.0f / 24 + h2 * (-1.0f / 720 + h2 * (1.0f / 40320 - h2 * (1.0f / 3628800)))));
    // sin(2h + π) = −2sc, cos(2h + π) = 2s² − 1.
    return {-2.0f * s * c, 2.0f * s * s - 1.0f};
}

// cosineDirection about a normal whose frame is already made: the same value.
// Its three parts are of unit length together, so it is not scaled again.
// Inlined: called, its vectors go through the stack in pieces, and reading
// them back costs the tracer more than the sum itself.
[[gnu::always_inline]] inline Vec3 cosineDirection(Vec3 n, Vec3 t, Vec3 b, float u1, float u2) {
    const float r = std::sqrt(u1);
    const auto [sine, cosine] = sampleSinCos(2 * std::numbers::pi_v<float> * u2);
    return t * (r * cosine) + b * (r * sine) + n * std::sqrt(std::max(0.0f, 1.0f - u1));
}

} // namespace

Vec3 RayTracedTierC::cosineDirection(Vec3 n, float u1, float u2) {
    const auto [t, b] = cosineFrame(n);
    return quib::cosineDirection(n, t, b, u1, u2);
}

namespace {

struct Uniforms {
    Mat4 inverseViewProjection;
    Vec3 eye;
    int bounces;
    bool boundaryAA;
    // The key lamp's unit direction and the frame cosineDirection builds about it.
    Vec3 light, lightTangent, lightBitangent;
    bool centred;
    std::int32_t phase;
    bool softLamp;
    bool stratified;
    RayTracedTierC::LightShares shares;
    Vec3 rimLight;
    Vec3 background;
    bool sharedEyeHit = false;
    // How many samples of each pixel go past its eye hit (all without it),
    // laid out as the trace's reach, and whether its eye hit's own light is
    // kept apart in `Lane::eyeLight`.
    const std::uint8_t* bouncing = nullptr;
    bool splitBounces = false;
    RayTracedTierC::TraceRequest::CentreSurface centre{};
    // Only the eye hits are traced and shaded, for their guides.
    bool eyeOnly = false;
};

// What the eye ray of one pixel leaves in the guides.
struct Guides {
    Vec4 normal{0, 0, 0, 0};
    Vec4 albedo{0, 0, 0, -1};
    Vec4 direct{0, 0, 0, 2};
};

// One pixel's path through one sample: the ray it is on, what it carries and
// what its last hit left for the shadow test to finish.
struct Lane {
    Vec3 origin, direction;
    Vec3 throughput{1, 1, 1};
    Vec3 radiance{0, 0, 0};
    // The radiance once the eye hit's direct light is in, where asked.
    Vec3 eyeLight{0, 0, 0};
    std::uint32_t white = 0;
    int x = 0, y = 0;
    bool doesBounces = true;
    // The eye hit lies on the pixel's centre surface (with a centre surface asked for).
    bool own = false;
    // The hit, as the intersection left it.
    float t = 0, u = 0, v = 0;
    unsigned geomID = invalidID, primID = 0;
    // The shaded hit and its shadow ray.
    Vec3 p, n, offsetNormal, albedo;
    float hitScale = 0, ndl = 0, rimLit = 0;
    Vec3 shadowOrigin, shadowDirection;
    float shadowNear = 0;
    // Whether the shadow ray is asked, and what it met.
    bool shadowed = false, blocked = false;
};

// Square tiles; a tile traces every sample of its pixels before the next tile.
constexpr int tileSide = RayTracedTierC::tileSide;
constexpr int tileLanes = tileSide * tileSide;

// Embree's ray packets of W rays, W = 4, 8 or 16.
template <int W>
struct Packet;
template <>
struct Packet<4> {
    using RayHit = RTCRayHit4;
    using Ray = RTCRay4;
    static void intersect(const int* v, RTCScene s, RTCIntersectContext* c, RayHit* r) { rtcIntersect4(v, s, c, r); }
    static void occluded(const int* v, RTCScene s, RTCIntersectContext* c, Ray* r) { rtcOccluded4(v, s, c, r); }
};
template <>
struct Packet<8> {
    using RayHit = RTCRayHit8;
    using Ray = RTCRay8;
    static void intersect(const int* v, RTCScene s, RTCIntersectContext* c, RayHit* r) { rtcIntersect8(v, s, c, r); }
    static void occluded(const int* v, RTCScene s, RTCIntersectContext* c, Ray* r) { rtcOccluded8(v, s, c, r); }
};
template <>
struct Packet<16> {
    using RayHit = RTCRayHit16;
    using Ray = RTCRay16;
    static void intersect(const int* v, RTCScene s, RTCIntersectContext* c, RayHit* r) { rtcIntersect16(v, s, c, r); }
    static void occluded(const int* v, RTCScene s, RTCIntersectContext* c, Ray* r) { rtcOccluded16(v, s, c, r); }
};

// The widest packet this processor's Embree kernels take natively; a wider
// one would be split (and Embree's split path is the slower one).
int nativePacketWidth() {
    static const int width = [] {
        const RTCDevice device = EmbreeScene::device();
        return rtcGetDeviceProperty(device, RTC_DEVICE_PROPERTY_NATIVE_RAY16_SUPPORTED)  ? 16
               : rtcGetDeviceProperty(device, RTC_DEVICE_PROPERTY_NATIVE_RAY8_SUPPORTED) ? 8
                                                                                         : 4;
    }();
    return width;
}

// One lane of a packet's rays: origin, direction, near and far.
template <class Rays>
void setRay(Rays& ray, int k, Vec3 origin, Vec3 direction, float tnear, float tfar) {
    ray.org_x[k] = origin.x, ray.org_y[k] = origin.y, ray.org_z[k] = origin.z;
    ray.dir_x[k] = direction.x, ray.dir_y[k] = direction.y, ray.dir_z[k] = direction.z;
    ray.tnear[k] = tnear;
    ray.tfar[k] = tfar;
    ray.time[k] = 0;
    ray.mask[k] = 0xFFFFFFFFu;
    ray.id[k] = 0;
    ray.flags[k] = 0;
}

// A lane left out of the packet still holds a well-formed, empty ray: Embree
// may read it where it splits or reorders the packet.
template <class Rays>
void setUnused(Rays& ray, int k) {
    setRay(ray, k, {0, 0, 0}, {0, 0, 1}, 0, -std::numeric_limits<float>::infinity());
}

// The lanes of `active` met against the scene, W at a time; each lane's hit
// fields are rewritten.
template <int W>
void intersectPackets(RTCScene scene, Lane* lanes, const int* active, int count, bool coherent) {
    for (int start = 0; start < count; start += W) {
        const int n = std::min(W, count - start);
        alignas(64) int valid[W];
        alignas(64) typename Packet<W>::RayHit rh;
        for (int k = 0; k < W; ++k) {
            valid[k] = k < n ? -1 : 0;
            if (k < n) {
                const Lane& lane = lanes[active[start + k]];
                setRay(rh.ray, k, lane.origin, lane.direction, RayTracedTierC::minimumDistance,
                       RayTracedTierC::maximumDistance);
            } else {
                setUnused(rh.ray, k);
            }
            rh.hit.geomID[k] = invalidID;
            rh.hit.instID[0][k] = invalidID;
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        context.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
        Packet<W>::intersect(valid, scene, &context, &rh);
        for (int k = 0; k < n; ++k) {
            Lane& lane = lanes[active[start + k]];
            lane.t = rh.ray.tfar[k];
            lane.geomID = rh.hit.geomID[k];
            lane.primID = rh.hit.primID[k];
            lane.u = rh.hit.u[k];
            lane.v = rh.hit.v[k];
        }
    }
}

// The shadow rays of the lanes of `active`, as occlusion queries, W at a time.
template <int W>
void occludePackets(RTCScene scene, Lane* lanes, const int* active, int count) {
    for (int start = 0; start < count; start += W) {
        const int n = std::min(W, count - start);
        alignas(64) int valid[W];
        alignas(64) typename Packet<W>::Ray ray;
        for (int k = 0; k < W; ++k) {
            valid[k] = k < n ? -1 : 0;
            if (k < n) {
                const Lane& lane = lanes[active[start + k]];
                setRay(ray, k, lane.shadowOrigin, lane.shadowDirection, lane.shadowNear,
                       RayTracedTierC::maximumDistance);
            } else {
                setUnused(ray, k);
            }
        }
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        // Towards one lamp from nearby points: coherent.
        context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        Packet<W>::occluded(valid, scene, &context, &ray);
        for (int k = 0; k < n; ++k) lanes[active[start + k]].blocked = ray.tfar[k] < 0;
    }
}

void intersect(RTCScene scene, Lane* lanes, const int* active, int count, bool coherent) {
    switch (nativePacketWidth()) {
    case 16: return intersectPackets<16>(scene, lanes, active, count, coherent);
    case 8: return intersectPackets<8>(scene, lanes, active, count, coherent);
    default: return intersectPackets<4>(scene, lanes, active, count, coherent);
    }
}

void occlude(RTCScene scene, Lane* lanes, const int* active, int count) {
    switch (nativePacketWidth()) {
    case 16: return occludePackets<16>(scene, lanes, active, count);
    case 8: return occludePackets<8>(scene, lanes, active, count);
    default: return occludePackets<4>(scene, lanes, active, count);
    }
}

// MARK: shading side by side

// The arithmetic after each packet query, eight samples at a time where the
// processor has AVX2 (elsewhere the tracer's own, one by one): the same float
// operations in the same order as the one-sample code (no fused
// multiply-adds), so the same values. The samples' fields are gathered from
// their lanes and written back, as their hits are wherever a packet left them.
#if defined(__SSE2__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

template <class V>
struct WordsOf;
template <>
struct WordsOf<lanes::Wide> {
    using type = std::uint32_t __attribute__((vector_size(32)));
    using signedType = std::int32_t __attribute__((vector_size(32)));
};
template <class V>
using Words = typename WordsOf<V>::type;

// The helpers below are declared inside this region rather than taken from
// lanes:: (or the temporal reuse's twins), so they carry its target: one
// without it cannot take or return eight lanes in registers (gcc warns of the
// changed ABI, clang refuses it).
// A value in every lane, and √s correctly rounded, as the one-sample code's.
template <class V>
[[gnu::always_inline]] inline V splat(float v) {
    return V{} + v;
}
[[gnu::always_inline]] inline lanes::Wide root(lanes::Wide s) { return lanes::Wide(_mm256_sqrt_ps(__m256(s))); }

template <class V>
struct Lanes3 {
    V x, y, z;
};

// std::max(a, b) and std::min(a, b) lane by lane, not-a-number as they leave it.
template <class V>
[[gnu::always_inline]] inline V maxOf(V a, V b) {
    return a < b ? b : a;
}
template <class V>
[[gnu::always_inline]] inline V minOf(V a, V b) {
    return b < a ? b : a;
}

template <class V>
[[gnu::always_inline]] inline V dotOf(const Lanes3<V>& a, const Lanes3<V>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class V>
[[gnu::always_inline]] inline Lanes3<V> unitOf(const Lanes3<V>& v) {
    const V scale = 1.0f / root(dotOf(v, v));
    return {v.x * scale, v.y * scale, v.z * scale};
}

// RayTracedTierC::whiteDraw.
template <class V>
[[gnu::always_inline]] inline V whiteDraws(Words<V>& state) {
    state = state * 747796405u + 2891336453u;
    Words<V> r = ((state >> ((state >> 28) + 4u)) ^ state) * 277803737u;
    r = (r >> 22) ^ r;
    return __builtin_convertvector(r, V) / 4294967295.0f;
}

// RayTracedTierC::sequence at the pixels (x, y).
template <class V>
[[gnu::always_inline]] inline V sequenceDraws(Words<V> x, Words<V> y, std::uint32_t width, int dimension,
                                              std::uint32_t index) {
    const Words<V> key = (y * width + x) * 2654435761u + 12345u;
    Words<V> h = key + std::uint32_t(dimension) * 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    const Words<V> v = h + index * sequenceSteps[dimension];
    // Below 2^24: the signed conversion is exact.
    using Signed = typename WordsOf<V>::signedType;
    return __builtin_convertvector(Signed(v >> 8), V) / 16777216.0f;
}

// Tracer::draws.
template <class V>
[[gnu::always_inline]] inline std::pair<V, V> drawsOf(const Uniforms& u, int width, Words<V>& white, Words<V> x,
                                                      Words<V> y, int depth, int d, std::uint32_t index) {
    if (depth == 0 && u.stratified)
        return {sequenceDraws<V>(x, y, std::uint32_t(width), d, index),
                sequenceDraws<V>(x, y, std::uint32_t(width), d + 1, index)};
    const V first = whiteDraws<V>(white);
    return {first, whiteDraws<V>(white)};
}

// cosineDirection about frames made already.
template <class V>
[[gnu::always_inline]] inline Lanes3<V> cosineDirections(const Lanes3<V>& n, const Lanes3<V>& t, const Lanes3<V>& b,
                                                         V u1, V u2) {
    const V r = root(u1);
    const V angle = 2 * std::numbers::pi_v<float> * u2;
    const V h = 0.5f * (angle - std::numbers::pi_v<float>);
    const V h2 = h * h;
    const V s = h * (1.0f + h2 * (-1.0f / 6 + h2 * (1.0f / 120 + h2 * (-1.0f / 5040 + h2 * (1.0f / 362880)))));
    const V c =
        1.0f + h2 * (-0.5f + h2 * (1.0f / 24 + h2 * (-1.0f / 720 + h2 * (1.0f / 40320 - h2 * (1.0f / 3628800)))));
    const V sine = -2.0f * s * c, cosine = 2.0f * s * s - 1.0f;
    const V up = root(maxOf<V>(splat<V>(0.0f), 1.0f - u1));
    const V rc = r * cosine, rs = r * sine;
    return {t.x * rc + b.x * rs + n.x * up, t.y * rc + b.y * rs + n.y * up, t.z * rc + b.z * rs + n.z * up};
}

// Tracer::epsilon.
template <class V>
[[gnu::always_inline]] inline V epsilons(V hitScale, V ndl) {
    const V slope = root(maxOf<V>(splat<V>(0.0f), 1.0f - ndl * ndl)) /
                    maxOf<V>(ndl, splat<V>(0.05f));
    return maxOf<V>(splat<V>(0.001f), hitScale * 0.05f * (1.0f + minOf<V>(slope, splat<V>(8.0f))));
}

// The samples at `at` (n of them, n ≤ the lane count): the spare lanes
// repeat the last, and are never written back.
template <class V>
struct Gathered {
    static constexpr int count = lanes::count<V>;
    int at[count];
    int n;
    Gathered(const int* active, int n) : n(n) {
        for (int k = 0; k < count; ++k) at[k] = active[std::min(k, n - 1)];
    }
    template <class Field>
    [[gnu::always_inline]] V floats(const Lane* lanes, Field field) const {
        V v;
        for (int k = 0; k < count; ++k) v[k] = field(lanes[at[k]]);
        return v;
    }
    [[gnu::always_inline]] Lanes3<V> vectors(const Lane* lanes, Vec3 Lane::*m) const {
        Lanes3<V> v;
        for (int k = 0; k < count; ++k) {
            const Vec3& f = lanes[at[k]].*m;
            v.x[k] = f.x, v.y[k] = f.y, v.z[k] = f.z;
        }
        return v;
    }
    [[gnu::always_inline]] Words<V> words(const Lane* lanes, std::uint32_t Lane::*m) const {
        Words<V> v;
        for (int k = 0; k < count; ++k) v[k] = lanes[at[k]].*m;
        return v;
    }
    [[gnu::always_inline]] Words<V> xs(const Lane* lanes) const {
        Words<V> v;
        for (int k = 0; k < count; ++k) v[k] = std::uint32_t(lanes[at[k]].x);
        return v;
    }
    [[gnu::always_inline]] Words<V> ys(const Lane* lanes) const {
        Words<V> v;
        for (int k = 0; k < count; ++k) v[k] = std::uint32_t(lanes[at[k]].y);
        return v;
    }
    [[gnu::always_inline]] void put(Lane* lanes, Vec3 Lane::*m, const Lanes3<V>& v) const {
        for (int k = 0; k < n; ++k) lanes[at[k]].*m = Vec3{v.x[k], v.y[k], v.z[k]};
    }
    [[gnu::always_inline]] void put(Lane* lanes, std::uint32_t Lane::*m, const Words<V>& v) const {
        for (int k = 0; k < n; ++k) lanes[at[k]].*m = v[k];
    }
};

// Tracer::aimAtLamp for the samples at `active`.
template <class V>
[[gnu::always_inline]] inline void aimLanes(const Uniforms& u, int width, Lane* lanes, const int* active, int count,
                                            int depth, std::uint32_t index) {
    const Lanes3<V> lamp{splat<V>(u.light.x), splat<V>(u.light.y), splat<V>(u.light.z)};
    const Lanes3<V> tangent{splat<V>(u.lightTangent.x), splat<V>(u.lightTangent.y),
                            splat<V>(u.lightTangent.z)};
    const Lanes3<V> bitangent{splat<V>(u.lightBitangent.x), splat<V>(u.lightBitangent.y),
                              splat<V>(u.lightBitangent.z)};
    const bool straight = u.centred && depth == 0 && !u.softLamp;
    for (int start = 0; start < count; start += lanes::count<V>) {
        const Gathered<V> g(active + start, std::min(lanes::count<V>, count - start));
        Words<V> white = g.words(lanes, &Lane::white);
        const auto [l1, l2] =
            drawsOf<V>(u, width, white, g.xs(lanes), g.ys(lanes), depth, 2, u.centred ? 0u : index);
        g.put(lanes, &Lane::white, white);
        if (straight) {
            for (int k = 0; k < g.n; ++k) lanes[g.at[k]].shadowDirection = u.light;
            continue;
        }
        const Lanes3<V> jittered = cosineDirections<V>(lamp, tangent, bitangent, l1 * 0.12f, l2);
        const Lanes3<V> mixed{lamp.x + (jittered.x - lamp.x) * 0.12f, lamp.y + (jittered.y - lamp.y) * 0.12f,
                              lamp.z + (jittered.z - lamp.z) * 0.12f};
        g.put(lanes, &Lane::shadowDirection, unitOf<V>(mixed));
    }
}

// Tracer::begin for the `count` pixels at (pixelX, pixelY), into lanes 0 … count − 1.
template <class V>
[[gnu::always_inline]] inline void beginLanes(const Uniforms& u, int width, int height, Lane* lanes,
                                              const int* pixelX, const int* pixelY, int count, std::uint32_t index) {
    using Signed = typename WordsOf<V>::signedType;
    constexpr int L = lanes::count<V>;
    const Mat4& m = u.inverseViewProjection;
    for (int start = 0; start < count; start += L) {
        const int n = std::min(L, count - start);
        Signed sx, sy;
        for (int k = 0; k < L; ++k) {
            sx[k] = pixelX[start + std::min(k, n - 1)];
            sy[k] = pixelY[start + std::min(k, n - 1)];
        }
        const Words<V> x = Words<V>(sx), y = Words<V>(sy);
        Words<V> white = (y * std::uint32_t(width) + x) * 9781u + index * 6271u + 1u;
        V jx = splat<V>(0), jy = splat<V>(0);
        if (!u.centred && !u.sharedEyeHit) {
            if (u.stratified) {
                jx = sequenceDraws<V>(x, y, std::uint32_t(width), 0, index) - 0.5f;
                jy = sequenceDraws<V>(x, y, std::uint32_t(width), 1, index) - 0.5f;
            } else {
                jx = whiteDraws<V>(white) - 0.5f;
                jy = whiteDraws<V>(white) - 0.5f;
            }
        }
        const V nx = (__builtin_convertvector(sx, V) + 0.5f + jx) / float(width) * 2.0f - 1.0f;
        const V ny = -((__builtin_convertvector(sy, V) + 0.5f + jy) / float(height) * 2.0f - 1.0f);
        const auto row = [&](int r) {
            return nx * m.columns[0][std::size_t(r)] + ny * m.columns[1][std::size_t(r)] + m.columns[3][std::size_t(r)];
        };
        const V nearX = row(0), nearY = row(1), nearZ = row(2), nearW = row(3);
        const V farX = nearX + m.columns[2].x, farY = nearY + m.columns[2].y, farZ = nearZ + m.columns[2].z,
                farW = nearW + m.columns[2].w;
        const V toNear = 1.0f / nearW, toFar = 1.0f / farW;
        const Lanes3<V> origin{toNear * nearX, toNear * nearY, toNear * nearZ};
        const Lanes3<V> direction =
            unitOf<V>({toFar * farX - origin.x, toFar * farY - origin.y, toFar * farZ - origin.z});
        for (int k = 0; k < n; ++k) {
            Lane& lane = lanes[start + k];
            lane.throughput = {1, 1, 1};
            lane.radiance = {0, 0, 0};
            lane.x = sx[k], lane.y = sy[k];
            lane.own = false;
            lane.white = white[k];
            lane.origin = {origin.x[k], origin.y[k], origin.z[k]};
            lane.direction = {direction.x[k], direction.y[k], direction.z[k]};
            lane.doesBounces = u.phase < 0 || ((lane.x & 1) + 2 * (lane.y & 1)) == u.phase;
        }
    }
}

// Tracer::finish for the samples at `active`, with no guides to write:
// `onward` as the caller decides it for each. The caller finds which go on.
template <class V>
[[gnu::always_inline]] inline void finishLanes(const Uniforms& u, int width, Lane* lanes, const int* active,
                                               int count, int depth, std::uint32_t index, bool more) {
    for (int start = 0; start < count; start += lanes::count<V>) {
        const Gathered<V> g(active + start, std::min(lanes::count<V>, count - start));
        const V lit = g.floats(lanes, [](const Lane& l) { return l.blocked ? 0.0f : l.ndl; });
        const V rimLit = g.floats(lanes, [](const Lane& l) { return l.rimLit; });
        const V shaded = u.shares.floor + u.shares.key * lit + rimLit;
        const Lanes3<V> albedo = g.vectors(lanes, &Lane::albedo);
        Lanes3<V> throughput = g.vectors(lanes, &Lane::throughput);
        const Lanes3<V> radiance = g.vectors(lanes, &Lane::radiance);
        g.put(lanes, &Lane::radiance,
              Lanes3<V>{radiance.x + throughput.x * (shaded * albedo.x), radiance.y + throughput.y * (shaded * albedo.y),
                        radiance.z + throughput.z * (shaded * albedo.z)});
        if (!more) continue;
        throughput = {throughput.x * (0.55f * albedo.x), throughput.y * (0.55f * albedo.y),
                      throughput.z * (0.55f * albedo.z)};
        Words<V> white = g.words(lanes, &Lane::white);
        const auto [b1, b2] = drawsOf<V>(u, width, white, g.xs(lanes), g.ys(lanes), depth, 4, index);
        const Lanes3<V> n = g.vectors(lanes, &Lane::n);
        // cosineFrame.
        const V sign = V(Words<V>(splat<V>(1.0f)) | (Words<V>(n.z) & 0x80000000u));
        const V a = -1.0f / (sign + n.z);
        const V b = n.x * n.y * a;
        const Lanes3<V> tangent{1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x};
        const Lanes3<V> bitangent{b, sign + n.y * n.y * a, -n.y};
        const Lanes3<V> direction = cosineDirections<V>(n, tangent, bitangent, b1, b2);
        const Lanes3<V> p = g.vectors(lanes, &Lane::p), offsetNormal = g.vectors(lanes, &Lane::offsetNormal);
        const V hitScale = g.floats(lanes, [](const Lane& l) { return l.hitScale; });
        const V eps = epsilons<V>(hitScale, maxOf<V>(dotOf(n, direction), splat<V>(0.0f)));
        const Lanes3<V> origin{p.x + offsetNormal.x * eps + n.x * 0.001f, p.y + offsetNormal.y * eps + n.y * 0.001f,
                               p.z + offsetNormal.z * eps + n.z * 0.001f};
        // Only the samples that go on take their bounce.
        for (int k = 0; k < g.n; ++k) {
            Lane& lane = lanes[g.at[k]];
            if (!lane.doesBounces) continue;
            lane.throughput = {throughput.x[k], throughput.y[k], throughput.z[k]};
            lane.white = white[k];
            lane.direction = {direction.x[k], direction.y[k], direction.z[k]};
            lane.origin = {origin.x[k], origin.y[k], origin.z[k]};
        }
    }
}

void aimWide(const Uniforms& u, int width, Lane* lanes, const int* active, int count, int depth,
             std::uint32_t index) {
    aimLanes<lanes::Wide>(u, width, lanes, active, count, depth, index);
}
void finishWide(const Uniforms& u, int width, Lane* lanes, const int* active, int count, int depth,
                std::uint32_t index, bool more) {
    finishLanes<lanes::Wide>(u, width, lanes, active, count, depth, index, more);
}
void beginWide(const Uniforms& u, int width, int height, Lane* lanes, const int* pixelX, const int* pixelY, int count,
               std::uint32_t index) {
    beginLanes<lanes::Wide>(u, width, height, lanes, pixelX, pixelY, count, index);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool wideLanes() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#else
bool wideLanes() { return false; }
void aimWide(const Uniforms&, int, Lane*, const int*, int, int, std::uint32_t) {}
void finishWide(const Uniforms&, int, Lane*, const int*, int, int, std::uint32_t, bool) {}
void beginWide(const Uniforms&, int, int, Lane*, const int*, const int*, int, std::uint32_t) {}
#endif

} // namespace

// The pixels an eye ray can meet anything in, one byte each (1 = it can).
// A pixel's eye rays all pass through its square (x to x + 1 and y to y + 1
// in pixel units, whatever the jitter), so a pixel whose square, widened by
// a pixel all round for rounding, holds no part of any primitive's
// projection sees only the ground in every sample, and its value is the
// ground's without a ray. The projection of a primitive lies within the box
// of its corners' projections (a triangle's three, a sphere's or a bond's
// bounding box's eight) while all of them are in front of the eye; one that
// reaches to the eye or behind it marks every pixel. A corner that is not
// finite belongs to a primitive no ray meets.
//
// The boxes are worked out once for a view (over the workers), and kept in
// the scene for the next call with the same view: a still traces each band
// of its picture in several passes, all from one camera. The mask covers the
// picture's rows `first` … `end` − 1 only, so a band of a picture has a
// band's mask; it is made over the workers in bands of rows, each marking
// only the boxes listed as reaching into it.
struct RayTracedTierC::Scene::Reach {
    // One box a primitive; an empty one (x0 > x1) marks nothing.
    struct Box {
        int x0 = 1, x1 = 0, y0 = 0, y1 = 0;
    };
    static constexpr int band = 16;
    Mat4 viewProjection;
    int width = 0, height = 0;
    // Some primitive reaches to the eye or behind it: every pixel is marked.
    bool everywhere = false;
    std::vector<Box> boxes;
    // The boxes reaching into each band of rows of the picture: those of
    // band k are listed from `firsts[k]` to `firsts[k + 1]`.
    std::vector<std::uint32_t> listed;
    std::vector<std::size_t> firsts;

    bool of(const Mat4& m, int w, int h) const {
        return width == w && height == h && std::memcmp(&viewProjection, &m, sizeof m) == 0;
    }
};

namespace {

// A corner's place in the picture, or why it has none: not finite (its
// primitive is met by no ray), or at the eye or behind it, or projected to
// no finite place (either of the last two marks every pixel).
struct ReachCorner {
    enum State : std::uint8_t { placed, notFinite, everywhere };
    float x = 0, y = 0;
    State state = placed;
};

ReachCorner reachCorner(const Mat4& viewProjection, Vec3 corner, int width, int height) {
    if (!isFinite(corner)) return {0, 0, ReachCorner::notFinite};
    const Vec4 clip = viewProjection * Vec4{corner.x, corner.y, corner.z, 1};
    if (!(clip.w > 1e-6f)) return {0, 0, ReachCorner::everywhere};
    const float px = (clip.x / clip.w + 1) * 0.5f * float(width);
    const float py = (1 - clip.y / clip.w) * 0.5f * float(height);
    if (!std::isfinite(px) || !std::isfinite(py)) return {0, 0, ReachCorner::everywhere};
    return {px, py, ReachCorner::placed};
}

std::shared_ptr<const TracedScene::Reach> reachOf(const TracedScene& scene, const Mat4& viewProjection, int width,
                                                  int height) {
    {
        const std::lock_guard lock(scene.reachLock);
        if (scene.reach && scene.reach->of(viewProjection, width, height)) return scene.reach;
    }
    using Box = TracedScene::Reach::Box;
    auto reach = std::make_shared<TracedScene::Reach>();
    reach->viewProjection = viewProjection;
    reach->width = width, reach->height = height;
    std::atomic<bool> everywhere{false};
    const float limitX = float(width) + 2, limitY = float(height) + 2;
    // The box of the corners, which are looked at in order: the first that is
    // not finite leaves the box empty, the first at or behind the eye marks
    // every pixel.
    const auto boxOf = [&](const auto& cornerAt, int count) -> Box {
        float loX = limitX, hiX = -2, loY = limitY, hiY = -2;
        for (int k = 0; k < count; ++k) {
            const ReachCorner c = cornerAt(k);
            if (c.state == ReachCorner::notFinite) return {};
            if (c.state == ReachCorner::everywhere) {
                everywhere.store(true, std::memory_order_relaxed);
                return {};
            }
            loX = std::min(loX, c.x), hiX = std::max(hiX, c.x);
            loY = std::min(loY, c.y), hiY = std::max(hiY, c.y);
        }
        const int x0 = std::max(int(std::floor(std::max(loX, -2.0f))) - 1, 0);
        const int x1 = std::min(int(std::floor(std::min(hiX, limitX))) + 1, width - 1);
        const int y0 = std::max(int(std::floor(std::max(loY, -2.0f))) - 1, 0);
        const int y1 = std::min(int(std::floor(std::min(hiY, limitY))) + 1, height - 1);
        if (x0 > x1 || y0 > y1) return {};
        return {x0, x1, y0, y1};
    };
    const auto markBox = [&](Vec3 lo, Vec3 hi) {
        const Vec3 corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                                 {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
        return boxOf([&](int k) { return reachCorner(viewProjection, corners[k], width, height); }, 8);
    };
    const std::size_t spheres = scene.sphereInstance >= 0 ? scene.spheres.size() : 0;
    const std::size_t bonds = scene.bondInstance >= 0 ? scene.bondEnds.size() / 2 : 0;
    const std::size_t triangles =
        scene.ribbonInstance >= 0 ? std::size_t(std::max<std::int64_t>(scene.ribbonTriangles, 0)) : 0;
    // A cartoon's vertex is a corner of several triangles: each is projected once.
    std::vector<ReachCorner> vertexCorners;
    if (triangles > 0) {
        const auto& vertices = scene.ribbon->vertices();
        vertexCorners.resize(vertices.size());
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, vertices.size(), 2048), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t v = r.begin(); v < r.end(); ++v)
                    vertexCorners[v] =
                        reachCorner(viewProjection, {vertices[v].x, vertices[v].y, vertices[v].z}, width, height);
            });
    }
    std::vector<Box>& boxes = reach->boxes;
    boxes.resize(spheres + bonds + triangles);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, boxes.size(), 1024), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t p = r.begin(); p < r.end(); ++p) {
                if (everywhere.load(std::memory_order_relaxed)) return;
                if (p < spheres) {
                    const Vec4& sphere = scene.spheres[p];
                    const float radius = sphere.w;
                    boxes[p] = markBox({sphere.x - radius, sphere.y - radius, sphere.z - radius},
                                       {sphere.x + radius, sphere.y + radius, sphere.z + radius});
                } else if (p < spheres + bonds) {
                    const std::size_t b = p - spheres;
                    const Vec4 a = scene.bondEnds[2 * b], z = scene.bondEnds[2 * b + 1];
                    const float radius = a.w;
                    boxes[p] = markBox(
                        {std::min(a.x, z.x) - radius, std::min(a.y, z.y) - radius, std::min(a.z, z.z) - radius},
                        {std::max(a.x, z.x) + radius, std::max(a.y, z.y) + radius, std::max(a.z, z.z) + radius});
                } else {
                    const std::uint32_t* corners = scene.ribbon->indices().data() + 3 * (p - spheres - bonds);
                    boxes[p] = boxOf([&](int k) { return vertexCorners[corners[k]]; }, 3);
                }
            }
        });
    reach->everywhere = everywhere.load();
    if (reach->everywhere) {
        boxes.clear();
    } else {
        // Each box listed in every band of rows it reaches into, in the
        // boxes' order: counted and then placed chunk by chunk over the
        // workers, each chunk's boxes after those of the chunks before it.
        constexpr int band = TracedScene::Reach::band;
        const std::size_t bands = (std::size_t(height) + band - 1) / band;
        constexpr std::size_t chunkBoxes = 4096;
        const std::size_t chunks = (boxes.size() + chunkBoxes - 1) / chunkBoxes;
        std::vector<std::size_t> counts(chunks * bands, 0);
        const auto forEachChunk = [&](auto&& work) {
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, chunks), [&](const tbb::blocked_range<std::size_t>& r) {
                    for (std::size_t c = r.begin(); c < r.end(); ++c) {
                        std::size_t* row = counts.data() + c * bands;
                        for (std::size_t p = c * chunkBoxes; p < std::min(boxes.size(), (c + 1) * chunkBoxes); ++p)
                            if (boxes[p].x0 <= boxes[p].x1)
                                for (int k = boxes[p].y0 / band; k <= boxes[p].y1 / band; ++k) work(row[k], p);
                    }
                });
        };
        forEachChunk([](std::size_t& count, std::size_t) { ++count; });
        std::vector<std::size_t>& firsts = reach->firsts;
        firsts.assign(bands + 1, 0);
        // Each chunk's count becomes where its boxes of the band start.
        std::size_t at = 0;
        for (std::size_t k = 0; k < bands; ++k) {
            firsts[k] = at;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t n = counts[c * bands + k];
                counts[c * bands + k] = at;
                at += n;
            }
        }
        firsts[bands] = at;
        reach->listed.resize(at);
        std::uint32_t* listed = reach->listed.data();
        forEachChunk([listed](std::size_t& next, std::size_t p) { listed[next++] = std::uint32_t(p); });
    }
    const std::lock_guard lock(scene.reachLock);
    if (scene.reachHolders > 0) scene.reach = reach;
    return reach;
}

std::vector<std::uint8_t> reachable(const TracedScene& scene, const Mat4& viewProjection, int width, int height,
                                    int first, int end) {
    const std::shared_ptr<const TracedScene::Reach> reach = reachOf(scene, viewProjection, width, height);
    std::vector<std::uint8_t> mask(std::size_t(width) * std::size_t(end - first), reach->everywhere ? 1 : 0);
    if (reach->everywhere) return mask;
    constexpr int band = TracedScene::Reach::band;
    // Each band of rows is marked in quarters, over the workers: the bands
    // across the middle of the figure hold most of the boxes.
    constexpr int quarter = band / 4;
    tbb::parallel_for(
        tbb::blocked_range<int>(first / quarter, (end + quarter - 1) / quarter), [&](const tbb::blocked_range<int>& r) {
            for (int q = r.begin(); q < r.end(); ++q) {
                const int k = q / 4;
                const int top = std::max(q * quarter, first), bottom = std::min((q + 1) * quarter, end) - 1;
                for (std::size_t e = reach->firsts[std::size_t(k)]; e < reach->firsts[std::size_t(k) + 1]; ++e) {
                    const auto& box = reach->boxes[reach->listed[e]];
                    for (int y = std::max(box.y0, top); y <= std::min(box.y1, bottom); ++y) {
                        std::uint8_t* row = mask.data() + std::size_t(y - first) * std::size_t(width);
                        // Most boxes are a few pixels wide: a call to fill each costs more than the bytes.
                        for (int x = box.x0; x <= box.x1; ++x) row[x] = 1;
                    }
                }
            }
        });
    return mask;
}

struct Tracer {
    const TracedScene& scene;
    const Uniforms& u;
    int width, height;
    // Eight samples shaded at a time (AVX2), else one by one.
    bool wide;

    float epsilon(float hitScale, float ndl) const {
        const float slope = std::sqrt(std::max(0.0f, 1.0f - ndl * ndl)) / std::max(ndl, 0.05f);
        return std::max(0.001f, hitScale * 0.05f * (1.0f + std::min(slope, 8.0f)));
    }

    float dimension(const Lane& lane, int d, std::uint32_t index) const {
        return RayTracedTierC::sequence(lane.x, lane.y, width, d, index);
    }

    // The eye ray of pixel (x, y) in sample `index`.
    void begin(Lane& lane, int x, int y, std::uint32_t index) const {
        // Only what the path reads before it writes; the hit and shadow
        // fields are written by the intersection and by shade().
        lane.throughput = {1, 1, 1};
        lane.radiance = {0, 0, 0};
        lane.x = x, lane.y = y;
        lane.own = false;
        lane.white = RayTracedTierC::whiteState(x, y, width, index);
        Vec2 jitter{0, 0};
        if (!u.centred && !u.sharedEyeHit) {
            if (u.stratified) {
                jitter = {dimension(lane, 0, index) - 0.5f, dimension(lane, 1, index) - 0.5f};
            } else {
                const float jx = RayTracedTierC::whiteDraw(lane.white);
                jitter = {jx - 0.5f, RayTracedTierC::whiteDraw(lane.white) - 0.5f};
            }
        }
        const float nx = (float(x) + 0.5f + jitter.x) / float(width) * 2.0f - 1.0f;
        const float ny = -((float(y) + 0.5f + jitter.y) / float(height) * 2.0f - 1.0f);
        // The near and far points differ only by the matrix's depth column.
        const Mat4& m = u.inverseViewProjection;
        const Vec4 near = nx * m.columns[0] + ny * m.columns[1] + m.columns[3];
        const Vec4 far = near + m.columns[2];
        lane.origin = Vec3{near.x, near.y, near.z} * (1.0f / near.w);
        lane.direction = unit(Vec3{far.x, far.y, far.z} * (1.0f / far.w) - lane.origin);
        lane.doesBounces = u.phase < 0 || ((x & 1) + 2 * (y & 1)) == u.phase;
    }

    // Whether the eye hit whose guides are `g` lies on the centre surface of
    // its pixel, whose guides are at `centre` floats into the request's.
    bool onCentre(const Guides& g, std::size_t centre) const {
        const float normal[4] = {g.normal.x, g.normal.y, g.normal.z, g.normal.w},
                    albedo[4] = {g.albedo.x, g.albedo.y, g.albedo.z, g.albedo.w};
        return !u.centre.differ(normal, albedo, u.centre.normal + centre, u.centre.albedo + centre);
    }

    // Shades the lane's hit and starts its shadow ray (aimed once every hit
    // of the packets is shaded); false when the ray met
    // nothing, which ends the path. With `centre` (the offset onCentre
    // takes), an eye hit on its pixel's centre surface is marked `own` and
    // goes no further than its guides, returning false: its light is that
    // surface's.
    bool shade(Lane& lane, int depth, Guides* guides, const std::size_t* centre = nullptr) const {
        const Vec3 direction = lane.direction;
        if (lane.geomID == invalidID) {
            lane.radiance =
                lane.radiance +
                times(lane.throughput, depth == 0 ? u.background : Vec3{u.shares.sky, u.shares.sky, u.shares.sky});
            if (depth == 0 && guides) {
                guides->normal = {0, 0, 0, 0};
                guides->albedo = {u.background.x, u.background.y, u.background.z, -1};
                guides->direct = {u.background.x, u.background.y, u.background.z, 2};
                if (centre) lane.own = onCentre(*guides, *centre);
            }
            return false;
        }
        const Vec3 p = lane.origin + direction * lane.t;
        const int instance = int(lane.geomID);
        Vec3 n;
        std::optional<Vec3> geometric;
        float hitScale = 0;
        std::uint8_t slot = 0;
        bool twoColour = false;
        bool selected = false;

        if (instance == scene.ribbonInstance) {
            const auto& vertices = scene.ribbon->vertices();
            const auto& indices = scene.ribbon->indices();
            const MeshVertex& c0 = vertices[indices[3 * std::size_t(lane.primID)]];
            const MeshVertex& c1 = vertices[indices[3 * std::size_t(lane.primID) + 1]];
            const MeshVertex& c2 = vertices[indices[3 * std::size_t(lane.primID) + 2]];
            const TriangleFacts& facts = scene.triangles[lane.primID];
            const Vec3 w{1.0f - lane.u - lane.v, lane.u, lane.v};
            const Vec3 blend =
                Vec3{c0.nx, c0.ny, c0.nz} * w.x + Vec3{c1.nx, c1.ny, c1.nz} * w.y + Vec3{c2.nx, c2.ny, c2.nz} * w.z;
            Vec3 facet = facts.facet;
            n = dot(blend, blend) <= 1e-12f ? facet : unit(blend);
            hitScale = facts.scale;
            if (dot(n, direction) > 0) {
                if (dot(facet, n) < 0) facet = -1.0f * facet;
                if (isFinite(facet) && dot(facet, direction) < 0)
                    n = unit(n - direction * (dot(n, direction) + 0.001f));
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
            selected = depth == 0 && facts.selected;
        } else if (instance == scene.bondInstance) {
            const Vec4* bond = &scene.bondFrames[3 * std::size_t(lane.primID)];
            const Vec4 a = bond[0], b = bond[1];
            const CylinderAxis frame(bond[2]);
            const Vec3 axis = frame.axis;
            const float length = frame.length;
            const float t = dot(p - a.xyz(), axis);
            // A cap's point faces away from b, a side's from its foot on the axis.
            const float foot = tracedBondCapped(b) ? std::min(t, length) : t;
            n = unit(p - (a.xyz() + axis * foot));
            if (dot(n, direction) > 0) n = -1.0f * n;
            slot = scene.bondColours[2 * std::size_t(lane.primID) + (t < length / 2 ? 0 : 1)];
        } else {
            const Vec4 s = scene.spheres[lane.primID];
            n = unit(p - s.xyz());
            slot = scene.colours[lane.primID];
        }

        Vec3 albedo = scene.palette[slot].xyz();
        if (selected) {
            const float facing = std::fabs(dot(n, direction));
            const float rim = (1 - facing) * (1 - facing);
            const float luminance = 0.2126f * albedo.x + 0.7152f * albedo.y + 0.0722f * albedo.z;
            albedo = mix(albedo, luminance > 0.5f ? Vec3{0, 0, 0} : Vec3{1, 1, 1}, 0.10f + 0.25f * rim);
            lane.radiance = lane.radiance + Vec3{0.25f, 0.85f, 1.0f} * (std::pow(1 - facing, 1.5f) * 1.35f);
        }
        if (depth == 0 && guides) {
            guides->normal = {n.x, n.y, n.z, twoColour ? 2.0f : 1.0f};
            guides->albedo = {albedo.x, albedo.y, albedo.z, norm(p - u.eye)};
            if (centre) {
                lane.own = onCentre(*guides, *centre);
                if (lane.own) return false;
            }
        }

        // The shadow ray from just off the hit; its direction is aimed below.
        const Vec3 lamp = u.light;
        Vec3 offsetNormal = geometric.value_or(n);
        if (dot(offsetNormal, n) < 0) offsetNormal = -1.0f * offsetNormal;
        const float ndl = std::max(dot(n, lamp), 0.0f);
        const float eps = epsilon(hitScale, ndl);
        lane.shadowOrigin = p + offsetNormal * eps + n * 0.001f;
        lane.shadowNear = eps;
        lane.p = p;
        lane.n = n;
        lane.offsetNormal = offsetNormal;
        lane.albedo = albedo;
        lane.hitScale = hitScale;
        lane.ndl = ndl;
        lane.rimLit = std::max(dot(n, u.rimLight), 0.0f) * u.shares.rim;
        // The shadow only counts through key × n·l: a face turned from the
        // lamp, or a lamp of no strength, is lit the same either way, so it
        // asks no occlusion query (`blocked` stays false).
        lane.blocked = false;
        lane.shadowed = !(ndl == 0 || (u.shares.key == 0 && std::isfinite(ndl)));
        return true;
    }

    // Two draws for the path, its dimensions d and d + 1 of sample `index`
    // at the eye's hit, where the samples are stratified; white past it.
    std::pair<float, float> draws(Lane& lane, int depth, int d, std::uint32_t index) const {
        if (depth == 0 && u.stratified) return {dimension(lane, d, index), dimension(lane, d + 1, index)};
        const float first = RayTracedTierC::whiteDraw(lane.white);
        return {first, RayTracedTierC::whiteDraw(lane.white)};
    }

    // Aims the lane's shadow ray at the sample's own point of the lamp.
    void aimAtLamp(Lane& lane, int depth, std::uint32_t index) const {
        const auto [l1, l2] = draws(lane, depth, 2, u.centred ? 0u : index);
        const Vec3 lamp = u.light;
        const Vec3 jittered = cosineDirection(lamp, u.lightTangent, u.lightBitangent, l1 * 0.12f, l2);
        lane.shadowDirection = (u.centred && depth == 0 && !u.softLamp) ? lamp : unit(mix(lamp, jittered, 0.12f));
    }

    // Adds the hit's direct light, now its shadow is known, and aims the
    // bounce when `onward`; false when the path ends here.
    bool finish(Lane& lane, int depth, std::uint32_t index, Guides* guides, bool onward) const {
        const float lit = lane.blocked ? 0.0f : lane.ndl;
        const float shaded = u.shares.floor + u.shares.key * lit + lane.rimLit;
        const Vec3 direct = lane.albedo * shaded;
        if (depth == 0 && guides) {
            const float open = u.shares.floor + u.shares.key * lane.ndl + lane.rimLit;
            const float share = open > 1e-6f ? shaded / open : 1.0f;
            const Vec3 unshadowed = lane.albedo * open;
            guides->direct = {unshadowed.x, unshadowed.y, unshadowed.z,
                              (lane.doesBounces ? 1.0f : -1.0f) * (1.0f + share)};
        }
        lane.radiance = lane.radiance + times(lane.throughput, direct);
        if (!onward) return false;
        lane.throughput = times(lane.throughput, lane.albedo * 0.55f);

        const auto [b1, b2] = draws(lane, depth, 4, index);
        const Vec3 n = lane.n;
        const auto [tangent, bitangent] = cosineFrame(n);
        lane.direction = quib::cosineDirection(n, tangent, bitangent, b1, b2);
        lane.origin =
            lane.p + lane.offsetNormal * epsilon(lane.hitScale, std::max(dot(n, lane.direction), 0.0f)) + n * 0.001f;
        return true;
    }

    // Every sample of `samples` (first index, count) of the pixels of one
    // tile, a wavefront at a time: the tile's eye rays, then their shadow
    // rays, then the bounces of the paths still going, and so on. Each
    // pixel's value depends only on its position and the sample, never on
    // its neighbours in the tile, so how tiles are shared out cannot change
    // the picture. `visit` is given each finished lane with its guides,
    // which are the last sample's alone (null before it, and without
    // `wantGuides`). `reach` is the mask of the rows `firstRow` … `endRow` − 1
    // the work covers.
    template <class Visit>
    void traceTile(int tileX, int tileY, std::uint32_t firstIndex, std::int64_t count, bool wantGuides,
                   const std::uint8_t* reach, int firstRow, int endRow, Visit&& visit) const {
        int slots = 0;
        int pixelX[tileLanes], pixelY[tileLanes];
        // Lanes in 4 × 4 blocks, so each packet of eye rays is a square of pixels.
        for (int block = 0; block < tileLanes / 16; ++block)
            for (int k = 0; k < 16; ++k) {
                const int x = tileX + (block % (tileSide / 4)) * 4 + k % 4;
                const int y = tileY + (block / (tileSide / 4)) * 4 + k / 4;
                if (x >= width || y >= endRow ||
                    !reach[std::size_t(y - firstRow) * std::size_t(width) + std::size_t(x)])
                    continue;
                pixelX[slots] = x;
                pixelY[slots] = y;
                ++slots;
            }
        // The lanes are made only for a tile with pixels to trace: most of a figure's tiles see only the ground.
        if (slots == 0) return;
        Lane lanes[tileLanes];
        Guides guides[tileLanes];
        int active[tileLanes], shadowing[tileLanes];
        const int bounces = std::max(u.bounces, 1);
        // Each lane as shading its eye hit left it, with its guides, kept from
        // the first sample when the samples share their eye hits: only the
        // lamp's point is a sample's own until the bounce.
        struct EyeHit {
            bool met;
            Lane lane;
            Guides guides;
        };
        EyeHit eye[tileLanes];
        // How many of each lane's samples bounce, and the most of them.
        std::uint8_t bouncing[tileLanes];
        std::int64_t bouncingMost = count;
        if (u.bouncing) {
            bouncingMost = 0;
            for (int i = 0; i < slots; ++i) {
                bouncing[i] =
                    u.bouncing[std::size_t(pixelY[i] - firstRow) * std::size_t(width) + std::size_t(pixelX[i])];
                bouncingMost = std::max<std::int64_t>(bouncingMost, bouncing[i]);
            }
        }
        for (std::int64_t s = 0; s < count; ++s) {
            const std::uint32_t index = (firstIndex + std::uint32_t(s)) & 0xFFFFu;
            const bool guided = wantGuides && s + 1 == count;
            const bool again = u.sharedEyeHit && s > 0;
            // A sample that shares the eye hit starts from it below.
            if (!again && wide) beginWide(u, width, height, lanes, pixelX, pixelY, slots, index);
            for (int i = 0; i < slots; ++i) {
                if (!again && !wide) begin(lanes[i], pixelX[i], pixelY[i], index);
                if (!again && u.bouncing) lanes[i].doesBounces = lanes[i].doesBounces && s < bouncing[i];
                if (guided) guides[i] = Guides();
                active[i] = i;
            }
            int live = slots;
            const int depths = s >= bouncingMost ? 1 : bounces;
            for (int depth = 0; depth < depths && live > 0; ++depth) {
                int hits = 0, queries = 0;
                if (depth == 0 && again) {
                    for (int i = 0; i < slots; ++i) {
                        Lane& lane = lanes[i];
                        const EyeHit& hit = eye[i];
                        lane = hit.lane;
                        lane.white = RayTracedTierC::whiteState(lane.x, lane.y, width, index);
                        if (u.bouncing) lane.doesBounces = lane.doesBounces && s < bouncing[i];
                        if (guided) guides[i] = hit.guides;
                        if (!hit.met) continue;
                        active[hits++] = i;
                        if (lane.shadowed) shadowing[queries++] = i;
                    }
                } else {
                    intersect(scene.embree->handle(), lanes, active, live, depth == 0);
                    const bool keep = depth == 0 && u.sharedEyeHit;
                    const bool sorting = depth == 0 && u.centre.differ && !u.sharedEyeHit;
                    for (int i = 0; i < live; ++i) {
                        const int l = active[i];
                        Lane& lane = lanes[l];
                        // The first sample's guides are kept whether or not it writes them.
                        Guides sample;
                        Guides* written = guided ? &guides[l] : keep ? &eye[l].guides : sorting ? &sample : nullptr;
                        // A sample on its pixel's centre surface ends at its hit: its light is that surface's.
                        const std::size_t at =
                            4 * (std::size_t(lane.y - firstRow) * std::size_t(width) + std::size_t(lane.x));
                        const bool met = shade(lane, depth, written, sorting ? &at : nullptr);
                        if (sorting && lane.own) continue;
                        if (keep) {
                            EyeHit& hit = eye[l];
                            if (guided) hit.guides = guides[l];
                            hit.met = met;
                            hit.lane = lane;
                        }
                        if (!met) continue;
                        active[hits++] = l;
                        if (lane.shadowed) shadowing[queries++] = l;
                    }
                }
                if (u.eyeOnly) break;
                // Each shadow ray at the sample's own point of the lamp.
                if (wide)
                    aimWide(u, width, lanes, active, hits, depth, index);
                else
                    for (int i = 0; i < hits; ++i) aimAtLamp(lanes[active[i]], depth, index);
                occlude(scene.embree->handle(), lanes, shadowing, queries);
                live = 0;
                const bool more = depth + 1 < depths;
                if ((guided && depth == 0) || !wide) {
                    for (int i = 0; i < hits; ++i) {
                        Lane& lane = lanes[active[i]];
                        if (finish(lane, depth, index, guided ? &guides[active[i]] : nullptr,
                                   more && lane.doesBounces))
                            active[live++] = active[i];
                    }
                } else {
                    finishWide(u, width, lanes, active, hits, depth, index, more);
                    for (int i = 0; i < hits; ++i)
                        if (more && lanes[active[i]].doesBounces) active[live++] = active[i];
                }
                if (depth == 0 && u.splitBounces)
                    for (int i = 0; i < slots; ++i) lanes[i].eyeLight = lanes[i].radiance;
            }
            for (int i = 0; i < slots; ++i) visit(lanes[i], guided ? &guides[i] : nullptr);
        }
    }
};

// Row y of the picture is row y − `firstRow` of the image.
void put(TracedImage* image, int x, int y, int firstRow, Vec4 v) {
    if (!image) return;
    float* p = &image->rgba[(std::size_t(y - firstRow) * image->width + x) * 4];
    p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
}

void put(std::span<float> pixels, std::size_t pixel, Vec4 v) {
    float* p = &pixels[pixel * 4];
    p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
}

// The rows an image of `rows` rows holds of the request's picture, and that
// picture's height; none when they are not a band of it made of its tiles.
struct Band {
    int first, end, pictureHeight;
};
std::optional<Band> bandOf(const RayTracedTierC::TraceRequest& request, int rows) {
    if (request.pictureHeight == 0) {
        if (request.firstRow != 0) return std::nullopt;
        return Band{0, rows, rows};
    }
    if (request.pictureHeight < 0 || request.firstRow < 0 || request.firstRow % tileSide != 0 ||
        rows > request.pictureHeight - request.firstRow)
        return std::nullopt;
    return Band{request.firstRow, request.firstRow + rows, request.pictureHeight};
}

Mat4 viewProjectionOf(const Camera& camera, int width, int height) {
    const float aspect = float(width) / float(std::max(height, 1));
    return camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix();
}

Uniforms uniformsOf(const RayTracedTierC::TraceRequest& request, const Mat4& viewProjection, bool boundaryAA) {
    const Camera& camera = request.camera;
    const LightRig rig(request.lighting);
    const Vec3 lamp = normalize(RayTracedTierC::worldDirection(RayTracedTierC::keyDirection(), camera));
    const auto [tangent, bitangent] = cosineFrame(lamp);
    return Uniforms{inverse(viewProjection),
                    camera.eye(),
                    request.bounces,
                    boundaryAA,
                    lamp,
                    tangent,
                    bitangent,
                    request.centred,
                    request.indirectPhase,
                    request.softLamp,
                    request.sampler == RayTracedTierC::Sampler::stratified,
                    RayTracedTierC::shares(request.lighting),
                    RayTracedTierC::worldDirection(rig.rim(), camera),
                    request.background,
                    request.sharedEyeHit};
}

// Runs `tile(x, y)` for the top-left corner of every tile of the band's
// rows, spread over TBB workers of the calling arena, with denormals flushed
// to zero as Embree asks. Once `cancel` is set, tiles not yet begun are skipped.
template <class Tile>
void forEachTile(int width, const Band& band, const std::atomic<bool>* cancel, Tile&& tile) {
    const int across = (width + tileSide - 1) / tileSide, down = (band.end - band.first + tileSide - 1) / tileSide;
    tbb::parallel_for(tbb::blocked_range<int>(0, across * down), [&](const tbb::blocked_range<int>& r) {
#if defined(__SSE2__)
        // Flush to zero (bit 15) and denormals are zero (bit 6), put back after.
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u);
#endif
        for (int t = r.begin(); t < r.end(); ++t) {
            if (cancel && cancel->load(std::memory_order_relaxed)) break;
            tile((t % across) * tileSide, band.first + (t / across) * tileSide);
        }
#if defined(__SSE2__)
        _mm_setcsr(saved);
#endif
    });
}

std::uint32_t firstIndexOf(const RayTracedTierC::TraceRequest& request) {
    return std::uint32_t(request.seed.value_or(request.sampleIndex)) & 0xFFFFu;
}

} // namespace

bool RayTracedTierC::trace(TracedImage& picture, const TraceRequest& request, Outputs outputs, bool keepGuides) const {
    if (!scene_ || (scene_->atomCount == 0 && scene_->ribbonTriangles == 0 && scene_->bondCount == 0)) return false;
    const int width = picture.width;
    const std::optional<Band> rows = bandOf(request, picture.height);
    if (width <= 0 || picture.height <= 0 || !rows) return false;
    const Band band = *rows;

    const Mat4 viewProjection = viewProjectionOf(request.camera, width, band.pictureHeight);
    const Uniforms u = uniformsOf(request, viewProjection, boundaryAA);
    const std::vector<std::uint8_t> reach =
        reachable(*scene_, viewProjection, width, band.pictureHeight, band.first, band.end);
    const bool writeGuides = outputs.normal && outputs.albedo && !keepGuides;
    const bool writeDirect = outputs.normal && outputs.albedo && outputs.direct;
    // What an eye ray that meets nothing leaves, as a lane that missed would.
    const Vec3 ground = Vec3{0, 0, 0} + times(Vec3{1, 1, 1}, u.background);
    const Vec3 bg = u.background;
    const Tracer tracer{*scene_, u, width, band.pictureHeight, wideLanes() && !faults_.oneSampleAtATime};
    const int top = band.first;
    // The ground first, along whole rows: written tile by tile, four images
    // would be touched a page each for every row of a tile.
    // A frame drawn into the images of the one before mostly finds its
    // ground there already: a pixel is written only where it differs, so
    // those lines are only read, never written back.
    const auto putGround = [](TracedImage* image, std::size_t pixel, const float(&v)[4]) {
        if (image) reuse::storeKept(&image->rgba[pixel * 4], v);
    };
    const float groundColour[4] = {ground.x, ground.y, ground.z, 1}, groundNormal[4] = {0, 0, 0, 0},
                groundAlbedo[4] = {bg.x, bg.y, bg.z, -1}, groundDirect[4] = {bg.x, bg.y, bg.z, 2};
    tbb::parallel_for(tbb::blocked_range<int>(band.first, band.end, 2), [&](const tbb::blocked_range<int>& r) {
        if (request.cancel && request.cancel->load(std::memory_order_relaxed)) return;
        for (int y = r.begin(); y < r.end(); ++y) {
            const std::size_t row = std::size_t(y - top) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const std::size_t pixel = row + std::size_t(x);
                if (reach[pixel]) continue;
                putGround(&picture, pixel, groundColour);
                if (writeGuides) {
                    putGround(outputs.normal, pixel, groundNormal);
                    putGround(outputs.albedo, pixel, groundAlbedo);
                }
                if (writeDirect) putGround(outputs.direct, pixel, groundDirect);
            }
        }
    });
    forEachTile(width, band, request.cancel, [&](int x0, int y0) {
        tracer.traceTile(x0, y0, firstIndexOf(request), 1, writeGuides || writeDirect, reach.data(), band.first,
                         band.end, [&](const Lane& lane, const Guides* guides) {
                             put(&picture, lane.x, lane.y, top, {lane.radiance.x, lane.radiance.y, lane.radiance.z, 1});
                             if (writeGuides) {
                                 put(outputs.normal, lane.x, lane.y, top, guides->normal);
                                 put(outputs.albedo, lane.x, lane.y, top, guides->albedo);
                             }
                             if (writeDirect) put(outputs.direct, lane.x, lane.y, top, guides->direct);
                         });
    });
    return !(request.cancel && request.cancel->load());
}

bool RayTracedTierC::traceSum(std::span<float> sum, int width, int height, const TraceRequest& request,
                              std::int64_t samples, SumGuides guides) const {
    return traceSums(sum, width, height, request, samples, guides, false);
}

bool RayTracedTierC::traceGuides(SumGuides guides, int width, int height, const TraceRequest& request) const {
    TraceRequest centred = request;
    centred.sharedEyeHit = true;
    return traceSums({}, width, height, centred, 1, guides, true);
}

bool RayTracedTierC::traceSums(std::span<float> sum, int width, int height, const TraceRequest& request,
                               std::int64_t samples, SumGuides guides, bool eyeOnly) const {
    if (!scene_ || (scene_->atomCount == 0 && scene_->ribbonTriangles == 0 && scene_->bondCount == 0)) return false;
    const std::optional<Band> rows = bandOf(request, height);
    if (width <= 0 || height <= 0 || !rows) return false;
    const std::size_t floats = std::size_t(width) * std::size_t(height) * 4;
    const bool writeGuides = !guides.normal.empty() || !guides.albedo.empty();
    const bool split = !request.bounceLight.empty();
    if ((!eyeOnly && sum.size() < floats) || (eyeOnly && !writeGuides) ||
        (writeGuides && (guides.normal.size() < floats || guides.albedo.size() < floats)) ||
        (split && (request.bounceLight.size() < floats || !request.sharedEyeHit || eyeOnly)))
        return false;
    const Band band = *rows;

    const Mat4 viewProjection = viewProjectionOf(request.camera, width, band.pictureHeight);
    Uniforms u = uniformsOf(request, viewProjection, boundaryAA);
    u.eyeOnly = eyeOnly;
    if (request.sharedEyeHit) u.bouncing = request.bouncing;
    u.splitBounces = split;
    u.centre = request.centre;
    if (!u.centre.normal || !u.centre.albedo || u.sharedEyeHit) u.centre.differ = nullptr;
    std::vector<std::uint8_t> reach =
        reachable(*scene_, viewProjection, width, band.pictureHeight, band.first, band.end);
    const std::uint8_t* only = request.only;
    if (only)
        for (std::size_t k = 0; k < reach.size(); ++k) reach[k] = reach[k] && only[k];
    const std::int64_t count = std::max<std::int64_t>(samples, 0);
    // The sum of a pixel that sees only the ground: the ground added once a
    // sample, in the same order a traced pixel's samples are added.
    const Vec3 ground = Vec3{0, 0, 0} + times(Vec3{1, 1, 1}, u.background);
    // With a centre surface, each of them is the ground of its centre: a count alone.
    const bool sorting = u.centre.differ != nullptr;
    float groundSum[4] = {0, 0, 0, 0};
    for (std::int64_t k = 0; k < count; ++k) {
        if (!sorting) {
            groundSum[0] += ground.x;
            groundSum[1] += ground.y;
            groundSum[2] += ground.z;
        }
        groundSum[3] += 1.0f;
    }
    // The guides of a pixel that sees only the ground, as trace writes them.
    const Vec3 bg = u.background;
    const Guides groundGuides{{0, 0, 0, 0}, {bg.x, bg.y, bg.z, -1}, {}};
    const Tracer tracer{*scene_, u, width, band.pictureHeight, wideLanes() && !faults_.oneSampleAtATime};
    // What a pixel that sees only the ground is given.
    const auto putGround = [&](std::size_t pixel) {
        if (!eyeOnly) std::copy_n(groundSum, 4, &sum[pixel * 4]);
        if (split) std::fill_n(&request.bounceLight[pixel * 4], 4, 0.0f);
        if (!writeGuides) return;
        put(guides.normal, pixel, groundGuides.normal);
        put(guides.albedo, pixel, groundGuides.albedo);
    };
    forEachTile(width, band, request.cancel, [&](int x0, int y0) {
        if (only) {
            // Most tiles hold no pixel asked for.
            bool any = false;
            for (int y = y0; y < std::min(y0 + tileSide, band.end) && !any; ++y)
                for (int x = x0; x < std::min(x0 + tileSide, width) && !any; ++x)
                    any = only[std::size_t(y - band.first) * std::size_t(width) + std::size_t(x)];
            if (!any) return;
        }
        // A tile that sees only the ground takes its values without being traced.
        const int tileEnd = std::min(y0 + tileSide, band.end), tileRight = std::min(x0 + tileSide, width);
        bool reached = false;
        for (int y = y0; y < tileEnd && !reached; ++y)
            for (int x = x0; x < tileRight && !reached; ++x)
                reached = reach[std::size_t(y - band.first) * std::size_t(width) + std::size_t(x)];
        if (!reached) {
            for (int y = y0; y < tileEnd; ++y)
                for (int x = x0; x < tileRight; ++x) {
                    const std::size_t pixel = std::size_t(y - band.first) * std::size_t(width) + std::size_t(x);
                    if (!only || only[pixel]) putGround(pixel);
                }
            return;
        }
        // The tile's sums (and last guides), kept here while its samples are
        // traced and written once.
        float tileSum[tileSide][tileSide][4] = {};
        float tileBounce[tileSide][tileSide][3] = {};
        Guides tileGuides[tileSide][tileSide];
        tracer.traceTile(x0, y0, firstIndexOf(request), count, writeGuides, reach.data(), band.first, band.end,
                         [&](const Lane& lane, const Guides* last) {
                             float* s = tileSum[lane.y - y0][lane.x - x0];
                             if (sorting) {
                                 // The centre surface's samples are counted, the others' light summed.
                                 if (lane.own) {
                                     s[3] += 1.0f;
                                     return;
                                 }
                             } else {
                                 s[3] += 1.0f;
                             }
                             if (split) {
                                 // A sample that did not bounce adds exactly 0.
                                 float* b = tileBounce[lane.y - y0][lane.x - x0];
                                 b[0] += lane.radiance.x - lane.eyeLight.x;
                                 b[1] += lane.radiance.y - lane.eyeLight.y;
                                 b[2] += lane.radiance.z - lane.eyeLight.z;
                                 s[0] += lane.eyeLight.x;
                                 s[1] += lane.eyeLight.y;
                                 s[2] += lane.eyeLight.z;
                             } else {
                                 s[0] += lane.radiance.x;
                                 s[1] += lane.radiance.y;
                                 s[2] += lane.radiance.z;
                             }
                             if (last) tileGuides[lane.y - y0][lane.x - x0] = *last;
                         });
        for (int y = y0; y < tileEnd; ++y)
            for (int x = x0; x < tileRight; ++x) {
                const std::size_t pixel = std::size_t(y - band.first) * std::size_t(width) + std::size_t(x);
                if (only && !only[pixel]) continue;
                if (!reach[pixel]) {
                    putGround(pixel);
                    continue;
                }
                if (!eyeOnly) std::copy_n(tileSum[y - y0][x - x0], 4, &sum[pixel * 4]);
                if (split) {
                    float* b = &request.bounceLight[pixel * 4];
                    std::copy_n(tileBounce[y - y0][x - x0], 3, b);
                    b[3] = float(u.bouncing ? std::min<std::int64_t>(u.bouncing[pixel], count) : count);
                }
                if (!writeGuides) continue;
                put(guides.normal, pixel, tileGuides[y - y0][x - x0].normal);
                put(guides.albedo, pixel, tileGuides[y - y0][x - x0].albedo);
            }
    });
    return !(request.cancel && request.cancel->load());
}

} // namespace quib
