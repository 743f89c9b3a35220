#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "QUIBRender/Geometry/BoundaryChoice.hpp"
#include "QUIBRender/Traced/FlushDenormals.hpp"
#include "QUIBRender/Traced/RayTracedScene.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/VectorLanes.hpp"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace quib {

namespace {

// Sub-pixel offsets of the edge rays: two rotated grids of four, the outer
// first, no two in a row or a column, so an edge at any angle is weighed in
// eighths.
constexpr std::array<Vec2, RayTracedTierC::coverageSamples> coverageOffsets = {{{-0.1875f, -0.4375f},
                                                                                {0.4375f, -0.1875f},
                                                                                {0.1875f, 0.4375f},
                                                                                {-0.4375f, 0.1875f},
                                                                                {-0.3125f, -0.0625f},
                                                                                {-0.0625f, 0.3125f},
                                                                                {0.3125f, 0.0625f},
                                                                                {0.0625f, -0.3125f}}};

// How far each ray's offset lies from the centre of each of the nine
// pixels, neighbour by neighbour, ray by ray.
const auto offsetReach = [] {
    std::array<std::array<float, RayTracedTierC::coverageSamples>, 9> reach;
    for (int m = 0; m < 9; ++m)
        for (int k = 0; k < RayTracedTierC::coverageSamples; ++k) {
            const Vec2 offset = coverageOffsets[std::size_t(k)];
            const float ox = offset.x - float(m % 3 - 1), oy = offset.y - float(m / 3 - 1);
            reach[std::size_t(m)][std::size_t(k)] = std::sqrt(ox * ox + oy * oy);
        }
    return reach;
}();

// Field values of a code.
constexpr std::uint32_t ownSurfaceField = 5;
constexpr std::uint32_t backgroundField = 10;
// How far an edge ray reaches before the nearest and past the furthest of the nine depths.
constexpr float edgeRayMargin = 2.0f;

std::uint32_t withField(std::uint32_t code, int field, std::uint32_t value) {
    return code | (value & 0xFu) << (4 * field);
}

bool isFiniteVec(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Pixels or rays side by side in the compiler's vector types: four lanes
// in SSE registers (every x86-64 has them), or eight in AVX ones in the
// kernels built for AVX2, used where the processor has it. Each step is the
// scalar one lane by lane, so both widths give the same floats. The helpers
// take vectors by reference and the kernels move them through memory: gcc
// notes an AVX vector passed by value outside AVX code as an ABI change.
using Lanes = lanes::Narrow;
using LaneMask = lanes::Mask<Lanes>;

// In a namespace of their own: the file is built in one unit with its neighbours.
namespace coverageLanes {

template <class V>
[[gnu::always_inline]] inline void load(V& v, const float* from) {
    __builtin_memcpy(&v, from, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store(float* to, const V& v) {
    __builtin_memcpy(to, &v, sizeof v);
}

// √v in place, correctly rounded.
template <class V>
[[gnu::always_inline]] inline void root(V& v) {
#if defined(__SSE2__)
    if constexpr (sizeof(V) == sizeof(__m128)) {
        v = V(_mm_sqrt_ps(__m128(v)));
    } else {
#if defined(__clang__)
        // clang checks an asm operand's size against the helper's own
        // target, which has no AVX: two halves, the same bits.
        __m128 half[2];
        __builtin_memcpy(half, &v, sizeof v);
        half[0] = _mm_sqrt_ps(half[0]), half[1] = _mm_sqrt_ps(half[1]);
        __builtin_memcpy(&v, half, sizeof v);
#else
        asm("vsqrtps %1, %0" : "=x"(v) : "x"(v)); // inlined only into AVX2 kernels
#endif
    }
#else
    for (int l = 0; l < lanes::count<V>; ++l) v[l] = std::sqrt(v[l]);
#endif
}

// |v| in place, by clearing the sign bit.
template <class V>
[[gnu::always_inline]] inline void absolute(V& v) {
    v = V(lanes::Mask<V>(v) & 0x7FFFFFFF);
}

// The lanes of `m`, a comparison's result, set: one bit a lane.
template <class M>
[[gnu::always_inline]] inline int bits(const M& m) {
#if defined(__SSE2__)
    if constexpr (sizeof(M) == sizeof(__m128)) {
        return _mm_movemask_ps(__m128(m));
    } else {
#if defined(__clang__)
        __m128 half[2];
        __builtin_memcpy(half, &m, sizeof m);
        return _mm_movemask_ps(half[0]) | _mm_movemask_ps(half[1]) << 4;
#else
        int set;
        asm("vmovmskps %1, %0" : "=r"(set) : "x"(m)); // inlined only into AVX2 kernels
        return set;
#endif
    }
#else
    int set = 0;
    for (int l = 0; l < int(sizeof m / sizeof m[0]); ++l) set |= int(m[l] != 0) << l;
    return set;
#endif
}

// Whether the processor runs the AVX2 kernels.
#if defined(__x86_64__) && defined(__GNUC__)
bool wide() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool wide() { return false; }
#endif

} // namespace coverageLanes

} // namespace

// What the coverage steps read of one frame: the guides, the camera's rays
// and the surfaces of a pixel's 3 × 3 neighbourhood, read clamped at the
// picture's edges.
struct RayTracedTierC::CoverageView {
    const TracedImage& normal;
    const TracedImage& albedo;
    int width, height;
    Mat4 inverseViewProjection;
    Vec3 eye;
    bool boundaryAA;
    int ribbonInstance;
    // Whether the kernels run in AVX2's eight lanes rather than SSE's four.
    bool wide;

    struct Ray {
        Vec3 origin, direction;
    };

    // The ray through the point (px, py) of the picture, in pixels from its top-left corner.
    Ray ray(float px, float py) const {
        const float nx = px / float(width) * 2.0f - 1.0f;
        const float ny = -(py / float(height) * 2.0f - 1.0f);
#if defined(__SSE2__)
        // The matrix product and the divisions four components at a time:
        // the same sums in the same order as the scalar ones below.
        const auto column = [&](int c) { return _mm_loadu_ps(&inverseViewProjection.columns[c].x); };
        const __m128 c2 = column(2), c3 = column(3);
        const __m128 plane = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(nx), column(0)), _mm_mul_ps(_mm_set1_ps(ny), column(1)));
        const __m128 nearH = _mm_add_ps(_mm_add_ps(plane, _mm_mul_ps(_mm_setzero_ps(), c2)), c3);
        const __m128 farH = _mm_add_ps(_mm_add_ps(plane, c2), c3);
        const __m128 nearP = _mm_div_ps(nearH, _mm_shuffle_ps(nearH, nearH, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128 farP = _mm_div_ps(farH, _mm_shuffle_ps(farH, farH, _MM_SHUFFLE(3, 3, 3, 3)));
        alignas(16) float o[4], d[4];
        _mm_store_ps(o, nearP);
        _mm_store_ps(d, _mm_sub_ps(farP, nearP));
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        _mm_store_ps(d, _mm_div_ps(_mm_load_ps(d), _mm_set1_ps(length)));
        return {{o[0], o[1], o[2]}, {d[0], d[1], d[2]}};
#else
        const auto unproject = [&](float depth) {
            const Vec4 p = inverseViewProjection * Vec4{nx, ny, depth, 1};
            return Vec3{p.x, p.y, p.z} / p.w;
        };
        const Vec3 origin = unproject(0);
        return {origin, normalize(unproject(1) - origin)};
#endif
    }

    // How far along the ray the point lies whose distance from the eye is `depth`.
    float along(const Ray& r, float depth) const {
        const Vec3 o = r.origin - eye;
        const float b = dot(o, r.direction);
        return -b + std::sqrt(std::max(b * b - dot(o, o) + depth * depth, 0.0f));
    }

    // N rays by component, left uninitialised: the coverage casts them by
    // the thousand.
    template <int N>
    struct Rays {
        alignas(32) float ox[N], oy[N], oz[N], dx[N], dy[N], dz[N];
        Ray operator[](int l) const { return {{ox[l], oy[l], oz[l]}, {dx[l], dy[l], dz[l]}}; }
    };

    // `ray` through each point (px[l], py[l]), V's lanes at a time: each
    // lane takes its steps in their order, so gives the same floats.
    template <class V, int N>
    [[gnu::always_inline]] void rays(const float* px, const float* py, Rays<N>& out) const {
        static_assert(N % lanes::count<V> == 0);
        const float* c[4];
        for (int k = 0; k < 4; ++k) c[k] = &inverseViewProjection.columns[k].x;
        const float w = float(width), h = float(height);
        for (int l = 0; l < N; l += lanes::count<V>) {
            V nx, ny;
            coverageLanes::load(nx, px + l), coverageLanes::load(ny, py + l);
            nx = nx / w * 2.0f - 1.0f;
            ny = -(ny / h * 2.0f - 1.0f);
            V nearH[4], farH[4];
            for (int k = 0; k < 4; ++k) {
                const V plane = nx * c[0][k] + ny * c[1][k];
                nearH[k] = plane + 0.0f * c[2][k] + c[3][k];
                farH[k] = plane + c[2][k] + c[3][k];
            }
            V d[3];
            for (int k = 0; k < 3; ++k) {
                const V o = nearH[k] / nearH[3];
                d[k] = farH[k] / farH[3] - o;
                coverageLanes::store((k == 0 ? out.ox : k == 1 ? out.oy : out.oz) + l, o);
            }
            V length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            coverageLanes::root(length);
            coverageLanes::store(out.dx + l, V(d[0] / length));
            coverageLanes::store(out.dy + l, V(d[1] / length));
            coverageLanes::store(out.dz + l, V(d[2] / length));
        }
    }

    // `along` each ray to depth[l], V's lanes at a time.
    template <class V, int N>
    [[gnu::always_inline]] void along(const Rays<N>& r, const float* depth, float* t) const {
        for (int l = 0; l < N; l += lanes::count<V>) {
            V ox, oy, oz, dx, dy, dz, d;
            coverageLanes::load(ox, r.ox + l), coverageLanes::load(oy, r.oy + l), coverageLanes::load(oz, r.oz + l);
            coverageLanes::load(dx, r.dx + l), coverageLanes::load(dy, r.dy + l), coverageLanes::load(dz, r.dz + l);
            coverageLanes::load(d, depth + l);
            ox -= eye.x, oy -= eye.y, oz -= eye.z;
            const V b = ox * dx + oy * dy + oz * dz;
            const V s = b * b - (ox * ox + oy * oy + oz * oz) + d * d;
            V root = s < 0.0f ? V{} : s;
            coverageLanes::root(root);
            coverageLanes::store(t + l, V(-b + root));
        }
    }

    // `pointAt` each pixel (px[l], py[l]) at depth[l], V's lanes at a time, into x, y and z.
    template <class V, int N>
    [[gnu::always_inline]] void pointsAt(const int* px, const int* py, const float* depth, float* x, float* y,
                                         float* z) const {
        alignas(32) float fx[N], fy[N], t[N];
        for (int l = 0; l < N; ++l) fx[l] = float(px[l]) + 0.5f, fy[l] = float(py[l]) + 0.5f;
        Rays<N> r;
        rays<V>(fx, fy, r);
        along<V>(r, depth, t);
        pointsOn<V>(r, t, x, y, z);
    }

    // The point t[l] along each ray of r, V's lanes at a time, into x, y and z.
    template <class V, int N>
    [[gnu::always_inline]] static void pointsOn(const Rays<N>& r, const float* t, float* x, float* y, float* z) {
        for (int l = 0; l < N; l += lanes::count<V>) {
            V s, o, d;
            coverageLanes::load(s, t + l);
            coverageLanes::load(o, r.ox + l), coverageLanes::load(d, r.dx + l),
                coverageLanes::store(x + l, V(o + d * s));
            coverageLanes::load(o, r.oy + l), coverageLanes::load(d, r.dy + l),
                coverageLanes::store(y + l, V(o + d * s));
            coverageLanes::load(o, r.oz + l), coverageLanes::load(d, r.dz + l),
                coverageLanes::store(z + l, V(o + d * s));
        }
    }

    int clampX(int x) const { return std::clamp(x, 0, width - 1); }
    int clampY(int y) const { return std::clamp(y, 0, height - 1); }

    // The nine pixels around (x, y), row by row from the upper left: their
    // depth (negative: no surface).
    struct Nine {
        float depth[9];
        bool has(int k) const { return depth[k] >= 0; }
        float largest() const { return *std::max_element(std::begin(depth), std::end(depth)); }
    };

    float depthAt(int px, int py) const {
        return albedo.rgba[(std::size_t(py) * std::size_t(width) + std::size_t(px)) * 4 + 3];
    }

    // The hit point of the pixel (px, py), whose distance from the eye is `depth`.
    Vec3 pointAt(int px, int py, float depth) const {
        const Ray r = ray(float(px) + 0.5f, float(py) + 0.5f);
        return r.origin + r.direction * along(r, depth);
    }

    Nine nine(int x, int y) const {
        Nine n;
        for (int k = 0; k < 9; ++k) n.depth[k] = depthAt(clampX(x + k % 3 - 1), clampY(y + k / 3 - 1));
        return n;
    }

    // The guides' tolerance for one surface: half-float guides hold about a
    // sixteenth of an ångström at a hundred.
    static float slack(float largestDepth) { return 0.06f + 0.0015f * largestDepth; }
    static float slack(const Nine& n) { return slack(n.largest()); }

    // Whether the step at (x, y) is an edge, its three rows of depths read
    // from `depths[r] + x` on, for the three pixels from x − 1.
    bool stepIsEdge(const float* const* depths, int x, int y) const {
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide) return stepIsEdgeWide(depths, x, y);
#endif
        return stepIsEdgeIn<Lanes>(depths, x, y);
    }
    // The code of the pixel (x, y) on a silhouette or depth edge, its rays
    // traced through `scene`.
    std::uint32_t edgeCode(RTCScene scene, int x, int y) const {
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide) return edgeCodeWide(scene, x, y);
#endif
        return edgeCodeIn<Lanes>(scene, x, y);
    }

    // The two above, V's lanes at a time: SSE's four, or AVX2's eight in the
    // kernels built for it.
    template <class V>
    [[gnu::always_inline]] bool stepIsEdgeIn(const float* const* depths, int x, int y) const;
    template <class V>
    [[gnu::always_inline]] std::uint32_t edgeCodeIn(RTCScene scene, int x, int y) const;
#if defined(__x86_64__) && defined(__GNUC__)
    [[gnu::target("avx2")]] bool stepIsEdgeWide(const float* const* depths, int x, int y) const {
        return stepIsEdgeIn<lanes::Wide>(depths, x, y);
    }
    [[gnu::target("avx2")]] std::uint32_t edgeCodeWide(RTCScene scene, int x, int y) const {
        return edgeCodeIn<lanes::Wide>(scene, x, y);
    }
#endif
};

template <class V>
inline bool RayTracedTierC::CoverageView::stepIsEdgeIn(const float* const* depths, int x, int y) const {
    // The plane decides at a step, not the depth, so a face turned away from
    // the view is not listed. Only the centre's and the four sides' points
    // are needed: the sides in the first four lanes, the centre in the rest.
    const int columns[3] = {clampX(x - 1), x, clampX(x + 1)};
    const int rowsAround[3] = {clampY(y - 1), y, clampY(y + 1)};
    float depth[9];
    for (int k = 0; k < 9; ++k) depth[k] = depths[k / 3][x + k % 3];
    const float slack = CoverageView::slack(*std::max_element(std::begin(depth), std::end(depth)));
    constexpr int sides[4] = {1, 3, 5, 7};
    alignas(32) int px[8], py[8];
    alignas(32) float at[8], qx[8], qy[8], qz[8];
    for (int l = 0; l < 8; ++l) {
        const int k = l < 4 ? sides[l] : 4;
        px[l] = columns[k % 3], py[l] = rowsAround[k / 3], at[l] = depth[k];
    }
    pointsAt<V, 8>(px, py, at, qx, qy, qz);
    const Vec3 centre{qx[4], qy[4], qz[4]};
    const Vec3 facing = normal.at(x, y).xyz();
    bool edge = false;
    for (int l = 0; l < 4; ++l) edge = edge || std::fabs(dot(Vec3{qx[l], qy[l], qz[l]} - centre, facing)) > slack;
    return edge;
}

template <class V>
inline std::uint32_t RayTracedTierC::CoverageView::edgeCodeIn(RTCScene scene, int x, int y) const {
    using Mask = lanes::Mask<V>;
    constexpr int step = lanes::count<V>;
    // Which of the nine surfaces each sub-pixel ray meets.
    const Nine around = nine(x, y);
    const float slack = CoverageView::slack(around);
    float nearestDepth = maximumDistance, furthestDepth = 0;
    int furthest = 4;
    bool anyOpen = false;
    for (int k = 0; k < 9; ++k) {
        if (!around.has(k)) {
            anyOpen = true;
            continue;
        }
        nearestDepth = std::min(nearestDepth, around.depth[k]);
        if (around.depth[k] > furthestDepth) furthestDepth = around.depth[k], furthest = k;
    }
    const bool own = around.has(4);
    // The sub-pixel rays walk the hierarchy together, as one packet: they
    // barely part, and a packet costs less than even the four the first
    // test below may stop at. They are cast, and reach from the nearest
    // depth to the furthest, lanes at a time.
    static_assert(coverageSamples == 8);
    alignas(32) float px[coverageSamples], py[coverageSamples], nearAt[coverageSamples], farAt[coverageSamples],
        tnear[coverageSamples], tfar[coverageSamples];
    const float nearDepth = std::max(nearestDepth - edgeRayMargin, 0.001f), farDepth = furthestDepth + edgeRayMargin;
    for (int k = 0; k < coverageSamples; ++k) {
        const Vec2 offset = coverageOffsets[std::size_t(k)];
        px[k] = float(x) + 0.5f + offset.x, py[k] = float(y) + 0.5f + offset.y;
        nearAt[k] = nearDepth, farAt[k] = farDepth;
    }
    Rays<coverageSamples> cast;
    rays<V>(px, py, cast);
    along<V>(cast, nearAt, tnear);
    along<V>(cast, farAt, tfar);
    alignas(32) RTCRayHit8 hits;
    alignas(32) int valid[coverageSamples];
    for (int l = 0; l < coverageSamples; l += step) {
        V from, to;
        coverageLanes::load(from, tnear + l), coverageLanes::load(to, tfar + l);
        const V reachFrom = from < 0.0f ? V{} : from;
        coverageLanes::store(hits.ray.tnear + l, reachFrom);
        coverageLanes::store(hits.ray.tfar + l, V(to < reachFrom ? reachFrom : to));
    }
    for (int k = 0; k < coverageSamples; ++k) {
        valid[k] = -1;
        hits.ray.org_x[k] = cast.ox[k], hits.ray.org_y[k] = cast.oy[k], hits.ray.org_z[k] = cast.oz[k];
        hits.ray.dir_x[k] = cast.dx[k], hits.ray.dir_y[k] = cast.dy[k], hits.ray.dir_z[k] = cast.dz[k];
        hits.ray.time[k] = 0;
        hits.ray.mask[k] = 0xFFFFFFFFu;
        hits.ray.id[k] = 0;
        hits.ray.flags[k] = 0;
        hits.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
        hits.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
    }
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    rtcIntersect8(valid, scene, &context, &hits);

    // Where each ray met a surface.
    alignas(32) float qx[coverageSamples], qy[coverageSamples], qz[coverageSamples];
    int met = 0;
    for (int k = 0; k < coverageSamples; ++k) met |= int(hits.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID) << k;
    CoverageView::pointsOn<V>(cast, hits.ray.tfar, qx, qy, qz);
    // Whether that lies on the pixel's own surface: its hit point and normal
    // are found only when a ray met a surface, the neighbours' only when a
    // ray met another.
    int onOwn = 0;
    Vec3 ownPoint, ownNormal;
    if (own && met) {
        ownPoint = pointAt(x, y, around.depth[4]);
        ownNormal = normal.at(x, y).xyz();
        for (int l = 0; l < coverageSamples; l += step) {
            V hx, hy, hz;
            coverageLanes::load(hx, qx + l), coverageLanes::load(hy, qy + l), coverageLanes::load(hz, qz + l);
            V across =
                (hx - ownPoint.x) * ownNormal.x + (hy - ownPoint.y) * ownNormal.y + (hz - ownPoint.z) * ownNormal.z;
            coverageLanes::absolute(across);
            onOwn |= coverageLanes::bits(across <= slack) << l;
        }
    }
    // A ray that met another surface takes the neighbour whose plane lies
    // nearest the point it met, the nearer the pixel the better, the first
    // of equals: each ray a lane, the neighbours in turn.
    alignas(32) std::int32_t nearestSurface[coverageSamples];
    if (met & ~onOwn) {
        alignas(32) int columns[8], rowsAround[8];
        alignas(32) float at[8], sx[9], sy[9], sz[9], nx[9], ny[9], nz[9];
        for (int l = 0; l < 8; ++l) {
            const int m = l < 4 ? l : l + 1;
            columns[l] = clampX(x + m % 3 - 1), rowsAround[l] = clampY(y + m / 3 - 1);
            at[l] = around.depth[m];
        }
        pointsAt<V, 8>(columns, rowsAround, at, sx, sy, sz);
        // The neighbours in their order, the centre in the last place.
        for (int l = 0; l < 8; ++l) {
            if (!around.has(l < 4 ? l : l + 1)) continue;
            const Vec4 facing = normal.at(columns[l], rowsAround[l]);
            nx[l] = facing.x, ny[l] = facing.y, nz[l] = facing.z;
        }
        sx[8] = ownPoint.x, sy[8] = ownPoint.y, sz[8] = ownPoint.z;
        nx[8] = ownNormal.x, ny[8] = ownNormal.y, nz[8] = ownNormal.z;
        const float weight = slack * 0.25f;
        for (int l = 0; l < coverageSamples; l += step) {
            V hx, hy, hz;
            coverageLanes::load(hx, qx + l), coverageLanes::load(hy, qy + l), coverageLanes::load(hz, qz + l);
            Mask field = Mask{} + int(backgroundField);
            V best{};
            for (int m = 0; m < 9; ++m) {
                if (!around.has(m)) continue;
                const int j = m < 4 ? m : m == 4 ? 8 : m - 1;
                V across = (hx - sx[j]) * nx[j] + (hy - sy[j]) * ny[j] + (hz - sz[j]) * nz[j], reach;
                coverageLanes::absolute(across);
                coverageLanes::load(reach, offsetReach[std::size_t(m)].data() + l);
                const V score = across + weight * reach;
                const Mask take = (field == int(backgroundField)) | (score < best);
                best = take ? score : best;
                field = take ? Mask{} + (m + 1) : field;
            }
            __builtin_memcpy(nearestSurface + l, &field, sizeof field);
        }
    }
    std::uint32_t written = 0;
    for (int k = 0; k < coverageSamples; ++k) {
        if (k == 4 && written == 0x5555u) break; // the first four agree on the pixel's own surface
        const std::uint32_t field = !(met >> k & 1)  ? (anyOpen ? backgroundField : std::uint32_t(furthest) + 1)
                                    : onOwn >> k & 1 ? ownSurfaceField
                                                     : std::uint32_t(nearestSurface[k]);
        written = withField(written, k, field);
    }
    return written;
}

std::size_t RayTracedTierC::coverageCapacity(int width, int height) {
    return std::max<std::size_t>(1024, std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) / 4);
}

namespace {

// One row's depths (the guide's distances), with a copy of the first and
// the last at either end so that a pixel's neighbours are read unclamped,
// and open ground past that for a last group of lanes.
void coverageDepths(const TracedImage& albedo, int y, std::vector<float>& into) {
    const int width = albedo.width;
    into.resize(std::size_t(width) + 2 + lanes::count<Lanes>);
    std::fill(into.begin() + width + 2, into.end(), -1.0f);
    const float* p = albedo.rgba.data() + std::size_t(y) * std::size_t(width) * 4 + 3;
    for (int x = 0; x < width; ++x) into[std::size_t(x) + 1] = p[std::size_t(x) * 4];
    into[0] = into[1];
    into[std::size_t(width) + 1] = into[std::size_t(width)];
}

} // namespace

std::vector<std::uint32_t> RayTracedTierC::coverageFind(const CoverageView& view, CoverageCodes& codes) const {
    // Each band of rows lists its own pixels, in one list held at its first
    // row, and traces them row by row; the bands are joined in order so the
    // list does not depend on how the rows were shared out.
    std::vector<std::vector<std::uint32_t>> bands(std::size_t(view.height));
    const bool boundaries = view.boundaryAA && view.ribbonInstance >= 0;
    tbb::parallel_for(tbb::blocked_range<int>(0, view.height, 4), [&](const tbb::blocked_range<int>& range) {
        // The depths of the rows above, at and below the one looked at,
        // handed down from row to row.
        std::vector<float> above, here, below;
        std::vector<std::uint32_t>& band = bands[std::size_t(range.begin())];
        // A tenth of the band's pixels, twice what a picture's edges list on average.
        band.reserve(std::size_t(view.width) * std::size_t(range.size()) / 10);
        for (int y = range.begin(); y < range.end(); ++y) {
            if (y == range.begin()) {
                coverageDepths(view.albedo, view.clampY(y - 1), above);
                coverageDepths(view.albedo, y, here);
            } else {
                std::swap(above, here);
                std::swap(here, below);
            }
            coverageDepths(view.albedo, view.clampY(y + 1), below);
            const std::size_t rowStart = band.size();
            // Every code starts at 0, cleared here row by row rather than in a pass of its own.
            std::fill_n(codes.codes.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(view.width)), view.width,
                        std::uint32_t(0));
            // The depths alone first, four pixels at a time: a surface beside
            // open ground, a step to look at more closely, or one surface.
            // Open ground beside no surface is passed over.
            const float *a = above.data(), *b = here.data(), *c = below.data();
            const float* const depths[3] = {a, b, c};
            const float* normals = view.normal.rgba.data() + std::size_t(y) * std::size_t(view.width) * 4;
            const float* nextNormals = normals + (view.clampY(y + 1) - y) * std::ptrdiff_t(view.width) * 4;
            for (int x = 0; x < view.width; x += lanes::count<Lanes>) {
                const Lanes d0 = lanes::load<Lanes>(a + x), d1 = lanes::load<Lanes>(a + x + 1),
                            d2 = lanes::load<Lanes>(a + x + 2);
                const Lanes d3 = lanes::load<Lanes>(b + x), d4 = lanes::load<Lanes>(b + x + 1),
                            d5 = lanes::load<Lanes>(b + x + 2);
                const Lanes d6 = lanes::load<Lanes>(c + x), d7 = lanes::load<Lanes>(c + x + 1),
                            d8 = lanes::load<Lanes>(c + x + 2);
                const LaneMask own = d4 >= 0.0f;
                const LaneMask edge =
                    ((d1 >= 0.0f) ^ own) | ((d3 >= 0.0f) ^ own) | ((d5 >= 0.0f) ^ own) | ((d7 >= 0.0f) ^ own);
                // The first largest of the nine, as std::max_element finds it.
                Lanes largest = d0;
                for (const Lanes d : {d1, d2, d3, d4, d5, d6, d7, d8}) largest = largest < d ? d : largest;
                const Lanes slack = 0.06f + 0.0015f * largest;
                const LaneMask steps =
                    (lanes::absolute<Lanes>(d1 - d4) > slack) | (lanes::absolute<Lanes>(d3 - d4) > slack) |
                    (lanes::absolute<Lanes>(d5 - d4) > slack) | (lanes::absolute<Lanes>(d7 - d4) > slack);
                // Of the lanes inside the row: those beside open ground, and,
                // on one surface, the steps and those a colour boundary may
                // cross, one bit a pixel.
                const int inRow = view.width - x >= lanes::count<Lanes> ? 0xF : (1 << (view.width - x)) - 1;
                const int edgeBits = coverageLanes::bits(edge) & inRow,
                          surfaceBits = coverageLanes::bits(own & ~edge) & inRow;
                if (!(edgeBits | surfaceBits)) continue;
                const int stepBits = surfaceBits & coverageLanes::bits(steps);
                // The next row's normals, which tracing this row's pixels
                // reads, fetched ahead.
                if (edgeBits | stepBits) {
                    const float* next = nextNormals + std::size_t(x) * 4;
                    __builtin_prefetch(next + (x > 0 ? -4 : 0));
                    __builtin_prefetch(next + 4 * std::min(lanes::count<Lanes>, view.width - 1 - x));
                }
                int boundaryBits = 0;
                if (boundaries) {
                    const float* w = normals + std::size_t(x) * 4 + 3;
                    Lanes marked{};
                    for (int l = 0; l < lanes::count<Lanes>; ++l) marked[l] = inRow >> l & 1 ? w[4 * l] : 0.0f;
                    boundaryBits = coverageLanes::bits(marked > 1.5f) & surfaceBits;
                }
                for (int todo = edgeBits | stepBits | boundaryBits; todo; todo &= todo - 1) {
                    const int l = __builtin_ctz(unsigned(todo)), px = x + l;
                    bool listed = edgeBits >> l & 1;
                    if (!listed && (stepBits >> l & 1)) listed = view.stepIsEdge(depths, px, y);
                    const std::uint32_t entry = std::uint32_t(y) * std::uint32_t(view.width) + std::uint32_t(px);
                    if (listed)
                        band.push_back(entry);
                    else if (boundaryBits >> l & 1)
                        band.push_back(entry | colourBoundary);
                }
            }
            // Traced at once, while the row's guides are at hand.
            const FlushDenormals flush;
            for (std::size_t k = rowStart; k < band.size(); ++k) coverageTrace(view, band[k], codes);
        }
    });
    const std::size_t capacity = coverageCapacity(view.width, view.height);
    std::vector<std::uint32_t> list;
    std::size_t total = 0;
    for (const auto& band : bands) total += band.size();
    list.reserve(std::min(total, capacity));
    for (const auto& band : bands) {
        const std::size_t kept = std::min(band.size(), capacity - std::min(list.size(), capacity));
        list.insert(list.end(), band.begin(), band.begin() + std::ptrdiff_t(kept));
        // A pixel past the capacity is not listed, so it stays uncovered.
        for (std::size_t k = kept; k < band.size(); ++k) codes.codes[band[k] & ~colourBoundary] = 0;
    }
    return list;
}

void RayTracedTierC::coverageTrace(const CoverageView& view, std::uint32_t entry, CoverageCodes& codes) const {
    const Scene& scene = *scene_;
    const RTCScene handle = scene.embree->handle();
    const std::uint32_t pixel = entry & ~colourBoundary;
    const int x = int(pixel % std::uint32_t(view.width)), y = int(pixel / std::uint32_t(view.width));
    if (y >= view.height) return;
    std::uint32_t& code = codes.codes[pixel];

    const auto nearest = [&](const CoverageView::Ray& r, float tnear, float tfar) {
        RTCRayHit rh;
        rh.ray.org_x = r.origin.x, rh.ray.org_y = r.origin.y, rh.ray.org_z = r.origin.z;
        rh.ray.dir_x = r.direction.x, rh.ray.dir_y = r.direction.y, rh.ray.dir_z = r.direction.z;
        rh.ray.tnear = tnear;
        rh.ray.tfar = tfar;
        rh.ray.time = 0;
        rh.ray.mask = 0xFFFFFFFFu;
        rh.ray.id = 0;
        rh.ray.flags = 0;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        rtcIntersect1(handle, &context, &rh);
        return rh;
    };

    if (entry & colourBoundary) {
        // A pixel on a colour boundary of the cartoon borrows the share of the
        // pixel the other colour holds from the neighbour across the line.
        if (view.ribbonInstance < 0) return;
        const float ownDepth = view.albedo.at(x, y).w;
        if (ownDepth < 0) return;
        // The rays through the centre and the centres right of it and below
        // it, one lane each.
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        alignas(16) const float px[lanes::count<Lanes>] = {fx, float(x) + 1.5f, fx, fx},
                                py[lanes::count<Lanes>] = {fy, fy, float(y) + 1.5f, fy};
        CoverageView::Rays<lanes::count<Lanes>> around;
        view.rays<Lanes>(px, py, around);
        const CoverageView::Ray centre = around[0];
        const RTCRayHit hit = nearest(centre, minimumDistance, maximumDistance);
        if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID || int(hit.hit.geomID) != view.ribbonInstance) return;
        const auto& vertices = scene.ribbon->vertices();
        const auto& indices = scene.ribbon->indices();
        const std::size_t triangle = hit.hit.primID;
        const MeshVertex* corners[3];
        std::array<std::uint32_t, 3> slots;
        for (std::size_t k = 0; k < 3; ++k) {
            corners[k] = &vertices[indices[3 * triangle + k]];
            slots[k] = std::min(std::uint32_t(corners[k]->slot), 255u);
        }
        if (slots[0] == slots[1] && slots[1] == slots[2]) return;
        const Vec3 p0{corners[0]->x, corners[0]->y, corners[0]->z};
        const Vec3 e1 = Vec3{corners[1]->x, corners[1]->y, corners[1]->z} - p0;
        const Vec3 e2 = Vec3{corners[2]->x, corners[2]->y, corners[2]->z} - p0;
        // The weights of the second and third corners where a ray meets the
        // triangle's plane (not bounded by the triangle).
        const auto planeWeights = [&](const CoverageView::Ray& r) {
            const Vec3 pv = cross(r.direction, e2);
            const float inverse = 1.0f / dot(e1, pv);
            const Vec3 tv = r.origin - p0;
            return Vec2{dot(tv, pv) * inverse, dot(r.direction, cross(tv, e1)) * inverse};
        };
        const Vec2 here = planeWeights(centre);
        const Vec2 right = planeWeights(around[1]);
        const Vec2 below = planeWeights(around[2]);
        const auto spread = [](Vec2 to, Vec2 from) {
            const float a = to.x - from.x, b = to.y - from.y;
            return Vec3{-a - b, a, b};
        };
        const Vec3 dx = spread(right, here), dy = spread(below, here);
        if (!isFiniteVec(dx) || !isFiniteVec(dy)) return;
        const Vec3 w{1.0f - hit.hit.u - hit.hit.v, hit.hit.u, hit.hit.v};
        const BoundaryChoice choice = boundaryChoice(slots, w, dx, dy, true);
        if (slots[choice.second] == slots[choice.first]) return;
        int eighths = std::min(int(std::lround((1.0f - choice.share) * 8.0f)), 4);
        const float length = std::sqrt(choice.inward.x * choice.inward.x + choice.inward.y * choice.inward.y);
        const Vec2 across{-choice.inward.x / length, -choice.inward.y / length};
        if (eighths <= 0 || !std::isfinite(across.x) || !std::isfinite(across.y)) return;
        const auto step = [](float c) { return c > 0.3827f ? 1 : c < -0.3827f ? -1 : 0; };
        int ndx = step(across.x), ndy = step(across.y);
        if (ndx == 0 && ndy == 0) return;
        const Vec3 ownColour = view.albedo.at(x, y).xyz();
        const auto colourAt = [&](int dxk, int dyk) {
            return view.albedo.at(view.clampX(x + dxk), view.clampY(y + dyk)).xyz();
        };
        if (colourAt(ndx, ndy) == ownColour) {
            // The pixel lies within a tenth of a pixel of the line: half of it
            // belongs to the colour on the other side.
            ndx = -ndx, ndy = -ndy;
            eighths = 4;
            if (colourAt(ndx, ndy) == ownColour) return;
        }
        const float theirDepth = view.albedo.at(view.clampX(x + ndx), view.clampY(y + ndy)).w;
        if (theirDepth < 0 || std::fabs(theirDepth - ownDepth) > 0.5f) return; // one sheet of cartoon only
        const std::uint32_t neighbour = std::uint32_t((ndy + 1) * 3 + (ndx + 1)) + 1;
        std::uint32_t written = 0;
        for (int k = 0; k < coverageSamples; ++k)
            written = withField(written, k, k < eighths ? neighbour : ownSurfaceField);
        code = written;
        return;
    }

    code = view.edgeCode(handle, x, y);
}

std::optional<RayTracedTierC::Coverage> RayTracedTierC::coverage(const TracedImage& normal, const TracedImage& albedo,
                                                                 CoverageCodes& into, const Camera& camera) const {
    if (!scene_ || !scene_->embree) return std::nullopt;
    const int width = albedo.width, height = albedo.height;
    if (width <= 0 || height <= 0 || normal.width != width || normal.height != height ||
        albedo.rgba.size() < std::size_t(width) * std::size_t(height) * 4 || normal.rgba.size() != albedo.rgba.size())
        return std::nullopt;
    into.width = width;
    into.height = height;
    // Sized only: `coverageFind` clears the codes.
    into.codes.resize(std::size_t(width) * std::size_t(height));

    const float aspect = float(width) / float(std::max(height, 1));
    const CoverageView view{normal,
                            albedo,
                            width,
                            height,
                            inverted(camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix()),
                            camera.eye(),
                            boundaryAA,
                            scene_->ribbonInstance,
                            coverageLanes::wide() && !faults_.oneSampleAtATime};
    Coverage result;
    result.codes = &into;
    result.capacity = coverageCapacity(width, height);
    result.list = coverageFind(view, into);
    return result;
}

} // namespace quib
