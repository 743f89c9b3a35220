/*
 * Folds equally sized float images into a running mean in place, so no past sample is stored. The
 * constructor sizes the buffer once through a checked count. Each fold compares lengths against
 * that buffer, then raises the sample count, which is the divisor of the update. A reset zeroes
 * the count and the buffer together but keeps the size.
 */
#include "QUIBRender/Figure/ProgressiveAccumulator.hpp"

#include <algorithm>
#include <limits>

#include "QUIBCore/Numbers.hpp"

namespace quib {

AccumulationError AccumulationError::badSize(std::int64_t width, std::int64_t height) {
    return {Kind::badSize,
            "an accumulator cannot be " + numbers::integer(width) + " × " + numbers::integer(height) + " pixels"};
}

AccumulationError AccumulationError::sampleLength(std::size_t given, std::size_t expected, std::int64_t width,
                                                  std::int64_t height) {
    return {Kind::sampleLength, "a sample of " + numbers::integer(std::int64_t(given)) +
                                    " values does not fit an accumulator of " +
                                    numbers::integer(std::int64_t(expected)) + " values (" + numbers::integer(width) +
                                    " × " + numbers::integer(height) + " pixels, four values each)"};
}

namespace {

std::size_t floatCount(std::int64_t width, std::int64_t height) {
    // Largest count a vector of floats can hold, well inside size_t.
    const auto limit = std::int64_t(std::min<std::uint64_t>(std::vector<float>().max_size(),
                                                            std::uint64_t(std::numeric_limits<std::int64_t>::max())));
    if (width < 0 || height < 0) throw AccumulationError::badSize(width, height);
    if (width == 0 || height == 0) return 0;
    // Dividing the limit, rather than multiplying the sides, keeps the test itself from
    // overflowing. The return for zero sides above also keeps height from being a zero divisor
    // here.
    if (width > limit / 4 / height) throw AccumulationError::badSize(width, height);
    return std::size_t(width * height * 4);
}

} // namespace

ProgressiveAccumulator::ProgressiveAccumulator(std::int64_t width, std::int64_t height)
    : width_(width), height_(height), mean_(floatCount(width, height), 0.0f) {}

void ProgressiveAccumulator::checkSample(const std::vector<float>& sample) const {
    if (sample.size() != mean_.size())
        throw AccumulationError::sampleLength(sample.size(), mean_.size(), width_, height_);
}

void ProgressiveAccumulator::accumulate(const std::vector<float>& sample) {
    checkSample(sample);
    ++sampleCount_;
    const auto n = float(sampleCount_);
    // With a mean of 2 after one sample and a new value of 4, n is 2 and the mean becomes 2 + (4 -
    // 2) / 2 = 3. The count has to be raised before this: n = 0 would divide by zero.
    for (std::size_t i = 0; i < mean_.size(); ++i) mean_[i] = mean_[i] + (sample[i] - mean_[i]) / n;
}

void ProgressiveAccumulator::reset(AccumulationReset reason) {
    sampleCount_ = 0;
    lastReset_ = reason;
    std::fill(mean_.begin(), mean_.end(), 0.0f);
}

double ProgressiveAccumulator::convergence(std::int64_t target) const {
    if (target <= 0) return 1.0;
    return std::min(double(sampleCount_) / double(target), 1.0);
}

} // namespace quib
