/*
 * Scores how well an observed density agrees with a calculated one around each residue. For one
 * residue at a time, perResidue has a ResiduePass walk a cube of offsets about every atom and
 * collect paired values, then hands the two lists to correlation. The pass is reused and must be
 * cleared between residues, while its allocated storage carries over. Bad steps and oversized
 * envelopes are refused before any sampling starts.
 */
#include "QUIBData/Analysis/DensitySupport.hpp"

#include <array>
#include <cmath>
#include <unordered_set>

#include "QUIBCore/Numbers.hpp"

namespace quib {

DensitySupportError DensitySupportError::badStep(float step) {
    return DensitySupportError(Kind::badStep,
                               "A density sampling step must be a positive, finite distance in Å; got " +
                                   numbers::general(step) + ".",
                               step, 0);
}

DensitySupportError DensitySupportError::tooManyPoints(float step, float envelopeRadius) {
    return DensitySupportError(Kind::tooManyPoints,
                               "Sampling a " + numbers::general(envelopeRadius) + " Å envelope every " +
                                   numbers::general(step) + " Å takes more than " +
                                   numbers::integer(DensitySupport::maximumOffsetsPerAxis) +
                                   " points along each axis; use a coarser step or a smaller envelope.",
                               step, envelopeRadius);
}

namespace {

using CellKey = std::array<std::int32_t, 3>;

// Mixes the three indices in order, so that permuted cells such as (1, 2, 3) and (3, 2, 1) do not
// collide by construction. The casts to unsigned keep negative indices well defined.
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const noexcept {
        std::uint64_t h = std::uint32_t(k[0]);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k[1]);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k[2]);
        return std::size_t(h ^ (h >> 29));
    }
};

// The grid cell of a point, rounded half away from zero; none when a
// coordinate is not finite or its index does not fit 32 bits.
std::optional<CellKey> cellOf(Vec3 p, float step) {
    CellKey key{};
    for (std::size_t k = 0; k < 3; ++k) {
        // With a step of 0.5, a coordinate of 1.25 gives 2.5 and lands in cell 3, and -1.25 lands
        // in cell -3.
        const float index = std::round(p[k] / step);
        // The upper bound is exclusive because 2147483648 does not fit an int32, and converting it
        // would be undefined. NaN fails the comparison and is refused too.
        if (!(index >= -2147483648.0f && index < 2147483648.0f)) return std::nullopt;
        key[k] = std::int32_t(index);
    }
    return key;
}

// The observed and calculated values of one residue, each grid cell once.
struct ResiduePass {
    const DensitySupport::Density& observed;
    const DensitySupport::Density& calculated;
    float radius, step;
    std::unordered_set<CellKey, CellKeyHash> visited;
    std::vector<float> o, q;

    void sampleAround(Vec3 atom) {
        // Turns away a NaN radius as well as a negative one.
        if (!(radius >= 0)) return;
        for (float dx = -radius; dx <= radius; dx += step)
            for (float dy = -radius; dy <= radius; dy += step)
                for (float dz = -radius; dz <= radius; dz += step) sample(atom, atom + Vec3{dx, dy, dz});
    }

    void sample(Vec3 atom, Vec3 p) {
        // From the rounded sums, not the offsets, so the envelope is the true one.
        if (norm(p - atom) > radius) return;
        const std::optional<CellKey> key = cellOf(p, step);
        // The first point inside the envelope claims its cell for the whole residue, so
        // overlapping envelopes of bonded atoms do not weigh the same region twice. The cell is
        // claimed before the densities are asked.
        if (!key || !visited.insert(*key).second) return;
        const std::optional<float> a = observed(p);
        if (!a) return;
        const std::optional<float> b = calculated(p);
        if (!b) return;
        // Values are stored only once both are known, which keeps o and q the same length and
        // matched index by index, as correlation needs.
        o.push_back(*a);
        q.push_back(*b);
    }
};

} // namespace

std::vector<ResidueDensitySupport> DensitySupport::perResidue(const Structure& structure, const Density& observed,
                                                              const Density& calculated,
                                                              const DensitySupportCriteria& criteria, float step) {
    // Must come before the division by step below and the loops that advance by it: a step of zero
    // would never end them.
    if (!(step > 0) || !std::isfinite(step)) throw DensitySupportError::badStep(step);
    const float radius = criteria.envelopeRadius;
    // Counted in double, so an infinite radius is refused rather than looped over.
    if (radius >= 0 && !(2.0 * double(radius) / double(step) + 1 <= double(maximumOffsetsPerAxis)))
        throw DensitySupportError::tooManyPoints(step, radius);

    std::vector<ResidueDensitySupport> out;
    out.reserve(structure.residues.size());
    ResiduePass pass{observed, calculated, radius, step, {}, {}, {}};
    for (std::size_t row = 0; row < structure.residues.size(); ++row) {
        const IndexRange atoms = structure.residues[row].atoms;
        pass.visited.clear();
        pass.o.clear();
        pass.q.clear();
        for (std::int64_t atom = atoms.lower; atom < atoms.upper; ++atom)
            pass.sampleAround(structure.atoms.position(std::size_t(atom)));
        const std::optional<float> rscc = correlation(pass.o, pass.q);
        const auto count = std::int64_t(pass.o.size());
        // Without a coefficient the stored value is 0, so isReliable has to be read first to tell
        // that from a true correlation of zero.
        out.push_back({std::int64_t(row), rscc.value_or(0), count, rscc && count >= criteria.minimumSamples});
    }
    return out;
}

std::optional<bool> DensitySupport::wellSupported(const ResidueDensitySupport& support,
                                                  const DensitySupportCriteria& criteria) {
    if (!support.isReliable) return std::nullopt;
    return support.rscc >= criteria.wellSupportedThreshold;
}

std::optional<float> DensitySupport::correlation(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size() || a.size() < 2) return std::nullopt;
    // Summed in double: in single precision the rounding of a long sum gives
    // constant densities a spread above the bound, and large values overflow.
    const double n = double(a.size());
    double sumA = 0, sumB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sumA += a[i], sumB += b[i];
    const double ma = sumA / n, mb = sumB / n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    const double bound = 1e-12f;
    // Keeps the division below away from zero; a NaN sum also ends here.
    if (!(saa > bound && sbb > bound)) return std::nullopt;
    // For 1, 2, 3 against 2, 4, 6 the sums are sab = 4, saa = 2 and sbb = 8, giving 4 / sqrt(16) =
    // 1.
    return float(sab / std::sqrt(saa * sbb));
}

} // namespace quib
