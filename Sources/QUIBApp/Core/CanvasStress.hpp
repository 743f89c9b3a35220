#pragma once

// The start-up's load test, "--stress N", as the canvas calls it until the engine's own synthetic assembly lands.

#include <cstdint>

namespace quib {

// What the canvas hands "--stress N" to instead of showing the structure:
// the engine's synthetic assembly of that many atoms. The engine owns that
// assembly; until it has one, the figure stays empty.
struct CanvasStress {
    CanvasStress() = delete;
    template <typename Engine>
    static void stress(Engine&, std::int64_t) {}
};

} // namespace quib
