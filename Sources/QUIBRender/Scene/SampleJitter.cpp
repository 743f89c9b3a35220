#include "QUIBRender/Scene/SampleJitter.hpp"

namespace quib {

namespace {

float radicalInverse(int k, int base) {
    float f = 1, r = 0;
    while (true) {
        f = f / float(base);
        r = r + f * float(k % base);
        if (k <= base - 1) break;
        k = k / base;
    }
    return r;
}

} // namespace

Vec2 sampleJitter(int n) {
    const int k = n + 1;
    if (k <= 0) return {-0.5f, -0.5f};
    // Base 2 halves exactly, so the generic form matches the bit loop.
    return {radicalInverse(k, 2) - 0.5f, radicalInverse(k, 3) - 0.5f};
}

} // namespace quib
