#pragma once

// The drawable resolution while interacting and at rest, and when the canvas counts as settled.

#include <cstdint>
#include <utility>

namespace quib {

// The drawable resolution while interacting and at rest (a fraction of the
// full size per axis), and how long after the last interaction the canvas
// counts as settled.
struct ResolutionPolicy {
    float interactiveScale;
    float settledScale;
    double settleDelay; // seconds

    static const ResolutionPolicy standard; // 0.7, 1.0, 0.15 s

    float scale(bool interacting) const { return interacting ? interactiveScale : settledScale; }
    // Each side scaled, rounded half away from zero, then at least 2 and even.
    // A scale that is not finite, or a side past the integer range, saturates
    // rather than wrapping.
    std::pair<std::int64_t, std::int64_t> dimensions(std::int64_t width, std::int64_t height, bool interacting) const;
    float pixelFraction(bool interacting) const {
        const float s = scale(interacting);
        return s * s;
    }

    friend bool operator==(const ResolutionPolicy&, const ResolutionPolicy&) = default;
};

inline const ResolutionPolicy ResolutionPolicy::standard{0.7f, 1.0f, 0.15};

} // namespace quib
