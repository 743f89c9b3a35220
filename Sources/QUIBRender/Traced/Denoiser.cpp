#include "QUIBRender/Traced/Denoiser.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "QUIBRender/Traced/FlushDenormals.hpp"

namespace quib {

namespace {

// The 25 taps of a pass: offsets, the B3-spline kernel weight (the product
// of its column's and row's of 1/16, 1/4, 3/8, 1/4, 1/16) and the distance
// from the centre in taps.
struct DenoiserTap {
    int dx, dy;
    float kernel, radius;
};

constexpr std::array<float, 5> denoiserSpline = {1.0f / 16, 1.0f / 4, 3.0f / 8, 1.0f / 4, 1.0f / 16};

const std::array<DenoiserTap, 25>& denoiserTaps() {
    static const std::array<DenoiserTap, 25> taps = [] {
        std::array<DenoiserTap, 25> t{};
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                t[std::size_t(j * 5 + i)] = {i - 2, j - 2,
                                             denoiserSpline[std::size_t(i)] * denoiserSpline[std::size_t(j)],
                                             std::sqrt(float((i - 2) * (i - 2) + (j - 2) * (j - 2)))};
        return t;
    }();
    return taps;
}

constexpr std::size_t centreTap = 12;

bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

float distance3(const float* a, const float* b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

float squaredDistance3(const float* a, const float* b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A tap costing more than this weighs under 1e-7 of its kernel weight and is
// left out before any further work.
constexpr float negligibleCost = 16.0f;

// exp(−cost) for a cost of at least 0, good to about 5e-5 relative (the
// weights need far less): 2 to the power of the nearest integer, times a
// fourth-order series of 2^f for |f| ≤ ½ evaluated in two halves side by
// side. The filters weigh every tap by a few of these, and the library's exp
// costs several times as much.
[[gnu::always_inline]] inline float weightOf(float cost) {
    if (!(cost < 80.0f)) return cost >= 80.0f ? 0.0f : std::numeric_limits<float>::quiet_NaN();
    const float t = -cost * std::numbers::log2e_v<float>;
    const int whole = -int(0.5f - t);
    const float f = t - float(whole);
    const float f2 = f * f;
    const float low = 1.0f + 6.9314718e-1f * f;
    const float high = 2.4022651e-1f + 5.5504109e-2f * f + 9.6181291e-3f * f2;
    return (low + high * f2) * std::bit_cast<float>(std::uint32_t(whole + 127) << 23);
}

// max(f, 0)^32, by squaring.
float strictNormal(float f) {
    float p = std::max(f, 0.0f);
    for (int k = 0; k < 5; ++k) p *= p;
    return p;
}

// d ÷ stop for a stop of any size: a zero difference costs nothing even
// against a zero stop, any other is refused by it.
float over(float d, float inverseStop) { return d > 0 ? d * inverseStop : 0.0f; }
float inverseOf(float stop) { return stop > 0 ? 1.0f / stop : std::numeric_limits<float>::infinity(); }

bool sameSize(const TracedImage& a, int width, int height) {
    return a.width == width && a.height == height && a.rgba.size() == std::size_t(width) * std::size_t(height) * 4;
}

void makeSize(TracedImage& image, int width, int height) {
    if (!sameSize(image, width, height)) image = TracedImage(width, height);
}

void makeSize(TracedPlane& plane, int width, int height) {
    if (plane.width != width || plane.height != height ||
        plane.values.size() != std::size_t(width) * std::size_t(height))
        plane = TracedPlane(width, height);
}

bool tooSmallToFilter(int width, int height) {
    return width < Denoiser::smallestFiltered || height < Denoiser::smallestFiltered;
}

template <class Row>
void forEachDenoiserRow(int height, Row&& row) {
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 4), [&](const tbb::blocked_range<int>& r) {
        const FlushDenormals flush;
        for (int y = r.begin(); y < r.end(); ++y) row(y);
    });
}

// Runs `pixel(p)` for p in 0 … n − 1 over TBB workers, in spans of 16384.
template <class Pixel>
void forEachDenoiserSpan(std::size_t n, Pixel&& pixel) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t p = r.begin(); p < r.end(); ++p) pixel(p);
    });
}

} // namespace

Denoiser::View::View(const Camera& camera, int height) {
    const Vec3 toward = camera.target - camera.eye();
    forward = norm(toward) > 0 ? normalize(toward) : camera.forward();
    float t = 2.0f * std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 180.0f / 2.0f);
    if (height > 1) t /= float(height);
    pixel = camera.isOrthographic ? Vec2{camera.distance * t, 0} : Vec2{0, t};
}

void Denoiser::atrous(const TracedImage& source, TracedImage& destination, const TracedImage& normal,
                      const TracedImage& albedo, int step, float depthStop, float colourStop,
                      float oneSampleColourStop) const {
    const int width = source.width, height = source.height;
    if (!sameSize(source, width, height) || width <= 0 || height <= 0) {
        destination = source;
        return;
    }
    makeSize(destination, width, height);
    if (tooSmallToFilter(width, height) || !sameSize(normal, width, height) || !sameSize(albedo, width, height)) {
        destination.rgba = source.rgba;
        return;
    }
    const auto& taps = denoiserTaps();
    const float inverseDepth = inverseOf(depthStop);
    const float* src = source.rgba.data();
    const float* nrm = normal.rgba.data();
    const float* alb = albedo.rgba.data();
    float* dst = destination.rgba.data();
    forEachDenoiserRow(height, [&](int y) {
        std::size_t rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = std::size_t(std::clamp(y + (k - 2) * step, 0, height - 1)) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            const float* centre = src + i;
            const float alpha = centre[3];
            float* out = dst + i;
            if (!(nrm[i] != 0 || nrm[i + 1] != 0 || nrm[i + 2] != 0)) {
                // No normal, as on the ground: no tap has any weight, so the
                // centre stands, and is copied without looking at its taps.
                const bool finite = finite3(centre);
                for (int c = 0; c < 3; ++c) out[c] = finite ? centre[c] : 0.0f;
                out[3] = alpha;
                continue;
            }
            const float sigma =
                oneSampleColourStop > 0 ? oneSampleColourStop / std::sqrt(std::max(alpha, 1.0f)) : colourStop;
            const float inverseColour = inverseOf(sigma * sigma);
            const bool centreFinite = finite3(centre);
            std::size_t columns[5];
            for (int k = 0; k < 5; ++k) columns[k] = std::size_t(std::clamp(x + (k - 2) * step, 0, width - 1));
            float sum[3] = {0, 0, 0}, total = 0;
            for (const DenoiserTap& tap : taps) {
                const std::size_t t = (rows[tap.dy + 2] + columns[tap.dx + 2]) * 4;
                const float* colour = src + t;
                if (!finite3(colour)) continue;
                const float f = dot3(nrm + i, nrm + t);
                if (!(f > 0)) continue;
                float cost =
                    distance3(alb + i, alb + t) * 12.0f + over(std::fabs(alb[i + 3] - alb[t + 3]), inverseDepth);
                if (centreFinite) cost += over(squaredDistance3(centre, colour), inverseColour);
                if (!(cost <= negligibleCost)) continue;
                const float weight = tap.kernel * strictNormal(f) * weightOf(cost);
                if (!(weight > 0) || !std::isfinite(weight)) continue;
                sum[0] += colour[0] * weight;
                sum[1] += colour[1] * weight;
                sum[2] += colour[2] * weight;
                total += weight;
            }
            if (total > 0) {
                out[0] = sum[0] / total, out[1] = sum[1] / total, out[2] = sum[2] / total;
            } else if (centreFinite) {
                out[0] = centre[0], out[1] = centre[1], out[2] = centre[2];
            } else {
                out[0] = out[1] = out[2] = 0;
            }
            out[3] = alpha;
        }
    });
}

TracedImage& Denoiser::denoise(TracedImage& image, TracedImage& scratch, const TracedImage& normal,
                               const TracedImage& albedo, int passes, std::int64_t samples,
                               bool perPixelSamples) const {
    TracedImage* from = &image;
    TracedImage* to = &scratch;
    const float root = std::sqrt(float(std::max<std::int64_t>(samples, 1)));
    for (int k = 0; k < passes; ++k) {
        const float spread = std::ldexp(1.0f, k);
        atrous(*from, *to, normal, albedo, 1 << std::min(k, 30), 0.4f, 1.0f / (root * spread),
               perPixelSamples ? 1.0f / spread : 0.0f);
        std::swap(from, to);
    }
    return *from;
}

// The live filter's guides, one plane per value, made once a call so the
// taps of a row read contiguous floats the compiler can work on side by side.
struct DenoiserLiveGuides {
    // One block for all planes, left unset: every value is written first.
    std::unique_ptr<float[]> storage;
    float *nx, *ny, *nz, *ar, *ag, *ab, *distance;

    DenoiserLiveGuides(const TracedImage& normal, const TracedImage& albedo) {
        const std::size_t n = std::size_t(normal.width) * std::size_t(normal.height);
        storage = std::make_unique_for_overwrite<float[]>(7 * n);
        float* next = storage.get();
        for (float** plane : {&nx, &ny, &nz, &ar, &ag, &ab, &distance}) *plane = next, next += n;
        const float* nrm = normal.rgba.data();
        const float* alb = albedo.rgba.data();
        forEachDenoiserSpan(n, [&](std::size_t p) {
            nx[p] = nrm[4 * p], ny[p] = nrm[4 * p + 1], nz[p] = nrm[4 * p + 2];
            ar[p] = alb[4 * p], ag[p] = alb[4 * p + 1], ab[p] = alb[4 * p + 2], distance[p] = alb[4 * p + 3];
        });
    }
};

// A pass's source colour as planes; `usable` is 1 where the colour is
// finite and has a sample, `has` where it has one.
struct DenoiserLiveColour {
    std::unique_ptr<float[]> storage;
    float *r, *g, *b, *usable, *has;

    explicit DenoiserLiveColour(std::size_t pixels) {
        storage = std::make_unique_for_overwrite<float[]>(5 * pixels);
        float* next = storage.get();
        for (float** plane : {&r, &g, &b, &usable, &has}) *plane = next, next += pixels;
    }
};

// One pass of the live filter: its images and stops.
struct Denoiser::LivePass {
    const TracedImage& source;
    TracedImage& destination;
    const TracedImage& normal;
    const TracedImage& albedo;
    const TracedPlane& shadow;
    TracedPlane& shadowDestination;
    const TracedImage& direct;
    const TracedImage& unshadowed;
    const TracedPlane& keptShadow;
    TracedImage& shownDirect;
    const View& view;
    const DenoiserLiveGuides* guides;
    DenoiserLiveColour* colour;
    int step;
    float depthStop, shadowStop, colourStop;
    bool last;
};

namespace {

constexpr float largestFinite = std::numeric_limits<float>::max();

// How many pixels of a row one block of the live filter works on: its sums
// stay in the first-level cache.
constexpr int liveBlock = 64;

// A block's centres and running sums, by pixel.
struct LiveBlock {
    alignas(32) float nx[liveBlock], ny[liveBlock], nz[liveBlock], ar[liveBlock], ag[liveBlock], ab[liveBlock],
        distance[liveBlock], r[liveBlock], g[liveBlock], b[liveBlock], share[liveBlock], inverseColour[liveBlock],
        inverseShadow[liveBlock], slope[liveBlock], across[liveBlock];
    alignas(32) float plain[liveBlock], shareKnown[liveBlock];
    // Whether the pixel has a surface; vectors of none are passed over.
    bool surface[liveBlock];
    alignas(32) float strictR[liveBlock], strictG[liveBlock], strictB[liveBlock], looseR[liveBlock], looseG[liveBlock],
        looseB[liveBlock], strictWeight[liveBlock], looseWeight[liveBlock], strictShare[liveBlock],
        looseShare[liveBlock], strictShareWeight[liveBlock],
        looseShareWeight[liveBlock], support[liveBlock], room[liveBlock];
};

struct LiveTapPlanes {
    const float *nx, *ny, *nz, *ar, *ag, *ab, *distance, *r, *g, *b, *usable, *has, *shadow;
};

// The tap at pixel `t` for the block's pixel `j`, added into its sums.
// The vector helpers are inlined into their callers, so the vector
// argument passing that warning is about never happens (GCC gives it at the
// file's end, where the state is popped).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// A few of a block's pixels side by side, as the compiler's vector types:
// four in SSE registers, eight where the processor has AVX. Every step is
// lane by lane, so both give the same values.
using NarrowLanes = float __attribute__((vector_size(16)));
using WideLanes = float __attribute__((vector_size(32)));
template <class V>
using LaneMask = decltype(V{} < V{});
template <class V>
constexpr int laneCount = int(sizeof(V) / sizeof(float));

template <class V>
[[gnu::always_inline]] inline V lanesAt(const float* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
[[gnu::always_inline]] inline void storeLanes(float* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline V absLanes(V v) {
    return V(LaneMask<V>(v) & 0x7fffffff);
}
template <class V>
[[gnu::always_inline]] inline V splat(float v) {
    return V{} + v;
}

// `weightOf` over lanes, for costs that are at least 0 or masked out later:
// the same values, and 0 from 80 up (so not a number also gives 0).
template <class V>
[[gnu::always_inline]] inline V weightLanes(V cost) {
    const LaneMask<V> under = cost < 80.0f;
    const V c = V(LaneMask<V>(cost) & under) + V(LaneMask<V>(splat<V>(80.0f)) & ~under);
    const V t = -c * std::numbers::log2e_v<float>;
    const LaneMask<V> whole = -__builtin_convertvector(0.5f - t, LaneMask<V>);
    const V f = t - __builtin_convertvector(whole, V);
    const V f2 = f * f;
    const V low = 1.0f + 6.9314718e-1f * f;
    const V high = 2.4022651e-1f + 5.5504109e-2f * f + 9.6181291e-3f * f2;
    const V w = (low + high * f2) * V(LaneMask<V>(whole + 127) << 23);
    return V(LaneMask<V>(w) & under);
}

// √s for s ≥ 0 to a few units in the last place, from a reciprocal square
// root and two Newton steps (the library's would go lane by lane); infinity
// and not a number come back as they are.
template <class V>
[[gnu::always_inline]] inline V rootLanes(V s) {
    V y = V(0x5f3759df - (LaneMask<V>(s) >> 1));
    y = y * (1.5f - 0.5f * s * y * y);
    y = y * (1.5f - 0.5f * s * y * y);
    const LaneMask<V> finite = s <= largestFinite;
    return V((LaneMask<V>(s * y) & finite) | (LaneMask<V>(s) & ~finite));
}

template <class V>
[[gnu::always_inline]] inline V overLanes(V d, V inverseStop) {
    const LaneMask<V> m = d > 0.0f;
    return V(LaneMask<V>(d * inverseStop) & m);
}
// `v` where `m`, else 0.
template <class V>
[[gnu::always_inline]] inline V only(LaneMask<V> m, V v) {
    return V(LaneMask<V>(v) & m);
}

// A plane's pixels at `at`, one a lane.
template <class V>
[[gnu::always_inline]] inline V tapLanes(const float* plane, const std::size_t* at, bool contiguous) {
    if (contiguous) return lanesAt<V>(plane + at[0]);
    alignas(sizeof(V)) float v[laneCount<V>];
    for (int l = 0; l < laneCount<V>; ++l) v[l] = plane[at[l]];
    return lanesAt<V>(v);
}

template <class V>
[[gnu::always_inline]] inline void addLanes(float* sum, LaneMask<V> m, V v) {
    storeLanes<V>(sum, lanesAt<V>(sum) + V(LaneMask<V>(v) & m));
}

// The tap for the block's pixels from `j`, one a lane, read from `in` at
// `at`, added into their sums.
template <class V>
[[gnu::always_inline]] inline void liveTapLanes(LiveBlock& k, const LiveTapPlanes& in, int j, const std::size_t* at,
                                                bool contiguous, float kernel, float radius, float step,
                                                float inverseDepth, bool counts) {
    const V f = lanesAt<V>(k.nx + j) * tapLanes<V>(in.nx, at, contiguous) +
                lanesAt<V>(k.ny + j) * tapLanes<V>(in.ny, at, contiguous) +
                lanesAt<V>(k.nz + j) * tapLanes<V>(in.nz, at, contiguous);
    V nw = only<V>(f > 0.0f, f);
    nw *= nw, nw *= nw, nw *= nw, nw *= nw, nw *= nw;
    const V lifted = f + 0.5f;
    const LaneMask<V> below = lifted < 1.0f;
    const V lw = only<V>(lifted > 0.0f, V((LaneMask<V>(lifted) & below) | (LaneMask<V>(splat<V>(1.0f)) & ~below)));
    const V reach = lanesAt<V>(k.slope + j) * radius * step;
    const V dr = lanesAt<V>(k.ar + j) - tapLanes<V>(in.ar, at, contiguous),
            dg = lanesAt<V>(k.ag + j) - tapLanes<V>(in.ag, at, contiguous),
            db = lanesAt<V>(k.ab + j) - tapLanes<V>(in.ab, at, contiguous);
    const V apart = absLanes<V>(lanesAt<V>(k.distance + j) - tapLanes<V>(in.distance, at, contiguous)) - reach;
    const V depth = only<V>(!(apart < 0.0f), apart);
    const V guideCost = rootLanes<V>(dr * dr + dg * dg + db * db) * 12.0f + overLanes<V>(depth, splat<V>(inverseDepth));
    const LaneMask<V> valid = (absLanes<V>(f) <= largestFinite) & (lw != 0.0f) & (guideCost <= negligibleCost);
    const V guide = only<V>(valid, kernel * weightLanes<V>(guideCost));

    const V cr = tapLanes<V>(in.r, at, contiguous), cg = tapLanes<V>(in.g, at, contiguous),
            cb = tapLanes<V>(in.b, at, contiguous);
    const V er = lanesAt<V>(k.r + j) - cr, eg = lanesAt<V>(k.g + j) - cg, eb = lanesAt<V>(k.b + j) - cb;
    const LaneMask<V> plain = lanesAt<V>(k.plain + j) > 0.0f;
    const V weighed = weightLanes<V>(overLanes<V>(er * er + eg * eg + eb * eb, lanesAt<V>(k.inverseColour + j)));
    const V cw = V((LaneMask<V>(splat<V>(1.0f)) & plain) | (LaneMask<V>(weighed) & ~plain));
    const LaneMask<V> colourUsed = valid & (tapLanes<V>(in.usable, at, contiguous) > 0.0f);
    const V sw = guide * nw * cw, lwc = guide * lw * cw;
    addLanes<V>(k.strictR + j, colourUsed, cr * sw);
    addLanes<V>(k.strictG + j, colourUsed, cg * sw);
    addLanes<V>(k.strictB + j, colourUsed, cb * sw);
    addLanes<V>(k.looseR + j, colourUsed, cr * lwc);
    addLanes<V>(k.looseG + j, colourUsed, cg * lwc);
    addLanes<V>(k.looseB + j, colourUsed, cb * lwc);
    addLanes<V>(k.strictWeight + j, colourUsed, sw);
    addLanes<V>(k.looseWeight + j, colourUsed, lwc);
    if (counts) {
        addLanes<V>(k.support + j, valid, guide * nw * tapLanes<V>(in.has, at, contiguous));
        addLanes<V>(k.room + j, valid, guide * nw);
    }

    const V theirs = tapLanes<V>(in.shadow, at, contiguous);
    const V away = radius * step * lanesAt<V>(k.across + j) / Denoiser::penumbra;
    const LaneMask<V> shareUsed = valid & (absLanes<V>(theirs) <= largestFinite) & (away * away <= negligibleCost);
    const V delta = only<V>(lanesAt<V>(k.shareKnown + j) > 0.0f, theirs - lanesAt<V>(k.share + j));
    const V ssw = weightLanes<V>(overLanes<V>(delta * delta, lanesAt<V>(k.inverseShadow + j)) + away * away);
    addLanes<V>(k.strictShare + j, shareUsed, guide * nw * ssw * theirs);
    addLanes<V>(k.looseShare + j, shareUsed, guide * lw * ssw * theirs);
    addLanes<V>(k.strictShareWeight + j, shareUsed, guide * nw * ssw);
    addLanes<V>(k.looseShareWeight + j, shareUsed, guide * lw * ssw);
}

// The 25 taps over the block's pixels `first` … `first + count − 1` of row
// `y`, a vector at a time; taps clamped at the picture's sides are gathered.
template <class V>
[[gnu::always_inline]] inline void liveTaps(LiveBlock& k, const LiveTapPlanes& in, const std::size_t* rows, int width,
                                            int first, int count, int step, float inverseDepth) {
    const auto& taps = denoiserTaps();
    const float stepf = float(step);
    constexpr int lanes = laneCount<V>;
    bool busy[liveBlock / lanes];
    for (int j = 0; j < count; j += lanes)
        busy[j / lanes] = std::any_of(k.surface + j, k.surface + j + lanes, [](bool b) { return b; });
    for (std::size_t n = 0; n < taps.size(); ++n) {
        const DenoiserTap& tap = taps[n];
        const std::size_t row = rows[tap.dy + 2];
        const int offset = tap.dx * step;
        for (int j = 0; j < count; j += lanes) {
            if (!busy[j / lanes]) continue;
            std::size_t at[lanes];
            const int x = first + j + offset;
            const bool contiguous = x >= 0 && x + lanes <= width;
            if (contiguous)
                at[0] = row + std::size_t(x);
            else
                for (int l = 0; l < lanes; ++l) at[l] = row + std::size_t(std::clamp(x + l, 0, width - 1));
            liveTapLanes<V>(k, in, j, at, contiguous, tap.kernel, tap.radius, stepf, inverseDepth, n != centreTap);
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx2,fma")]] void liveTapsWide(LiveBlock& k, const LiveTapPlanes& in, const std::size_t* rows, int width,
                                              int first, int count, int step, float inverseDepth) {
    liveTaps<WideLanes>(k, in, rows, width, first, count, step, inverseDepth);
}
bool wideTaps() {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide;
}
#else
void liveTapsWide(LiveBlock& k, const LiveTapPlanes& in, const std::size_t* rows, int width, int first, int count,
                  int step, float inverseDepth) {
    liveTaps<NarrowLanes>(k, in, rows, width, first, count, step, inverseDepth);
}
bool wideTaps() { return false; }
#endif

void liveTapsNarrow(LiveBlock& k, const LiveTapPlanes& in, const std::size_t* rows, int width, int first, int count,
                    int step, float inverseDepth) {
    liveTaps<NarrowLanes>(k, in, rows, width, first, count, step, inverseDepth);
}

} // namespace

void Denoiser::atrousLive(const LivePass& pass) const {
    const int width = pass.source.width, height = pass.source.height;
    const float* src = pass.source.rgba.data();
    const float* shadow = pass.shadow.values.data();
    const float* kept = pass.keptShadow.values.data();
    const float* direct = pass.direct.rgba.data();
    const float* unshadowed = pass.unshadowed.rgba.data();
    float* dst = pass.destination.rgba.data();
    float* shadowOut = pass.shadowDestination.values.data();
    float* shown = pass.shownDirect.rgba.data();

    if (tooSmallToFilter(width, height)) {
        std::copy(pass.source.rgba.begin(), pass.source.rgba.end(), pass.destination.rgba.begin());
        std::copy(pass.shadow.values.begin(), pass.shadow.values.end(), pass.shadowDestination.values.begin());
        if (pass.last) std::copy(pass.direct.rgba.begin(), pass.direct.rgba.end(), pass.shownDirect.rgba.begin());
        return;
    }

    const DenoiserLiveGuides& guides = *pass.guides;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    DenoiserLiveColour& colour = *pass.colour;
    forEachDenoiserSpan(pixels, [&](std::size_t p) {
        const float* c = src + 4 * p;
        colour.r[p] = c[0], colour.g[p] = c[1], colour.b[p] = c[2];
        colour.has[p] = c[3] > 0.5f ? 1.0f : 0.0f;
        colour.usable[p] = finite3(c) && c[3] > 0.5f ? 1.0f : 0.0f;
    });
    const LiveTapPlanes in{guides.nx, guides.ny, guides.nz, guides.ar,     guides.ag,  guides.ab, guides.distance,
                           colour.r,  colour.g,  colour.b,  colour.usable, colour.has, shadow};
    const auto taps = wideTaps() ? liveTapsWide : liveTapsNarrow;
    const float inverseDepth = inverseOf(pass.depthStop);
    const float forward[3] = {pass.view.forward.x, pass.view.forward.y, pass.view.forward.z};
    const float* dist = guides.distance;
    forEachDenoiserRow(height, [&](int y) {
        std::size_t rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = std::size_t(std::clamp(y + (k - 2) * pass.step, 0, height - 1)) * std::size_t(width);
        const std::size_t rowStart = std::size_t(y) * std::size_t(width);
        // Ground (a negative distance) has nothing to smooth and is copied.
        const auto copyGround = [&](int x) {
            const std::size_t p = rowStart + std::size_t(x), i = p * 4;
            std::copy_n(src + i, 4, dst + i);
            shadowOut[p] = shadow[p];
            if (pass.last) std::copy_n(direct + i, 4, shown + i);
        };
        int lo = 0, hi = width;
        while (lo < hi && dist[rowStart + std::size_t(lo)] < 0) copyGround(lo++);
        while (hi > lo && dist[rowStart + std::size_t(hi - 1)] < 0) copyGround(--hi);
        LiveBlock block{};
        for (int first = lo; first < hi; first += liveBlock) {
            const int count = std::min(liveBlock, hi - first);
            std::fill(std::begin(block.surface), std::end(block.surface), false);
            for (int j = 0; j < count; ++j) {
                const std::size_t p = rowStart + std::size_t(first + j), i = p * 4;
                const float distance = dist[p];
                block.surface[j] = !(distance < 0);
                if (!block.surface[j]) continue;
                const float samples = src[i + 3];
                const float sigmaColour = pass.colourStop / std::sqrt(std::max(samples, 1.0f));
                const float lampSamples = std::isfinite(direct[i + 3]) ? std::max(direct[i + 3], 1.0f) : 1.0f;
                const float sigmaShadow = ((pass.shadowStop > 1 && lampSamples >= 1.5f) ? 1.2f : pass.shadowStop) /
                                          std::pow(lampSamples, 0.75f);
                const bool colourKnown = finite3(src + i);
                const float share = shadow[p];
                const float n[3] = {guides.nx[p], guides.ny[p], guides.nz[p]};
                // A surface seen at a slant spreads its depth over the pixels
                // it covers; `across` is the world size of one pixel at its
                // distance.
                const float facing = std::clamp(std::fabs(dot3(n, forward)), 0.2f, 1.0f);
                const float across = pass.view.pixel.x + pass.view.pixel.y * std::max(distance, 0.0f);
                block.nx[j] = n[0], block.ny[j] = n[1], block.nz[j] = n[2];
                block.ar[j] = guides.ar[p], block.ag[j] = guides.ag[p], block.ab[j] = guides.ab[p];
                block.distance[j] = distance;
                block.r[j] = colourKnown ? src[i] : 0.0f;
                block.g[j] = colourKnown ? src[i + 1] : 0.0f;
                block.b[j] = colourKnown ? src[i + 2] : 0.0f;
                block.plain[j] = (!(samples >= 0.5f) || !colourKnown) ? 1.0f : 0.0f;
                block.inverseColour[j] = inverseOf(sigmaColour * sigmaColour);
                block.inverseShadow[j] = inverseOf(sigmaShadow * sigmaShadow);
                block.share[j] = std::isfinite(share) ? share : 0.0f;
                block.shareKnown[j] = std::isfinite(share) ? 1.0f : 0.0f;
                block.slope[j] = std::sqrt(1.0f - facing * facing) / facing * across;
                block.across[j] = across;
            }
            for (float* sum : {block.strictR, block.strictG, block.strictB, block.looseR, block.looseG, block.looseB,
                               block.strictWeight, block.looseWeight, block.strictShare, block.looseShare,
                               block.strictShareWeight, block.looseShareWeight, block.support, block.room})
                std::fill_n(sum, count, 0.0f);
            taps(block, in, rows, width, first, count, pass.step, inverseDepth);

            for (int j = 0; j < count; ++j) {
                const int x = first + j;
                const std::size_t p = rowStart + std::size_t(x), i = p * 4;
                const float distance = dist[p];
                if (distance < 0) {
                    copyGround(x);
                    continue;
                }
                const float samples = src[i + 3];
                const float* centre = src + i;
                const bool colourKnown = finite3(centre);
                const bool empty = !(samples >= 0.5f);
                // Under a quarter of the kernel within the strict stops means
                // a surface too narrow to have neighbours: the loose mean
                // stands in.
                const float colourTrust = std::clamp(block.support[j] / 0.25f, 0.0f, 1.0f);
                const float shareTrust = std::clamp(block.room[j] / 0.25f, 0.0f, 1.0f);
                const float strict[3] = {block.strictR[j], block.strictG[j], block.strictB[j]};
                const float loose[3] = {block.looseR[j], block.looseG[j], block.looseB[j]};
                const float strictWeight = block.strictWeight[j], looseWeight = block.looseWeight[j];
                float* out = dst + i;
                for (int c = 0; c < 3; ++c) {
                    const float own = colourKnown ? centre[c] : 0.0f;
                    const float strictMean = strictWeight > 0 ? strict[c] / strictWeight : own;
                    const float looseMean = looseWeight > 0 ? loose[c] / looseWeight : own;
                    out[c] = looseMean + (strictMean - looseMean) * colourTrust;
                }
                out[3] = empty ? (looseWeight > 0 ? 1.0f : 0.0f) : samples;
                const float share = shadow[p];
                const float ownShare = std::isfinite(share) ? share : 1.0f;
                const float strictShareMean =
                    block.strictShareWeight[j] > 0 ? block.strictShare[j] / block.strictShareWeight[j] : ownShare;
                const float looseShareMean =
                    block.looseShareWeight[j] > 0 ? block.looseShare[j] / block.looseShareWeight[j] : ownShare;
                const float smoothed = looseShareMean + (strictShareMean - looseShareMean) * shareTrust;
                shadowOut[p] = smoothed;

                if (!pass.last) continue;
                const float slope = block.slope[j];
                const float* light = direct + i;
                float lit[3] = {light[0], light[1], light[2]};
                if (!(light[3] >= 1.5f)) {
                    for (int c = 0; c < 3; ++c) lit[c] = unshadowed[i + c] * smoothed;
                } else if (kept[p] > 0.001f) {
                    // At an edge the mean is kept as it is.
                    bool inside = true;
                    for (const auto& [sx, sy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                        const int nx = x + sx, ny = y + sy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        const float theirs = dist[std::size_t(ny) * std::size_t(width) + std::size_t(nx)];
                        inside = inside && theirs >= 0 && !(std::fabs(theirs - distance) > slope + 0.3f);
                    }
                    if (inside)
                        for (int c = 0; c < 3; ++c) lit[c] = light[c] * smoothed / kept[p];
                }
                if (!finite3(lit))
                    for (int c = 0; c < 3; ++c) lit[c] = std::isfinite(light[c]) ? light[c] : 0.0f;
                float* picked = shown + i;
                picked[0] = lit[0], picked[1] = lit[1], picked[2] = lit[2], picked[3] = light[3];
            }
        }
    });
}

Denoiser::Live Denoiser::live(const TracedImage& indirect, TracedImage& scratch, TracedImage& second,
                              const TracedImage& normal, const TracedImage& albedo, const TracedPlane& shadow,
                              TracedPlane& shadowScratch, TracedPlane& shadowSecond, const TracedImage& direct,
                              const TracedImage& unshadowed, TracedImage& shownDirect, const View& view,
                              int passes) const {
    const int width = indirect.width, height = indirect.height;
    Live result{&indirect, nullptr};
    const bool fits = width > 0 && height > 0 && sameSize(indirect, width, height) && sameSize(normal, width, height) &&
                      sameSize(albedo, width, height) && sameSize(direct, width, height) &&
                      sameSize(unshadowed, width, height) && shadow.width == width && shadow.height == height &&
                      shadow.values.size() == std::size_t(width) * std::size_t(height);
    if (!fits || passes < 1) return result;
    makeSize(scratch, width, height);
    makeSize(second, width, height);
    makeSize(shadowScratch, width, height);
    makeSize(shadowSecond, width, height);
    makeSize(shownDirect, width, height);

    static constexpr float shadowStops[4] = {8, 8, 0.5f, 0.25f};
    const DenoiserLiveGuides guides(normal, albedo);
    DenoiserLiveColour colour(std::size_t(width) * std::size_t(height));
    const TracedImage* from = &indirect;
    const TracedPlane* shadowFrom = &shadow;
    for (int k = 0; k < passes; ++k) {
        TracedImage& to = k % 2 == 0 ? scratch : second;
        TracedPlane& shadowTo = k % 2 == 0 ? shadowScratch : shadowSecond;
        atrousLive({*from, to, normal, albedo, *shadowFrom, shadowTo, direct, unshadowed, shadow, shownDirect, view,
                    &guides, &colour, 1 << std::min(k, 30), 0.4f, shadowStops[std::min(k, 3)], std::ldexp(1.0f, -k),
                    k == passes - 1});
        from = &to;
        shadowFrom = &shadowTo;
    }
    result.indirect = from;
    result.shownDirect = &shownDirect;
    return result;
}

} // namespace quib

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
