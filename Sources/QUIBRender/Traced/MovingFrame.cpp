#include "QUIBRender/Traced/MovingFrame.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "QUIBRender/Traced/ReuseMaths.hpp"
#include "QUIBRender/Traced/VectorLanes.hpp"

namespace quib {

namespace {

// The composition works on one pixel's red, green and blue at a time, side
// by side in an SSE register (a fourth lane rides along, never read): each
// step is the scalar one lane by lane, so the lanes hold the bits the
// scalar steps give.
namespace composing {

using Lanes = lanes::Narrow;
using Bits = std::uint32_t __attribute__((vector_size(16)));
// Lanes of 0 or −1, a comparison's result.
using Mask = lanes::Mask<Lanes>;

[[gnu::always_inline]] inline Lanes load(const float* p) { return lanes::load<Lanes>(p); }
[[gnu::always_inline]] inline void store(float* p, Lanes v) { __builtin_memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline Lanes mix(Lanes a, Lanes b, float t) { return a + (b - a) * t; }
// The colour with an alpha of 1.
[[gnu::always_inline]] inline Lanes opaque(Lanes v) {
    return Lanes((Bits(v) & Bits{~0u, ~0u, ~0u, 0u}) | Bits{0u, 0u, 0u, 0x3F800000u});
}
// Whether all three colour lanes of a comparison's result are set.
[[gnu::always_inline]] inline bool allColour(Mask m) {
#if defined(__SSE2__)
    return (_mm_movemask_ps(__m128(m)) & 7) == 7;
#else
    return (m[0] & m[1] & m[2]) != 0;
#endif
}
// Whether all four lanes of a comparison's result are set.
[[gnu::always_inline]] inline bool allLanes(Mask m) {
#if defined(__SSE2__)
    return _mm_movemask_ps(__m128(m)) == 15;
#else
    return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}
// The colours are the same bits.
[[gnu::always_inline]] inline bool same(Lanes a, Lanes b) { return allColour(Bits(a) == Bits(b)); }
[[gnu::always_inline]] inline bool finite(Lanes a) { return allColour((Bits(a) & 0x7F800000u) != 0x7F800000u); }

[[gnu::always_inline]] inline float luma(Lanes v) {
    const Lanes weighted = lanes::unit(v) * Lanes{0.299f, 0.587f, 0.114f, 0.0f};
    return weighted[0] + weighted[1] + weighted[2];
}

// The direct light, float or half (a history kept in halves).
struct FloatDirect {
    const float* values;
    [[gnu::always_inline]] Lanes at(std::size_t pixel) const { return load(values + pixel * 4); }
};
struct HalfDirect {
    const std::uint16_t* values;
    [[gnu::always_inline]] Lanes at(std::size_t pixel) const {
        const std::uint16_t* d = values + pixel * 4;
        return Lanes{floatOfHalf(d[0]), floatOfHalf(d[1]), floatOfHalf(d[2]), 0.0f};
    }
};

// Reads direct + indirect light as a texture of their sum would: bilinear,
// clamped to the edge, at a position in pixels whose integers are centres.
// The sum is made where it is read rather than kept in an image of its own.
template <class Direct>
struct Both {
    Direct direct;
    const float* indirect;
    int width, height;

    [[gnu::always_inline]] Lanes sum(std::size_t pixel) const { return direct.at(pixel) + load(indirect + pixel * 4); }
    [[gnu::always_inline]] Lanes texel(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return sum(std::size_t(y) * std::size_t(width) + std::size_t(x));
    }
    [[gnu::always_inline]] Lanes at(float x, float y) const {
        const float fx0 = std::floor(x), fy0 = std::floor(y);
        // Far outside every tap is the clamped edge anyway (and a position
        // that is not a number, from light that is not, reads the corner).
        const int x0 = int(fx0 > -2.0f ? std::min(fx0, float(width) + 1) : -2.0f),
                  y0 = int(fy0 > -2.0f ? std::min(fy0, float(height) + 1) : -2.0f);
        const float fx = x - fx0, fy = y - fy0;
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
            // Inside: the four texels without their clamps.
            const std::size_t p = std::size_t(y0) * std::size_t(width) + std::size_t(x0), q = p + std::size_t(width);
            return mix(mix(sum(p), sum(p + 1), fx), mix(sum(q), sum(q + 1), fx), fy);
        }
        return mix(mix(texel(x0, y0), texel(x0 + 1, y0), fx), mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
    }
};

// std::floor lane by lane, for values under 2^31 in size; a larger one, or
// one that is not a number, gives −2^31, which reads as far outside.
[[gnu::always_inline]] inline Lanes down(Lanes v) {
    const Lanes truncated = __builtin_convertvector(__builtin_convertvector(v, Mask), Lanes);
    const Lanes whole = v == truncated ? v : truncated; // keeps the sign of a zero
    return whole > v ? whole - 1.0f : whole;
}

// The FXAA-style filter, in two steps: whether a pixel is on an edge, from
// the lumas of its corners and its own; and then, four such pixels of a row
// at a time, the colour along each one's edge. A pixel on no edge is left
// as it is.

// The pixels of a row found on an edge, one array of values each, padded to
// whole fours: the column, the least and greatest of the five lumas, and
// those of the corners.
struct EdgePixels {
    enum { column, least, greatest, nw, ne, sw, se, values };
    float* at[values];
};

// Whether the pixel with light `m` is on an edge, `corners` pointing at the
// luma of its upper-left corner, the row below `pitch` further on; pixel
// `k` of `edges` is written either way.
[[gnu::always_inline]] inline bool onEdge(Lanes m, int x, const float* corners, std::size_t pitch,
                                          const EdgePixels& edges, int k) {
    const float nw = corners[0], ne = corners[1];
    const float sw = corners[pitch], se = corners[pitch + 1];
    const float lm = luma(m);
    const float lo = std::min({nw, ne, sw, se, lm}), hi = std::max({nw, ne, sw, se, lm});
    const float values[EdgePixels::values] = {float(x), lo, hi, nw, ne, sw, se};
    for (int v = 0; v < EdgePixels::values; ++v) edges.at[v][k] = values[v];
    return !(hi - lo < std::max(0.03f, hi * 0.125f));
}

// std::min(a, b), std::max(a, b) and std::clamp(v, lo, hi) lane by lane,
// with their answers for a value that is not a number.
[[gnu::always_inline]] inline Lanes smaller(Lanes a, Lanes b) { return b < a ? b : a; }
[[gnu::always_inline]] inline Lanes larger(Lanes a, Lanes b) { return a < b ? b : a; }
[[gnu::always_inline]] inline Lanes clamped(Lanes v, float lo, float hi) {
    return v < lo ? lanes::splat<Lanes>(lo) : hi < v ? lanes::splat<Lanes>(hi) : v;
}

// The taps of four pixels are worked out side by side (their positions, and
// where they land), and read without the edge's clamps where they land
// inside the picture. In a picture under 2^22 pixels a side the lanes'
// compares of where a tap lands are exact (it moves at most 4 pixels); a
// larger one reads every tap as the scalar filter does.
constexpr int tapsSide = 1 << 22;

// The colours along the edges of pixels k to k + 3 of `edges`, on row `y`.
template <class Direct>
[[gnu::always_inline]] inline void alongEdges(const Both<Direct>& both, int y, const EdgePixels& edges, int k,
                                              Lanes (&colours)[4]) {
    const Lanes nw = load(edges.at[EdgePixels::nw] + k), ne = load(edges.at[EdgePixels::ne] + k);
    const Lanes sw = load(edges.at[EdgePixels::sw] + k), se = load(edges.at[EdgePixels::se] + k);
    Lanes dx = -((nw + ne) - (sw + se)), dy = (nw + sw) - (ne + se);
    const Lanes reduce = larger((nw + ne + sw + se) * 0.03125f, lanes::splat<Lanes>(0.0078125f));
    const Lanes scale = lanes::splat<Lanes>(1.0f) / (smaller(lanes::absolute(dx), lanes::absolute(dy)) + reduce);
    dx = clamped(dx * scale, -8.0f, 8.0f);
    dy = clamped(dy * scale, -8.0f, 8.0f);

    // Tap t of lane l at (xs[t][l], ys[t][l]).
    const float a = 1.0f / 3.0f - 0.5f, b = 2.0f / 3.0f - 0.5f;
    const Lanes fx = load(edges.at[EdgePixels::column] + k);
    const float fy = float(y);
    const Lanes xs[4] = {fx + dx * a, fx + dx * b, fx - dx * 0.5f, fx + dx * 0.5f};
    const Lanes ys[4] = {fy + dy * a, fy + dy * b, fy - dy * 0.5f, fy + dy * 0.5f};
    const Lanes width = lanes::splat<Lanes>(float(both.width)), height = lanes::splat<Lanes>(float(both.height));
    struct Landing {
        float x[4], y[4], fracX[4], fracY[4];
        std::int32_t column[4], row[4], inside[4];
    } landing[4];
    Mask everyInside = Mask{} - 1;
    for (int t = 0; t < 4; ++t) {
        const Lanes fx0 = down(xs[t]), fy0 = down(ys[t]);
        const Mask inside = (fx0 >= 0.0f) & (fx0 + 1.0f < width) & (fy0 >= 0.0f) & (fy0 + 1.0f < height);
        everyInside &= inside;
        Landing& l = landing[t];
        const Lanes fracX = xs[t] - fx0, fracY = ys[t] - fy0;
        const Mask column = __builtin_convertvector(fx0, Mask), row = __builtin_convertvector(fy0, Mask);
        __builtin_memcpy(l.x, &xs[t], sizeof l.x), __builtin_memcpy(l.y, &ys[t], sizeof l.y);
        __builtin_memcpy(l.fracX, &fracX, sizeof l.fracX), __builtin_memcpy(l.fracY, &fracY, sizeof l.fracY);
        __builtin_memcpy(l.column, &column, sizeof l.column), __builtin_memcpy(l.row, &row, sizeof l.row);
        __builtin_memcpy(l.inside, &inside, sizeof l.inside);
    }
    const std::size_t pitch = std::size_t(both.width);
    const auto tap = [&](int t, int p) {
        const Landing& l = landing[t];
        const std::size_t at = std::size_t(l.row[p]) * pitch + std::size_t(l.column[p]);
        return mix(mix(both.sum(at), both.sum(at + 1), l.fracX[p]),
                   mix(both.sum(at + pitch), both.sum(at + pitch + 1), l.fracX[p]), l.fracY[p]);
    };
    const bool exact = both.width < tapsSide && both.height < tapsSide;
    const bool fast = exact && allLanes(everyInside);
    for (int p = 0; p < 4; ++p) {
        Lanes taps[4];
        for (int t = 0; t < 4; ++t)
            taps[t] = fast || (exact && landing[t].inside[p]) ? tap(t, p) : both.at(landing[t].x[p], landing[t].y[p]);
        const Lanes near = (taps[0] + taps[1]) * 0.5f;
        const Lanes far = near * 0.5f + (taps[2] + taps[3]) * 0.25f;
        const float lf = luma(far);
        // The long taps ran off the edge.
        const bool ranOff = lf < edges.at[EdgePixels::least][k + p] || lf > edges.at[EdgePixels::greatest][k + p];
        colours[p] = (Mask{} - int(ranOff)) ? near : far;
    }
}

// The mean of the surfaces one coverage code's rays met into `mean`; false
// when no field names one. `neighbour(n)` is the light of pixel n of the
// 3 × 3 neighbourhood, row by row from the upper left.
template <class Neighbour>
[[gnu::always_inline]] inline bool coveredMean(std::uint32_t code, Lanes m, Lanes ground, const Neighbour& neighbour,
                                               Lanes& mean) {
    // Each field's surface looked up, 0 for a field that names none: the
    // sum begins at +0, so it is never −0, and adding +0 leaves it as it
    // is, bit for bit, as passing the field over does.
    Lanes surface[16];
    const Lanes none{0, 0, 0, 0};
    surface[0] = none;
    for (int n = 0; n < 9; ++n) surface[n + 1] = n == 4 ? m : neighbour(n);
    surface[10] = ground;
    for (int field = 11; field < 16; ++field) surface[field] = none;
    Lanes sum = none;
    int count = 0;
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t field = (code >> (4 * k)) & 0xFu;
        sum = sum + surface[field];
        count += field - 1 < 10;
    }
    if (count == 0) return false;
    mean = sum / float(count);
    return true;
}

} // namespace composing

bool sameSize(const TracedImage& a, const TracedImage& b) {
    return a.width == b.width && a.height == b.height && a.rgba.size() == b.rgba.size() &&
           a.rgba.size() == std::size_t(a.width) * std::size_t(a.height) * 4;
}

} // namespace

namespace {

// Rows of the picture one worker composes at a time. The lumas of the pixel
// corners about a strip are worked out once, each shared by the four pixels
// that meet there: entry (i, j), of row pitch width + 1, is that of the
// light's bilinear read at (i − ½, y0 − ½ + j).
constexpr int composeStrip = 4;
// The rows about a strip its pixels read of the lights: the texels a row
// above and below, and the filter's taps, up to four rows away and one more
// for their bilinear reads; one spare either side.
constexpr int composeReach = 6;
// The rows of texels a strip reads: its own, a row above and a row below.
constexpr int ringRows = composeStrip + 2;

} // namespace

struct MovingFrame::Rows::State {
    using Lanes = composing::Lanes;
    // One worker's rows of texels and corners for a strip, kept between strips.
    struct Scratch {
        std::vector<Lanes> texels;
        // The strip the rows were last summed for, and the lights they are of.
        int last = -1;
        const void* direct = nullptr;
        const float* indirect = nullptr;
        std::vector<float> corners;
        std::vector<char> flat, plain;
        std::vector<float> edges;
    };
    // The listed coverage pixels strip by strip: those of strip s are
    // entries[starts[s]] up to entries[starts[s + 1]], the top bit to be
    // masked off (the given list when it is in order, else `sorted`).
    struct Listed {
        const std::uint32_t* codes;
        const std::uint32_t* entries;
        std::vector<std::uint32_t> starts, sorted;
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

    // The row of a pixel of the strip of rows [y0, y1).
    int rowOf(std::uint32_t pixel, int y0, int y1) const {
        int y = y0;
        for (int r = y0 + 1; r < y1; ++r) y += std::size_t(pixel) >= std::size_t(r) * std::size_t(width);
        return y;
    }

    template <class Direct>
    void strip(const composing::Both<Direct>& both, const float* towards, int s, const Listed* listed);
    template <class Direct>
    void cover(const composing::Both<Direct>& both, const float* towards, int s, const Listed& listed);
    // A listed pixel with code `code` and light `m` becomes the mean of the
    // surfaces its rays met (of `neighbour(n)`, pixel n of its 3 × 3
    // neighbourhood), mixed towards the settled picture.
    template <class Neighbour>
    [[gnu::always_inline]] void covered(std::uint32_t pixel, std::uint32_t code, Lanes m, const Neighbour& neighbour,
                                        const float* towards) {
        Lanes mean;
        if (!composing::coveredMean(code, m, Lanes{ground.x, ground.y, ground.z, 0.0f}, neighbour, mean)) return;
        const Lanes lit = composing::mix(m, mean, weight);
        composing::store(
            &output.rgba[std::size_t(pixel) * 4],
            composing::opaque(composing::mix(lit, composing::load(towards + std::size_t(pixel) * 4), mixing)));
    }
};

// Strip `s`: each pixel direct + indirect, filtered along edges, mixed
// towards the settled picture; then its listed coverage pixels, when given.
template <class Direct>
void MovingFrame::Rows::State::strip(const composing::Both<Direct>& lights, const float* towards, int s,
                                     const Listed* listed) {
    using composing::mix;
    using composing::same;
    Scratch& own = scratch.local();
    // Held here: a store to the byte flags below may alias any member.
    const composing::Both<Direct> both = lights;
    const int width = this->width, height = this->height;
    const float weight = this->weight, mixing = this->mixing;
    // The strip's texels with a row above and below and a column either
    // side (clamped at the picture's edges), each summed once: entry i of
    // row[j] is both.texel(i − 1, y0 − 1 + j). The rows go round a ring, so
    // the two a strip shares with the one before, when that was this
    // worker's last, are kept.
    const std::size_t across = std::size_t(width) + 2, pitch = std::size_t(width) + 1;
    own.texels.resize(across * ringRows);
    if (weight > 0) {
        own.corners.resize(pitch * (composeStrip + 1));
        own.flat.resize(across);
        own.plain.resize(std::size_t(width));
        own.edges.resize(std::size_t(composing::EdgePixels::values) * (std::size_t(width) + 3));
    }
    float* const corners = own.corners.data();
    // A pixel whose nine texels are one finite colour is left as it is by
    // the filter (its corners are that colour's luma, so it has no
    // contrast): `flat` marks the texel columns of one finite colour down
    // the strip, `plain` such pixels, and the corners are worked out only
    // where a pixel that is not plain reads them.
    char *const flat = own.flat.data(), *const plain = own.plain.data();
    const int y0 = s * composeStrip, y1 = std::min(y0 + composeStrip, height);
    const int rows = y1 - y0 + 2;
    Lanes* row[ringRows];
    for (int j = 0; j < rows; ++j) row[j] = own.texels.data() + std::size_t((y0 + j) % ringRows) * across;
    const bool kept = s > 0 && own.last == s - 1 && own.direct == both.direct.values && own.indirect == both.indirect;
    own.last = s, own.direct = both.direct.values, own.indirect = both.indirect;
    if (kept && weight > 0)
        for (int i = 1; i <= width; ++i) flat[i] = char(int(composing::finite(row[0][i])) & int(same(row[1][i], row[0][i])));
    // Each texel is compared with the strip's first row as it is summed.
    for (int j = kept ? 2 : 0; j < rows; ++j) {
        const int y = std::clamp(y0 - 1 + j, 0, height - 1);
        Lanes* t = row[j];
        const Lanes* first = row[0] + 1;
        const std::size_t from = std::size_t(y) * std::size_t(width);
        if (!(weight > 0)) {
            for (int i = 0; i < width; ++i) t[i + 1] = both.sum(from + std::size_t(i));
        } else if (j == 0) {
            for (int i = 0; i < width; ++i) {
                const Lanes v = both.sum(from + std::size_t(i));
                t[i + 1] = v;
                flat[i + 1] = composing::finite(v);
            }
        } else {
            for (int i = 0; i < width; ++i) {
                const Lanes v = both.sum(from + std::size_t(i));
                t[i + 1] = v;
                flat[i + 1] = char(flat[i + 1] & same(v, first[i]));
            }
        }
        t[0] = t[1], t[width + 1] = t[width];
    }
    if (weight > 0) {
        const Lanes* first = row[0];
        flat[0] = flat[1], flat[width + 1] = flat[width];
        for (int x = 0; x < width; ++x)
            plain[x] = char(flat[x] & flat[x + 1] & flat[x + 2] & same(first[x], first[x + 1]) &
                            same(first[x + 1], first[x + 2]));
        for (int i = 0; i <= width; ++i) {
            if ((i == width || plain[i]) && (i == 0 || plain[i - 1])) continue;
            Lanes above = mix(first[i], first[i + 1], 0.5f);
            for (int j = 0; j < rows - 1; ++j) {
                const Lanes* t = row[j + 1] + i;
                const Lanes below = mix(t[0], t[1], 0.5f);
                corners[std::size_t(j) * pitch + std::size_t(i)] = composing::luma(mix(above, below, 0.5f));
                above = below;
            }
        }
    }
    // A row's pixels as the filter leaves those on no edge, then those on
    // one, four at a time: the taps of one are not held up behind a guess
    // at the next.
    // Only a filtered strip has them: with no weight the lists are not made.
    composing::EdgePixels edges{};
    if (weight > 0)
        for (int v = 0; v < composing::EdgePixels::values; ++v)
            edges.at[v] = own.edges.data() + std::size_t(v) * (std::size_t(width) + 3);
    for (int y = y0; y < y1; ++y) {
        const Lanes* t = row[y - y0 + 1] + 1;
        const float* towardsRow = towards + std::size_t(y) * std::size_t(width) * 4;
        float* out = &output.rgba[std::size_t(y) * std::size_t(width) * 4];
        const float* cornerRow = weight > 0 ? corners + std::size_t(y - y0) * pitch : nullptr;
        const auto put = [&](int x, Lanes moving) {
            composing::store(out + 4 * std::size_t(x),
                             composing::opaque(mix(moving, composing::load(towardsRow + 4 * std::size_t(x)), mixing)));
        };
        if (weight > 0) {
            int count = 0;
            for (int x = 0; x < width; ++x) {
                const Lanes m = t[x];
                if (plain[x]) {
                    put(x, m);
                    continue;
                }
                count += composing::onEdge(m, x, cornerRow + x, pitch, edges, count);
                put(x, mix(m, m, weight));
            }
            if (count == 0) continue;
            // Padded with the last, which the spare lanes filter again.
            for (int k = count; k % 4 != 0; ++k)
                for (float* values : edges.at) values[k] = values[count - 1];
            for (int k = 0; k < count; k += 4) {
                Lanes colours[4];
                composing::alongEdges(both, y, edges, k, colours);
                for (int p = 0; p < std::min(4, count - k); ++p) {
                    const int x = int(edges.at[composing::EdgePixels::column][k + p]);
                    put(x, mix(t[x], colours[p], weight));
                }
            }
        } else {
            for (int x = 0; x < width; ++x) put(x, t[x]);
        }
    }
    if (listed) {
        // The texels of the 3 × 3 neighbourhood are the strip's own.
        for (std::uint32_t e = listed->starts[std::size_t(s)]; e < listed->starts[std::size_t(s) + 1]; ++e) {
            const std::uint32_t pixel = listed->entries[e] & 0x7FFFFFFFu, code = listed->codes[pixel];
            if (code == 0) continue;
            const int y = rowOf(pixel, y0, y1), x = int(pixel - std::uint32_t(y) * std::uint32_t(width));
            const int j = y - y0 + 1;
            covered(
                pixel, code, row[j][x + 1], [&](int n) { return row[j + n / 3 - 1][x + n % 3]; }, towards);
        }
    }
    composed[std::size_t(s)].store(true, std::memory_order_release);
}

// The listed coverage pixels of strip `s`, composed before.
template <class Direct>
void MovingFrame::Rows::State::cover(const composing::Both<Direct>& both, const float* towards, int s,
                                     const Listed& listed) {
    const int y0 = s * composeStrip, y1 = std::min(y0 + composeStrip, height);
    const std::size_t pixels = std::size_t(width) * std::size_t(height), across = std::size_t(width);
    // The lights were composed a while ago and have left the caches: the
    // rows about a pixel a few entries on are asked for while this one is
    // worked out.
    constexpr std::uint32_t ahead = 8;
    const std::uint32_t last = listed.starts.back();
    for (std::uint32_t e = listed.starts[std::size_t(s)]; e < listed.starts[std::size_t(s) + 1]; ++e) {
        if (e + ahead < last) {
            const std::size_t next = listed.entries[e + ahead] & 0x7FFFFFFFu;
            __builtin_prefetch(listed.codes + next);
            for (const std::size_t at :
                 {next < across ? next : next - across, next, next + across < pixels ? next + across : next}) {
                __builtin_prefetch(both.direct.values + at * 4);
                __builtin_prefetch(both.indirect + at * 4);
            }
            __builtin_prefetch(towards + next * 4);
            __builtin_prefetch(&output.rgba[next * 4], 1);
        }
        const std::uint32_t pixel = listed.entries[e] & 0x7FFFFFFFu, code = listed.codes[pixel];
        if (code == 0) continue;
        const int y = rowOf(pixel, y0, y1), x = int(pixel - std::uint32_t(y) * std::uint32_t(width));
        covered(
            pixel, code, both.sum(pixel), [&](int n) { return both.texel(x + n % 3 - 1, y + n / 3 - 1); }, towards);
    }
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
    const float* towards = (st.settled ? *st.settled : indirect).rgba.data();
    const composing::Both<composing::FloatDirect> both{{direct.rgba.data()}, indirect.rgba.data(), st.width, st.height};
    const int lo = std::max((first - composeReach) / composeStrip - 1, 0);
    const int hi = std::min((end + composeReach) / composeStrip + 1, st.strips - 1);
    for (int s = lo; s <= hi; ++s) {
        const auto [from, to] = st.reads(s);
        const int now = std::min(to, end) - std::max(from, first);
        if (now <= 0) continue;
        // The call that makes the last of its rows final composes the strip.
        if (st.waiting[std::size_t(s)].fetch_sub(now, std::memory_order_acq_rel) == now)
            st.strip(both, towards, s, nullptr);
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
    const float* towards = (st.settled ? *st.settled : indirect).rgba.data();
    const int width = st.width, height = st.height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // The listed pixels by strip, so a strip composed here takes its own at
    // once, from the texels it has summed. A list in order (as the coverage
    // makes it) is read where it is.
    std::optional<State::Listed> listed;
    if (st.weight > 0 && coverage && coverage->width == width && coverage->height == height &&
        coverage->codes.size() >= pixels) {
        State::Listed& l = listed.emplace();
        l.codes = coverage->codes.data();
        l.starts.assign(std::size_t(st.strips) + 1, 0);
        const auto stripOf = [&](std::uint32_t pixel) {
            return std::size_t(pixel / std::uint32_t(width)) / std::size_t(composeStrip);
        };
        bool ordered = true;
        std::uint32_t last = 0;
        for (const std::uint32_t entry : coverage->listed) {
            const std::uint32_t pixel = entry & 0x7FFFFFFFu;
            ordered = ordered && pixel >= last;
            last = pixel;
            if (pixel < pixels) ++l.starts[stripOf(pixel) + 1];
        }
        for (std::size_t s = 0; s < std::size_t(st.strips); ++s) l.starts[s + 1] += l.starts[s];
        if (ordered) {
            l.entries = coverage->listed.data();
        } else {
            l.sorted.resize(l.starts.back());
            std::vector<std::uint32_t> next(l.starts.begin(), l.starts.end() - 1);
            for (const std::uint32_t entry : coverage->listed) {
                const std::uint32_t pixel = entry & 0x7FFFFFFFu;
                if (pixel < pixels) l.sorted[next[stripOf(pixel)]++] = pixel;
            }
            l.entries = l.sorted.data();
        }
    }
    const auto run = [&](const auto& both) {
        tbb::parallel_for(tbb::blocked_range<int>(0, st.strips), [&](const tbb::blocked_range<int>& r) {
            for (int s = r.begin(); s < r.end(); ++s) {
                if (!st.composed[std::size_t(s)].load(std::memory_order_acquire))
                    st.strip(both, towards, s, listed ? &*listed : nullptr);
                else if (listed)
                    st.cover(both, towards, s, *listed);
            }
        });
    };
    if (directHalf)
        run(composing::Both<composing::HalfDirect>{{directHalf}, indirect.rgba.data(), width, height});
    else
        run(composing::Both<composing::FloatDirect>{{direct}, indirect.rgba.data(), width, height});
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
