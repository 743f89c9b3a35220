#pragma once

// The CPU running mean of RGBA sample images.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBRender/Figure/RenderTier.hpp"

namespace quib {

// A refused size or sample; the accumulator is left as it was.
class AccumulationError : public Error {
public:
    enum class Kind : std::uint8_t { badSize, sampleLength };

    // "an accumulator cannot be 3 × -1 pixels"
    static AccumulationError badSize(std::int64_t width, std::int64_t height);
    // "a sample of 12 values does not fit an accumulator of 16 values (2 × 2 pixels, four values each)"
    static AccumulationError sampleLength(std::size_t given, std::size_t expected, std::int64_t width,
                                          std::int64_t height);

    Kind kind() const noexcept { return kind_; }

private:
    AccumulationError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind_;
};

// A CPU running mean of RGBA sample images, four floats per pixel, row after
// row. After k samples since a reset `mean` is their arithmetic mean; the
// first is copied exactly.
class ProgressiveAccumulator {
public:
    // Throws AccumulationError::badSize for a negative size or one whose
    // float count does not fit memory indices.
    ProgressiveAccumulator(std::int64_t width, std::int64_t height);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    const std::vector<float>& mean() const { return mean_; }
    std::int64_t sampleCount() const { return sampleCount_; }
    std::optional<AccumulationReset> lastReset() const { return lastReset_; }
    std::int64_t pixelCount() const { return width_ * height_; }
    bool hasImage() const { return sampleCount_ > 0; }

    // Throws AccumulationError::sampleLength, changing nothing, unless the
    // sample holds exactly as many values as `mean`.
    void accumulate(const std::vector<float>& sample);
    void reset(AccumulationReset reason);
    // 1 for a target of 0 or less, else min(samples / target, 1).
    double convergence(std::int64_t target) const;

    // Throws as accumulate() would, without folding anything in.
    void checkSample(const std::vector<float>& sample) const;

private:
    std::int64_t width_, height_;
    std::vector<float> mean_;
    std::int64_t sampleCount_ = 0;
    std::optional<AccumulationReset> lastReset_;
};

} // namespace quib
