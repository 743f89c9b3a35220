#pragma once

// How well a density backs the model: per-residue real-space correlation and its errors.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/DensitySupport.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

class DensitySupportError : public Error {
public:
    enum class Kind : std::uint8_t { badStep, tooManyPoints };

    // Zero, negative or not finite: the offsets would never reach the envelope's far side.
    static DensitySupportError badStep(float step);
    // So fine a step (or so wide an envelope) that one atom alone would take
    // longer to sample than anyone would wait.
    static DensitySupportError tooManyPoints(float step, float envelopeRadius);

    Kind kind;
    float step = 0;
    float envelopeRadius = 0; // tooManyPoints

    friend bool operator==(const DensitySupportError& a, const DensitySupportError& b) {
        return a.kind == b.kind && a.step == b.step && a.envelopeRadius == b.envelopeRadius;
    }

private:
    DensitySupportError(Kind kind, std::string message, float step, float radius)
        : Error(std::move(message)), kind(kind), step(step), envelopeRadius(radius) {}
};

// How well a density backs the model, residue by residue: the real-space
// correlation between an observed and a calculated density over the points of
// a cubic grid that lie within an envelope of the residue's atoms.
struct DensitySupport {
    DensitySupport() = delete;

    // A density at a Cartesian point (Å), or none where it has no value.
    using Density = std::function<std::optional<float>(Vec3)>;

    // Most offsets one atom is sampled on along each axis.
    static constexpr std::int64_t maximumOffsetsPerAxis = 128;

    // One result per residue, in residue order (every model's). Offsets from
    // each atom run from -radius by `step` to +radius on each axis, by repeated
    // single-precision addition; a point counts once per residue per grid cell
    // of the step's size, and only where both densities have a value. A
    // negative or NaN radius samples nothing; a point that cannot be keyed (a
    // coordinate that is not finite, or a cell index beyond 32 bits) is
    // skipped. Throws DensitySupportError for a step that is not positive and
    // finite, or one that would put more than maximumOffsetsPerAxis offsets
    // across the envelope.
    static std::vector<ResidueDensitySupport> perResidue(const Structure& structure, const Density& observed,
                                                         const Density& calculated,
                                                         const DensitySupportCriteria& criteria, float step);

    // None when the result is not reliable; otherwise whether its coefficient
    // reaches the criteria's threshold.
    static std::optional<bool> wellSupported(const ResidueDensitySupport& support,
                                             const DensitySupportCriteria& criteria);

    // Pearson's coefficient, summed in double and returned in single
    // precision; none for lists of different lengths, fewer than two values,
    // or either list without spread (a sum of squared deviations of 1e-12 or less).
    static std::optional<float> correlation(const std::vector<float>& a, const std::vector<float>& b);
};

} // namespace quib
