/*
 * Switches between two tiers and lets samples into the mean only at rest and below the target. A
 * real change of tier clears the mean, while asking for the current tier again does nothing, so
 * progress survives repeated calls.
 */
#include "QUIBRender/Figure/TierScheduler.hpp"

#include <algorithm>

namespace quib {

TierScheduler::TierScheduler(std::int64_t width, std::int64_t height) : accumulator_(width, height) {}

void TierScheduler::beginInteraction() {
    if (tier_ == RenderTier::interactive) return;
    accumulator_.reset(AccumulationReset::tierChanged);
    tier_ = RenderTier::interactive;
}

void TierScheduler::settle() {
    if (tier_ == RenderTier::settled) return;
    accumulator_.reset(AccumulationReset::tierChanged);
    tier_ = RenderTier::settled;
}

void TierScheduler::invalidate(AccumulationReset reason) { accumulator_.reset(reason); }

bool TierScheduler::shouldAccumulate() const {
    return tier_ == RenderTier::settled && accumulator_.sampleCount() < sampleTarget;
}

bool TierScheduler::isConverged() const { return accumulator_.sampleCount() >= sampleTarget; }

double TierScheduler::millisecondsPerSample() const {
    // The default target of 20 gives 250 / 20 = 12.5 ms. The floor of 1 avoids dividing by a zero
    // or negative target.
    return RenderTier(RenderTier::settled).budgetMilliseconds() / double(std::max<std::int64_t>(sampleTarget, 1));
}

void TierScheduler::accumulate(const std::vector<float>& sample) {
    accumulator_.checkSample(sample);
    if (shouldAccumulate()) accumulator_.accumulate(sample);
}

} // namespace quib
