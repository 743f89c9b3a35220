#include "QUIBRender/Traced/MovingFrame.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "QUIBRender/Traced/ReuseMaths.hpp"

namespace quib {

namespace {

using reuse::lerp;

// Reads direct + indirect light as a texture of their sum would: bilinear,
// clamped to the edge, at a position in pixels whose integers are centres.
// The sum is made where it is read rather than kept in an image of its own.
// The direct light is float or half (a history kept in halves).
struct BothSampler {
    const float* direct;
    const std::uint16_t* directHalf;
    const TracedImage& indirect;
    int width, height;

    BothSampler(const float* direct, const std::uint16_t* directHalf, const TracedImage& indirect)
        : direct(direct), directHalf(directHalf), indirect(indirect), width(indirect.width), height(indirect.height) {}

    Vec3 sum(std::size_t pixel) const {
        const float* i = &indirect.rgba[pixel * 4];
        if (directHalf) {
            const std::uint16_t* d = directHalf + pixel * 4;
            return {floatOfHalf(d[0]) + i[0], floatOfHalf(d[1]) + i[1], floatOfHalf(d[2]) + i[2]};
        }
        const float* d = direct + pixel * 4;
        return {d[0] + i[0], d[1] + i[1], d[2] + i[2]};
    }
    Vec3 texel(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return sum(std::size_t(y) * std::size_t(width) + std::size_t(x));
    }
    Vec3 at(float x, float y) const {
        const float fx0 = std::floor(x), fy0 = std::floor(y);
        // Far outside every tap is the clamped edge anyway (and a position
        // that is not a number, from light that is not, reads the corner).
        const int x0 = int(fx0 > -2.0f ? std::min(fx0, float(width) + 1) : -2.0f),
                  y0 = int(fy0 > -2.0f ? std::min(fy0, float(height) + 1) : -2.0f);
        const float fx = x - fx0, fy = y - fy0;
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
            // Inside: the four texels without their clamps.
            const std::size_t p = std::size_t(y0) * std::size_t(width) + std::size_t(x0), q = p + std::size_t(width);
            return lerp(lerp(sum(p), sum(p + 1), fx), lerp(sum(q), sum(q + 1), fx), fy);
        }
        return lerp(lerp(texel(x0, y0), texel(x0 + 1, y0), fx), lerp(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
    }
    // at(x0 + 0.5, y0 + 0.5), the same value without the rounding.
    Vec3 corner(int x0, int y0) const {
        return lerp(lerp(texel(x0, y0), texel(x0 + 1, y0), 0.5f), lerp(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), 0.5f),
                    0.5f);
    }
};

[[gnu::always_inline]] inline float frameLuma(Vec3 v) {
    return std::clamp(v.x, 0.0f, 1.0f) * 0.299f + std::clamp(v.y, 0.0f, 1.0f) * 0.587f +
           std::clamp(v.z, 0.0f, 1.0f) * 0.114f;
}

// Rows of the picture one worker composes at a time. The lumas of the pixel
// corners about a strip are worked out once, each shared by the four pixels
// that meet there: entry (i, j), of row pitch width + 1, is that of
// both.corner(i − 1, y0 − 1 + j).
constexpr int composeStrip = 4;

// The FXAA-style filter at one pixel: the colour along the edge through it,
// or the pixel itself where there is no edge. `corners` points at the luma
// of the pixel's upper-left corner, the row below `pitch` further on.
[[gnu::always_inline]] inline Vec3 alongEdge(const BothSampler& both, int x, int y, Vec3 m, const float* corners,
                                             std::size_t pitch) {
    const float fx = float(x), fy = float(y);
    const float nw = corners[0], ne = corners[1];
    const float sw = corners[pitch], se = corners[pitch + 1];
    const float lm = frameLuma(m);
    const float lo = std::min({nw, ne, sw, se, lm}), hi = std::max({nw, ne, sw, se, lm});
    if (hi - lo < std::max(0.03f, hi * 0.125f)) return m;

    float dx = -((nw + ne) - (sw + se)), dy = (nw + sw) - (ne + se);
    const float reduce = std::max((nw + ne + sw + se) * 0.03125f, 0.0078125f);
    const float scale = 1.0f / (std::min(std::fabs(dx), std::fabs(dy)) + reduce);
    dx = std::clamp(dx * scale, -8.0f, 8.0f);
    dy = std::clamp(dy * scale, -8.0f, 8.0f);

    const float a = 1.0f / 3.0f - 0.5f, b = 2.0f / 3.0f - 0.5f;
    const Vec3 near = (both.at(fx + dx * a, fy + dy * a) + both.at(fx + dx * b, fy + dy * b)) * 0.5f;
    const Vec3 far =
        near * 0.5f + (both.at(fx - dx * 0.5f, fy - dy * 0.5f) + both.at(fx + dx * 0.5f, fy + dy * 0.5f)) * 0.25f;
    const float lf = frameLuma(far);
    // The long taps ran off the edge.
    return lf < lo || lf > hi ? near : far;
}

// The mean of the surfaces one coverage code's rays met; none when no field
// names one.
std::optional<Vec3> coveredMean(const BothSampler& both, int x, int y, std::uint32_t code, Vec3 m, Vec3 ground) {
    Vec3 sum{0, 0, 0};
    int count = 0;
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t field = (code >> (4 * k)) & 0xFu;
        if (field == 0 || field > 10) continue;
        if (field == 10) {
            sum = sum + ground;
        } else if (field == 5) {
            sum = sum + m;
        } else {
            const int n = int(field) - 1;
            sum = sum + both.texel(x + n % 3 - 1, y + n / 3 - 1);
        }
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / float(count);
}

bool sameSize(const TracedImage& a, const TracedImage& b) {
    return a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size() &&
           a.rgba.size() == std::size_t(a.width) * std::size_t(a.height) * 4;
}

} // namespace

namespace {

// The rows about a strip its pixels read of the lights: the texels a row
// above and below, and the filter's taps, up to four rows away and one more
// for their bilinear reads; one spare either side.
constexpr int composeReach = 6;

} // namespace

struct MovingFrame::Rows::State {
    // One worker's rows of texels and corners for a strip, kept between strips.
    struct Scratch {
        std::vector<Vec3> texels;
        std::vector<float> corners;
        std::vector<char> flat, plain;
    };
    int width, height, strips;
    const TracedImage* settled;
    float weight, mixing;
    Vec3 ground;
    TracedImage& output;
    // Per strip: the rows it reads not yet final, and whether it is composed.
    std::unique_ptr<std::atomic<int>[]> waiting;
    std::unique_ptr<std::atomic<bool>[]> composed;
    tbb::enumerable_thread_specific<Scratch> scratch;

    State(int width, int height, const TracedImage* settled, float weight, float mixing, Vec3 ground,
          TracedImage& output)
        : width(width), height(height), strips((height + composeStrip - 1) / composeStrip), settled(settled),
          weight(weight), mixing(mixing), ground(ground), output(output),
          waiting(std::make_unique<std::atomic<int>[]>(std::size_t(strips))),
          composed(std::make_unique<std::atomic<bool>[]>(std::size_t(strips))) {
        for (int s = 0; s < strips; ++s) {
            const auto [from, to] = reads(s);
            waiting[std::size_t(s)].store(to - from, std::memory_order_relaxed);
            composed[std::size_t(s)].store(false, std::memory_order_relaxed);
        }
    }

    // The rows strip `s` reads of the lights.
    std::pair<int, int> reads(int s) const {
        const int y0 = s * composeStrip, y1 = std::min(y0 + composeStrip, height);
        return {std::max(y0 - composeReach, 0), std::min(y1 + composeReach, height)};
    }

    bool fits(const TracedImage& indirect) const {
        return indirect.width == width && indirect.height == height && sameSize(indirect, indirect);
    }

    void strip(const BothSampler& both, const TracedImage& towards, int s);
};

// Strip `s`: each pixel direct + indirect, filtered along edges, mixed
// towards the settled picture.
void MovingFrame::Rows::State::strip(const BothSampler& both, const TracedImage& towards, int s) {
    Scratch& own = scratch.local();
    // The strip's texels with a row above and below and a column either
    // side (clamped at the picture's edges), each summed once: entry (i, j)
    // is both.texel(i − 1, y0 − 1 + j).
    const std::size_t across = std::size_t(width) + 2, pitch = std::size_t(width) + 1;
    own.texels.resize(across * (composeStrip + 2));
    if (weight > 0) {
        own.corners.resize(pitch * (composeStrip + 1));
        own.flat.resize(across);
        own.plain.resize(std::size_t(width));
    }
    std::vector<Vec3>& texels = own.texels;
    std::vector<float>& corners = own.corners;
    // A pixel whose nine texels are one finite colour is left as it is by
    // the filter (its corners are that colour's luma, so it has no
    // contrast): `flat` marks the texel columns of one finite colour down
    // the strip, `plain` such pixels, and the corners are worked out only
    // where a pixel that is not plain reads them.
    std::vector<char>&flat = own.flat, &plain = own.plain;
    const auto same = [](const Vec3& a, const Vec3& b) {
        return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
               std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
               std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
    };
    const int y0 = s * composeStrip, y1 = std::min(y0 + composeStrip, height);
    for (int j = 0; j <= y1 - y0 + 1; ++j) {
        const int y = std::clamp(y0 - 1 + j, 0, height - 1);
        Vec3* t = &texels[std::size_t(j) * across];
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int i = 0; i < width; ++i) t[i + 1] = both.sum(row + std::size_t(i));
        t[0] = t[1], t[width + 1] = t[width];
    }
    if (weight > 0) {
        const int rows = y1 - y0 + 2;
        const Vec3* first = texels.data();
        for (std::size_t i = 0; i < across; ++i) {
            bool one = std::isfinite(first[i].x) && std::isfinite(first[i].y) && std::isfinite(first[i].z);
            for (int j = 1; j < rows && one; ++j) one = same(texels[std::size_t(j) * across + i], first[i]);
            flat[i] = one;
        }
        for (int x = 0; x < width; ++x)
            plain[std::size_t(x)] = flat[std::size_t(x)] && flat[std::size_t(x) + 1] && flat[std::size_t(x) + 2] &&
                                    same(first[x], first[x + 1]) && same(first[x + 1], first[x + 2]);
        for (int i = 0; i <= width; ++i) {
            if ((i == width || plain[std::size_t(i)]) && (i == 0 || plain[std::size_t(i) - 1])) continue;
            Vec3 above = lerp(texels[std::size_t(i)], texels[std::size_t(i) + 1], 0.5f);
            for (int j = 0; j < rows - 1; ++j) {
                const Vec3* t = &texels[std::size_t(j + 1) * across + std::size_t(i)];
                const Vec3 below = lerp(t[0], t[1], 0.5f);
                corners[std::size_t(j) * pitch + std::size_t(i)] = frameLuma(lerp(above, below, 0.5f));
                above = below;
            }
        }
    }
    for (int y = y0; y < y1; ++y) {
        const Vec3* t = &texels[std::size_t(y - y0 + 1) * across + 1];
        const float* settledRow = &towards.rgba[std::size_t(y) * std::size_t(width) * 4];
        float* out = &output.rgba[std::size_t(y) * std::size_t(width) * 4];
        for (int x = 0; x < width; ++x) {
            const Vec3 m = t[x];
            const Vec3 moving =
                weight > 0 && !plain[std::size_t(x)]
                    ? lerp(m, alongEdge(both, x, y, m, &corners[std::size_t(y - y0) * pitch + std::size_t(x)], pitch),
                           weight)
                    : m;
            const float* towardsPixel = settledRow + 4 * std::size_t(x);
            const Vec3 mixed = lerp(moving, Vec3{towardsPixel[0], towardsPixel[1], towardsPixel[2]}, mixing);
            float* p = out + 4 * std::size_t(x);
            p[0] = mixed.x, p[1] = mixed.y, p[2] = mixed.z, p[3] = 1;
        }
    }
    composed[std::size_t(s)].store(true, std::memory_order_release);
}

MovingFrame::Rows::Rows(std::unique_ptr<State> state) : state_(std::move(state)) {}
MovingFrame::Rows::~Rows() = default;

std::unique_ptr<MovingFrame::Rows> MovingFrame::begin(int width, int height, const TracedImage* settled, float blend,
                                                      bool edges, float edgeWeight, Vec3 ground, TracedImage* into) {
    if (width <= 0 || height <= 0) return nullptr;
    if (settled && (settled->width != width || settled->height != height || !sameSize(*settled, *settled)))
        return nullptr;
    TracedImage& output = into ? *into : output_;
    if (&output == settled) return nullptr;
    try {
        if (output.width != width || output.height != height ||
            output.rgba.size() != std::size_t(width) * std::size_t(height) * 4) {
            output = TracedImage(width, height);
        }
        const float weight = edges ? reuse::unitClamped(edgeWeight) : 0.0f;
        const float mixing = settled ? reuse::unitClamped(blend) : 0.0f;
        return std::make_unique<Rows>(
            std::make_unique<Rows::State>(width, height, settled, weight, mixing, ground, output));
    } catch (const std::bad_alloc&) {
        output = TracedImage();
        return nullptr;
    }
}

void MovingFrame::Rows::rowsFinal(const TracedImage& direct, const TracedImage& indirect, int first, int end) {
    State& st = *state_;
    if (!sameSize(direct, indirect) || !st.fits(indirect) || &st.output == &direct || &st.output == &indirect) return;
    first = std::max(first, 0), end = std::min(end, st.height);
    if (first >= end) return;
    // Without a settled picture the blend is 0, so what stands in is never seen.
    const TracedImage& towards = st.settled ? *st.settled : indirect;
    const BothSampler both(direct.rgba.data(), nullptr, indirect);
    const int lo = std::max((first - composeReach) / composeStrip - 1, 0);
    const int hi = std::min((end + composeReach) / composeStrip + 1, st.strips - 1);
    for (int s = lo; s <= hi; ++s) {
        const auto [from, to] = st.reads(s);
        const int now = std::min(to, end) - std::max(from, first);
        if (now <= 0) continue;
        // The call that makes the last of its rows final composes the strip.
        if (st.waiting[std::size_t(s)].fetch_sub(now, std::memory_order_acq_rel) == now) st.strip(both, towards, s);
    }
}

const TracedImage* MovingFrame::Rows::finish(const TracedImage& direct, const TracedImage& indirect,
                                             const std::optional<EdgeCodes>& coverage) {
    if (!sameSize(direct, indirect)) return nullptr;
    return finishWith(direct.rgba.data(), nullptr, indirect, coverage);
}

const TracedImage* MovingFrame::Rows::finish(const TracedHalfImage& direct, const TracedImage& indirect,
                                             const std::optional<EdgeCodes>& coverage) {
    if (direct.width != indirect.width || direct.height != indirect.height ||
        direct.values.size() != indirect.rgba.size())
        return nullptr;
    return finishWith(nullptr, direct.values.data(), indirect, coverage);
}

const TracedImage* MovingFrame::Rows::finishWith(const float* direct, const std::uint16_t* directHalf,
                                                 const TracedImage& indirect,
                                                 const std::optional<EdgeCodes>& coverage) {
    State& st = *state_;
    if (!st.fits(indirect) || &st.output == &indirect || st.output.rgba.data() == direct) return nullptr;
    const TracedImage& towards = st.settled ? *st.settled : indirect;
    const BothSampler both(direct, directHalf, indirect);
    tbb::parallel_for(tbb::blocked_range<int>(0, st.strips), [&](const tbb::blocked_range<int>& r) {
        for (int s = r.begin(); s < r.end(); ++s)
            if (!st.composed[std::size_t(s)].load(std::memory_order_acquire)) st.strip(both, towards, s);
    });

    const int width = st.width, height = st.height;
    if (st.weight > 0 && coverage && coverage->width == width && coverage->height == height &&
        coverage->codes.size() >= std::size_t(width) * std::size_t(height)) {
        const auto listed = coverage->listed;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, listed.size(), 256), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t e = r.begin(); e < r.end(); ++e) {
                    const std::uint32_t pixel = listed[e] & 0x7FFFFFFFu;
                    const int x = int(pixel % std::uint32_t(width)), y = int(pixel / std::uint32_t(width));
                    if (y >= height) continue;
                    const std::uint32_t code = coverage->codes[pixel];
                    if (code == 0) continue;
                    const Vec3 m = both.texel(x, y);
                    const auto mean = coveredMean(both, x, y, code, m, st.ground);
                    if (!mean) continue;
                    const Vec3 covered = lerp(m, *mean, st.weight);
                    reuse::store(st.output.rgba, width, x, y,
                                 reuse::withAlpha(lerp(covered, towards.at(x, y).xyz(), st.mixing), 1));
                }
            });
    }
    return &st.output;
}

const TracedImage* MovingFrame::compose(const TracedImage& direct, const TracedImage& indirect,
                                        const TracedImage* settled, float blend, bool edges, float edgeWeight,
                                        const std::optional<EdgeCodes>& coverage, Vec3 ground, TracedImage* into) {
    if (!sameSize(direct, indirect) || (into ? into : &output_) == &direct) return nullptr;
    const auto rows = begin(indirect.width, indirect.height, settled, blend, edges, edgeWeight, ground, into);
    return rows ? rows->finish(direct, indirect, coverage) : nullptr;
}

const TracedImage* MovingFrame::compose(const TracedHalfImage& direct, const TracedImage& indirect,
                                        const TracedImage* settled, float blend, bool edges, float edgeWeight,
                                        const std::optional<EdgeCodes>& coverage, Vec3 ground, TracedImage* into) {
    const auto rows = begin(indirect.width, indirect.height, settled, blend, edges, edgeWeight, ground, into);
    return rows ? rows->finish(direct, indirect, coverage) : nullptr;
}

} // namespace quib
