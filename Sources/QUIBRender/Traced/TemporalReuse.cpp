/*
 * Blends a newly traced sample into running averages kept from earlier pictures, with indirect
 * light, direct light and a shadow share averaged apart. `blend` checks sizes, gets the averages'
 * limits from `historyLimits`, chooses which stored sets to read and write, and has
 * `reprojectRows` pass rows to `reprojectSpan` on TBB workers. A still view averages a pixel with
 * its own past; a moved one looks up the pixel's hit in the previous picture and takes on the
 * averages found there if distance and colour agree. Which set is current, and for which camera,
 * tracer and build, is recorded after the rows are finished. `hold`, `restoreHeld` and `revert`
 * save or put back that record rather than copying images, so held sets must not be written.
 */
#include "QUIBRender/Traced/TemporalReuse.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "QUIBRender/Traced/ReuseMaths.hpp"
#include "QUIBRender/Traced/VectorLanes.hpp"


namespace quib {

namespace {

// What stays the same for all rows of one blend, read by the workers together.
// `inverseViewProjection` takes a pixel of the new view out to its hit, and
// `previousViewProjection` takes that hit to its place in the stored picture.
struct ReprojectUniforms {
    Mat4 inverseViewProjection;
    Mat4 previousViewProjection;
    Vec3 eye, previousEye;
    // The hit is then sought on the line from the pixel's near point to its far point, which need
    // not pass through the eye. The guide's distance is measured from the eye in both cases.
    bool alongRay = false;
    // Pixels that skipped their bounce are marked with a count of 0.
    bool marks = false;
    // While false the history pointers are not read at all, and every pixel starts its averages
    // from this sample.
    bool valid = false;
    // Caps on the sample counts. Since a new sample is weighted by 1 / count, a cap of 16 keeps
    // its weight at a sixteenth or more, so older light fades instead of staying for ever.
    TemporalReuse::Limits limits;
};

// Raw rows of the images one blend reads and writes: four values a pixel
// (the shadow planes one), rows top first, all of one size. The histories
// are `Kept`: float, or half when not precise.
template <typename Kept>
struct ReprojectImages {
    // Direct and indirect light of the new sample together; the indirect part is found by
    // subtracting the direct one.
    const float* sample;
    // Its w carries two things: the magnitude less 1 is the share the colour is scaled by, and a
    // value above 0 says that a bounce was traced. So −1.5 means a share of 0.5 and no bounce.
    const float* direct;
    // Albedo in the first three values and the hit's distance from the eye in the fourth, negative
    // where nothing was met.
    const float* guide;
    // Averaged indirect light with its sample count in w; `directHistory` is laid out the same
    // way. A count below 0.5 means that no light is held.
    const Kept* history;
    // The previous guide is held in halves and bytes whatever `Kept` is, one distance and three
    // albedo bytes a pixel.
    const std::uint16_t* previousDistance;
    const std::uint8_t* previousAlbedo;
    const Kept* directHistory;
    const Kept* shadowHistory;
    // May be the very memory of `history` in a still blend. That works because a span loads its
    // own pixels before it stores them, and a still blend reads no other pixel's history.
    Kept* next;
    Kept* directNext;
    // Null when the caller wants the histories alone.
    float* output;
    Kept* shadowNext;
    // The guide kept for the next blend; null while the view is still.
    std::uint16_t* distanceNext;
    std::uint8_t* albedoNext;
    int width, height;
};
// Both the new and the previous camera go through here at the same size, so with an unmoved camera
// a hit lands back on its own pixel, up to rounding. The floor of 1 keeps a height of 0 from
// dividing.
Mat4 reuseViewProjection(const Camera& camera, int width, int height) {
    const float aspect = float(width) / float(std::max(height, 1));
    return camera.projectionMatrix(aspect, {0, 0}) * camera.viewMatrix();
}

// A blend works on a row's pixels a few at a time, side by side in the
// compiler's vector types: four in SSE registers, eight where the processor
// has AVX2. Every step is the scalar one lane by lane (no fused multiply-add,
// the same order of sums), so both widths give the same bits as the scalar
// steps. The helpers are inlined into their callers (the file is built with
// gcc's note on vector argument passing off).
namespace reprojectLanes {

using lanes::Narrow;
using lanes::Wide;

// Left undefined for other vector types, so using one fails to compile.
template <class V>
struct Types;
template <>
struct Types<Narrow> {
    using Mask = std::int32_t __attribute__((vector_size(16)));
    using Bits = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct Types<Wide> {
    using Mask = std::int32_t __attribute__((vector_size(32)));
    using Bits = std::uint32_t __attribute__((vector_size(32)));
};
// Lanes of 0 or −1 (a comparison's result), and of raw bits.
template <class V>
using Mask = typename Types<V>::Mask;
template <class V>
using Bits = typename Types<V>::Bits;
using lanes::count;

using lanes::splat;
template <class V>
[[gnu::always_inline]] inline Bits<V> splatBits(std::uint32_t v) {
    return Bits<V>{} + v;
}
using lanes::any;
// Infinities and values that are not a number are those with all exponent bits set, so one integer
// test finds both.
template <class V>
[[gnu::always_inline]] inline Mask<V> finite(V v) {
    return Mask<V>((Bits<V>(v) & 0x7F800000u) != 0x7F800000u);
}
using lanes::absolute;
// std::max(v, 0), std::min(a, b) and std::max(a, b), with their answers
// for a value that is not a number.
template <class V>
[[gnu::always_inline]] inline V positive(V v) {
    return v < 0.0f ? splat<V>(0) : v;
}
// Both comparisons are false when either value is not a number, and then `a` is returned here and
// in `larger`. The order of the arguments therefore matters.
template <class V>
[[gnu::always_inline]] inline V smaller(V a, V b) {
    return b < a ? b : a;
}
template <class V>
[[gnu::always_inline]] inline V larger(V a, V b) {
    return a < b ? b : a;
}
using lanes::unit;
template <class V>
[[gnu::always_inline]] inline V lerp(V a, V b, V t) {
    return a + (b - a) * t;
}

using lanes::root;

// std::floor of values well inside the int range (others give nonsense, never used).
template <class V>
[[gnu::always_inline]] inline V down(V v) {
    // Conversion to int cuts towards zero, so negative fractions come out one too high: −0.25
    // becomes 0, which is above it, and is lowered to −1. Taps left of the first column rely on
    // this.
    const V truncated = __builtin_convertvector(__builtin_convertvector(v, Mask<V>), V);
    const V whole = v == truncated ? v : truncated; // keeps the sign of a zero
    return whole > v ? whole - 1.0f : whole;
}

// `halfOf` lane by lane, in the same integer steps.
template <class V>
[[gnu::always_inline]] inline Bits<V> halves(V value) {
    const Bits<V> bits = Bits<V>(value);
    const Bits<V> sign = (bits >> 16) & 0x8000u;
    const Bits<V> magnitude = bits & 0x7FFFFFFFu;
    // Anything that is not a number becomes the one pattern 0x7E00 plus its sign, and infinity
    // becomes 0x7C00.
    const Bits<V> special = sign | (magnitude > 0x7F800000u ? splatBits<V>(0x7E00u) : splatBits<V>(0x7C00u));
    // Floats next to 0.5 are 2^-24 apart, which is also the step of the smallest halves. The
    // addition thus rounds to that step, and taking off the bits of 0.5 leaves the mantissa: 3 ×
    // 2^-24 gives 3.
    const V sum = V(magnitude) + 0.5f;
    const Bits<V> small = sign | (Bits<V>(sum) - 0x3F000000u);
    // Adding 0xFFF plus the lowest kept bit rounds to nearest with ties to even, and the rest of
    // the constant lowers the exponent by 112, wrapping round 32 bits. For 1.0, 0x3F800000 becomes
    // 0x07800FFF, and shifted by 13 it is 0x3C00.
    const Bits<V> odd = (magnitude >> 13) & 1u;
    const Bits<V> normal = sign | ((magnitude + 0xC8000FFFu + odd) >> 13);
    const Bits<V> finiteHalf = magnitude < 0x38800000u ? small : normal;
    // 0x477FF000 is 65520, halfway between the largest half, 65504, and the next step, so from
    // there on the result is infinity.
    const Bits<V> bounded = magnitude >= 0x477FF000u ? (sign | 0x7C00u) : finiteHalf;
    return magnitude >= 0x7F800000u ? special : bounded;
}

// `floatOfHalf` lane by lane.
template <class V>
[[gnu::always_inline]] inline V floats(Bits<V> half) {
    // The exponent goes back up by 112: 0x3C00 has exponent 15, which becomes 127 and gives 1.0.
    // Exponent 0 has no hidden leading bit, so those values, zero among them, are made by
    // multiplying the mantissa by 2^-24.
    const Bits<V> sign = (half & 0x8000u) << 16;
    const Bits<V> exponent = (half >> 10) & 0x1Fu, mantissa = half & 0x3FFu;
    const V subnormal = __builtin_convertvector(Mask<V>(mantissa), V) * 0x1p-24f;
    const Bits<V> wide =
        exponent == 31u ? (0x7F800000u | (mantissa << 13)) : (((exponent + 112u) << 23) | (mantissa << 13));
    return V((exponent == 0u ? Bits<V>(subnormal) : wide) | sign);
}

// Four values a pixel as four vectors.
template <class V>
using Four = lanes::Quad<V>;

// The `n` first pixels' values from `p`, `per` a pixel; the lanes past them read 0.
template <class V, int per, class T>
[[gnu::always_inline]] inline void fetch(T (&b)[per * count<V>], const T* p, int n) {
    // A full span is one copy of a fixed size. A short one must stop at `n`, because in the last
    // row the values after it lie beyond the end of the image.
    if (n == count<V>) {
        __builtin_memcpy(b, p, sizeof b);
    } else {
        for (int k = 0; k < per * count<V>; ++k) b[k] = k < per * n ? p[k] : T(0);
    }
}

// A span of eight is read and written in whole vectors, transposed in
// registers: lane by lane through memory, each wide load waits on the
// narrow stores before it.
//
// Eight pixels' four values each become four vectors of one value by
// `lanes::transposeQuarters` of four vectors holding pixels (0 | 4), (1 | 5),
// (2 | 6) and (3 | 7), a half each.
//
// Eight pixels in a row, two to a vector (`r[k]` holds pixels 2k and 2k + 1).
template <class T>
[[gnu::always_inline]] inline Four<T> fromRow(const T (&r)[4]) {
    return lanes::transposeQuarters(__builtin_shufflevector(r[0], r[2], 0, 1, 2, 3, 8, 9, 10, 11),
                                    __builtin_shufflevector(r[0], r[2], 4, 5, 6, 7, 12, 13, 14, 15),
                                    __builtin_shufflevector(r[1], r[3], 0, 1, 2, 3, 8, 9, 10, 11),
                                    __builtin_shufflevector(r[1], r[3], 4, 5, 6, 7, 12, 13, 14, 15));
}
// The inverse of `fromRow`.
template <class T>
[[gnu::always_inline]] inline void toRow(const Four<T>& f, T (&r)[4]) {
    // Transposing a second time turns the vectors of one value back into vectors of pixels, (0 |
    // 4) to (3 | 7). The shuffles then join the low halves into pixels 0 to 3 and the high halves
    // into 4 to 7.
    const Four<T> t = lanes::transposeQuarters(f.x, f.y, f.z, f.w);
    r[0] = __builtin_shufflevector(t.x, t.y, 0, 1, 2, 3, 8, 9, 10, 11);
    r[1] = __builtin_shufflevector(t.z, t.w, 0, 1, 2, 3, 8, 9, 10, 11);
    r[2] = __builtin_shufflevector(t.x, t.y, 4, 5, 6, 7, 12, 13, 14, 15);
    r[3] = __builtin_shufflevector(t.z, t.w, 4, 5, 6, 7, 12, 13, 14, 15);
}

using Halves8 = std::uint16_t __attribute__((vector_size(16)));
using Halves4 = std::uint16_t __attribute__((vector_size(8)));
using Bits4 = std::uint32_t __attribute__((vector_size(16)));

template <class V>
[[gnu::always_inline]] inline Four<V> fourOf(const float* p, int n) {
    if constexpr (count<V> == 8) {
        if (n == 8) {
            const V r[4] = {lanes::load<V>(p), lanes::load<V>(p + 8), lanes::load<V>(p + 16), lanes::load<V>(p + 24)};
            return fromRow(r);
        }
    }
    // Put together in arrays: element stores into `f` draw a false
    // maybe-uninitialized warning from gcc once the spans of eight return.
    float b[4 * count<V>], x[count<V>], y[count<V>], z[count<V>], w[count<V>];
    fetch<V, 4>(b, p, n);
    for (int l = 0; l < count<V>; ++l) x[l] = b[4 * l], y[l] = b[4 * l + 1], z[l] = b[4 * l + 2], w[l] = b[4 * l + 3];
    Four<V> f;
    __builtin_memcpy(&f.x, x, sizeof x), __builtin_memcpy(&f.y, y, sizeof y);
    __builtin_memcpy(&f.z, z, sizeof z), __builtin_memcpy(&f.w, w, sizeof w);
    return f;
}
template <class V>
[[gnu::always_inline]] inline Four<V> fourOf(const std::uint16_t* p, int n) {
    // Halves are widened to 32-bit lanes first, so that the same transpose as for floats can be
    // used, and turned into floats after it.
    if constexpr (count<V> == 8) {
        if (n == 8) {
            const auto at = [p](int k) {
                Halves8 h;
                __builtin_memcpy(&h, p + 8 * k, sizeof h);
                return __builtin_convertvector(h, Bits<V>);
            };
            const Bits<V> r[4] = {at(0), at(1), at(2), at(3)};
            const Four<Bits<V>> f = fromRow(r);
            return {floats<V>(f.x), floats<V>(f.y), floats<V>(f.z), floats<V>(f.w)};
        }
    }
    std::uint16_t b[4 * count<V>];
    fetch<V, 4>(b, p, n);
    Bits<V> x{}, y{}, z{}, w{};
    for (int l = 0; l < count<V>; ++l) x[l] = b[4 * l], y[l] = b[4 * l + 1], z[l] = b[4 * l + 2], w[l] = b[4 * l + 3];
    return {floats<V>(x), floats<V>(y), floats<V>(z), floats<V>(w)};
}
template <class V>
[[gnu::always_inline]] inline V oneOf(const float* p, int n) {
    float b[count<V>];
    fetch<V, 1>(b, p, n);
    V v;
    __builtin_memcpy(&v, b, sizeof v);
    return v;
}
template <class V>
[[gnu::always_inline]] inline V oneOf(const std::uint16_t* p, int n) {
    std::uint16_t b[count<V>];
    fetch<V, 1>(b, p, n);
    Bits<V> h{};
    for (int l = 0; l < count<V>; ++l) h[l] = b[l];
    return floats<V>(h);
}

// Writes the `n` first of `values` at `p` unless they are there already
// (see `reuse::storeKept`); a whole span is compared in registers.
template <class T, std::size_t size>
[[gnu::always_inline]] inline void keep(T* p, const T (&values)[size], std::size_t n) {
    if (n == size) {
        using Chunk = std::conditional_t<sizeof values % 8 == 0, std::uint64_t, std::uint32_t>;
        // The differences of all words are gathered into one value, so the span costs one branch.
        // Bits are compared, not numbers: a stored value that is not a number equals itself, and
        // −0 differs from 0.
        Chunk differs = 0;
        for (std::size_t k = 0; k < sizeof values; k += sizeof(Chunk)) {
            Chunk held, written;
            __builtin_memcpy(&held, reinterpret_cast<const char*>(p) + k, sizeof held);
            __builtin_memcpy(&written, reinterpret_cast<const char*>(values) + k, sizeof written);
            differs |= held ^ written;
        }
        if (differs) __builtin_memcpy(p, values, sizeof values);
    } else if (__builtin_memcmp(p, values, n * sizeof(T)) != 0) {
        __builtin_memcpy(p, values, n * sizeof(T));
    }
}

// The lanes of a vector of `bytes`.
template <std::size_t bytes>
struct WordsOf;
template <>
struct WordsOf<16> {
    using Type = Narrow;
};
template <>
struct WordsOf<32> {
    using Type = Wide;
};

// `keep` of whole vectors, compared in registers.
template <class T, class U, std::size_t size>
[[gnu::always_inline]] inline void keepVectors(T* p, const U (&values)[size]) {
    using Word = Bits<typename WordsOf<sizeof(U)>::Type>;
    // All vectors are compared before the first is written, so a span that is the same throughout
    // leaves its memory untouched.
    Word differs{};
    for (std::size_t k = 0; k < size; ++k) {
        Word held;
        __builtin_memcpy(&held, reinterpret_cast<const char*>(p) + k * sizeof(U), sizeof held);
        differs |= held ^ Word(values[k]);
    }
    if (any<typename WordsOf<sizeof(U)>::Type>(Mask<typename WordsOf<sizeof(U)>::Type>(differs != 0u)))
        for (std::size_t k = 0; k < size; ++k)
            __builtin_memcpy(reinterpret_cast<char*>(p) + k * sizeof(U), &values[k], sizeof(U));
}

template <class V>
[[gnu::always_inline]] inline void keepFour(float* p, int n, const Four<V>& f) {
    if constexpr (count<V> == 8) {
        if (n == 8) {
            V r[4];
            toRow(f, r);
            keepVectors(p, r);
            return;
        }
    }
    float b[4 * count<V>];
    for (int l = 0; l < count<V>; ++l)
        b[4 * l] = f.x[l], b[4 * l + 1] = f.y[l], b[4 * l + 2] = f.z[l], b[4 * l + 3] = f.w[l];
    keep(p, b, std::size_t(4 * n));
}
template <class V>
[[gnu::always_inline]] inline void keepFour(std::uint16_t* p, int n, const Four<V>& f) {
    // Rounding to halves comes before the comparison in `keep`, so a change too small for a half
    // to show causes no write.
    const Bits<V> x = halves(f.x), y = halves(f.y), z = halves(f.z), w = halves(f.w);
    if constexpr (count<V> == 8) {
        if (n == 8) {
            Bits<V> r[4];
            toRow(Four<Bits<V>>{x, y, z, w}, r);
            const Halves8 h[4] = {__builtin_convertvector(r[0], Halves8), __builtin_convertvector(r[1], Halves8),
                                  __builtin_convertvector(r[2], Halves8), __builtin_convertvector(r[3], Halves8)};
            keepVectors(p, h);
            return;
        }
    }
    std::uint16_t b[4 * count<V>];
    for (int l = 0; l < count<V>; ++l)
        b[4 * l] = std::uint16_t(x[l]), b[4 * l + 1] = std::uint16_t(y[l]), b[4 * l + 2] = std::uint16_t(z[l]),
              b[4 * l + 3] = std::uint16_t(w[l]);
    keep(p, b, std::size_t(4 * n));
}
template <class V>
[[gnu::always_inline]] inline void keepOne(float* p, int n, V v) {
    if constexpr (count<V> == 8) {
        if (n == 8) {
            const V b[1] = {v};
            keepVectors(p, b);
            return;
        }
    }
    float b[count<V>];
    __builtin_memcpy(b, &v, sizeof b);
    keep(p, b, std::size_t(n));
}
template <class V>
[[gnu::always_inline]] inline void keepOne(std::uint16_t* p, int n, V v) {
    const Bits<V> h = halves(v);
    if constexpr (count<V> == 8) {
        if (n == 8) {
            const Halves8 b[1] = {__builtin_convertvector(h, Halves8)};
            keepVectors(p, b);
            return;
        }
    }
    std::uint16_t b[count<V>];
    for (int l = 0; l < count<V>; ++l) b[l] = std::uint16_t(h[l]);
    keep(p, b, std::size_t(n));
}
// An albedo channel in a byte, rounded; one that is not a number reads 0.
template <class V>
[[gnu::always_inline]] inline Mask<V> albedoBytes(V v) {
    // The test is written so that a value that is not a number fails it and takes the 0. Inside
    // the range 0.5 gives 127.5 + 0.5, which is 128.
    const V c = v > 0.0f ? (v < 1.0f ? v : splat<V>(1)) : splat<V>(0);
    return __builtin_convertvector(c * 255.0f + 0.5f, Mask<V>);
}

// Lane l takes lane (l rounded down to even) + `odd` of `v`: the pixel of a 2 × 2 block's column.
template <class T>
[[gnu::always_inline]] inline T blockLane(T v, int odd) {
    // The pairs line up with the picture's 2 × 2 blocks because a span starts at a multiple of 4
    // or 8, so lane 0 is an even column. With `odd` 1, lanes 4 and 5 both take lane 5.
    if constexpr (sizeof(T) == 16)
        return odd ? __builtin_shufflevector(v, v, 1, 1, 3, 3) : __builtin_shufflevector(v, v, 0, 0, 2, 2);
    else
        return odd ? __builtin_shufflevector(v, v, 1, 1, 3, 3, 5, 5, 7, 7)
                   : __builtin_shufflevector(v, v, 0, 0, 2, 2, 4, 4, 6, 6);
}

// Two hits count as one surface when both met something, their distances differ by no more than
// 0.5 and their albedos lie within 0.1 of each other as points in colour space.
template <class V>
[[gnu::always_inline]] inline Mask<V> sameSurface(const Four<V>& a, const Four<V>& b) {
    const V dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return (a.w >= 0.0f) & (b.w >= 0.0f) & (absolute(a.w - b.w) <= 0.5f) & (root(dx * dx + dy * dy + dz * dz) <= 0.1f);
}

// m × (x, y, z, w), in the scalar order of sums.
template <class V>
[[gnu::always_inline]] inline Four<V> transform(const Mat4& m, V x, V y, V z, V w) {
    const Vec4 &c0 = m.columns[0], &c1 = m.columns[1], &c2 = m.columns[2], &c3 = m.columns[3];
    return {x * c0.x + y * c1.x + z * c2.x + w * c3.x, x * c0.y + y * c1.y + z * c2.y + w * c3.y,
            x * c0.z + y * c1.z + z * c2.z + w * c3.z, x * c0.w + y * c1.w + z * c2.w + w * c3.w};
}

// The values of the pixels `tap` of an image (four) or a plane (one), in
// the lanes of `m`: 0 in the others, or with eight lanes whatever their
// pixel holds (every tap is a pixel of the image, and no lane outside `m` is
// used), so that the loads need no branch.
template <class V>
[[gnu::always_inline]] inline Four<V> gatherFour(const float* image, Mask<V> tap, Mask<V> m) {
    if constexpr (count<V> == 8) {
        lanes::Narrow q[8];
        for (int l = 0; l < 8; ++l)
            __builtin_memcpy(&q[l], image + std::size_t(std::uint32_t(tap[l])) * 4, sizeof q[l]);
        return lanes::transposeQuarters(__builtin_shufflevector(q[0], q[4], 0, 1, 2, 3, 4, 5, 6, 7),
                                        __builtin_shufflevector(q[1], q[5], 0, 1, 2, 3, 4, 5, 6, 7),
                                        __builtin_shufflevector(q[2], q[6], 0, 1, 2, 3, 4, 5, 6, 7),
                                        __builtin_shufflevector(q[3], q[7], 0, 1, 2, 3, 4, 5, 6, 7));
    }
    Four<V> f{};
    for (int l = 0; l < count<V>; ++l) {
        if (!m[l]) continue;
        // The index is widened before the multiplication, so that four values a pixel cannot
        // overflow 32 bits in a large picture.
        const float* p = image + std::size_t(std::uint32_t(tap[l])) * 4;
        f.x[l] = p[0], f.y[l] = p[1], f.z[l] = p[2], f.w[l] = p[3];
    }
    return f;
}
template <class V>
[[gnu::always_inline]] inline Four<V> gatherFour(const std::uint16_t* image, Mask<V> tap, Mask<V> m) {
    if constexpr (count<V> == 8) {
        Bits4 q[8];
        for (int l = 0; l < 8; ++l) {
            Halves4 h;
            __builtin_memcpy(&h, image + std::size_t(std::uint32_t(tap[l])) * 4, sizeof h);
            q[l] = __builtin_convertvector(h, Bits4);
        }
        const Four<Bits<V>> f = lanes::transposeQuarters(__builtin_shufflevector(q[0], q[4], 0, 1, 2, 3, 4, 5, 6, 7),
                                                         __builtin_shufflevector(q[1], q[5], 0, 1, 2, 3, 4, 5, 6, 7),
                                                         __builtin_shufflevector(q[2], q[6], 0, 1, 2, 3, 4, 5, 6, 7),
                                                         __builtin_shufflevector(q[3], q[7], 0, 1, 2, 3, 4, 5, 6, 7));
        return {floats<V>(f.x), floats<V>(f.y), floats<V>(f.z), floats<V>(f.w)};
    }
    Bits<V> x{}, y{}, z{}, w{};
    for (int l = 0; l < count<V>; ++l) {
        if (!m[l]) continue;
        const std::uint16_t* p = image + std::size_t(std::uint32_t(tap[l])) * 4;
        x[l] = p[0], y[l] = p[1], z[l] = p[2], w[l] = p[3];
    }
    return {floats<V>(x), floats<V>(y), floats<V>(z), floats<V>(w)};
}
template <class V>
[[gnu::always_inline]] inline V gatherOne(const float* plane, Mask<V> tap, Mask<V> m) {
    if constexpr (count<V> == 8) {
        const auto at = [&](int l) { return plane[std::size_t(std::uint32_t(tap[l]))]; };
        return V{at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
    }
    V v{};
    for (int l = 0; l < count<V>; ++l)
        if (m[l]) v[l] = plane[std::size_t(std::uint32_t(tap[l]))];
    return v;
}
template <class V>
[[gnu::always_inline]] inline V gatherOne(const std::uint16_t* plane, Mask<V> tap, Mask<V> m) {
    if constexpr (count<V> == 8) {
        const auto at = [&](int l) { return std::uint32_t(plane[std::size_t(std::uint32_t(tap[l]))]); };
        return floats<V>(Bits<V>{at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)});
    }
    Bits<V> h{};
    for (int l = 0; l < count<V>; ++l)
        if (m[l]) h[l] = plane[std::size_t(std::uint32_t(tap[l]))];
    return floats<V>(h);
}

// The `n` pixels of row y from column x0 (a multiple of the lane count).
template <class V, class Kept>
[[gnu::always_inline]] inline void reprojectSpan(const ReprojectImages<Kept>& im, const ReprojectUniforms& u, int y,
                                                 int x0, int n) {
    using M = Mask<V>;
    constexpr int L = count<V>;
    const int width = im.width, height = im.height;
    const std::size_t k0 = std::size_t(y) * std::size_t(width) + std::size_t(x0);
    const Four<V> s = fourOf<V>(im.sample + k0 * 4, n), d = fourOf<V>(im.direct + k0 * 4, n),
                  g = fourOf<V>(im.guide + k0 * 4, n);
    const V zero = splat<V>(0), one = splat<V>(1);
    // A sample that is not finite adds nothing anywhere.
    const M contributes =
        finite(s.x) & finite(s.y) & finite(s.z) & finite(s.w) & finite(d.x) & finite(d.y) & finite(d.z) & finite(d.w);
    // |d.w| of 1 gives a share of 0 and 2 gives 1. The direct light is scaled by it, and the share
    // itself is averaged as the shadow value.
    const V share = unit(absolute(d.w) - 1.0f);
    V dx = d.x * share, dy = d.y * share, dz = d.z * share;
    const M traced = d.w > 0.0f;
    const M surface = g.w >= 0.0f;
    // Indirect light is what remains of the sample once its direct light is taken off, held at 0
    // where the direct part is the larger.
    V ix = positive(s.x - dx), iy = positive(s.y - dy), iz = positive(s.z - dz);
    V fresh = one;
    // A pixel without a bounce has no indirect light of its own, so its value is cleared and its
    // count is 0 until a block neighbour stands in below.
    if (u.marks) {
        ix = traced ? ix : zero, iy = traced ? iy : zero, iz = traced ? iz : zero;
        fresh = traced ? one : zero;
    }
    // With marks only a block pixel on this surface stands in, so open
    // ground (most of a picture) has no block to look at.
    const M borrows = u.marks ? (~traced & surface) : ~traced;
    if (any<V>(borrows)) {
        // The bounce light of the 2 × 2 block's pixel that traced one stands
        // in; a later one of the block (rows first) over an earlier.
        const int by = y & ~1;
        // Rounding y down to even finds the block's first row, so rows 6 and 7 both look at 6 and
        // 7. The test against the height covers a picture with an odd number of rows.
        for (int j = by; j <= by + 1 && j < height; ++j) {
            const std::size_t kj = std::size_t(j) * std::size_t(width) + std::size_t(x0);
            // This row's pixels are those read above.
            Four<V> nd = d, ns = s;
            if (j != y) nd = fourOf<V>(im.direct + kj * 4, n), ns = fourOf<V>(im.sample + kj * 4, n);
            // Lanes past the row's end read 0, which never traced a bounce.
            const M usable = (nd.w > 0.0f) & finite(nd.x) & finite(nd.y) & finite(nd.z) & finite(nd.w) & finite(ns.x) &
                             finite(ns.y) & finite(ns.z) & finite(ns.w);
            const V c = unit(nd.w - 1.0f);
            const V bx = positive(ns.x - nd.x * c), by3 = positive(ns.y - nd.y * c), bz = positive(ns.z - nd.z * c);
            Four<V> ng{};
            if (u.marks) ng = j == y ? g : fourOf<V>(im.guide + kj * 4, n);
            for (int i = 0; i <= 1; ++i) {
                // Without marks any pixel of the block that traced a bounce will do. With marks it
                // must also lie on the borrower's surface, or light would leak across an edge.
                M m = borrows & blockLane(usable, i);
                if (u.marks)
                    m &= sameSurface(
                        g, Four<V>{blockLane(ng.x, i), blockLane(ng.y, i), blockLane(ng.z, i), blockLane(ng.w, i)});
                ix = m ? blockLane(bx, i) : ix, iy = m ? blockLane(by3, i) : iy, iz = m ? blockLane(bz, i) : iz;
                // A borrowed bounce counts as one sample.
                if (u.marks) fresh = m ? one : fresh;
            }
        }
    }
    // Splits the sample again so that direct and clamped indirect light add up to it: with a
    // sample of 0.5 and direct light of 0.7 the indirect part is 0 and the direct part is cut to
    // 0.5. The pixel's own sample is used, not the borrowed one.
    dx = s.x - positive(s.x - dx), dy = s.y - positive(s.y - dy), dz = s.z - positive(s.z - dz);

    Four<V> next{}, directNext{}, output{};
    V shadowNext{};
    // The camera has not moved, so no lookup is needed and each pixel goes on with its own
    // averages.
    if (u.limits.still && u.valid) {
        const Four<V> h = fourOf<V>(im.history + k0 * 4, n), dh = fourOf<V>(im.directHistory + k0 * 4, n);
        const V sh = oneOf<V>(im.shadowHistory + k0, n);
        // A weight of 1 / count keeps a plain mean: with 3 samples held the count becomes 4 and
        // the new one gets a quarter. At the cap the weight stops shrinking and the mean becomes a
        // fading one.
        const V count = smaller(h.w + 1.0f, splat<V>(float(u.limits.indirect)));
        // A direct count of 0 holds nothing, so this sample is its first.
        const V directCount = dh.w < 0.5f ? one : smaller(larger(dh.w, one) + 1.0f, splat<V>(float(u.limits.direct)));
        const V t = 1.0f / count, td = 1.0f / directCount;
        const Four<V> mixed{lerp(h.x, ix, t), lerp(h.y, iy, t), lerp(h.z, iz, t), count};
        const Four<V> mixedDirect{lerp(dh.x, dx, td), lerp(dh.y, dy, td), lerp(dh.z, dz, td), directCount};
        // A refused sample leaves light and count as they were. Mixing in even one value that is
        // not finite would spoil the average for good.
        next = {contributes ? mixed.x : h.x, contributes ? mixed.y : h.y, contributes ? mixed.z : h.z,
                contributes ? mixed.w : h.w};
        directNext = {contributes ? mixedDirect.x : dh.x, contributes ? mixedDirect.y : dh.y,
                      contributes ? mixedDirect.z : dh.z, contributes ? mixedDirect.w : dh.w};
        output = {directNext.x + next.x, directNext.y + next.y, directNext.z + next.z, directNext.w};
        shadowNext = contributes ? lerp(sh, share, td) : sh;
    } else {
        // Where the history holds nothing here the sample starts it again.
        M restart = ~surface;
        // The taps' weighted sums of light (rgb) and count (w), of shadow and of weights.
        Four<V> indirectSum{}, directSum{};
        V shadowSum = zero, indirectWeight = zero, weight = zero;
        M lanesHere{};
        // Lanes past the row's end read a distance of 0, which looks like a surface, so they have
        // to be masked out by their position.
        for (int l = 0; l < L; ++l) lanesHere[l] = l < n ? -1 : 0;
        if (u.valid && any<V>(surface & lanesHere)) {
            // The pixel's first hit, on the ray through its centre.
            V column{};
            for (int l = 0; l < L; ++l) column[l] = float(x0 + l);
            // Pixel centres mapped to −1…1. The vertical one is negated because rows run from the
            // top while the view's y runs upwards.
            const V nx = (column + 0.5f) / float(width) * 2.0f - 1.0f;
            const V ny = splat<V>(-((float(y) + 0.5f) / float(height) * 2.0f - 1.0f));
            // Depth 1 is the far end of the pixel's ray and depth 0, used below, the near end.
            const Four<V> farH = transform(u.inverseViewProjection, nx, ny, one, one);
            const V fx = farH.x / farH.w, fy = farH.y / farH.w, fz = farH.z / farH.w;
            V px, py, pz;
            if (u.alongRay) {
                const Four<V> originH = transform(u.inverseViewProjection, nx, ny, zero, one);
                const V ox = originH.x / originH.w, oy = originH.y / originH.w, oz = originH.z / originH.w;
                const V rx = fx - ox, ry = fy - oy, rz = fz - oz;
                const V length = root(rx * rx + ry * ry + rz * rz);
                const V ux = rx / length, uy = ry / length, uz = rz / length;
                const V ex = ox - u.eye.x, ey = oy - u.eye.y, ez = oz - u.eye.z;
                // Solves |e + u·t| = distance for t, with e the vector from the eye to the ray's
                // start: t = −b + √(b² − e·e + distance²), the farther of the two crossings. The
                // clamp keeps rounding from putting a negative number under the root.
                const V b = ex * ux + ey * uy + ez * uz;
                const V t = -b + root(positive(b * b - (ex * ex + ey * ey + ez * ez) + g.w * g.w));
                px = ox + ux * t, py = oy + uy * t, pz = oz + uz * t;
            } else {
                const V rx = fx - u.eye.x, ry = fy - u.eye.y, rz = fz - u.eye.z;
                const V length = root(rx * rx + ry * ry + rz * rz);
                // The ray starts at the eye here, so the guide's distance can be stepped off
                // directly.
                px = u.eye.x + rx / length * g.w, py = u.eye.y + ry / length * g.w, pz = u.eye.z + rz / length * g.w;
            }
            const Four<V> clip = transform(u.previousViewProjection, px, py, pz, one);
            const V sx = clip.x / clip.w * 0.5f + 0.5f, sy = 0.5f - clip.y / clip.w * 0.5f;
            // A hit behind the previous eye or outside its picture has no past. A division by 0
            // above ends here too, as it gives values that fail one of these tests.
            const M found =
                lanesHere & surface & (clip.w > 0.0f) & (sx >= 0.0f) & (sx <= 1.0f) & (sy >= 0.0f) & (sy <= 1.0f);
            restart |= ~found;
            const V ex = px - u.previousEye.x, ey = py - u.previousEye.y, ez = pz - u.previousEye.z;
            const V expected = root(ex * ex + ey * ey + ez * ez);
            // Tolerance between the stored and the expected distance: 0.5 up to about 83 units and
            // 0.6 % beyond, so 1.2 at 200. It must stay wider than the rounding of the distances
            // to halves, which is under 0.05 %.
            const V slack = larger(splat<V>(0.5f), expected * 0.006f);
            // Moves to coordinates in which pixel centres are whole numbers: 10.75 becomes 10.25,
            // so column 10 weighs 0.75 and column 11 weighs 0.25. Lanes without a match are set to
            // 0 to keep them in range for `down`.
            const V tapX = found ? sx * float(width) - 0.5f : zero, tapY = found ? sy * float(height) - 0.5f : zero;
            const V floorX = down(tapX), floorY = down(tapY);
            const M firstX = __builtin_convertvector(floorX, M), firstY = __builtin_convertvector(floorY, M);
            const V fracX = tapX - floorX, fracY = tapY - floorY;

            // Four bilinear taps of the previous picture, each kept only on
            // this surface. A lane whose tap is refused adds 0 to its sums,
            // which leaves them as they were: they start at +0 and so are
            // never −0.
            for (int j = 0; j <= 1; ++j)
                for (int i = 0; i <= 1; ++i) {
                    const M tx = firstX + i, ty = firstY + j;
                    // A match near the border can have taps at −1 or at the width or height, so
                    // each tap is tested by itself.
                    const M inside = found & (tx >= 0) & (ty >= 0) & (tx < width) & (ty < height);
                    // Refused lanes point at pixel 0, which makes the loads below valid without a
                    // branch; what they read is masked off by `same`.
                    const M tap = inside ? ty * width + tx : M{};
                    Bits<V> distanceBits{}, red{}, green{}, blue{};
                    if constexpr (L == 8) {
                        // Each lane's albedo in one word, split in registers.
                        const auto at = [&](int l) { return std::size_t(std::uint32_t(tap[l])); };
                        const auto distanceAt = [&](int l) { return std::uint32_t(im.previousDistance[at(l)]); };
                        const auto albedoAt = [&](int l) {
                            const std::uint8_t* albedo = im.previousAlbedo + at(l) * 3;
                            // Two bytes and then one are read, never four, since a fourth would
                            // lie past the end of the plane for the last pixel.
                            std::uint16_t redGreen;
                            __builtin_memcpy(&redGreen, albedo, sizeof redGreen);
                            return std::uint32_t(redGreen) | std::uint32_t(albedo[2]) << 16;
                        };
                        distanceBits = Bits<V>{distanceAt(0), distanceAt(1), distanceAt(2), distanceAt(3),
                                               distanceAt(4), distanceAt(5), distanceAt(6), distanceAt(7)};
                        const Bits<V> albedo = {albedoAt(0), albedoAt(1), albedoAt(2), albedoAt(3),
                                                albedoAt(4), albedoAt(5), albedoAt(6), albedoAt(7)};
                        red = albedo & 0xFFu, green = (albedo >> 8) & 0xFFu, blue = albedo >> 16;
                    } else {
                        for (int l = 0; l < L; ++l) {
                            const std::size_t t = std::size_t(std::uint32_t(tap[l]));
                            distanceBits[l] = im.previousDistance[t];
                            const std::uint8_t* albedo = im.previousAlbedo + t * 3;
                            red[l] = albedo[0], green[l] = albedo[1], blue[l] = albedo[2];
                        }
                    }
                    const V distance = floats<V>(distanceBits);
                    constexpr float scale = 1.0f / 255.0f;
                    const V ar = __builtin_convertvector(Mask<V>(red), V) * scale - g.x,
                            ag = __builtin_convertvector(Mask<V>(green), V) * scale - g.y,
                            ab = __builtin_convertvector(Mask<V>(blue), V) * scale - g.z;
                    // Refuses a tap that was open ground, lay at another depth or had another
                    // colour, so that light of a surface that was covered or has moved away is not
                    // carried over.
                    const M same = inside & (distance >= 0.0f) & (absolute(distance - expected) <= slack) &
                                   (root(ar * ar + ag * ag + ab * ab) <= 0.1f);
                    if (!any<V>(same)) continue;
                    const V w = (i ? fracX : 1.0f - fracX) * (j ? fracY : 1.0f - fracY);
                    const Four<V> h = gatherFour<V>(im.history, tap, same),
                                  dh = gatherFour<V>(im.directHistory, tap, same);
                    // A count of 0 holds no light (a skipped bounce or a refused sample).
                    const M lit = same & (h.w > 0.5f), directLit = same & (dh.w > 0.5f);
                    indirectSum.x += lit ? h.x * w : zero, indirectSum.y += lit ? h.y * w : zero;
                    indirectSum.z += lit ? h.z * w : zero, indirectSum.w += lit ? larger(h.w, one) * w : zero;
                    // Indirect and direct light keep separate weights because a tap may hold one
                    // without the other. If only a tap of weight 0.25 holds indirect light, of
                    // count 4, the sum is 1, and 1 / 0.25 gives back the count of 4.
                    indirectWeight += lit ? w : zero;
                    directSum.x += directLit ? dh.x * w : zero, directSum.y += directLit ? dh.y * w : zero;
                    directSum.z += directLit ? dh.z * w : zero;
                    directSum.w += directLit ? larger(dh.w, one) * w : zero;
                    shadowSum += directLit ? gatherOne<V>(im.shadowHistory, tap, directLit) * w : zero;
                    weight += directLit ? w : zero;
                }
            // With under a twentieth of the weight left the mean would rest on a sliver of one
            // tap, so the pixel starts again. The direct weight decides this; the indirect one is
            // tested on its own below.
            restart |= weight < 0.05f;
        } else {
            // All lanes set: none of the span's pixels has a past to look up.
            restart = M{} - 1;
        }

        // What the indirect history starts from. A sample that is not finite gives a count of 0,
        // so a later blend takes the pixel as empty and not as black.
        const Four<V> fresher{contributes ? ix : zero, contributes ? iy : zero, contributes ? iz : zero,
                              contributes ? fresh : zero};
        // The averages are worked out as soon as one lane needs them. Lanes without weight then
        // divide by 0, and the selections that follow drop their results.
        if (!any<V>(~restart)) {
            next = fresher;
        } else {
            // Dividing by the accepted weight makes up for refused taps, so a pixel at an edge is
            // not darkened by them.
            const V heldCount = indirectSum.w / indirectWeight;
            const Four<V> mean{indirectSum.x / indirectWeight, indirectSum.y / indirectWeight,
                               indirectSum.z / indirectWeight, zero};
            const V count = smaller(heldCount + 1.0f, splat<V>(float(u.limits.indirect)));
            const V t = 1.0f / count;
            // Only a bounce traced at this pixel enters a held average. A borrowed one is used
            // just where no indirect light is held, since mixing it in would count the neighbour's
            // sample again.
            const M mixes = traced & contributes;
            const Four<V> kept{mixes ? lerp(mean.x, ix, t) : mean.x, mixes ? lerp(mean.y, iy, t) : mean.y,
                               mixes ? lerp(mean.z, iz, t) : mean.z, mixes ? count : larger(heldCount, one)};
            const M hasIndirect = indirectWeight >= 0.05f;
            next = {hasIndirect ? kept.x : fresher.x, hasIndirect ? kept.y : fresher.y,
                    hasIndirect ? kept.z : fresher.z, hasIndirect ? kept.w : fresher.w};
            const V mx = directSum.x / weight, my = directSum.y / weight, mz = directSum.z / weight;
            const V meanShadow = shadowSum / weight, heldDirectCount = directSum.w / weight;
            // With a limit of 1, as after a move with `split`, the count is 1 and the weight 1, so
            // the direct light is the new sample's alone.
            const V directCount = smaller(heldDirectCount + 1.0f, splat<V>(float(u.limits.direct)));
            const V td = 1.0f / directCount;
            directNext = {contributes ? lerp(mx, dx, td) : mx, contributes ? lerp(my, dy, td) : my,
                          contributes ? lerp(mz, dz, td) : mz, contributes ? directCount : heldDirectCount};
            output = {directNext.x + next.x, directNext.y + next.y, directNext.z + next.z, directNext.w};
            shadowNext = contributes ? lerp(meanShadow, share, td) : meanShadow;
        }
        // The sample as the history's first, where there is none to follow.
        next = {restart ? fresher.x : next.x, restart ? fresher.y : next.y, restart ? fresher.z : next.z,
                restart ? fresher.w : next.w};
        const V c = contributes ? one : zero;
        directNext = {restart ? (contributes ? dx : zero) : directNext.x,
                      restart ? (contributes ? dy : zero) : directNext.y,
                      restart ? (contributes ? dz : zero) : directNext.z, restart ? c : directNext.w};
        // A restarted pixel shows the sample as it was traced; a bounce borrowed from the block
        // goes into the history but not into the picture.
        output = {restart ? (contributes ? s.x : zero) : output.x, restart ? (contributes ? s.y : zero) : output.y,
                  restart ? (contributes ? s.z : zero) : output.z, restart ? c : output.w};
        shadowNext = restart ? (contributes ? share : zero) : shadowNext;
    }

    keepFour(im.next + k0 * 4, n, next);
    keepFour(im.directNext + k0 * 4, n, directNext);
    if (im.output) keepFour(im.output + k0 * 4, n, output);
    keepOne(im.shadowNext + k0, n, shadowNext);
    // The guide is stored with the histories so that the next blend can test its taps against this
    // view. Open ground keeps its negative distance and is refused there.
    if (im.distanceNext) {
        keepOne(im.distanceNext + k0, n, g.w);
        const M r = albedoBytes(g.x), gg = albedoBytes(g.y), b = albedoBytes(g.z);
        std::uint8_t bytes[3 * L];
        if constexpr (L == 8) {
            // Each lane's three bytes, then the lanes' packed together.
            using Bytes = std::uint8_t __attribute__((vector_size(32)));
            // Each 32-bit lane holds red, green and blue in its lower three bytes. The shuffle
            // drops every fourth byte, and just the first 24 of the 32 are copied out.
            const Bytes lanes = Bytes(r | (gg << 8) | (b << 16));
            const Bytes packed =
                __builtin_shufflevector(lanes, lanes, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22,
                                        24, 25, 26, 28, 29, 30, 0, 0, 0, 0, 0, 0, 0, 0);
            __builtin_memcpy(bytes, &packed, sizeof bytes);
        } else {
            for (int l = 0; l < L; ++l)
                bytes[3 * l] = std::uint8_t(r[l]), bytes[3 * l + 1] = std::uint8_t(gg[l]),
                          bytes[3 * l + 2] = std::uint8_t(b[l]);
        }
        keep(im.albedoNext + k0 * 3, bytes, std::size_t(3 * n));
    }
}

template <class V, class Kept>
[[gnu::always_inline]] inline void reprojectRow(const ReprojectImages<Kept>& im, const ReprojectUniforms& u, int y) {
    // Steps by whole spans from column 0, which gives `reprojectSpan` the aligned start it needs;
    // the last span may be shorter.
    for (int x0 = 0; x0 < im.width; x0 += count<V>) reprojectSpan<V>(im, u, y, x0, std::min(count<V>, im.width - x0));
}

void rowNarrow(const ReprojectImages<float>& im, const ReprojectUniforms& u, int y) { reprojectRow<Narrow>(im, u, y); }
void rowNarrow(const ReprojectImages<std::uint16_t>& im, const ReprojectUniforms& u, int y) {
    reprojectRow<Narrow>(im, u, y);
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Compiled for AVX2 and FMA whatever the rest of the program is built for, so it may be called
// only after `wide` has returned true; elsewhere the processor would meet instructions it does not
// have.
[[gnu::target("avx2,fma")]] void rowWide(const ReprojectImages<float>& im, const ReprojectUniforms& u, int y) {
    reprojectRow<Wide>(im, u, y);
}
[[gnu::target("avx2,fma")]] void rowWide(const ReprojectImages<std::uint16_t>& im, const ReprojectUniforms& u, int y) {
    reprojectRow<Wide>(im, u, y);
}
// The processor is asked once and the answer kept; both features are needed because `rowWide` is
// built for both.
bool wide() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#else
// Lets `reprojectRows` compile unchanged on other platforms, where `wide` is false.
template <class Kept>
void rowWide(const ReprojectImages<Kept>& im, const ReprojectUniforms& u, int y) {
    reprojectRow<Narrow>(im, u, y);
}
bool wide() { return false; }
#endif

} // namespace reprojectLanes

// Set by `TemporalReuse::narrowLanes`, for a test.
std::atomic<bool> narrowOnly{false};

// Every pixel of one blend, row strips at a time; false when cancelled.
template <typename Kept>
bool reprojectRows(const ReprojectImages<Kept>& im, const ReprojectUniforms& u,
                   const std::function<bool()>& cancelled) {
    // Read once before the rows start, so one blend uses one width throughout even if
    // `narrowLanes` is called meanwhile.
    const bool wide = reprojectLanes::wide() && !narrowOnly.load(std::memory_order_relaxed);
    return reuse::forEachRow(im.height, cancelled, [&](int y) {
        if (wide)
            reprojectLanes::rowWide(im, u, y);
        else
            reprojectLanes::rowNarrow(im, u, y);
    });
}

// The length of the storage is checked along with the stated size, since the row code indexes by
// width and height without bounds checks.
bool sized(const TracedImage& image, int width, int height) {
    return image.width == width && image.height == height && image.rgba.size() == std::size_t(width) * height * 4;
}

bool sized(const TracedHalfImage& image, int width, int height) {
    return image.width == width && image.height == height && image.values.size() == std::size_t(width) * height * 4;
}

bool sizedPlane(const TracedPlane& plane, int width, int height) {
    return plane.width == width && plane.height == height && plane.values.size() == std::size_t(width) * height;
}

bool sizedPlane(const TracedHalfPlane& plane, int width, int height) {
    return plane.width == width && plane.height == height && plane.values.size() == std::size_t(width) * height;
}

// The set of three neither of the two given.
int otherSet(int a, int b) {
    // With three sets and at most two excluded one is left: (0, 1) gives 2. Giving the same set
    // twice excludes just that one, so (1, 1) gives 0.
    for (int k = 0; k < 3; ++k)
        if (k != a && k != b) return k;
    return 0;
}

} // namespace

// Looks only at the images of the precision in use; the other kind may be empty.
bool TemporalReuse::sizedSet(int set, int width, int height) const {
    const Histories& h = sets_[set];
    if (!precise_)
        return sized(h.indirectHalf, width, height) && sized(h.directHalf, width, height) &&
               sizedPlane(h.shadowHalf, width, height);
    return sized(h.indirect, width, height) && sized(h.direct, width, height) && sizedPlane(h.shadow, width, height);
}

// A set of the right size is kept with its old contents, which is enough because a blend writes
// every pixel of its target. If memory runs out the whole set is dropped, so that no half-made set
// is taken for a usable one.
bool TemporalReuse::makeSet(int set, int width, int height) {
    if (sizedSet(set, width, height)) return true;
    Histories& h = sets_[set];
    try {
        if (precise_) {
            h.indirect = TracedImage(width, height);
            h.direct = TracedImage(width, height);
            h.shadow = TracedPlane(width, height);
        } else {
            h.indirectHalf = TracedHalfImage(width, height);
            h.directHalf = TracedHalfImage(width, height);
            h.shadowHalf = TracedHalfPlane(width, height);
        }
        return true;
    } catch (const std::bad_alloc&) {
        h = Histories();
        return false;
    }
}

bool TemporalReuse::makeGuide(int set, int width, int height) {
    if (guides_[set].sized(width, height)) return true;
    try {
        guides_[set] = PreviousGuide(width, height);
        return true;
    } catch (const std::bad_alloc&) {
        guides_[set] = PreviousGuide();
        return false;
    }
}

// Makes sure the current histories and guide have this size. A change of size forgets the past,
// including what `hold` saved, which is marked as lost so that `restoreHeld` does not return to
// images that are gone.
bool TemporalReuse::ensure(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (sizedSet(current_, width, height) && guides_[guideCurrent_].sized(width, height)) return true;
    previousCamera_.reset();
    undo_.reset();
    if (held_) heldLost_ = true;
    current_ = guideCurrent_ = 0;
    output_ = TracedImage();
    // The old images are freed before new ones are made, so both sizes are not in memory together.
    for (int k = 0; k < 3; ++k) sets_[k] = Histories(), guides_[k] = PreviousGuide();
    // Two sets are enough to read one and write the other. The third is made by `blend` when a
    // hold keeps one of them occupied.
    if (makeSet(0, width, height) && makeSet(1, width, height) && makeGuide(0, width, height) &&
        makeGuide(1, width, height))
        return true;
    for (int k = 0; k < 3; ++k) sets_[k] = Histories(), guides_[k] = PreviousGuide();
    return false;
}

// Adds one sample to the histories and returns pointers into this object's own images, which later
// blends write over. Returns nothing on mismatched or empty sizes, lack of memory or cancellation;
// the record of the current set is moved on only at the end.
std::optional<TemporalReuse::Blended> TemporalReuse::blend(const TracedImage& sample, const TracedImage& direct,
                                                           const TracedImage& guide, const Camera& camera,
                                                           const RayTracedTierC& tracer, bool split, bool unified,
                                                           bool first, bool alongRay,
                                                           const std::function<bool()>& cancelled, bool withPicture) {
    const int width = sample.width, height = sample.height;
    // An image of another size is never read as if it were this one.
    if (!sized(sample, width, height) || !sized(direct, width, height) || !sized(guide, width, height))
        return std::nullopt;
    if (!ensure(width, height)) return std::nullopt;

    // A rebuilt scene or another tracer makes the stored light meaningless even from the same
    // camera, so the histories count as absent.
    const bool valid = previousCamera_ && previousSource_ == &tracer && previousBuild_ == tracer.buildCount();
    const Camera& previous = valid ? *previousCamera_ : camera;
    ReprojectUniforms u;
    u.limits = historyLimits(valid, split, unified, first, previous, camera);
    u.valid = valid;
    u.inverseViewProjection = inverted(reuseViewProjection(camera, width, height));
    u.previousViewProjection = reuseViewProjection(previous, width, height);
    u.eye = camera.eye();
    u.previousEye = previous.eye();
    u.alongRay = alongRay;
    u.marks = split && unified;

    // The sets written are neither the ones read nor the ones held. A still
    // blend reads each pixel's own histories only, so while holding, over
    // histories that are not the held ones, it writes them in place: a frame
    // of several settling samples needs no third set.
    const bool inPlace = u.limits.still && u.valid && held_ && !heldLost_ && current_ != held_->histories;
    const int target = inPlace ? current_ : otherSet(current_, held_ ? held_->histories : current_);
    // While still the guide has not changed, so the previous one stands.
    const bool newGuide = !u.limits.still;
    const int guideTarget = otherSet(guideCurrent_, held_ ? held_->guide : guideCurrent_);
    // Everything that can run out of memory comes before the rows, while the current set and guide
    // are still the recorded ones.
    if (!makeSet(target, width, height) || (newGuide && !makeGuide(guideTarget, width, height))) return std::nullopt;
    if (withPicture && !sized(output_, width, height)) {
        try {
            output_ = TracedImage(width, height);
        } catch (const std::bad_alloc&) {
            output_ = TracedImage();
            return std::nullopt;
        }
    }

    const Histories& from = sets_[current_];
    Histories& to = sets_[target];
    float* output = withPicture ? output_.rgba.data() : nullptr;
    std::uint16_t* distanceNext = newGuide ? guides_[guideTarget].distance.data() : nullptr;
    std::uint8_t* albedoNext = newGuide ? guides_[guideTarget].albedo.data() : nullptr;
    const PreviousGuide& previousGuide = guides_[guideCurrent_];
    const bool finished =
        precise_ ? reprojectRows(ReprojectImages<float>{sample.rgba.data(), direct.rgba.data(), guide.rgba.data(),
                                                        from.indirect.rgba.data(), previousGuide.distance.data(),
                                                        previousGuide.albedo.data(), from.direct.rgba.data(),
                                                        from.shadow.values.data(), to.indirect.rgba.data(),
                                                        to.direct.rgba.data(), output, to.shadow.values.data(),
                                                        distanceNext, albedoNext, width, height},
                                 u, cancelled)
                 : reprojectRows(
                       ReprojectImages<std::uint16_t>{
                           sample.rgba.data(), direct.rgba.data(), guide.rgba.data(), from.indirectHalf.values.data(),
                           previousGuide.distance.data(), previousGuide.albedo.data(), from.directHalf.values.data(),
                           from.shadowHalf.values.data(), to.indirectHalf.values.data(), to.directHalf.values.data(),
                           output, to.shadowHalf.values.data(), distanceNext, albedoNext, width, height},
                       u, cancelled);
    // A blend into another set needs nothing undone, because the recorded current set was only
    // read.
    if (!finished) {
        // Histories written in place part-way are no longer those of before.
        if (inPlace) restoreHeld();
        return std::nullopt;
    }

    // Histories written in place cannot be had back but by going to the held ones.
    undo_ = inPlace ? *held_ : committed();
    // From here the written set is the current one. This must follow the line that fills `undo_`,
    // which records the old values.
    current_ = target;
    if (newGuide) guideCurrent_ = guideTarget;
    previousCamera_ = camera;
    previousSource_ = &tracer;
    previousBuild_ = tracer.buildCount();
    const Histories& now = sets_[current_];
    if (!precise_)
        return Blended{withPicture ? &output_ : nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       &now.indirectHalf,
                       &now.directHalf,
                       &now.shadowHalf};
    return Blended{withPicture ? &output_ : nullptr, &now.indirect, &now.direct, &now.shadow};
}

// Copies the camera, tracer, build and set numbers, not the images, so it is cheap; it is worth
// something only while the sets it names are not written again.
TemporalReuse::Committed TemporalReuse::committed() const {
    return Committed{previousCamera_, previousSource_, previousBuild_, current_, guideCurrent_};
}

void TemporalReuse::restore(const Committed& to) {
    previousCamera_ = to.camera;
    previousSource_ = to.source;
    previousBuild_ = to.build;
    current_ = to.histories;
    guideCurrent_ = to.guide;
}

// Goes back one blend. The saved record is used up, so a second call does nothing until another
// blend succeeds.
void TemporalReuse::revert() {
    if (!undo_) return;
    restore(*undo_);
    undo_.reset();
}

// Marks the present histories to come back to. With set 0 held, the next blend writes set 1; after
// it a moving blend writes set 2, while a still one goes on in set 1.
void TemporalReuse::hold() {
    held_ = committed();
    heldLost_ = false;
}

// The hold stays in force, so it can be returned to several times. If the held images were lost to
// a change of size the camera is cleared instead, and the next blend starts afresh.
void TemporalReuse::restoreHeld() {
    if (!held_) return;
    if (heldLost_) {
        previousCamera_.reset();
    } else {
        restore(*held_);
    }
    undo_.reset();
}

// Ends the hold without changing the current histories; the set it kept can be written again.
void TemporalReuse::release() {
    held_.reset();
    heldLost_ = false;
}

// Adds up both precisions, the unused one counting 0 when empty. A set holds nine values a pixel,
// two images of four and a plane of one: 36 bytes when precise, 18 in halves.
std::int64_t TemporalReuse::imageBytes() const {
    std::size_t floats = output_.rgba.size(), halves = 0, bytes = 0;
    for (int k = 0; k < 3; ++k) {
        floats += sets_[k].indirect.rgba.size() + sets_[k].direct.rgba.size() + sets_[k].shadow.values.size();
        halves += sets_[k].indirectHalf.values.size() + sets_[k].directHalf.values.size() +
                  sets_[k].shadowHalf.values.size() + guides_[k].distance.size();
        bytes += guides_[k].albedo.size();
    }
    return std::int64_t(floats * sizeof(float) + halves * sizeof(std::uint16_t) + bytes);
}
// Clearing the camera is enough to make the next blend start afresh; the images stay allocated for
// it. A hold is not touched and can still be restored.
void TemporalReuse::discardHistory() {
    previousCamera_.reset();
    undo_.reset();
}

// Gives the caps for indirect and direct light and whether the blend is a still one. Without valid
// histories nothing is read, so the caps matter only from the next blend on.
TemporalReuse::Limits TemporalReuse::historyLimits(bool valid, bool split, bool unified, bool first,
                                                   const Camera& previous, const Camera& current) {
    if (!valid) return {split ? 16 : 6, 1, false};
    if (!split) return {6, directHistoryLimit(Camera::deviation(previous.orientation, current.orientation)), false};
    if (previous == current) {
        // The one case that is still: an equal camera, `split` and `unified` both set and not the
        // first blend. The first one has direct light start over with a cap of 1, and the 4096 of
        // the later ones lets the mean settle.
        if (unified && !first) return {4096, 4096, true};
        return {16, unified ? 1 : 16, false};
    }
    return {16, 1, false};
}

void TemporalReuse::narrowLanes(bool on) { narrowOnly.store(on, std::memory_order_relaxed); }

// The faster the view turns, the fewer direct samples are kept: 0.5 degrees gives 3, 2 degrees
// give 0.75, rounded to 1, and no turn at all gives 150, cut to 6. A turn that is not finite keeps
// just the newest sample.
int TemporalReuse::directHistoryLimit(float turnDegrees) {
    if (!std::isfinite(turnDegrees)) return 1;
    return int(std::clamp(std::round(1.5f / std::max(turnDegrees, 0.01f)), 1.0f, 6.0f));
}

} // namespace quib
