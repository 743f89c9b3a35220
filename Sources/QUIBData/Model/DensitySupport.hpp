#pragma once

// How well the density map backs one residue, and the criteria it was judged by.

#include <cstdint>
#include <string>

namespace quib {

// How well the density map backs one residue.
struct ResidueDensitySupport {
    std::int64_t residueIndex = 0;
    float rscc = 0; // real-space correlation of the residue with the map; 0 when none was computed
    std::int64_t sampleCount = 0;
    bool isReliable = false; // computed over at least the criteria's minimum of samples
    friend bool operator==(const ResidueDensitySupport&, const ResidueDensitySupport&) = default;
};

struct DensitySupportCriteria {
    float wellSupportedThreshold = 0.8f;
    float envelopeRadius = 2.5f; // Å
    std::int64_t minimumSamples = 30;

    // "RSCC ≥ 0.80 over a 2.5 Å envelope, ≥30 points" for the defaults.
    std::string describe() const;
    friend bool operator==(const DensitySupportCriteria&, const DensitySupportCriteria&) = default;
};

} // namespace quib
