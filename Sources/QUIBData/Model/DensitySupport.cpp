/*
 * Puts the criteria into one line of text, with fixed decimals so that 0.8 reads as 0.80.
 */
#include "QUIBData/Model/DensitySupport.hpp"

#include "QUIBCore/Numbers.hpp"

namespace quib {

std::string DensitySupportCriteria::describe() const {
    return "RSCC ≥ " + numbers::fixed(wellSupportedThreshold, 2) + " over a " + numbers::fixed(envelopeRadius, 1) +
           " Å envelope, ≥" + numbers::integer(minimumSamples) + " points";
}

} // namespace quib
