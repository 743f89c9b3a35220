/*
 * Describes what a traced picture cost and compares it with the one-second budget; no tracing
 * happens here. Diagnostics copies what it needs from the settings, so report() can build its text
 * later without them. The static functions at the end relate sample counts to milliseconds per
 * sample.
 */
#include "QUIBRender/Figure/PathTracer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "QUIBCore/Numbers.hpp"

namespace quib {

std::optional<std::string_view> IntersectionStrategy::caveat() const {
    if (value() == analyticSpheres) return std::nullopt;
    return "tessellated: sphere silhouettes become resolution-dependent, so the exported figure may differ from "
           "the settled image";
}

PathTracer::Diagnostics::Diagnostics(const PathTraceSettings& settings, std::int64_t samplesTaken,
                                     double elapsedMilliseconds)
    : strategy(settings.strategy), samplesTaken(samplesTaken), denoised(settings.denoise),
      elapsedMilliseconds(elapsedMilliseconds), sharesSceneDataWithTierB(settings.strategy.sharesSceneData()) {
    if (const auto text = settings.strategy.caveat()) caveat = std::string(*text);
}

namespace {

// As printf's "%.0f", ties to even on the binary value, free of the locale.
std::string wholeMilliseconds(double value) {
    // Room for any finite double: the largest has 309 digits before the point.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0).ptr;
    return std::string(buffer, end);
}

} // namespace

std::string PathTracer::Diagnostics::report() const {
    std::string out = "tier C · " + std::string(strategy.rawValue()) + " · " + numbers::integer(samplesTaken) + " spp";
    if (denoised) out += " · denoised";
    out +=
        "\n" + wholeMilliseconds(elapsedMilliseconds) + " ms (budget " + wholeMilliseconds(budgetMilliseconds) + " ms)";
    // Judged on the unrounded time: 1000.4 ms prints as 1000 ms and is still marked, while exactly
    // 1000 is not.
    if (!withinBudget()) out += " — EXCEEDED";
    if (!sharesSceneDataWithTierB) out += "\nNOT the same geometry as the settled image";
    if (caveat) out += "\n" + *caveat;
    return out;
}

double PathTracer::millisecondsPerSample(const PathTraceSettings& settings) {
    // The share each sample may take: 1000 / 512 is about 1.95 ms. A count below 1 is treated as
    // 1, which avoids dividing by zero.
    return budgetMilliseconds / double(std::max<std::int64_t>(settings.samplesPerPixel, 1));
}

bool PathTracer::meetsBudget(const PathTraceSettings& settings, double measuredMillisecondsPerSample) {
    return measuredMillisecondsPerSample * double(settings.samplesPerPixel) <= budgetMilliseconds;
}

std::int64_t PathTracer::samplesWithinBudget(double measuredMillisecondsPerSample) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Written as a negation so that NaN, for which > is false, leaves here too.
    if (!(measuredMillisecondsPerSample > 0)) return largest;
    const double q = std::trunc(budgetMilliseconds / measuredMillisecondsPerSample);
    // 2^63 is the first double past the integer range; converting it would be undefined.
    if (q >= 9223372036854775808.0) return largest;
    // A measure of 3 ms gives 333.3, cut to 333; 2500 ms gives 0.4, cut to 0 and raised to 1.
    return std::max<std::int64_t>(std::int64_t(q), 1);
}

} // namespace quib
