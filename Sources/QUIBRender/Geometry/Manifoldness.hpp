#pragma once

// How well a mesh closes.

#include <cstdint>

namespace quib {

// How well a mesh closes.
struct Manifoldness {
    std::int64_t components = 0; // pieces joined through shared triangles
    std::int64_t boundary = 0;   // edges used by exactly one triangle
    std::int64_t seam = 0;       // edges used by three or more
    std::int64_t edges = 0;      // distinct edges

    // However many pieces: no open and no over-shared edge.
    bool isClosedManifold() const noexcept { return boundary == 0 && seam == 0; }
    friend bool operator==(const Manifoldness&, const Manifoldness&) = default;
};

} // namespace quib
