#pragma once

// A density map laid out as a 3-D texture, and the display parameters of a ray-marched volume.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QUIBData/Model/VolumeMap.hpp"

namespace quib {

// A density map laid out as a 3-D texture: one dense block, x fastest, then
// y, then z, carrying the map's own statistics. The samples are shared
// between copies.
class VolumeTexture {
public:
    // Reorders the map's file axes onto x, y and z. Throws VolumeError for an
    // axis order that is not a permutation of 1, 2, 3 or a sample count that
    // is not columns × rows × sections, before reading a sample.
    explicit VolumeTexture(const VolumeMap& map);

    const std::vector<float>& samples() const noexcept { return *samples_; }
    std::int64_t width() const noexcept { return width_; }
    std::int64_t height() const noexcept { return height_; }
    std::int64_t depth() const noexcept { return depth_; }
    float sigma() const noexcept { return sigma_; }
    float mean() const noexcept { return mean_; }
    float minValue() const noexcept { return minValue_; }
    float maxValue() const noexcept { return maxValue_; }
    const std::string& sigmaBasis() const noexcept { return sigmaBasis_; }

    std::int64_t sampleCount() const noexcept { return width_ * height_ * depth_; }
    std::int64_t byteSize() const noexcept { return 4 * sampleCount(); }

    // Throws std::out_of_range for a position outside the block.
    float value(std::int64_t x, std::int64_t y, std::int64_t z) const;

private:
    std::shared_ptr<const std::vector<float>> samples_;
    std::int64_t width_ = 0, height_ = 0, depth_ = 0;
    float sigma_ = 0, mean_ = 0, minValue_ = 0, maxValue_ = 0;
    std::string sigmaBasis_;
};

// The display parameters of a raymarched volume, packed as the shader reads
// them: four floats, no gaps.
struct VolumeUniforms {
    float sigmaLevel = 1.5f;  // contour level, in σ of the map
    float carveRadius = 2.0f; // Å
    float opacity = 1.0f;
    float stepSize = 0.5f; // raymarch step

    friend bool operator==(const VolumeUniforms&, const VolumeUniforms&) = default;

    float absoluteLevel(const VolumeTexture& in) const { return in.mean() + sigmaLevel * in.sigma(); }
    // None of the four shapes the samples, so no move between uniforms needs them rebuilt.
    bool requiresTextureRebuild(const VolumeUniforms&) const { return false; }
};

static_assert(sizeof(VolumeUniforms) == 16);

} // namespace quib
