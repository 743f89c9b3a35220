#pragma once

// A model density on a regular grid, each atom an isotropic Gaussian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// A model density on a regular grid: each atom an isotropic Gaussian of width
// max(resolution / 2.5, 0.4) Å, cut off at three widths, weighted by its
// element number (1 for hydrogen and unknown elements) and normalised to
// that weight over all space.
//
// Atom numbers that are negative or not below the atom count are skipped.
// Each point's sample is summed atom by atom in the order given, so the
// samples are the same whatever `threads` (0: one per core) share the grid.
// Throw SurfaceError for a spacing that is not finite and above 0 or a kept
// atom whose position is not finite, and VolumeError for a resolution or
// origin that is not finite, before any sample is written.
namespace DensityField {

inline constexpr float defaultSpacing = 0.6f;
// Fewer samples than this, about 256 MB of floats.
inline constexpr std::int64_t sampleLimit = 64'000'000;

struct Grid {
    std::vector<float> samples;               // x fastest, then y, then z
    std::array<std::int64_t, 3> dimensions{}; // points along x, y and z
    Vec3 origin;                              // grid point (0, 0, 0), Å
    float spacing = defaultSpacing;           // Å between neighbouring points
};

struct Statistics {
    float mean = 0;
    float sigma = 1;
};

// On the atoms' bounding box widened by the cut-off. None without a valid
// atom, or for a grid of sampleLimit points or more.
std::optional<Grid> compute(const Structure& structure, std::span<const std::int64_t> atoms, float resolution,
                            float spacing = defaultSpacing, std::size_t threads = 0);

// On the grid given; no size limit. None for a grid of no points (or of more
// than can be counted); zeros when no atom is valid.
std::optional<std::vector<float>> computeOnGrid(const Structure& structure, std::span<const std::int64_t> atoms,
                                                float resolution, std::array<std::int64_t, 3> dimensions, Vec3 origin,
                                                float spacing, std::size_t threads = 0);

// The density the omitted atoms add to the whole model, on the whole model's
// grid. None when the whole has no grid or no atom of `all` is omitted.
std::optional<Grid> omit(const Structure& structure, std::span<const std::int64_t> all,
                         std::span<const std::int64_t> omitted, float resolution, float spacing = defaultSpacing,
                         std::size_t threads = 0);

// Mean and population standard deviation in 64-bit sums; sigma at least 1e-6,
// mean 0 and sigma 1 for no samples.
Statistics statistics(std::span<const float> samples);

} // namespace DensityField

} // namespace quib
