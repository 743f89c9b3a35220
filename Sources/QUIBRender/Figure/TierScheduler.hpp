#pragma once

// Whether the canvas is interacted with or at rest, and how far refinement at rest has come.

#include <cstdint>
#include <vector>

#include "QUIBRender/Figure/ProgressiveAccumulator.hpp"
#include "QUIBRender/Figure/RenderTier.hpp"

namespace quib {

// Whether the canvas is being interacted with or at rest, and how far the
// refinement at rest has come. Only a change of tier resets the mean on its
// own; other reasons come from the owner through invalidate().
class TierScheduler {
public:
    // Starts interactive, with a target of 20 samples; throws as the accumulator does.
    TierScheduler(std::int64_t width, std::int64_t height);

    RenderTier tier() const { return tier_; }
    const ProgressiveAccumulator& accumulator() const { return accumulator_; }
    std::int64_t sampleTarget = 20;

    void beginInteraction();
    void settle();
    void invalidate(AccumulationReset reason);

    bool shouldAccumulate() const;
    bool isConverged() const;
    // The settled budget shared out over the target.
    double millisecondsPerSample() const;
    // Folds the sample in while it should accumulate, else drops it. A sample
    // of the wrong length is refused either way.
    void accumulate(const std::vector<float>& sample);

private:
    RenderTier tier_ = RenderTier::interactive;
    ProgressiveAccumulator accumulator_;
};

} // namespace quib
