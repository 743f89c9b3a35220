#pragma once

// The render benchmarks' timed offscreen raster frames of synthetic assemblies.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBRender/GL/SyntheticAssembly.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

// Synthetic molecular data and timed offscreen raster frames of it.
namespace RenderBenchmark {

struct Result {
    std::string label;
    std::int64_t atomCount = 0;
    int width = 0, height = 0;
    int frames = 0;
    double medianMilliseconds = 0, p95Milliseconds = 0, minMilliseconds = 0;

    double impliedHz() const { return medianMilliseconds > 0 ? 1000.0 / medianMilliseconds : 0; }
    double atomsPerMillisecond() const { return medianMilliseconds > 0 ? double(atomCount) / medianMilliseconds : 0; }
    // "label  N atoms @ WxH  median M ms  p95 P ms  min m ms  (H Hz for this pass, Kk atoms/ms)"
    std::string line() const;
};

// Picks sample ⌊q × k⌋ (capped) of sorted times; 0 without samples.
double pick(const std::vector<double>& sorted, double q);

// Times `frames` sphere passes (after `warmup` discarded ones) of a
// synthetic assembly turning a little each frame.
Result impostorRaster(std::int64_t atoms, int width, int height, int frames, int warmup, const std::string& label,
                      bool shell);

struct Instanced {
    Result result;
    std::int64_t geometryBytes = 0, duplicatedBytes = 0;
};
// One shell subunit drawn as `copies` instanced copies.
Instanced instancedAssembly(std::int64_t subunitAtoms, int copies, int width, int height, int frames, int warmup);

} // namespace RenderBenchmark

} // namespace quib
