#pragma once

// Pixels side by side in the compiler's vector types, for the traced tier's
// per-pixel passes: four lanes in SSE registers, eight where the processor
// has AVX, sixteen where it has AVX-512. Every helper works lane by lane, so
// every width gives the same values. They are inlined into their callers;
// the files that use them are built with gcc's note on vector argument
// passing off.

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace quib::lanes {

using Narrow = float __attribute__((vector_size(16)));
using Wide = float __attribute__((vector_size(32)));
using Broad = float __attribute__((vector_size(64)));

template <class V>
constexpr int count = int(sizeof(V) / sizeof(float));
// Lanes of 0 or −1, a comparison's result.
template <class V>
using Mask = decltype(V{} < V{});

// The lanes' values from `p` on.
template <class V>
[[gnu::always_inline]] inline V load(const float* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
[[gnu::always_inline]] inline V splat(float v) {
    return V{} + v;
}
// |v|, by clearing the sign bit.
template <class V>
[[gnu::always_inline]] inline V absolute(V v) {
    return V(Mask<V>(v) & 0x7FFFFFFF);
}
// std::clamp(v, 0, 1) lane by lane, a value that is not a number kept as it is.
template <class V>
[[gnu::always_inline]] inline V unit(V v) {
    const V low = v < 0.0f ? splat<V>(0) : v;
    return 1.0f < low ? splat<V>(1) : low;
}

// Whether any lane of `m`, a comparison's result, is set: the sign bits of
// its halves, joined in registers.
template <class V>
[[gnu::always_inline]] inline bool any(Mask<V> m) {
#if defined(__SSE2__)
    if constexpr (sizeof(V) == sizeof(__m128)) {
        return _mm_movemask_ps(__m128(m)) != 0;
    } else if constexpr (sizeof(V) == 4 * sizeof(__m128)) {
        // Straight into a mask register (an AVX-512 kernel's alone, as the
        // square root below).
        std::uint16_t bits;
        asm("vptestmd %1, %1, %0" : "=k"(bits) : "v"(m));
        return bits != 0;
    } else {
        static_assert(sizeof(V) == 2 * sizeof(__m128));
        const Mask<Narrow> either =
            __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
        return _mm_movemask_ps(__m128(either)) != 0;
    }
#else
    std::uint64_t words[sizeof m / 8];
    __builtin_memcpy(words, &m, sizeof m);
    std::uint64_t some = 0;
    for (std::uint64_t w : words) some |= w;
    return some != 0;
#endif
}

// √s, correctly rounded: the processor's square root four lanes at a time
// (the SSE one every x86-64 has, so all widths agree), elsewhere the
// library's lane by lane. The halves of a wide vector are split and joined
// in registers: through memory, the wide load would wait on the two narrow
// stores.
template <class V>
[[gnu::always_inline]] inline V root(V s) {
#if defined(__SSE2__)
    if constexpr (sizeof(V) == sizeof(__m128)) {
        return V(_mm_sqrt_ps(__m128(s)));
    } else if constexpr (sizeof(V) == 4 * sizeof(__m128)) {
        // Only an AVX-512 kernel works on sixteen lanes; the intrinsic would
        // need its target on every helper inlined on the way.
        V out;
        asm("vsqrtps %1, %0" : "=v"(out) : "v"(s));
        return out;
    } else {
        static_assert(sizeof(V) == 2 * sizeof(__m128));
        const Narrow low = __builtin_shufflevector(s, s, 0, 1, 2, 3);
        const Narrow high = __builtin_shufflevector(s, s, 4, 5, 6, 7);
        const Narrow rootLow = Narrow(_mm_sqrt_ps(__m128(low)));
        const Narrow rootHigh = Narrow(_mm_sqrt_ps(__m128(high)));
        return __builtin_shufflevector(rootLow, rootHigh, 0, 1, 2, 3, 4, 5, 6, 7);
    }
#else
    V out;
    for (int l = 0; l < count<V>; ++l) out[l] = std::sqrt(s[l]);
    return out;
#endif
}

// A pixel's four values as four vectors, one value each.
template <class T>
struct Quad {
    T x, y, z, w;
};

// Four vectors transposed within each four-lane quarter: the first values of
// each quarter of a, b, c and d make that quarter of x, and so on; done
// twice it gives back what it was given. For vectors of four or eight 32-bit
// lanes, floats or their bits.
template <class T>
[[gnu::always_inline]] inline Quad<T> transposeQuarters(T a, T b, T c, T d) {
    constexpr std::size_t lanes = sizeof(T) / 4;
    if constexpr (lanes == 4) {
        const T ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
        const T ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
        return {__builtin_shufflevector(ab0, cd0, 0, 1, 4, 5), __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7),
                __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5), __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7)};
    } else {
        static_assert(lanes == 8);
        const T ab0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const T cd0 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const T ab1 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const T cd1 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        return {__builtin_shufflevector(ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13),
                __builtin_shufflevector(ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15),
                __builtin_shufflevector(ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13),
                __builtin_shufflevector(ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15)};
    }
}

} // namespace quib::lanes
