#include "QUIBRender/Traced/Denoiser.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "QUIBRender/Traced/FlushDenormals.hpp"
#include "QUIBRender/Traced/VectorLanes.hpp"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

// A tap costing more than this weighs under 1e-7 of its kernel weight and is
// left out before any further work.
constexpr float negligibleCost = 16.0f;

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

// How many rows one task of the filters' wavefronts works on.
constexpr int wavefrontRows = 8;

bool tooSmallToFilter(int width, int height) {
    return width < Denoiser::smallestFiltered || height < Denoiser::smallestFiltered;
}

// What a still's pass does with vectors of pixels that have no normal: works
// them out, passes them over (a pass of several whose later ones never read
// them) or, on the last, writes them from the picture the passes began with.
enum class StillGround { work, skip, restore };

// One row of a still's pass: its images (interleaved), and the pass's stops.
struct StillRow {
    const float *source, *normal, *albedo;
    float* destination;
    int width, y;
    const std::size_t* rows;
    int step;
    float inverseDepth, colourStop, oneSampleColourStop;
    StillGround ground = StillGround::work;
    const float* original = nullptr;
    // Where the row's vectors of pixels with a normal begin and end: found
    // by the first of several passes, and known to the later ones.
    std::pair<int, int>* found = nullptr;
    const std::pair<int, int>* known = nullptr;
};
void stillRow(const StillRow& row);

// Runs a wavefront's first stage on its blocks. They are handed out by
// splitting the range, so the workers that wake start their share at once
// rather than each waiting for the calling thread to spawn it (waking a
// worker costs the spawning thread tens of microseconds).
template <class Block>
void firstStage(int blocks, Block&& block) {
    tbb::parallel_for(tbb::blocked_range<int>(0, blocks, 1), [&](const tbb::blocked_range<int>& r) {
        for (int b = r.begin(); b < r.end(); ++b) block(b);
    }, tbb::simple_partitioner{});
}

template <class Row>
void forEachDenoiserRow(int height, Row&& row) {
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 4), [&](const tbb::blocked_range<int>& r) {
        const FlushDenormals flush;
        for (int y = r.begin(); y < r.end(); ++y) row(y);
    }, tbb::simple_partitioner{});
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
    const float inverseDepth = inverseOf(depthStop);
    forEachDenoiserRow(height, [&](int y) {
        std::size_t rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = std::size_t(std::clamp(y + (k - 2) * step, 0, height - 1)) * std::size_t(width);
        stillRow({source.rgba.data(), normal.rgba.data(), albedo.rgba.data(), destination.rgba.data(), width, y, rows,
                  step, inverseDepth, colourStop, oneSampleColourStop});
    });
}

TracedImage& Denoiser::denoise(TracedImage& image, TracedImage& scratch, const TracedImage& normal,
                               const TracedImage& albedo, int passes, std::int64_t samples,
                               bool perPixelSamples) const {
    TracedImage* from = &image;
    TracedImage* to = &scratch;
    const float root = std::sqrt(float(std::max<std::int64_t>(samples, 1)));
    const int width = image.width, height = image.height;
    const bool filtered = width > 0 && height > 0 && sameSize(image, width, height) &&
                          !tooSmallToFilter(width, height) && sameSize(normal, width, height) &&
                          sameSize(albedo, width, height) && &image != &scratch;
    if (!filtered || passes < 1) {
        for (int k = 0; k < passes; ++k) {
            const float spread = std::ldexp(1.0f, k);
            atrous(*from, *to, normal, albedo, 1 << std::min(k, 30), 0.4f, 1.0f / (root * spread),
                   perPixelSamples ? 1.0f / spread : 0.0f);
            std::swap(from, to);
        }
        return *from;
    }
    makeSize(scratch, width, height);
    // A pixel without a normal only ever keeps its own colour: the passes
    // before the last leave it alone (their taps give it no weight), and the
    // last writes it from the picture they began with, which none of them
    // wrote there. The first pass finds where each row's pixels with a
    // normal lie, and the later ones look nowhere else.
    std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(height));
    // The passes run as a wavefront over blocks of rows, each block of a
    // pass starting once the blocks its taps read are through the pass
    // before (which also covers the rows the pass before reads where this
    // one writes): no worker waits for the slowest of a whole pass.
    const int blocks = (height + wavefrontRows - 1) / wavefrontRows;
    const auto blockReach = [&](int k) {
        const std::int64_t rows = std::int64_t(2) << std::min(k, 30);
        return int(std::min<std::int64_t>((rows + wavefrontRows - 1) / wavefrontRows, blocks));
    };
    std::vector<std::atomic<int>> waiting(std::size_t(passes) * std::size_t(blocks));
    for (int k = 1; k < passes; ++k)
        for (int b = 0; b < blocks; ++b)
            waiting[std::size_t(k) * std::size_t(blocks) + std::size_t(b)].store(
                std::min(b + blockReach(k), blocks - 1) - std::max(b - blockReach(k), 0) + 1,
                std::memory_order_relaxed);
    const float inverseDepth = inverseOf(0.4f);
    tbb::task_group group;
    std::function<void(int, int)> run = [&](int k, int b) {
        const float spread = std::ldexp(1.0f, k);
        const int step = 1 << std::min(k, 30);
        const float colourStop = 1.0f / (root * spread), oneSampleColourStop = perPixelSamples ? 1.0f / spread : 0.0f;
        const TracedImage& source = k % 2 == 0 ? image : scratch;
        TracedImage& destination = k % 2 == 0 ? scratch : image;
        const StillGround ground = k == passes - 1 ? StillGround::restore : StillGround::skip;
        const FlushDenormals flush;
        for (int y = b * wavefrontRows; y < std::min(b * wavefrontRows + wavefrontRows, height); ++y) {
            std::size_t rows[5];
            for (int r = 0; r < 5; ++r)
                rows[r] = std::size_t(std::clamp(y + (r - 2) * step, 0, height - 1)) * std::size_t(width);
            std::pair<int, int>* span = &spans[std::size_t(y)];
            stillRow({source.rgba.data(), normal.rgba.data(), albedo.rgba.data(), destination.rgba.data(), width, y,
                      rows, step, inverseDepth, colourStop, oneSampleColourStop, ground, image.rgba.data(),
                      k == 0 && passes > 1 ? span : nullptr, k == 0 ? nullptr : span});
        }
        if (k + 1 >= passes) return;
        const int reach = blockReach(k + 1);
        for (int next = std::max(b - reach, 0); next <= std::min(b + reach, blocks - 1); ++next)
            if (waiting[std::size_t(k + 1) * std::size_t(blocks) + std::size_t(next)].fetch_sub(
                    1, std::memory_order_acq_rel) == 1)
                group.run([&run, k, next] { run(k + 1, next); });
    };
    group.run_and_wait([&] { firstStage(blocks, [&](int b) { run(0, b); }); });
    return passes % 2 == 0 ? image : scratch;
}

// The live filter's working planes, kept by the denoiser between calls so a
// frame allocates nothing: the guides one plane per value (so the taps of a
// row read contiguous floats the compiler works on side by side; the albedo
// times 12, the weight of its distance), what each
// surface pixel keeps over the passes, the two colour sources' flags, and
// each row's first and last surface pixel. Every value is written before it
// is read, so the planes are never cleared.
struct Denoiser::LiveWorkspace {
    std::size_t capacity = 0;
    std::unique_ptr<float[]> planes;
    std::unique_ptr<std::uint32_t[]> flagPlanes;
    float *nx = nullptr, *ny = nullptr, *nz = nullptr, *ar = nullptr, *ag = nullptr, *ab = nullptr, *distance = nullptr,
          *lampPower = nullptr;
    std::uint32_t* flags[2] = {nullptr, nullptr};
    // Each row's first and last surface pixel.
    std::vector<std::pair<int, int>> spans;

    void reserve(std::size_t pixels, int height) {
        if (capacity < pixels) {
            planes = std::make_unique_for_overwrite<float[]>(8 * pixels);
            flagPlanes = std::make_unique_for_overwrite<std::uint32_t[]>(2 * pixels);
            capacity = pixels;
        }
        float* next = planes.get();
        for (float** plane : {&nx, &ny, &nz, &ar, &ag, &ab, &distance, &lampPower})
            *plane = next, next += pixels;
        flags[0] = flagPlanes.get(), flags[1] = flagPlanes.get() + pixels;
        spans.resize(std::size_t(height));
    }
};

std::int64_t Denoiser::workspaceBytes() const {
    if (!workspace_) return 0;
    return std::int64_t(workspace_->capacity * (8 * sizeof(float) + 2 * sizeof(std::uint32_t)) +
                        workspace_->spans.size() * sizeof(std::pair<int, int>));
}

Denoiser::Denoiser() = default;
Denoiser::Denoiser(const Denoiser&) : Denoiser() {}
Denoiser& Denoiser::operator=(const Denoiser&) { return *this; }
Denoiser::~Denoiser() = default;

// A colour source of the live filter as planes: rgb (0 where not finite),
// the count, and the shadow share (0 where not finite), with its flags.
struct DenoiserLiveSource {
    float *r, *g, *b, *count, *share;
    std::uint32_t* flags;
};

namespace {

constexpr float largestFinite = std::numeric_limits<float>::max();

// What a colour source says of a pixel, for its taps and its centre.
constexpr std::uint32_t liveHas = 1;        // a count above ½
constexpr std::uint32_t liveUsable = 2;     // a finite colour with a count above ½
constexpr std::uint32_t liveShareKnown = 4; // a finite shadow share
constexpr std::uint32_t liveColourKnown = 8;
constexpr std::uint32_t liveManyLamp = 16; // the direct light has 1.5 samples or more

// Puts a source's planes into `image`'s storage and `plane`'s.
DenoiserLiveSource liveSourceIn(TracedImage& image, TracedPlane& plane, std::uint32_t* flags, std::size_t pixels) {
    float* base = image.rgba.data();
    return {base, base + pixels, base + 2 * pixels, base + 3 * pixels, plane.values.data(), flags};
}

// Whether x is neither infinite nor not a number, without a library call.
[[gnu::always_inline]] inline bool finiteValue(float x) { return x - x == 0.0f; }

[[gnu::always_inline]] inline void setLivePixel(const DenoiserLiveSource& to, std::size_t p, const float* colour,
                                                float count, float share, std::uint32_t kept) {
    const bool known = finiteValue(colour[0]) && finiteValue(colour[1]) && finiteValue(colour[2]);
    const bool shareKnown = finiteValue(share), has = count > 0.5f;
    to.r[p] = known ? colour[0] : 0.0f;
    to.g[p] = known ? colour[1] : 0.0f;
    to.b[p] = known ? colour[2] : 0.0f;
    to.count[p] = count;
    to.share[p] = shareKnown ? share : 0.0f;
    to.flags[p] = kept | (has ? liveHas : 0) | (known && has ? liveUsable : 0) | (shareKnown ? liveShareKnown : 0) |
                  (known ? liveColourKnown : 0);
}

// How many pixels of a row one block of the live filter works on: its
// centres stay in the first-level cache.
constexpr int liveBlock = 64;

// A pass's planes, read by its taps and, with the pass's colour and shadow
// stops, by its centres.
struct LiveTapPlanes {
    const float *nx, *ny, *nz, *ar, *ag, *ab, *distance, *r, *g, *b, *shadow;
    const std::uint32_t* flags;
    const float *count, *lampPower;
    float colourStop, shadowStop;
    // The camera's forward direction and the world size of a pixel, for
    // each centre's slope.
    float forward[3];
    float pixelX, pixelY;
};

// What the last pass reads besides its planes, and the pictures it writes
// its surface into.
struct LiveLast {
    const float *shadow, *direct, *unshadowed;
    float *destination, *shadowDestination, *shown;
    int y, height;
};

// Where a pass writes its centres: a pass other than the last into `to`,
// the last into its pictures (`last`); and where the block's row starts.
struct LiveTapOut {
    const DenoiserLiveSource* to;
    const LiveLast* last;
    std::size_t rowStart;
};

// The vector helpers are inlined into their callers, so the vector
// argument passing that warning is about never happens (GCC gives it at the
// file's end, where the state is popped).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// A few of a block's pixels side by side.
using NarrowLanes = lanes::Narrow;
using WideLanes = lanes::Wide;
using BroadLanes = lanes::Broad;
template <class V>
using LaneMask = lanes::Mask<V>;
template <class V>
constexpr int laneCount = lanes::count<V>;

template <class V>
[[gnu::always_inline]] inline void storeLanes(float* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}
using lanes::splat;

// exp(−cost) over lanes, for costs that are at least 0 or masked out later,
// good to 1e-4 relative: 2 to the power of the nearest integer (added into
// the exponent from the low bits of a sum with 1.5 × 2²³, which rounds to
// it), times a third-order fit of 2^f for |f| ≤ ½. Costs from 80 up, and not
// a number, give 0: 88 makes that power 2^−127, whose bits are 0.
template <class V>
[[gnu::always_inline]] inline V weightLanes(V cost) {
    constexpr float rounding = 12582912.0f + 127.0f;
    const V t = (cost < 80.0f ? cost : splat<V>(88.0f)) * -std::numbers::log2e_v<float>;
    const V shifted = t + rounding;
    const V f = t - (shifted - rounding);
    // In two halves side by side, which shortens the chain each weight waits on.
    const V fit = (9.99928057e-1f + f * 6.93260968e-1f) + (f * f) * (2.42611125e-1f + f * 5.51716685e-2f);
    return fit * V(LaneMask<V>(shifted) << 23);
}

template <class V>
[[gnu::always_inline]] inline V rootLanes(V s) {
    return lanes::root(s);
}

template <class V>
[[gnu::always_inline]] inline V overLanes(V d, V inverseStop) {
    // The stop is never negative: the product is above 0 just where d is
    // (a zero or infinite product of 0 and an infinite stop, or not a
    // number, gives 0).
    const V product = d * inverseStop;
    return product > 0.0f ? product : splat<V>(0.0f);
}
// A comparison's lanes as a vector of integers. GCC 12 keeps a sixteen-lane
// comparison as an AVX-512 mask, and works the logic between such masks, or
// a choice by one, lane by lane in scalar code; held in a register first,
// they stay vector operations.
template <class V>
[[gnu::always_inline]] inline LaneMask<V> maskOf(LaneMask<V> m) {
    if constexpr (sizeof(V) == 64) asm("" : "+v"(m));
    return m;
}
// `v` where `m`, else 0.
template <class V>
[[gnu::always_inline]] inline V only(LaneMask<V> m, V v) {
    return V(LaneMask<V>(v) & m);
}

// A plane's pixels at `at`, one a lane.
template <class V>
[[gnu::always_inline]] inline V tapLanes(const float* plane, const std::size_t* at, bool contiguous) {
    if (contiguous) return lanes::load<V>(plane + at[0]);
    alignas(sizeof(V)) float v[laneCount<V>];
    for (int l = 0; l < laneCount<V>; ++l) v[l] = plane[at[l]];
    return lanes::load<V>(v);
}

// A flag plane's pixels at `at`, one a lane.
template <class V>
[[gnu::always_inline]] inline LaneMask<V> tapFlags(const std::uint32_t* plane, const std::size_t* at, bool contiguous) {
    LaneMask<V> m;
    if (contiguous) {
        __builtin_memcpy(&m, plane + at[0], sizeof m);
        return m;
    }
    for (int l = 0; l < laneCount<V>; ++l) m[l] = int(plane[at[l]]);
    return m;
}

// The four values of a vector of pixels of an interleaved image.
template <class V>
using PixelLanes = lanes::Quad<V>;
using lanes::transposeQuarters;

// The pixels at `at`, one a lane.
template <class V>
[[gnu::always_inline]] inline PixelLanes<V> gatherPixelLanes(const float* image, const std::size_t* at) {
    alignas(sizeof(V)) float v[4][laneCount<V>];
    for (int l = 0; l < laneCount<V>; ++l)
        for (int k = 0; k < 4; ++k) v[k][l] = image[4 * at[l] + std::size_t(k)];
    return {lanes::load<V>(v[0]), lanes::load<V>(v[1]), lanes::load<V>(v[2]), lanes::load<V>(v[3])};
}

// The pixels from `p` on, one a lane in their order: a wide vector's halves
// are loaded four pixels apart, so the transpose within them keeps it.
template <class V>
[[gnu::always_inline]] inline PixelLanes<V> pixelLanes(const float* p) {
    if constexpr (laneCount<V> == 4) {
        return transposeQuarters<V>(lanes::load<V>(p), lanes::load<V>(p + 4), lanes::load<V>(p + 8),
                                    lanes::load<V>(p + 12));
    } else if constexpr (laneCount<V> == 8) {
        const auto pair = [p](int k) {
            return __builtin_shufflevector(lanes::load<NarrowLanes>(p + 4 * k),
                                           lanes::load<NarrowLanes>(p + 4 * k + 16), 0, 1, 2, 3, 4, 5, 6, 7);
        };
        return transposeQuarters<V>(pair(0), pair(1), pair(2), pair(3));
    } else {
        alignas(sizeof(V)) float v[4][laneCount<V>];
        for (int l = 0; l < laneCount<V>; ++l)
            for (int k = 0; k < 4; ++k) v[k][l] = p[4 * l + k];
        return {lanes::load<V>(v[0]), lanes::load<V>(v[1]), lanes::load<V>(v[2]), lanes::load<V>(v[3])};
    }
}

// The pixels at `at[0]` on when `contiguous`, else those at `at`.
template <class V>
[[gnu::always_inline]] inline PixelLanes<V> pixelLanesAt(const float* image, const std::size_t* at, bool contiguous) {
    return contiguous ? pixelLanes<V>(image + 4 * at[0]) : gatherPixelLanes<V>(image, at);
}

// Writes the lanes' pixels from `p` on, as `pixelLanes` reads them.
template <class V>
[[gnu::always_inline]] inline void storePixelLanes(float* p, const PixelLanes<V>& v) {
    if constexpr (laneCount<V> == 4) {
        const PixelLanes<V> t = transposeQuarters<V>(v.x, v.y, v.z, v.w);
        storeLanes<V>(p, t.x), storeLanes<V>(p + 4, t.y), storeLanes<V>(p + 8, t.z), storeLanes<V>(p + 12, t.w);
    } else if constexpr (laneCount<V> == 8) {
        const PixelLanes<V> t = transposeQuarters<V>(v.x, v.y, v.z, v.w);
        const V pairs[4] = {t.x, t.y, t.z, t.w};
        for (int k = 0; k < 4; ++k) {
            storeLanes<NarrowLanes>(p + 4 * k, __builtin_shufflevector(pairs[k], pairs[k], 0, 1, 2, 3));
            storeLanes<NarrowLanes>(p + 4 * k + 16, __builtin_shufflevector(pairs[k], pairs[k], 4, 5, 6, 7));
        }
    } else {
        for (int l = 0; l < laneCount<V>; ++l)
            p[4 * l] = v.x[l], p[4 * l + 1] = v.y[l], p[4 * l + 2] = v.z[l], p[4 * l + 3] = v.w[l];
    }
}

// `stop` ≤ 0 as infinity, else 1 ÷ `stop`, lane by lane.
template <class V>
[[gnu::always_inline]] inline V inverseLanes(V stop) {
    return stop > 0.0f ? 1.0f / stop : splat<V>(std::numeric_limits<float>::infinity());
}

// A vector of centres, read once for all their taps, with their colour and
// shadow stops.
template <class V>
struct LiveCentre {
    V nx, ny, nz, ar, ag, ab, distance, slope, across, r, g, b, inverseColour, inverseShadow, share, count;
    LaneMask<V> plain, shareKnown, flags;

    [[gnu::always_inline]] LiveCentre(const LiveTapPlanes& in, const std::size_t* at, bool contiguous)
        : nx(tapLanes<V>(in.nx, at, contiguous)), ny(tapLanes<V>(in.ny, at, contiguous)),
          nz(tapLanes<V>(in.nz, at, contiguous)), ar(tapLanes<V>(in.ar, at, contiguous)),
          ag(tapLanes<V>(in.ag, at, contiguous)), ab(tapLanes<V>(in.ab, at, contiguous)),
          distance(tapLanes<V>(in.distance, at, contiguous)), r(tapLanes<V>(in.r, at, contiguous)),
          g(tapLanes<V>(in.g, at, contiguous)), b(tapLanes<V>(in.b, at, contiguous)),
          share(tapLanes<V>(in.shadow, at, contiguous)), count(tapLanes<V>(in.count, at, contiguous)),
          flags(tapFlags<V>(in.flags, at, contiguous)) {
        // A surface seen at a slant spreads its depth over the pixels it
        // covers: how far its depth runs across one pixel, `across` being the
        // world size of one pixel at its distance.
        across = in.pixelX + in.pixelY * (distance < 0.0f ? splat<V>(0.0f) : distance);
        const V toward = lanes::absolute<V>(nx * in.forward[0] + ny * in.forward[1] + nz * in.forward[2]);
        const V facing = toward < 0.2f ? splat<V>(0.2f) : (1.0f < toward ? splat<V>(1.0f) : toward);
        slope = rootLanes<V>(1.0f - facing * facing) / facing * across;
        const V sigmaColour = in.colourStop / rootLanes<V>(count < 1.0f ? splat<V>(1.0f) : count);
        inverseColour = inverseLanes<V>(sigmaColour * sigmaColour);
        const LaneMask<V> manyLamp = (flags & int(liveManyLamp)) != 0;
        const V stop = in.shadowStop > 1 ? (manyLamp ? splat<V>(1.2f) : splat<V>(in.shadowStop))
                                         : splat<V>(in.shadowStop);
        const V sigmaShadow = stop / tapLanes<V>(in.lampPower, at, contiguous);
        inverseShadow = inverseLanes<V>(sigmaShadow * sigmaShadow);
        plain = maskOf<V>(~(count >= 0.5f)) | maskOf<V>((flags & int(liveColourKnown)) == 0);
        shareKnown = (flags & int(liveShareKnown)) != 0;
    }
};

// A vector of centres' running sums, kept in registers over their 25 taps.
template <class V>
struct LiveSums {
    V strictR{}, strictG{}, strictB{}, looseR{}, looseG{}, looseB{}, strictWeight{}, looseWeight{}, strictShare{},
        looseShare{}, strictShareWeight{}, looseShareWeight{}, support{}, room{};
};

// Where a vector's tap lies, one pixel a lane: straight from `at[0]` when
// all its lanes lie inside the row, clamped at the picture's sides otherwise.
template <int lanes, bool contiguous>
struct LiveTapAt {
    std::size_t at[contiguous ? 1 : lanes];

    LiveTapAt(std::size_t row, int from, int width) {
        if constexpr (contiguous)
            at[0] = row + std::size_t(from);
        else
            for (int l = 0; l < lanes; ++l) at[l] = row + std::size_t(std::clamp(from + l, 0, width - 1));
    }
    explicit LiveTapAt(std::size_t start) requires contiguous { at[0] = start; }
};

// Where tap `n` of a vector of centres from `x` lies: for a vector whose taps
// all lie inside their rows, from the row's start of the tap (`starts`, the
// tap's row plus its offset, worked out once a row); otherwise clamped.
template <class V, bool contiguous>
[[gnu::always_inline]] inline LiveTapAt<laneCount<V>, contiguous> liveTapAt(const std::size_t* starts,
                                                                           const std::size_t* rows, std::size_t n,
                                                                           int x, int step, int width) {
    if constexpr (contiguous) {
        return LiveTapAt<laneCount<V>, true>(starts[n] + std::size_t(x));
    } else {
        const DenoiserTap& tap = denoiserTaps()[n];
        return LiveTapAt<laneCount<V>, false>(rows[tap.dy + 2], x + tap.dx * step, width);
    }
}

// What the first sweep over a vector's taps leaves the other two: each tap
// with any weight, and its guide weights under the strict and the loose
// normal stop (0 in the lanes where the tap has none).
template <class V>
struct LiveGuides {
    V strict[25], loose[25], cost[25], shareCost[25];
    LaneMask<V> colourUsed[25], shareUsed[25];
    std::uint8_t tap[25];
    int count = 0;
};

// The guides' sweep over a vector of centres' 25 taps: the weight each tap's
// normal, albedo and depth leave it, and the kernel's share of the centres'
// own surface (`support`, taps with a sample, and `room`, all). The centre's
// own tap leaves both alone. Three short sweeps rather than one keep their
// vectors in registers.
template <class V, bool contiguous>
[[gnu::always_inline]] inline void liveGuideSweep(const LiveCentre<V>& c, const LiveTapPlanes& in,
                                                  const std::size_t* starts, const std::size_t* rows, int width,
                                                  int x, int step,
                                                  float inverseDepth, LiveGuides<V>& guides, LiveSums<V>& s) {
    const auto& taps = denoiserTaps();
    const V nx = c.nx, ny = c.ny, nz = c.nz, ar = c.ar, ag = c.ag, ab = c.ab, distance = c.distance, slope = c.slope;
    for (std::size_t n = 0; n < taps.size(); ++n) {
        const DenoiserTap& tap = taps[n];
        const auto where = liveTapAt<V, contiguous>(starts, rows, n, x, step, width);
        const std::size_t* at = where.at;
        const V f = nx * tapLanes<V>(in.nx, at, contiguous) + ny * tapLanes<V>(in.ny, at, contiguous) +
                    nz * tapLanes<V>(in.nz, at, contiguous);
        // The loose normal stop: f + ½ within [0, 1]; only lanes where it is
        // above 0 and f is finite are used.
        const V lifted = f + 0.5f;
        const V capped = lifted < 1.0f ? lifted : splat<V>(1.0f);
        const V lw = capped > 0.0f ? capped : splat<V>(0.0f);
        const V apart =
            lanes::absolute<V>(distance - tapLanes<V>(in.distance, at, contiguous)) - slope * (tap.radius * step);
        const V depthCost = overLanes<V>(apart, splat<V>(inverseDepth));
        const V dr = ar - tapLanes<V>(in.ar, at, contiguous), dg = ag - tapLanes<V>(in.ag, at, contiguous),
                db = ab - tapLanes<V>(in.ab, at, contiguous);
        const V guideCost = rootLanes<V>(dr * dr + dg * dg + db * db) + depthCost;
        const LaneMask<V> valid =
            maskOf<V>(f <= largestFinite) & maskOf<V>(lifted > 0.0f) & maskOf<V>(guideCost <= negligibleCost);
        // Most taps of a far step land off the centres' surface.
        if (!lanes::any<V>(valid)) continue;
        V nw = f > 0.0f ? f : splat<V>(0.0f);
        nw *= nw, nw *= nw, nw *= nw, nw *= nw, nw *= nw;
        // The costs wait here for their exponentials, worked out in a loop
        // of their own: one long chain of steps a tap would leave the
        // processor few taps to overlap. A cost of infinity weighs nothing.
        guides.strict[guides.count] = tap.kernel * nw;
        guides.loose[guides.count] = tap.kernel * lw;
        guides.cost[guides.count] = valid ? guideCost : splat<V>(std::numeric_limits<float>::infinity());
        guides.tap[guides.count++] = std::uint8_t(n);
    }
    for (int m = 0; m < guides.count; ++m) {
        const V guide = weightLanes<V>(guides.cost[m]);
        const V strict = guides.strict[m] * guide;
        guides.strict[m] = strict;
        guides.loose[m] = guides.loose[m] * guide;
        const std::size_t n = guides.tap[m];
        if (n != centreTap) {
            const auto where = liveTapAt<V, contiguous>(starts, rows, n, x, step, width);
            const LaneMask<V> flags = tapFlags<V>(in.flags, where.at, contiguous);
            s.support += only<V>((flags & int(liveHas)) != 0, strict);
            s.room += strict;
        }
    }
}

// The colour's and the shadow share's sweeps over the taps the guides
// left: each tap weighed down by how far its colour is from the centre's
// (not where the centre's is not known), and its share by how far it is
// from the centre's and by its world distance against the penumbra, under
// both normal stops. The costs are worked out in a loop before their
// exponentials, as the guides' are.
template <class V, bool contiguous>
[[gnu::always_inline]] inline void liveColourSweeps(const LiveCentre<V>& c, const LiveTapPlanes& in,
                                                    const std::size_t* starts, const std::size_t* rows, int width,
                                                    int x, int step,
                                                    LiveGuides<V>& guides, LiveSums<V>& s) {
    const auto& taps = denoiserTaps();
    for (int m = 0; m < guides.count; ++m) {
        const DenoiserTap& tap = taps[guides.tap[m]];
        const auto where = liveTapAt<V, contiguous>(starts, rows, guides.tap[m], x, step, width);
        const std::size_t* at = where.at;
        const V er = c.r - tapLanes<V>(in.r, at, contiguous), eg = c.g - tapLanes<V>(in.g, at, contiguous),
                eb = c.b - tapLanes<V>(in.b, at, contiguous);
        guides.cost[m] = overLanes<V>(er * er + eg * eg + eb * eb, c.inverseColour);
        const V away = tap.radius * float(step) * c.across / Denoiser::penumbra;
        const V farness = away * away;
        const V delta = only<V>(c.shareKnown, tapLanes<V>(in.shadow, at, contiguous) - c.share);
        guides.shareCost[m] = overLanes<V>(delta * delta, c.inverseShadow) + farness;
        const LaneMask<V> flags = tapFlags<V>(in.flags, at, contiguous);
        guides.colourUsed[m] = (flags & int(liveUsable)) != 0;
        guides.shareUsed[m] = maskOf<V>(farness <= negligibleCost) & maskOf<V>((flags & int(liveShareKnown)) != 0);
    }
    for (int m = 0; m < guides.count; ++m) {
        const auto where = liveTapAt<V, contiguous>(starts, rows, guides.tap[m], x, step, width);
        const std::size_t* at = where.at;
        const V cr = tapLanes<V>(in.r, at, contiguous), cg = tapLanes<V>(in.g, at, contiguous),
                cb = tapLanes<V>(in.b, at, contiguous);
        const V cw = c.plain ? splat<V>(1.0f) : weightLanes<V>(guides.cost[m]);
        // Weights are masked before they meet the tap's values, which are
        // finite (the planes hold 0 for what is not).
        const LaneMask<V> used = guides.colourUsed[m];
        const V sw = only<V>(used, guides.strict[m] * cw), lwc = only<V>(used, guides.loose[m] * cw);
        s.strictR += cr * sw;
        s.strictG += cg * sw;
        s.strictB += cb * sw;
        s.looseR += cr * lwc;
        s.looseG += cg * lwc;
        s.looseB += cb * lwc;
        s.strictWeight += sw;
        s.looseWeight += lwc;
    }
    for (int m = 0; m < guides.count; ++m) {
        const auto where = liveTapAt<V, contiguous>(starts, rows, guides.tap[m], x, step, width);
        const V theirs = tapLanes<V>(in.shadow, where.at, contiguous);
        const V ssw = weightLanes<V>(guides.shareCost[m]);
        const LaneMask<V> used = guides.shareUsed[m];
        const V strictShare = only<V>(used, guides.strict[m] * ssw), looseShare = only<V>(used, guides.loose[m] * ssw);
        s.strictShare += strictShare * theirs;
        s.looseShare += looseShare * theirs;
        s.strictShareWeight += strictShare;
        s.looseShareWeight += looseShare;
    }
}

template <class V, bool contiguous>
[[gnu::always_inline]] inline void liveSweeps(const LiveCentre<V>& c, const LiveTapPlanes& in,
                                              const std::size_t* starts, const std::size_t* rows, int width, int x,
                                              int step, float inverseDepth, LiveSums<V>& s) {
    LiveGuides<V> guides;
    liveGuideSweep<V, contiguous>(c, in, starts, rows, width, x, step, inverseDepth, guides, s);
    liveColourSweeps<V, contiguous>(c, in, starts, rows, width, x, step, guides, s);
}

template <class V>
[[gnu::always_inline]] inline LaneMask<V> finiteLanes(V v) {
    return maskOf<V>(v - v == 0.0f);
}

// A vector of centres' smoothed colour, count and share from their sums.
template <class V>
struct LiveFinish {
    V out[3], count, smoothed;
};

template <class V>
[[gnu::always_inline]] inline LiveFinish<V> liveFinish(const LiveCentre<V>& c, const LiveSums<V>& s) {
    // Under a quarter of the kernel within the strict stops means a surface
    // too narrow to have neighbours: the loose mean stands in.
    const V colourTrust = lanes::unit<V>(s.support / 0.25f), shareTrust = lanes::unit<V>(s.room / 0.25f);
    const LaneMask<V> strictSome = s.strictWeight > 0.0f, looseSome = s.looseWeight > 0.0f;
    const V own[3] = {c.r, c.g, c.b};
    const V strict[3] = {s.strictR, s.strictG, s.strictB}, loose[3] = {s.looseR, s.looseG, s.looseB};
    LiveFinish<V> f;
    for (int k = 0; k < 3; ++k) {
        const V strictMean = strictSome ? strict[k] / s.strictWeight : own[k];
        const V looseMean = looseSome ? loose[k] / s.looseWeight : own[k];
        f.out[k] = looseMean + (strictMean - looseMean) * colourTrust;
    }
    const LaneMask<V> empty = (c.count >= 0.5f) == 0;
    f.count = empty ? (looseSome ? splat<V>(1.0f) : splat<V>(0.0f)) : c.count;
    const V ownShare = c.shareKnown ? c.share : splat<V>(1.0f);
    const V strictShareMean = s.strictShareWeight > 0.0f ? s.strictShare / s.strictShareWeight : ownShare;
    const V looseShareMean = s.looseShareWeight > 0.0f ? s.looseShare / s.looseShareWeight : ownShare;
    f.smoothed = looseShareMean + (strictShareMean - looseShareMean) * shareTrust;
    return f;
}

// A vector of centres' smoothed values written for the next pass at the
// vector's surface pixels from `at`.
template <class V>
[[gnu::always_inline]] inline void finishLanes(const LiveCentre<V>& c, const LiveSums<V>& s,
                                               const DenoiserLiveSource& to, std::size_t at, LaneMask<V> surface) {
    const LiveFinish<V> f = liveFinish<V>(c, s);
    const LaneMask<V> known = finiteLanes<V>(f.out[0]) & finiteLanes<V>(f.out[1]) & finiteLanes<V>(f.out[2]);
    const LaneMask<V> shareKnown = finiteLanes<V>(f.smoothed), has = f.count > 0.5f;
    const LaneMask<V> flags = (c.flags & int(liveManyLamp)) | (has & int(liveHas)) | (known & has & int(liveUsable)) |
                              (shareKnown & int(liveShareKnown)) | (known & int(liveColourKnown));
    for (int l = 0; l < laneCount<V>; ++l) {
        if (!surface[l]) continue;
        const std::size_t p = at + std::size_t(l);
        to.r[p] = known[l] ? f.out[0][l] : 0.0f;
        to.g[p] = known[l] ? f.out[1][l] : 0.0f;
        to.b[p] = known[l] ? f.out[2][l] : 0.0f;
        to.count[p] = f.count[l];
        to.share[p] = shareKnown[l] ? f.smoothed[l] : 0.0f;
        to.flags[p] = std::uint32_t(flags[l]);
    }
}

// The last pass's surface pixels of a vector of centres from column `x` of
// row `rowStart` (at `at`, straight when `contiguous`), of which the first
// `left` are the block's: the smoothed indirect light and share, and the
// shown direct light. One direct sample takes this sample's unshadowed light
// times the smoothed share; more take the direct history times the smoothed
// share over the share it was kept with, except at an edge, where the mean
// is kept as it is.
template <class V>
[[gnu::always_inline]] inline void finishLastLanes(const LiveCentre<V>& c, const LiveSums<V>& s, const LiveLast& last,
                                                   const float* distance, std::size_t rowStart, const std::size_t* at,
                                                   bool contiguous, int x, int width, int left) {
    constexpr int lanes = laneCount<V>;
    const LiveFinish<V> f = liveFinish<V>(c, s);
    const LaneMask<V> surface = maskOf<V>(~(c.distance < 0.0f));
    const PixelLanes<V> light = pixelLanesAt<V>(last.direct, at, contiguous);
    const V kept = tapLanes<V>(last.shadow, at, contiguous);
    const LaneMask<V> one = maskOf<V>(~(light.w >= 1.5f));

    // An edge: a neighbour in the picture on the ground, or further in depth
    // than the surface's slope allows.
    const V within = c.slope + 0.3f;
    const auto meets = [&](V theirs) {
        return maskOf<V>(theirs >= 0.0f) & maskOf<V>(~(lanes::absolute<V>(theirs - c.distance) > within));
    };
    LaneMask<V> inside;
    const std::size_t p = rowStart + std::size_t(x);
    if (contiguous && x >= 1 && x + lanes < width) {
        inside = meets(lanes::load<V>(distance + p - 1)) & meets(lanes::load<V>(distance + p + 1));
    } else {
        V before{}, after{};
        LaneMask<V> noBefore{}, noAfter{};
        for (int l = 0; l < lanes; ++l) {
            const int column = std::clamp(x + l, 0, width - 1);
            noBefore[l] = column > 0 ? 0 : -1, noAfter[l] = column + 1 < width ? 0 : -1;
            before[l] = distance[rowStart + std::size_t(std::max(column - 1, 0))];
            after[l] = distance[rowStart + std::size_t(std::min(column + 1, width - 1))];
        }
        inside = (meets(before) | noBefore) & (meets(after) | noAfter);
    }
    const std::size_t rowWidth = std::size_t(width);
    if (last.y > 0) inside &= meets(tapLanes<V>(distance - rowWidth, at, contiguous));
    if (last.y + 1 < last.height) inside &= meets(tapLanes<V>(distance + rowWidth, at, contiguous));

    const LaneMask<V> rescaled = maskOf<V>(~one) & maskOf<V>(kept > 0.001f) & inside;
    PixelLanes<V> unshadowed{};
    if (lanes::any<V>(one & surface)) unshadowed = pixelLanesAt<V>(last.unshadowed, at, contiguous);
    const V lightRGB[3] = {light.x, light.y, light.z}, unshadowedRGB[3] = {unshadowed.x, unshadowed.y, unshadowed.z};
    V lit[3];
    for (int k = 0; k < 3; ++k)
        lit[k] = one ? unshadowedRGB[k] * f.smoothed : (rescaled ? lightRGB[k] * f.smoothed / kept : lightRGB[k]);
    const LaneMask<V> litKnown = finiteLanes<V>(lit[0]) & finiteLanes<V>(lit[1]) & finiteLanes<V>(lit[2]);
    for (int k = 0; k < 3; ++k) lit[k] = litKnown ? lit[k] : only<V>(finiteLanes<V>(lightRGB[k]), lightRGB[k]);

    const PixelLanes<V> picture{f.out[0], f.out[1], f.out[2], f.count};
    const PixelLanes<V> shown{lit[0], lit[1], lit[2], light.w};
    const V share = f.smoothed;
    // A vector all of the block's surface is written whole.
    if (left >= lanes && !lanes::any<V>(~surface)) {
        storePixelLanes<V>(last.destination + 4 * p, picture);
        storePixelLanes<V>(last.shown + 4 * p, shown);
        storeLanes<V>(last.shadowDestination + p, share);
        return;
    }
    for (int l = 0; l < std::min(left, lanes); ++l) {
        if (!surface[l]) continue;
        float* out = last.destination + 4 * (p + std::size_t(l));
        out[0] = picture.x[l], out[1] = picture.y[l], out[2] = picture.z[l], out[3] = picture.w[l];
        float* seen = last.shown + 4 * (p + std::size_t(l));
        seen[0] = shown.x[l], seen[1] = shown.y[l], seen[2] = shown.z[l], seen[3] = shown.w[l];
        last.shadowDestination[p + std::size_t(l)] = share[l];
    }
}

// The 25 taps over the block's pixels `first` … `first + count − 1` of row
// `rowStart`, a vector of centres at a time with their sums in registers.
// Vectors whose taps all lie inside the row read them straight; those whose
// taps are clamped at the picture's sides gather them. Lanes past the
// block, or without a surface, are worked out but never written.
template <class V>
[[gnu::always_inline]] inline void liveTaps(const LiveTapPlanes& in, const LiveTapOut& out, const std::size_t* rows,
                                            int width, int first, int count, int step, float inverseDepth) {
    constexpr int lanes = laneCount<V>;
    LaneMask<V> lane;
    for (int l = 0; l < lanes; ++l) lane[l] = l;
    // Unsigned, so a tap to the left wraps round and lands right once the
    // centres' column is added.
    std::size_t starts[25];
    for (std::size_t n = 0; n < 25; ++n) {
        const DenoiserTap& tap = denoiserTaps()[n];
        starts[n] = rows[tap.dy + 2] + std::size_t(std::ptrdiff_t(tap.dx) * step);
    }
    for (int j = 0; j < count; j += lanes) {
        // Each vector starts at the next surface pixel: the lanes of one
        // that begins on the ground would be worked out for nothing.
        while (j < count && in.distance[out.rowStart + std::size_t(first + j)] < 0) ++j;
        if (j >= count) break;
        const int x = first + j;
        const bool inside = x + lanes <= width;
        const LiveTapAt<lanes, false> clamped(out.rowStart, x, width);
        const std::size_t straight = out.rowStart + std::size_t(x);
        const std::size_t* at = inside ? &straight : clamped.at;
        const LiveCentre<V> centre(in, at, inside);
        LiveSums<V> sums;
        if (x - 2 * step >= 0 && x + lanes + 2 * step <= width)
            liveSweeps<V, true>(centre, in, starts, rows, width, x, step, inverseDepth, sums);
        else
            liveSweeps<V, false>(centre, in, starts, rows, width, x, step, inverseDepth, sums);
        if (out.last) {
            finishLastLanes<V>(centre, sums, *out.last, in.distance, out.rowStart, at, inside, x, width, count - j);
        } else {
            const LaneMask<V> surface = maskOf<V>(~(centre.distance < 0.0f)) & maskOf<V>(lane < count - j);
            finishLanes<V>(centre, sums, *out.to, straight, surface);
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx2,fma")]] void liveTapsWide(const LiveTapPlanes& in, const LiveTapOut& out, const std::size_t* rows,
                                              int width, int first, int count, int step, float inverseDepth) {
    liveTaps<WideLanes>(in, out, rows, width, first, count, step, inverseDepth);
}
bool wideTaps() {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide;
}
// The sixteen-lane kernel's register asm needs gcc, which checks operand
// sizes against the target the kernel is inlined into; clang checks them in
// each helper, which has no AVX-512, so clang builds go without it.
#if !defined(__clang__)
[[gnu::target("avx2,fma,avx512f,avx512dq,avx512bw,avx512vl")]] void
liveTapsBroad(const LiveTapPlanes& in, const LiveTapOut& out, const std::size_t* rows, int width, int first, int count,
              int step, float inverseDepth) {
    liveTaps<BroadLanes>(in, out, rows, width, first, count, step, inverseDepth);
}
bool broadTaps() {
    static const bool broad = wideTaps() && __builtin_cpu_supports("avx512f") &&
                              __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vl");
    return broad;
}
#else
void liveTapsBroad(const LiveTapPlanes& in, const LiveTapOut& out, const std::size_t* rows, int width, int first,
                   int count, int step, float inverseDepth) {
    liveTapsWide(in, out, rows, width, first, count, step, inverseDepth);
}
bool broadTaps() { return false; }
#endif
#else
void liveTapsWide(const LiveTapPlanes& in, const LiveTapOut& out, const std::size_t* rows, int width, int first,
                  int count, int step, float inverseDepth) {
    liveTaps<NarrowLanes>(in, out, rows, width, first, count, step, inverseDepth);
}
bool wideTaps() { return false; }
void liveTapsBroad(const LiveTapPlanes& in, const LiveTapOut& out, const std::size_t* rows, int width, int first,
                   int count, int step, float inverseDepth) {
    liveTaps<NarrowLanes>(in, out, rows, width, first, count, step, inverseDepth);
}
bool broadTaps() { return false; }
#endif

void liveTapsNarrow(const LiveTapPlanes& in, const LiveTapOut& out, const std::size_t* rows, int width, int first,
                    int count, int step, float inverseDepth) {
    liveTaps<NarrowLanes>(in, out, rows, width, first, count, step, inverseDepth);
}

// Which pixel of a vector of the still's each lane holds: the transpose of
// eight interleaved pixels works within the halves of the vector, so their
// lanes take the even pixels first.
template <class V>
constexpr std::array<int, 8> stillLanePixel =
    laneCount<V> == 4 ? std::array<int, 8>{0, 1, 2, 3, 0, 0, 0, 0} : std::array<int, 8>{0, 2, 4, 6, 1, 3, 5, 7};

// The pixels from `at[0]` on when `contiguous`, else those at `at`, one a
// lane in the order above.
template <class V>
[[gnu::always_inline]] inline PixelLanes<V> stillPixelsAt(const float* image, const std::size_t* at, bool contiguous) {
    PixelLanes<V> out;
    if (!contiguous) {
        for (int l = 0; l < laneCount<V>; ++l) {
            const float* p = image + 4 * at[stillLanePixel<V>[std::size_t(l)]];
            out.x[l] = p[0], out.y[l] = p[1], out.z[l] = p[2], out.w[l] = p[3];
        }
        return out;
    }
    constexpr int lanes = laneCount<V>;
    const float* p = image + 4 * at[0];
    return transposeQuarters<V>(lanes::load<V>(p), lanes::load<V>(p + lanes), lanes::load<V>(p + 2 * lanes),
                                lanes::load<V>(p + 3 * lanes));
}

// A row of one pass of the still's filter, a vector of pixels at a time:
// the same tap weights the pixel by pixel form gives (a tap of a colour
// that is not finite, of a normal facing away, costing more than the
// negligible or of a weight that is not a finite number above 0 has none),
// with a pixel that has no normal, or no tap with weight, keeping its own
// finite colour or black.
template <class V>
[[gnu::always_inline]] inline void stillRowLanes(const StillRow& row) {
    constexpr int lanes = laneCount<V>;
    const auto& taps = denoiserTaps();
    const int width = row.width;
    const std::size_t rowStart = std::size_t(row.y) * std::size_t(width);
    const auto [begin, end] = row.known ? *row.known : std::pair{0, width};
    int first = width, last = 0;
    for (int x = row.ground == StillGround::skip ? begin : 0; x < (row.ground == StillGround::skip ? end : width);
         x += lanes) {
        const bool inside = x + lanes <= width;
        const LiveTapAt<lanes, false> clamped(rowStart, x, width);
        const std::size_t straight = rowStart + std::size_t(x);
        const std::size_t* at = inside ? &straight : clamped.at;
        const PixelLanes<V> normal = stillPixelsAt<V>(row.normal, at, inside);
        const bool someNormal = x >= begin && x < end &&
                                lanes::any<V>((normal.x != 0.0f) | (normal.y != 0.0f) | (normal.z != 0.0f));
        if (someNormal) first = std::min(first, x), last = x + lanes;
        if (!someNormal && row.ground == StillGround::skip) continue;
        const PixelLanes<V> centre =
            stillPixelsAt<V>(!someNormal && row.ground == StillGround::restore ? row.original : row.source, at, inside);
        const LaneMask<V> centreFinite = finiteLanes<V>(centre.x) & finiteLanes<V>(centre.y) & finiteLanes<V>(centre.z);
        V sumR{}, sumG{}, sumB{}, total{};
        if (someNormal) {
            const PixelLanes<V> albedo = stillPixelsAt<V>(row.albedo, at, inside);
            const V alpha = centre.w;
            const V sigma = row.oneSampleColourStop > 0
                                ? row.oneSampleColourStop / rootLanes<V>(alpha < 1.0f ? splat<V>(1.0f) : alpha)
                                : splat<V>(row.colourStop);
            const V inverseColour = inverseLanes<V>(sigma * sigma);
            const bool tapsInside = x - 2 * row.step >= 0 && x + lanes + 2 * row.step <= width;
            // The taps' costs first, then their exponentials and sums, in a
            // loop of their own: one long chain of steps a tap would leave
            // the processor few taps to overlap.
            V costs[25], normalWeights[25], red[25], green[25], blue[25];
            LaneMask<V> usableTaps[25];
            int count = 0;
            for (const DenoiserTap& tap : taps) {
                const int from = x + tap.dx * row.step;
                const LiveTapAt<lanes, false> where(row.rows[tap.dy + 2], from, width);
                const std::size_t start = row.rows[tap.dy + 2] + std::size_t(from);
                const std::size_t* tapAt = tapsInside ? &start : where.at;
                const PixelLanes<V> tn = stillPixelsAt<V>(row.normal, tapAt, tapsInside);
                const V f = normal.x * tn.x + normal.y * tn.y + normal.z * tn.z;
                const PixelLanes<V> colour = stillPixelsAt<V>(row.source, tapAt, tapsInside);
                const PixelLanes<V> ta = stillPixelsAt<V>(row.albedo, tapAt, tapsInside);
                const V dr = albedo.x - ta.x, dg = albedo.y - ta.y, db = albedo.z - ta.z;
                const V er = centre.x - colour.x, eg = centre.y - colour.y, eb = centre.z - colour.z;
                V cost = rootLanes<V>(dr * dr + dg * dg + db * db) * 12.0f +
                         overLanes<V>(lanes::absolute<V>(albedo.w - ta.w), splat<V>(row.inverseDepth));
                cost += only<V>(centreFinite, overLanes<V>(er * er + eg * eg + eb * eb, inverseColour));
                const LaneMask<V> usable = finiteLanes<V>(colour.x) & finiteLanes<V>(colour.y) &
                                           finiteLanes<V>(colour.z) & (f > 0.0f) & (cost <= negligibleCost);
                if (!lanes::any<V>(usable)) continue;
                V nw = f;
                nw *= nw, nw *= nw, nw *= nw, nw *= nw, nw *= nw;
                costs[count] = cost, normalWeights[count] = tap.kernel * nw;
                red[count] = colour.x, green[count] = colour.y, blue[count] = colour.z;
                usableTaps[count++] = usable;
            }
            for (int m = 0; m < count; ++m) {
                const V weight = normalWeights[m] * weightLanes<V>(costs[m]);
                const LaneMask<V> used = usableTaps[m] & (weight > 0.0f) & finiteLanes<V>(weight);
                // Masked before they meet the colour, which may not be finite
                // in the lanes left out.
                const V w = only<V>(used, weight);
                sumR += only<V>(used, red[m] * w);
                sumG += only<V>(used, green[m] * w);
                sumB += only<V>(used, blue[m] * w);
                total += w;
            }
        }
        const LaneMask<V> some = total > 0.0f;
        const V zero = splat<V>(0.0f);
        const V outR = some ? sumR / total : (centreFinite ? centre.x : zero);
        const V outG = some ? sumG / total : (centreFinite ? centre.y : zero);
        const V outB = some ? sumB / total : (centreFinite ? centre.z : zero);
        for (int l = 0; l < lanes; ++l) {
            const int px = x + stillLanePixel<V>[std::size_t(l)];
            if (px >= width) continue;
            float* out = row.destination + 4 * (rowStart + std::size_t(px));
            out[0] = outR[l], out[1] = outG[l], out[2] = outB[l], out[3] = centre.w[l];
        }
    }
    if (row.found) *row.found = first < last ? std::pair{first, last} : std::pair{0, 0};
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx2,fma")]] void stillRowWide(const StillRow& row) { stillRowLanes<WideLanes>(row); }
#else
void stillRowWide(const StillRow& row) { stillRowLanes<NarrowLanes>(row); }
#endif
void stillRowNarrow(const StillRow& row) { stillRowLanes<NarrowLanes>(row); }

void stillRow(const StillRow& row) { (wideTaps() ? stillRowWide : stillRowNarrow)(row); }

// Pixels `first` … `end` − 1 of the live filter's planes: the guides one
// value a plane, the input's colour and share into the first source and, at
// the ground, the second (the first pass writes its surface), and the direct
// light's count.
struct LiveSetup {
    const float *normal, *albedo, *colour, *share, *direct;
    float *nx, *ny, *nz, *ar, *ag, *ab, *distance, *lampPower;
    const DenoiserLiveSource *to, *other;
    std::size_t first, end;
};

void liveSetupPixel(const LiveSetup& s, std::size_t p) {
    const float *nrm = s.normal + 4 * p, *alb = s.albedo + 4 * p, *colour = s.colour + 4 * p;
    s.nx[p] = nrm[0], s.ny[p] = nrm[1], s.nz[p] = nrm[2];
    s.ar[p] = alb[0] * 12.0f, s.ag[p] = alb[1] * 12.0f, s.ab[p] = alb[2] * 12.0f;
    s.distance[p] = alb[3];
    setLivePixel(*s.to, p, colour, colour[3], s.share[p], 0);
    if (alb[3] < 0) {
        setLivePixel(*s.other, p, colour, colour[3], s.share[p], 0);
        // Read by vectors of centres that reach past their surface, whose
        // ground lanes are never written.
        s.lampPower[p] = 1;
        return;
    }
    const float lamp = s.direct[4 * p + 3];
    const float lampSamples = std::isfinite(lamp) ? std::max(lamp, 1.0f) : 1.0f;
    // lampSamples^¾, as two square roots.
    s.lampPower[p] = std::sqrt(lampSamples * std::sqrt(lampSamples));
    if (lampSamples >= 1.5f) s.to->flags[p] |= liveManyLamp;
}

// `liveSetupPixel` a vector of pixels at a time. The planes are held in
// locals: the stores, byte copies, could otherwise write any of them.
template <class V>
[[gnu::always_inline]] inline void liveSetupLanes(const LiveSetup& s) {
    constexpr std::size_t lanes = laneCount<V>;
    const float *normalIn = s.normal, *albedoIn = s.albedo, *colourIn = s.colour, *shareIn = s.share,
                *directIn = s.direct;
    float *nx = s.nx, *ny = s.ny, *nz = s.nz, *ar = s.ar, *ag = s.ag, *ab = s.ab, *distance = s.distance,
          *lampPower = s.lampPower;
    const DenoiserLiveSource to = *s.to, other = *s.other;
    std::size_t p = s.first;
    for (; p + lanes <= s.end; p += lanes) {
        const PixelLanes<V> normal = pixelLanes<V>(normalIn + 4 * p), albedo = pixelLanes<V>(albedoIn + 4 * p);
        const PixelLanes<V> colour = pixelLanes<V>(colourIn + 4 * p);
        const V share = lanes::load<V>(shareIn + p);
        storeLanes<V>(nx + p, normal.x), storeLanes<V>(ny + p, normal.y), storeLanes<V>(nz + p, normal.z);
        storeLanes<V>(ar + p, albedo.x * 12.0f), storeLanes<V>(ag + p, albedo.y * 12.0f);
        storeLanes<V>(ab + p, albedo.z * 12.0f), storeLanes<V>(distance + p, albedo.w);
        const LaneMask<V> known = finiteLanes<V>(colour.x) & finiteLanes<V>(colour.y) & finiteLanes<V>(colour.z);
        const LaneMask<V> shareKnown = finiteLanes<V>(share), has = colour.w > 0.5f;
        const LaneMask<V> flags = (has & int(liveHas)) | (known & has & int(liveUsable)) |
                                  (shareKnown & int(liveShareKnown)) | (known & int(liveColourKnown));
        const V r = only<V>(known, colour.x), g = only<V>(known, colour.y), b = only<V>(known, colour.z);
        const V kept = only<V>(shareKnown, share);
        const auto put = [&](const DenoiserLiveSource& source) {
            storeLanes<V>(source.r + p, r), storeLanes<V>(source.g + p, g), storeLanes<V>(source.b + p, b);
            storeLanes<V>(source.count + p, colour.w), storeLanes<V>(source.share + p, kept);
        };
        put(to);
        // The first pass writes the second source's surface: a vector with
        // ground is written whole, and the surface written over.
        const LaneMask<V> ground = maskOf<V>(albedo.w < 0.0f), surface = ~ground;
        if (lanes::any<V>(ground)) {
            put(other);
            __builtin_memcpy(other.flags + p, &flags, sizeof flags);
        }
        // Most of the pixels are ground, whose direct light is not read.
        if (!lanes::any<V>(surface)) {
            storeLanes<V>(lampPower + p, splat<V>(1.0f));
            __builtin_memcpy(to.flags + p, &flags, sizeof flags);
            continue;
        }
        const V lamp = pixelLanes<V>(directIn + 4 * p).w;
        const V samples = finiteLanes<V>(lamp) ? (lamp < 1.0f ? splat<V>(1.0f) : lamp) : splat<V>(1.0f);
        storeLanes<V>(lampPower + p, surface ? rootLanes<V>(samples * rootLanes<V>(samples)) : splat<V>(1.0f));
        const LaneMask<V> mine = flags | (surface & maskOf<V>(samples >= 1.5f) & int(liveManyLamp));
        __builtin_memcpy(to.flags + p, &mine, sizeof mine);
    }
    for (; p < s.end; ++p) liveSetupPixel(s, p);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("avx2,fma")]] void liveSetupWide(const LiveSetup& s) { liveSetupLanes<WideLanes>(s); }
#else
void liveSetupWide(const LiveSetup& s) { liveSetupLanes<NarrowLanes>(s); }
#endif
void liveSetupNarrow(const LiveSetup& s) { liveSetupLanes<NarrowLanes>(s); }

void liveSetup(const LiveSetup& s) { (wideTaps() ? liveSetupWide : liveSetupNarrow)(s); }

// Copies `n` floats into memory not read again here: the ground of the last
// pass's pictures, most of each. Streaming stores skip reading the lines
// they fill first, a third of the copy's memory traffic, which the workers
// share.
void streamCopy(const float* from, std::size_t n, float* to) {
#if defined(__SSE2__)
    std::size_t head = 0;
    while (head < n && reinterpret_cast<std::uintptr_t>(to + head) % 16 != 0) to[head] = from[head], ++head;
    std::size_t k = head;
    for (; k + 4 <= n; k += 4) _mm_stream_ps(to + k, _mm_loadu_ps(from + k));
    for (; k < n; ++k) to[k] = from[k];
#else
    std::copy_n(from, n, to);
#endif
}

// Orders the streamed stores before the stores that follow.
void streamed() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace

// One pass of the live filter: its source planes, where it writes, and its stops.
struct Denoiser::LivePass {
    const LiveWorkspace& work;
    DenoiserLiveSource from, to;
    // The inputs: the ground and, on the last pass, the direct light come
    // from them.
    const TracedImage& indirect;
    const TracedPlane& shadow;
    const TracedImage& direct;
    const TracedImage& unshadowed;
    // Written on the last pass only; the others write `to`.
    TracedImage& destination;
    TracedPlane& shadowDestination;
    TracedImage& shownDirect;
    int step;
    float depthStop, shadowStop, colourStop;
    bool last;
    // The rows it works on, first … end − 1, on the calling thread, and
    // which of `parts` side-by-side pieces of each row.
    int first = 0, end = 0;
    int part = 0, parts = 1;
    // The view, for the centres' slopes.
    float forward[3] = {0, 0, 0};
    float pixelX = 0, pixelY = 0;
};

void Denoiser::atrousLive(const LivePass& pass) const {
    const LiveWorkspace& work = pass.work;
    const int width = pass.indirect.width, height = pass.indirect.height;
    const DenoiserLiveSource& from = pass.from;
    const float* indirect = pass.indirect.rgba.data();
    const float* shadow = pass.shadow.values.data();
    const float* direct = pass.direct.rgba.data();
    const float* unshadowed = pass.unshadowed.rgba.data();
    float* dst = pass.destination.rgba.data();
    float* shadowOut = pass.shadowDestination.values.data();
    float* shown = pass.shownDirect.rgba.data();

    const LiveTapPlanes in{work.nx, work.ny, work.nz, work.ar, work.ag, work.ab, work.distance, from.r, from.g,
                           from.b, from.share, from.flags, from.count, work.lampPower, pass.colourStop,
                           pass.shadowStop, {pass.forward[0], pass.forward[1], pass.forward[2]}, pass.pixelX,
                           pass.pixelY};
    const auto taps = broadTaps() ? liveTapsBroad : wideTaps() ? liveTapsWide : liveTapsNarrow;
    const float inverseDepth = inverseOf(pass.depthStop);
    const auto row = [&](int y) {
        const std::size_t rowStart = std::size_t(y) * std::size_t(width);
        // Ground (a negative distance) has nothing to smooth: it stands as
        // it came in, and only the last pass writes it out.
        const auto copyGround = [&](std::size_t p, std::size_t n) {
            streamCopy(indirect + 4 * p, 4 * n, dst + 4 * p);
            streamCopy(shadow + p, n, shadowOut + p);
            streamCopy(direct + 4 * p, 4 * n, shown + 4 * p);
        };
        // Plain copies: clang 14 cannot capture a structured binding in a lambda.
        const int spanFrom = work.spans[std::size_t(y)].first, spanTo = work.spans[std::size_t(y)].second;
        // The row's piece: its surface split evenly between the pieces, and
        // its ground at the same places.
        const auto cut = [&](int k) {
            if (k <= 0) return 0;
            if (k >= pass.parts) return width;
            return spanFrom < spanTo ? spanFrom + int(std::int64_t(spanTo - spanFrom) * k / pass.parts)
                                     : int(std::int64_t(width) * k / pass.parts);
        };
        const int pieceFrom = cut(pass.part), pieceTo = cut(pass.part + 1);
        const int lo = std::max(spanFrom, pieceFrom), hi = std::min(spanTo, pieceTo);
        // The whole piece at once, and then its surface over it.
        if (pass.last) copyGround(rowStart + std::size_t(pieceFrom), std::size_t(pieceTo - pieceFrom));
        if (lo >= hi) return;
        std::size_t rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = std::size_t(std::clamp(y + (k - 2) * pass.step, 0, height - 1)) * std::size_t(width);
        const LiveLast last{shadow, direct, unshadowed, dst, shadowOut, shown, y, height};
        for (int first = lo; first < hi; first += liveBlock)
            taps(in, {pass.last ? nullptr : &pass.to, pass.last ? &last : nullptr, rowStart}, rows, width, first,
                 std::min(liveBlock, hi - first), pass.step, inverseDepth);
    };
    const FlushDenormals flush;
    for (int y = pass.first; y < pass.end; ++y) row(y);
    // The streamed copies are seen by whatever runs after this pass.
    if (pass.last) streamed();
}

Denoiser::Live Denoiser::live(const TracedImage& indirect, TracedImage& scratch, TracedImage& second,
                              const TracedImage& normal, const TracedImage& albedo, const TracedPlane& shadow,
                              TracedPlane& shadowScratch, TracedPlane& shadowSecond, const TracedImage& direct,
                              const TracedImage& unshadowed, TracedImage& shownDirect, const View& view, int passes,
                              const RowsFinal& rowsFinal) const {
    const int width = indirect.width, height = indirect.height;
    Live result{&indirect, nullptr};
    const bool fits = width > 0 && height > 0 && sameSize(indirect, width, height) && sameSize(normal, width, height) &&
                      sameSize(albedo, width, height) && sameSize(direct, width, height) &&
                      sameSize(unshadowed, width, height) && shadow.width == width && shadow.height == height &&
                      shadow.values.size() == std::size_t(width) * std::size_t(height);
    if (!fits || passes < 1) return result;
    // The working planes go where the caller's destinations are, so an input
    // given as one of them is read from a copy.
    if (&indirect == &scratch || &indirect == &second) {
        const TracedImage copy = indirect;
        return live(copy, scratch, second, normal, albedo, shadow, shadowScratch, shadowSecond, direct, unshadowed,
                    shownDirect, view, passes, rowsFinal);
    }
    if (&shadow == &shadowScratch || &shadow == &shadowSecond) {
        const TracedPlane copy = shadow;
        return live(indirect, scratch, second, normal, albedo, copy, shadowScratch, shadowSecond, direct, unshadowed,
                    shownDirect, view, passes, rowsFinal);
    }
    makeSize(scratch, width, height);
    makeSize(second, width, height);
    makeSize(shadowScratch, width, height);
    makeSize(shadowSecond, width, height);
    makeSize(shownDirect, width, height);
    // Pass k writes the k-th of scratch, second, scratch…; only the last
    // writes a picture, the earlier ones hold their planes there.
    TracedImage& last = (passes - 1) % 2 == 0 ? scratch : second;
    TracedPlane& shadowLast = (passes - 1) % 2 == 0 ? shadowScratch : shadowSecond;
    result.indirect = &last;
    result.shownDirect = &shownDirect;
    if (tooSmallToFilter(width, height)) {
        last.rgba = indirect.rgba;
        shadowLast.values = shadow.values;
        shownDirect.rgba = direct.rgba;
        return result;
    }

    // The working planes are the denoiser's own unless another call holds them.
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::unique_ptr<LiveWorkspace> own;
    LiveWorkspace* work = nullptr;
    const bool mine = !workspaceBusy_.exchange(true, std::memory_order_acquire);
    if (mine) {
        if (!workspace_) workspace_ = std::make_unique<LiveWorkspace>();
        work = workspace_.get();
    } else {
        own = std::make_unique<LiveWorkspace>();
        work = own.get();
    }
    struct Release {
        const Denoiser& denoiser;
        bool mine;
        ~Release() {
            if (mine) denoiser.workspaceBusy_.store(false, std::memory_order_release);
        }
    } release{*this, mine};
    work->reserve(pixels, height);

    // Pass k reads the planes in one of scratch and second and writes the
    // other's: the first reads the input's, put into second (and its ground
    // into scratch too, where no pass writes it).
    const DenoiserLiveSource sources[2] = {liveSourceIn(second, shadowSecond, work->flags[0], pixels),
                                           liveSourceIn(scratch, shadowScratch, work->flags[1], pixels)};
    const auto spanRow = [&](int y) {
        const float* alb = albedo.rgba.data() + 4 * std::size_t(y) * std::size_t(width);
        // From either end to the first pixel that is not ground, passing
        // four of ground at a time.
        const auto someSurface = [alb](int x) {
            const float* p = alb + 4 * x;
            const NarrowLanes a = lanes::load<NarrowLanes>(p), b = lanes::load<NarrowLanes>(p + 4),
                              c = lanes::load<NarrowLanes>(p + 8), d = lanes::load<NarrowLanes>(p + 12);
            const NarrowLanes w = __builtin_shufflevector(__builtin_shufflevector(a, b, 3, 7, 3, 7),
                                                          __builtin_shufflevector(c, d, 3, 7, 3, 7), 0, 1, 4, 5);
            return lanes::any<NarrowLanes>(~(w < 0.0f));
        };
        int lo = 0, hi = width;
        while (lo + 4 <= width && !someSurface(lo)) lo += 4;
        while (lo < width && alb[4 * lo + 3] < 0) ++lo;
        if (lo < width) {
            // Stops at `lo` at the latest, which is not ground.
            while (hi >= 4 && !someSurface(hi - 4)) hi -= 4;
            while (alb[4 * (hi - 1) + 3] < 0) --hi;
        }
        work->spans[std::size_t(y)] = lo < hi ? std::pair{lo, hi} : std::pair{0, 0};
    };
    // The passes' taps reach twice the last step, from centres in the rows
    // of the spans and up to a vector (sixteen lanes at most) past their
    // ends, each vector starting on a surface pixel: a row's planes are only
    // made in the columns of the spans of the rows within the taps' reach,
    // widened by that to the left and by that and a vector to the right.
    const int rowReach = int(std::min<std::int64_t>(std::int64_t(2) << std::min(passes - 1, 30), width + height));
    const int reach = rowReach + 16;
    const float forward[3] = {view.forward.x, view.forward.y, view.forward.z};
    const auto setupRow = [&](int y) {
        int lo = width, hi = 0;
        for (int near = std::max(y - rowReach, 0); near <= std::min(y + rowReach, height - 1); ++near) {
            const auto [from, to] = work->spans[std::size_t(near)];
            if (from < to) lo = std::min(lo, from), hi = std::max(hi, to);
        }
        if (lo >= hi) return;
        const int first = std::max(lo - rowReach, 0), end = std::min(hi + reach, width);
        const std::size_t rowStart = std::size_t(y) * std::size_t(width);
        liveSetup({normal.rgba.data(), albedo.rgba.data(), indirect.rgba.data(), shadow.values.data(),
                   direct.rgba.data(), work->nx, work->ny, work->nz, work->ar, work->ag, work->ab, work->distance,
                   work->lampPower, &sources[0], &sources[1], rowStart + std::size_t(first),
                   rowStart + std::size_t(end)});
    };

    static constexpr float shadowStops[4] = {8, 8, 0.5f, 0.25f};
    const auto pass = [&](int k, int first, int end, int part, int parts) {
        atrousLive({*work, sources[k % 2], sources[(k + 1) % 2], indirect, shadow, direct, unshadowed, last, shadowLast,
                    shownDirect, 1 << std::min(k, 30), 0.4f, shadowStops[std::min(k, 3)], std::ldexp(1.0f, -k),
                    k == passes - 1, first, end, part, parts, {forward[0], forward[1], forward[2]}, view.pixel.x,
                    view.pixel.y});
    };
    // The spans, the setup and the passes run as a wavefront over blocks of
    // rows: a block's stage starts once the blocks it reads are through the
    // stage before, so no worker waits for the slowest of a whole stage (a
    // worker the system has taken away holds up only what needs its rows).
    const int blocks = (height + wavefrontRows - 1) / wavefrontRows, stages = passes + 1;
    // How many blocks either side a stage reads: stage 0 finds the spans,
    // stage 1 makes the planes from the spans within the passes' reach, and
    // stage j the pass j − 2, whose taps reach twice its step.
    const auto blockReach = [&](int stage) {
        const std::int64_t rows = stage == 1 ? rowReach : std::int64_t(2) << std::min(stage - 2, 30);
        return int(std::min<std::int64_t>((rows + wavefrontRows - 1) / wavefrontRows, blocks));
    };
    std::vector<std::atomic<int>> waiting(std::size_t(stages) * std::size_t(blocks));
    for (int stage = 1; stage < stages; ++stage)
        for (int b = 0; b < blocks; ++b) {
            const int reach = blockReach(stage);
            waiting[std::size_t(stage) * std::size_t(blocks) + std::size_t(b)].store(
                std::min(b + reach, blocks - 1) - std::max(b - reach, 0) + 1, std::memory_order_relaxed);
        }
    // The last pass, stage `stages`, writes its picture over the planes of
    // the source the stage before it reads (or, after the setup alone, makes
    // the ground of): a block of it waits for the blocks of that stage whose
    // rows its taps read, and for those that read or write the rows of the
    // planes its picture lands on.
    const std::size_t pixelCount = std::size_t(width) * std::size_t(height);
    const int readReach = blockReach(stages);
    const std::int64_t overReach = passes > 1 ? std::int64_t(2) << std::min(passes - 2, 30) : 0;
    std::vector<std::vector<int>> lastAfter(static_cast<std::size_t>(blocks));
    std::vector<std::atomic<int>> lastWaiting(static_cast<std::size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        std::vector<int> before;
        for (int c = std::max(b - readReach, 0); c <= std::min(b + readReach, blocks - 1); ++c) before.push_back(c);
        // The interleaved rows of the block, as rows of the four planes.
        const std::size_t from = 4 * std::size_t(b * wavefrontRows) * std::size_t(width);
        const std::size_t to = 4 * std::size_t(std::min(b * wavefrontRows + wavefrontRows, height)) * std::size_t(width);
        for (std::size_t plane = from / pixelCount; plane <= (to - 1) / pixelCount && plane < 4; ++plane) {
            const std::size_t low = std::max(from, plane * pixelCount) - plane * pixelCount;
            const std::size_t high = std::min(to, (plane + 1) * pixelCount) - plane * pixelCount;
            const std::int64_t firstRow = std::int64_t(low / std::size_t(width)) - overReach;
            const std::int64_t lastRow = std::int64_t((high - 1) / std::size_t(width)) + overReach;
            for (std::int64_t c = std::max<std::int64_t>(firstRow, 0) / wavefrontRows;
                 c <= std::min<std::int64_t>(lastRow, height - 1) / wavefrontRows; ++c)
                before.push_back(int(c));
        }
        std::sort(before.begin(), before.end());
        before.erase(std::unique(before.begin(), before.end()), before.end());
        lastWaiting[std::size_t(b)].store(int(before.size()), std::memory_order_relaxed);
        for (int c : before) lastAfter[std::size_t(c)].push_back(b);
    }
    // A pass works on a block in pieces side by side, so the blocks across
    // the middle of the figure, which hold most of its surface, do not keep
    // the passes after them waiting on one worker each; the last piece of a
    // block to finish lets the blocks after it go.
    constexpr int pieces = 2;
    std::vector<std::atomic<int>> piecesLeft(std::size_t(stages + 1) * std::size_t(blocks));
    for (auto& left : piecesLeft) left.store(pieces, std::memory_order_relaxed);
    tbb::task_group group;
    std::function<void(int, int, int)> run;
    const auto start = [&](int stage, int b) {
        if (stage < 2) {
            group.run([&run, stage, b] { run(stage, b, 0); });
            return;
        }
        for (int piece = 0; piece < pieces; ++piece) group.run([&run, stage, b, piece] { run(stage, b, piece); });
    };
    run = [&](int stage, int b, int piece) {
        const int first = b * wavefrontRows, end = std::min(first + wavefrontRows, height);
        if (stage < 2) {
            const FlushDenormals flush;
            for (int y = first; y < end; ++y) stage == 0 ? spanRow(y) : setupRow(y);
        } else {
            pass(stage - 2, first, end, piece, pieces);
            if (piecesLeft[std::size_t(stage) * std::size_t(blocks) + std::size_t(b)].fetch_sub(
                    1, std::memory_order_acq_rel) != 1)
                return;
        }
        if (stage == stages) {
            if (rowsFinal) rowsFinal(result, first, end);
            return;
        }
        if (stage + 1 == stages) {
            for (int next : lastAfter[std::size_t(b)])
                if (lastWaiting[std::size_t(next)].fetch_sub(1, std::memory_order_acq_rel) == 1) start(stages, next);
            return;
        }
        const int reach = blockReach(stage + 1);
        for (int next = std::max(b - reach, 0); next <= std::min(b + reach, blocks - 1); ++next)
            if (waiting[std::size_t(stage + 1) * std::size_t(blocks) + std::size_t(next)].fetch_sub(
                    1, std::memory_order_acq_rel) == 1)
                start(stage + 1, next);
    };
    group.run_and_wait([&] { firstStage(blocks, [&](int b) { run(0, b, 0); }); });
    return result;
}

} // namespace quib

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
