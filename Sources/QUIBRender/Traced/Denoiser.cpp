#include "QUIBRender/Traced/Denoiser.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>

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
    int step;
    float depthStop, shadowStop, colourStop;
    bool last;
};

void Denoiser::atrousLive(const LivePass& pass) const {
    const int width = pass.source.width, height = pass.source.height;
    const float* src = pass.source.rgba.data();
    const float* nrm = pass.normal.rgba.data();
    const float* alb = pass.albedo.rgba.data();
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

    const auto& taps = denoiserTaps();
    const float inverseDepth = inverseOf(pass.depthStop);
    const float forward[3] = {pass.view.forward.x, pass.view.forward.y, pass.view.forward.z};
    forEachDenoiserRow(height, [&](int y) {
        std::size_t rows[5];
        for (int k = 0; k < 5; ++k)
            rows[k] = std::size_t(std::clamp(y + (k - 2) * pass.step, 0, height - 1)) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const std::size_t i = p * 4;
            const float distance = alb[i + 3];
            if (distance < 0) {
                // Ground: nothing to smooth.
                std::copy_n(src + i, 4, dst + i);
                shadowOut[p] = shadow[p];
                if (pass.last) std::copy_n(direct + i, 4, shown + i);
                continue;
            }
            const float count = src[i + 3];
            const float sigmaColour = pass.colourStop / std::sqrt(std::max(count, 1.0f));
            const float lampSamples = std::isfinite(direct[i + 3]) ? std::max(direct[i + 3], 1.0f) : 1.0f;
            const float sigmaShadow =
                ((pass.shadowStop > 1 && lampSamples >= 1.5f) ? 1.2f : pass.shadowStop) / std::pow(lampSamples, 0.75f);
            const float inverseColour = inverseOf(sigmaColour * sigmaColour);
            const float inverseShadow = inverseOf(sigmaShadow * sigmaShadow);
            const bool empty = !(count >= 0.5f);
            const float* centre = src + i;
            const bool colourKnown = finite3(centre);
            const float share = shadow[p];
            const bool shareKnown = std::isfinite(share);

            // A surface seen at a slant spreads its depth over the pixels it
            // covers; `across` is the world size of one pixel at its distance.
            const float facing = std::clamp(std::fabs(dot3(nrm + i, forward)), 0.2f, 1.0f);
            const float across = pass.view.pixel.x + pass.view.pixel.y * std::max(distance, 0.0f);
            const float slope = std::sqrt(1.0f - facing * facing) / facing * across;

            std::size_t columns[5];
            for (int k = 0; k < 5; ++k) columns[k] = std::size_t(std::clamp(x + (k - 2) * pass.step, 0, width - 1));
            float strict[3] = {0, 0, 0}, loose[3] = {0, 0, 0}, strictWeight = 0, looseWeight = 0;
            float strictShare = 0, looseShare = 0, strictShareWeight = 0, looseShareWeight = 0;
            float support = 0, room = 0;
            for (std::size_t k = 0; k < taps.size(); ++k) {
                const DenoiserTap& tap = taps[k];
                const std::size_t tp = rows[tap.dy + 2] + columns[tap.dx + 2];
                const std::size_t t = tp * 4;
                const float f = dot3(nrm + i, nrm + t);
                if (!std::isfinite(f)) continue;
                const float nw = strictNormal(f);
                const float lw = std::clamp(f + 0.5f, 0.0f, 1.0f);
                if (lw == 0) continue; // nw is 0 too
                const float reach = slope * tap.radius * float(pass.step);
                const float guideCost = distance3(alb + i, alb + t) * 12.0f +
                                        over(std::max(std::fabs(distance - alb[t + 3]) - reach, 0.0f), inverseDepth);
                if (!(guideCost <= negligibleCost)) continue;
                const float guide = tap.kernel * weightOf(guideCost);
                const float* colour = src + t;
                const float has = src[t + 3] > 0.5f ? 1.0f : 0.0f;
                if (finite3(colour) && has > 0) {
                    const float cw = (empty || !colourKnown)
                                         ? 1.0f
                                         : weightOf(over(squaredDistance3(centre, colour), inverseColour));
                    const float sw = guide * nw * cw, lwc = guide * lw * cw;
                    for (int c = 0; c < 3; ++c) strict[c] += colour[c] * sw, loose[c] += colour[c] * lwc;
                    strictWeight += sw;
                    looseWeight += lwc;
                }
                if (k != centreTap) {
                    support += guide * nw * has;
                    room += guide * nw;
                }
                const float theirs = shadow[tp];
                const float away = tap.radius * float(pass.step) * across / penumbra;
                if (std::isfinite(theirs) && away * away <= negligibleCost) {
                    const float delta = shareKnown ? theirs - share : 0.0f;
                    const float sw = weightOf(over(delta * delta, inverseShadow) + away * away);
                    strictShare += guide * nw * sw * theirs;
                    looseShare += guide * lw * sw * theirs;
                    strictShareWeight += guide * nw * sw;
                    looseShareWeight += guide * lw * sw;
                }
            }
            // Under a quarter of the kernel within the strict stops means a
            // surface too narrow to have neighbours: the loose mean stands in.
            const float colourTrust = std::clamp(support / 0.25f, 0.0f, 1.0f);
            const float shareTrust = std::clamp(room / 0.25f, 0.0f, 1.0f);
            float* out = dst + i;
            for (int c = 0; c < 3; ++c) {
                const float own = colourKnown ? centre[c] : 0.0f;
                const float strictMean = strictWeight > 0 ? strict[c] / strictWeight : own;
                const float looseMean = looseWeight > 0 ? loose[c] / looseWeight : own;
                out[c] = looseMean + (strictMean - looseMean) * colourTrust;
            }
            out[3] = empty ? (looseWeight > 0 ? 1.0f : 0.0f) : count;
            const float ownShare = shareKnown ? share : 1.0f;
            const float strictShareMean = strictShareWeight > 0 ? strictShare / strictShareWeight : ownShare;
            const float looseShareMean = looseShareWeight > 0 ? looseShare / looseShareWeight : ownShare;
            const float smoothed = looseShareMean + (strictShareMean - looseShareMean) * shareTrust;
            shadowOut[p] = smoothed;

            if (!pass.last) continue;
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
                    const float theirs = alb[(std::size_t(ny) * std::size_t(width) + std::size_t(nx)) * 4 + 3];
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
    const TracedImage* from = &indirect;
    const TracedPlane* shadowFrom = &shadow;
    for (int k = 0; k < passes; ++k) {
        TracedImage& to = k % 2 == 0 ? scratch : second;
        TracedPlane& shadowTo = k % 2 == 0 ? shadowScratch : shadowSecond;
        atrousLive({*from, to, normal, albedo, *shadowFrom, shadowTo, direct, unshadowed, shadow, shownDirect, view,
                    1 << std::min(k, 30), 0.4f, shadowStops[std::min(k, 3)], std::ldexp(1.0f, -k), k == passes - 1});
        from = &to;
        shadowFrom = &shadowTo;
    }
    result.indirect = from;
    result.shownDirect = &shownDirect;
    return result;
}

} // namespace quib
