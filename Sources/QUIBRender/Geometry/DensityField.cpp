/*
 * Builds a regular 3D density grid by adding one truncated Gaussian per atom. One entry point fits
 * the grid around the atoms, another fills a grid the caller describes, and omit runs both and
 * subtracts to show what the chosen atoms contribute. Bad spacings and non-finite input throw,
 * while a grid that cannot be made comes back as nullopt. Samples are stored with x running
 * fastest, then y, then z, and the z planes are filled as separate tasks.
 */
#include "QUIBRender/Geometry/DensityField.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBRender/Geometry/SurfaceError.hpp"
#include "QUIBRender/Geometry/SurfaceWorkers.hpp"
#include "QUIBRender/Geometry/VolumeError.hpp"

namespace quib::DensityField {

namespace {

struct Gaussian {
    float sigma, cutoff, cutoff2, twoSigma2, normalisation;

    explicit Gaussian(float resolution) {
        // Resolution 3 gives sigma 1.2 and a cutoff of 3.6. Resolutions of 1 or less, negative
        // ones included, all end at sigma 0.4, which keeps the later divisions away from zero.
        sigma = std::max(resolution / 2.5f, 0.4f);
        cutoff = 3 * sigma;
        cutoff2 = cutoff * cutoff;
        twoSigma2 = 2 * sigma * sigma;
        const float s = sigma * 2.5066283f;
        // The cube of sigma · √(2π) is the volume integral of the Gaussian, so before truncation
        // each atom adds up to its weight whatever the resolution.
        normalisation = s * s * s;
    }
};

struct Atom {
    Vec3 at;
    float weight;
};

void requireFinite(const char* what, float value) {
    if (!std::isfinite(value)) throw VolumeError::notFinite(what, value);
}

void requireSpacing(float spacing) {
    if (!std::isfinite(spacing) || !(spacing > 0)) throw SurfaceError::spacing("grid spacing", spacing);
}

// The valid atoms in the order given, their positions checked.
std::vector<Atom> validAtoms(const Structure& structure, std::span<const std::int64_t> atoms) {
    std::vector<Atom> out;
    out.reserve(atoms.size());
    const AtomTable& table = structure.atoms;
    for (const std::int64_t a : atoms) {
        // Indices outside the structure are skipped without an error, whereas a non-finite
        // position throws. An index listed twice is kept twice and counts double.
        if (a < 0 || a >= structure.atomCount()) continue;
        const Vec3 p = table.position(std::size_t(a));
        if (!isFinite(p)) throw SurfaceError::nonFinitePosition("atoms", a);
        const std::uint8_t z = table.elementZ[std::size_t(a)];
        // Element numbers 0 and 1 both weigh 1, so an atom with number 0 still shows up in the
        // density.
        out.push_back({p, z <= 1 ? 1.0f : float(z)});
    }
    return out;
}

// Gives no count when a dimension is below 1 or the product overflows. Both callers of summed
// check this first, because summed multiplies the dimensions unchecked.
std::optional<std::int64_t> pointCount(const std::array<std::int64_t, 3>& n) {
    std::int64_t count = 0;
    if (n[0] < 1 || n[1] < 1 || n[2] < 1 || __builtin_mul_overflow(n[0], n[1], &count) ||
        __builtin_mul_overflow(count, n[2], &count))
        return std::nullopt;
    return count;
}

// Sums every atom into the grid, one task per z plane: each plane takes the
// atoms whose cube reaches it in their given order, so each sample's sum has
// the same order on any thread count.
std::vector<float> summed(const std::vector<Atom>& atoms, const Gaussian& g, const std::array<std::int64_t, 3>& n,
                          Vec3 origin, float spacing, std::size_t threads) {
    std::vector<float> samples(std::size_t(n[0] * n[1] * n[2]), 0.0f);
    const auto reach = std::int64_t(std::ceil(double(g.cutoff) / double(spacing)));
    struct Span {
        std::int64_t lo[3], hi[3]; // inclusive, limited to the grid
    };
    // Cube bounds per atom; an atom whose cube misses the grid gets lo > hi.
    std::vector<Span> spans(atoms.size());
    const float o[3] = {origin.x, origin.y, origin.z};
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const float p[3] = {atoms[a].at.x, atoms[a].at.y, atoms[a].at.z};
        for (int k = 0; k < 3; ++k) {
            // Truncating loses no sample: an atom at cell 10.7 with a cutoff of 7.2 cells touches
            // samples up to 17, and 10 plus a reach of 8 covers that. The distance tests below
            // trim the cube to a sphere.
            const double cell = std::trunc(double((p[k] - o[k]) / spacing));
            // Compared in double, so a far atom cannot overflow an index.
            const double lo = std::max(cell - double(reach), 0.0);
            const double hi = std::min(cell + double(reach), double(n[std::size_t(k)] - 1));
            spans[a].lo[k] = lo > hi ? 1 : std::int64_t(lo);
            spans[a].hi[k] = lo > hi ? 0 : std::int64_t(hi);
        }
    }
    // Atoms listed per plane in their given order.
    auto byPlane = std::vector<std::vector<std::uint32_t>>(std::size_t(n[2]));
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const Span& s = spans[a];
        if (s.lo[0] > s.hi[0] || s.lo[1] > s.hi[1] || s.lo[2] > s.hi[2]) continue;
        for (std::int64_t z = s.lo[2]; z <= s.hi[2]; ++z) byPlane[std::size_t(z)].push_back(std::uint32_t(a));
    }
    // Each task writes only its own plane and just reads the spans and lists, so no locking is
    // needed.
    runTasks(std::size_t(n[2]), threads, [&](std::size_t plane) {
        const auto z = std::int64_t(plane);
        const float pz = origin.z + spacing * float(z);
        float* const base = samples.data() + std::size_t(n[0] * n[1] * z);
        for (const std::uint32_t a : byPlane[plane]) {
            const Atom& atom = atoms[a];
            const Span& s = spans[a];
            const float dz = pz - atom.at.z;
            const float scale = atom.weight / g.normalisation;
            for (std::int64_t y = s.lo[1]; y <= s.hi[1]; ++y) {
                const float dy = origin.y + spacing * float(y) - atom.at.y;
                const float dyz = dy * dy + dz * dz;
                // When the y and z offsets alone reach the cutoff, no x can bring the sample back
                // inside, so the whole row is skipped.
                if (!(dyz < g.cutoff2)) continue;
                float* const row = base + std::size_t(n[0] * y);
                for (std::int64_t x = s.lo[0]; x <= s.hi[0]; ++x) {
                    const float dx = origin.x + spacing * float(x) - atom.at.x;
                    const float d2 = dx * dx + dyz;
                    if (d2 < g.cutoff2) row[x] += scale * std::exp(-d2 / g.twoSigma2);
                }
            }
        }
    });
    return samples;
}

} // namespace

std::optional<Grid> compute(const Structure& structure, std::span<const std::int64_t> atoms, float resolution,
                            float spacing, std::size_t threads) {
    requireSpacing(spacing);
    requireFinite("resolution", resolution);
    const std::vector<Atom> valid = validAtoms(structure, atoms);
    if (valid.empty()) return std::nullopt;
    const Gaussian g(resolution);
    Vec3 lo = valid.front().at, hi = lo;
    for (const Atom& a : valid) {
        lo = {std::min(lo.x, a.at.x), std::min(lo.y, a.at.y), std::min(lo.z, a.at.z)};
        hi = {std::max(hi.x, a.at.x), std::max(hi.y, a.at.y), std::max(hi.z, a.at.z)};
    }
    // The grid starts one cutoff below the lowest atom on each axis, so density there fades out
    // before the edge.
    const Vec3 origin{lo.x - g.cutoff, lo.y - g.cutoff, lo.z - g.cutoff};
    const float extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    std::array<std::int64_t, 3> n{};
    for (std::size_t k = 0; k < 3; ++k) {
        // A single atom at resolution 3 and spacing 0.5 needs 7.2 / 0.5 = 14.4, so 15 samples. The
        // last lies 7.0 from the origin, 3.4 past the atom.
        const double count = std::max(std::ceil(double((extent[k] + 2 * g.cutoff) / spacing)), 1.0);
        // Tested as a double before the conversion, because converting a value too large for the
        // integer is undefined. The negated form also turns away NaN.
        if (!(count < double(sampleLimit))) return std::nullopt;
        n[k] = std::int64_t(count);
    }
    const std::optional<std::int64_t> count = pointCount(n);
    // Each axis can be below the limit while the product is far above it, so the total is checked
    // too, before any samples are allocated.
    if (!count || *count >= sampleLimit) return std::nullopt;
    return Grid{summed(valid, g, n, origin, spacing, threads), n, origin, spacing};
}

std::optional<std::vector<float>> computeOnGrid(const Structure& structure, std::span<const std::int64_t> atoms,
                                                float resolution, std::array<std::int64_t, 3> dimensions, Vec3 origin,
                                                float spacing, std::size_t threads) {
    requireSpacing(spacing);
    requireFinite("resolution", resolution);
    for (const float o : {origin.x, origin.y, origin.z}) requireFinite("grid origin", o);
    // Unlike compute, having no valid atoms is not a failure here: the result is a grid of zeros.
    // omit depends on this when every atom is left out.
    const std::vector<Atom> valid = validAtoms(structure, atoms);
    if (!pointCount(dimensions)) return std::nullopt;
    return summed(valid, Gaussian(resolution), dimensions, origin, spacing, threads);
}

std::optional<Grid> omit(const Structure& structure, std::span<const std::int64_t> all,
                         std::span<const std::int64_t> omitted, float resolution, float spacing, std::size_t threads) {
    std::optional<Grid> whole = compute(structure, all, resolution, spacing, threads);
    if (!whole) return std::nullopt;
    // Sorted in a copy for the binary search, so the caller may pass the omitted atoms in any
    // order.
    std::vector<std::int64_t> left(omitted.begin(), omitted.end());
    std::sort(left.begin(), left.end());
    std::vector<std::int64_t> kept;
    kept.reserve(all.size());
    for (const std::int64_t a : all)
        if (!std::binary_search(left.begin(), left.end(), a)) kept.push_back(a);
    // Equal sizes mean that none of the omitted atoms was in the full list, so the difference
    // would be zero everywhere.
    if (kept.size() == all.size()) return std::nullopt;
    const std::optional<std::vector<float>> rest =
        computeOnGrid(structure, kept, resolution, whole->dimensions, whole->origin, spacing, threads);
    if (!rest) return std::nullopt;
    // The kept atoms stay in their original order, so samples out of reach of the omitted atoms
    // repeat the same additions and cancel to exactly 0.
    for (std::size_t i = 0; i < whole->samples.size(); ++i) whole->samples[i] -= (*rest)[i];
    return whole;
}

// Uses the population deviation, dividing by the sample count: samples 1 and 3 give mean 2 and
// sigma 1. Empty input gives mean 0 and sigma 1, and a constant grid gets the floor of 1e-6, so
// sigma can be used as a divisor.
Statistics statistics(std::span<const float> samples) {
    if (samples.empty()) return {0, 1};
    // Summed in double, since adding many small floats to a large float total would lose their low
    // digits.
    double sum = 0;
    for (const float v : samples) sum += double(v);
    const double mean = sum / double(samples.size());
    double squares = 0;
    for (const float v : samples) squares += (double(v) - mean) * (double(v) - mean);
    const double sigma = std::sqrt(squares / double(samples.size()));
    return {float(mean), std::max(float(sigma), 1e-6f)};
}

} // namespace quib::DensityField
