#pragma once

// A scope in which the calling thread flushes denormal floats to zero, as Embree and the denoiser's weights want.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quib {

// While it lives, the calling thread flushes denormal results to zero and
// reads denormal inputs as zero (MXCSR bits 15 and 6); the previous mode is
// put back when it goes. Embree asks for this on the threads that trace, and
// the filters' tiny weights would otherwise run hundreds of times slower.
// Every thread doing a piece of work sets it, so the results do not depend
// on which thread did which piece.
class FlushDenormals {
public:
#if defined(__SSE2__)
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved_); }
#else
    FlushDenormals() = default;
#endif
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
#if defined(__SSE2__)
    unsigned saved_;
#endif
};

} // namespace quib
