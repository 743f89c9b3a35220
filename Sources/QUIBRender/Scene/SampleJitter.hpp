#pragma once

// Sub-pixel offsets of the samples of a still, shared by the GL and CPU stills.

#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

// The Halton (2, 3) offset of sample n in pixels, each part in [−0.5, 0.5).
Vec2 sampleJitter(int n);

} // namespace quib
