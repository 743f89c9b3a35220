#pragma once

// Compute kernels compiled from GLSL sources, and their dispatch over a picture's pixels.

#include <string_view>

#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// Compiles one compute kernel of a GLSL source (written without its #version
// line); the source sees QUIB_COMPUTE_STAGE and QUIB_ENTRY_<function>, and
// main() calls the function. A function the text does not define is
// RenderError::shaderCompilation(function + " missing"); a compile or link
// failure is RenderError::shaderCompilation(label + ": " + the driver's log).
GLProgram makeComputeProgram(GLDevice& device, std::string_view label, std::string_view source,
                             std::string_view function);

// Local size of every screen kernel: 8 × 8 threads, so a dispatch is
// ceil(w / 8) × ceil(h / 8) groups and the kernels bound-check their pixel.
constexpr int kComputeTile = 8;
void dispatchOverPixels(int width, int height);

} // namespace quib
