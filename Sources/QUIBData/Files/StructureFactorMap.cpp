/*
 * Turns measured amplitudes and phases into a density map over one unit cell, either with FFTW or
 * by summing waves directly. Reflections taken from an MTZ table and the space group's operators
 * go in; forEachImage spreads each reflection over its symmetry images, and Setup checks the
 * inputs and supplies the scale, the sharpening and the map's statistics. Where several images
 * fall on one index, both sums keep the first, so duplicates are settled the same way. FFTW plans
 * are made and destroyed under one shared lock, while the transforms run outside it.
 */
#include "QUIBData/Files/StructureFactorMap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <unordered_set>

#include <fftw3.h>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Geometry/CrystalFrame.hpp"
#include "QUIBData/Geometry/SpaceGroupTable.hpp"

namespace quib {

using Failure = StructureFactors::Failure;

// When the caller's product overflowed, terms arrives as the largest 64-bit value, so the printed
// count is then a lower bound. The figures are kept as fields too, so a handler need not parse the
// text.
Failure Failure::tooLarge(std::int64_t terms, std::int64_t limit) {
    Failure f(Kind::tooLarge, "this is a DIRECT summation, not an FFT: " + numbers::integer(terms) +
                                  " terms exceeds the " + numbers::integer(limit) +
                                  " limit and would take hours. A real dataset needs an FFT; this path is for small "
                                  "maps and tests.");
    f.terms = terms;
    f.limit = limit;
    return f;
}

Failure Failure::noReflections() { return Failure(Kind::noReflections, "no reflections to transform"); }

// x, y and z are the enlarged working grid, not the sampling the caller asked for. An edge whose
// size overflowed arrives as the largest 64-bit value.
Failure Failure::gridTooLarge(std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t limit) {
    Failure f(Kind::gridTooLarge, "holding every reflection at this sampling needs a working grid of " +
                                      numbers::integer(x) + "×" + numbers::integer(y) + "×" + numbers::integer(z) +
                                      " points, over the limit of " + numbers::integer(limit) +
                                      " points; choose a coarser grid or fewer, lower-resolution reflections");
    f.x = x;
    f.y = y;
    f.z = z;
    f.limit = limit;
    return f;
}

// Here x, y and z are the sampling as requested, so they may be zero or negative.
Failure Failure::badSampling(std::int64_t x, std::int64_t y, std::int64_t z) {
    Failure f(Kind::badSampling, "a map needs at least one grid point along each cell edge, not " +
                                     numbers::integer(x) + "×" + numbers::integer(y) + "×" + numbers::integer(z));
    f.x = x;
    f.y = y;
    f.z = z;
    return f;
}

Failure Failure::unusableCell(const UnitCell& cell) {
    return Failure(Kind::unusableCell,
                   "the cell " + cell.described() + " spans no volume, so no map can be placed in it");
}

Failure Failure::noSymmetry(int spaceGroup, std::string name) {
    Failure f(Kind::noSymmetry, "the file names space group " + numbers::integer(spaceGroup) +
                                    (name.empty() ? std::string() : " (" + name + ")") +
                                    " but neither QUIB's table nor the file's SYMM records give its operators, so "
                                    "the map cannot be expanded by its symmetry");
    f.spaceGroup = spaceGroup;
    // Moved only now, because the message above still reads name.
    f.name = std::move(name);
    return f;
}

namespace {

using Index = std::array<std::int64_t, 3>;

// An operator as whole-number rows and a translation in twelfths.
struct IntegerOp {
    // Row i gives the i-th transformed coordinate, so a reflection index multiplies from the left:
    // c[j] is the sum over i of h[i]·rows[i][j].
    std::array<Index, 3> rows{};
    Index twelfths{};
};

std::vector<IntegerOp> integerOps(const std::vector<Symop>& operators) {
    std::vector<IntegerOp> out;
    for (const Symop& op : operators) {
        IntegerOp o;
        for (std::size_t i = 0; i < 3; ++i) {
            // Clamping before rounding leaves only −1, 0 or 1, so index arithmetic stays exact:
            // 0.9999 becomes 1.
            for (std::size_t j = 0; j < 3; ++j) o.rows[i][j] = std::llround(std::clamp(op.rows[i][j], -1.0, 1.0));
            o.twelfths[i] = op.translation[i].twelfths();
        }
        out.push_back(o);
    }
    // An empty list means the identity alone. Every reflection therefore has at least one image,
    // and callers need no separate path for missing symmetry.
    if (out.empty()) out.push_back(IntegerOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}});
    return out;
}

double reducedDegrees(double phase) {
    // fmod keeps the sign of its argument, so −400 gives −40 here and 320 once a turn is added.
    const double r = std::fmod(phase, 360.0);
    return r < 0 ? r + 360.0 : r;
}

// A phase just below 360 can round up to it in single precision; that is 0.
float singleDegrees(double reduced) {
    const auto f = float(reduced);
    return f < 360.f ? f : 0.f;
}

// The half of the sphere every index is written on.
bool onWrittenHalf(const Index& c) { return c[2] > 0 || (c[2] == 0 && (c[1] > 0 || (c[1] == 0 && c[0] >= 0))); }

// The amplitude is still as measured: sharpening and the division by the cell volume are applied
// later, by the two sums.
struct Image {
    Index index;
    double amplitude, phase; // degrees
};

// Every operator's image of every reflection, in that order, moved onto the
// written half: F(hR) = F(h) exp(−2πi h·t), and F(−h) is F(h)'s conjugate.
template <class Visit>
void forEachImage(const std::vector<Reflection>& reflections, const std::vector<IntegerOp>& ops, Visit&& visit) {
    for (const Reflection& r : reflections) {
        const Index h{r.h, r.k, r.l};
        for (const IntegerOp& op : ops) {
            Index c{};
            std::int64_t shift = 0;
            for (std::size_t i = 0; i < 3; ++i) {
                for (std::size_t j = 0; j < 3; ++j) c[j] += h[i] * op.rows[i][j];
                shift += h[i] * op.twelfths[i];
            }
            // One twelfth of a turn is 30 degrees, and whole turns are dropped first: a shift of
            // −7 becomes 5, or 150 degrees. For the operator −x, y+1/2, −z, index (1, 1, 2) with
            // phase 40 gives (−1, 1, −2), shift 6 and phase −140; the step below then turns that
            // into (1, −1, 2) with phase 140.
            double phase = double(r.phase) - 30.0 * double(((shift % 12) + 12) % 12);
            if (!onWrittenHalf(c)) {
                c = {-c[0], -c[1], -c[2]};
                phase = -phase;
            }
            visit(Image{c, double(r.amplitude), reducedDegrees(phase)});
        }
    }
}

struct IndexHash {
    std::size_t operator()(const Index& c) const noexcept {
        std::size_t seed = 0;
        // Multiplying before each xor makes the result depend on position, so permuted indices
        // such as (1, 2, 3) and (3, 2, 1), common among symmetry images, do not share a hash by
        // construction.
        for (std::int64_t v : c) seed = seed * 1000003u ^ std::hash<std::int64_t>()(v);
        return seed;
    }
};

// What both sums share: the checked inputs, the cell's metric and the images.
struct Setup {
    // Members are initialised in this order, so the checks behind frame throw before the operators
    // are converted or the volume is worked out.
    VolumeMap::GridSampling sampling;
    CrystalFrame frame;
    double volume = 0;
    std::vector<IntegerOp> ops;
    float sharpenB = 0;

    Setup(const std::vector<Reflection>& reflections, const UnitCell& cell, VolumeMap::GridSampling sampling,
          const std::vector<Symop>& operators, float sharpenB)
        : sampling(sampling), frame(checkedFrame(reflections, cell, sampling)), ops(integerOps(operators)),
          sharpenB(sharpenB) {
        const auto& m = frame.toCartesian;
        // The determinant of the fractional-to-Cartesian matrix is the cell's volume. Both sums
        // divide by it, and it is their only normalisation.
        volume = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }

    // Static because it runs from the initialiser list, before the object is complete. Each
    // refusal has its own Failure, and the reflections are tested first, then the sampling, then
    // the cell.
    static CrystalFrame checkedFrame(const std::vector<Reflection>& reflections, const UnitCell& cell,
                                     VolumeMap::GridSampling s) {
        if (reflections.empty()) throw Failure::noReflections();
        if (s.x < 1 || s.y < 1 || s.z < 1) throw Failure::badSampling(s.x, s.y, s.z);
        auto frame = CrystalFrame::of(cell);
        if (!frame) throw Failure::unusableCell(cell);
        return *frame;
    }

    // The amplitude after sharpening: s = |h · toFractional|² is 1/d² in any cell.
    double amplitude(const Image& image) const {
        if (sharpenB == 0) return image.amplitude;
        double s = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            double sj = 0;
            for (std::size_t i = 0; i < 3; ++i) sj += double(image.index[i]) * frame.toFractional[i][j];
            s += sj * sj;
        }
        // A positive B damps fine detail and a negative one boosts it. With B = −40 at d = 2 Å, s
        // is 0.25 and the factor is exp(2.5), about 12.2.
        return image.amplitude * std::exp(-double(sharpenB) * s / 4);
    }

    // Expects samples with x running fastest, then y, then z. The checked sampling guarantees at
    // least one sample, so the divisions by the count are defined; sigma divides by the full
    // count, not by one less.
    VolumeMap map(std::vector<float> samples, int spaceGroup) const {
        double sum = 0, low = std::numeric_limits<double>::infinity(), high = -low;
        for (float v : samples) {
            sum += v;
            low = std::min(low, double(v));
            high = std::max(high, double(v));
        }
        const double mean = sum / double(samples.size());
        double squares = 0;
        for (float v : samples) squares += (v - mean) * (v - mean);
        // Before the samples move: arguments are evaluated in no fixed order.
        const float sigma = float(std::sqrt(squares / double(samples.size())));
        const auto& c = frame.cell;
        return VolumeMap(std::move(samples), sampling.x, sampling.y, sampling.z, sampling,
                         {float(c.a), float(c.b), float(c.c)}, {float(c.alpha), float(c.beta), float(c.gamma)},
                         {0, 0, 0}, {1, 2, 3}, float(low), float(high), float(mean), sigma, spaceGroup);
    }
};

// The planner is not thread-safe; executing a plan is.
std::mutex& plannerLock() {
    // A function-local static is built once, on first use and without a race, and every Plan
    // shares it.
    static std::mutex lock;
    return lock;
}

// Memory from FFTW's allocators has to go back through fftw_free; delete or free may not match how
// it was aligned.
struct FFTWFree {
    void operator()(void* p) const { fftw_free(p); }
};

// `count` complex values, zeroed, aligned as FFTW wants them.
std::unique_ptr<fftw_complex, FFTWFree> complexBuffer(std::int64_t count) {
    std::unique_ptr<fftw_complex, FFTWFree> buffer(fftw_alloc_complex(std::size_t(count)));
    if (!buffer) throw std::bad_alloc();
    // An fftw_complex is two doubles, hence 2·count. The zeros matter, since slots that no
    // reflection fills must add nothing to the transform.
    std::fill_n(reinterpret_cast<double*>(buffer.get()), 2 * count, 0.0);
    return buffer;
}

// A plan made and destroyed under the planner's lock, run as often as wanted
// on the arrays it was made for.
class Plan {
public:
    // Runs make while holding the lock. If it yields no plan the constructor throws, so the
    // destructor never meets a null one. The plan keeps the raw addresses of its arrays, so those
    // buffers must stay alive for as long as it is run.
    template <class Make>
    explicit Plan(Make&& make) {
        const std::lock_guard<std::mutex> hold(plannerLock());
        plan_ = make();
        if (!plan_) throw std::bad_alloc();
    }
    ~Plan() {
        const std::lock_guard<std::mutex> hold(plannerLock());
        fftw_destroy_plan(plan_);
    }
    // A copy would destroy the same plan twice. Functions can still return a Plan by value,
    // because the returned temporary is built directly in its destination.
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    void run() const { fftw_execute(plan_); }

private:
    fftw_plan plan_ = nullptr;
};

// `count` contiguous lines of `length` values, each to be replaced by its
// backward transform, Σ_k c[k] exp(+2πi k·j / length).
Plan backwardLines(fftw_complex* lines, std::int64_t length, std::int64_t count) {
    return Plan([&] {
        const int n = int(length);
        // Input and output are the same array, with stride 1 and distance n for lines packed end
        // to end. FFTW_ESTIMATE leaves the array untouched while planning, which transform depends
        // on: it fills its coefficients before this plan is made, and a measuring planner would
        // overwrite them.
        return fftw_plan_many_dft(1, &n, int(count), lines, nullptr, 1, n, lines, nullptr, 1, n, FFTW_BACKWARD,
                                  FFTW_ESTIMATE);
    });
}

// The smallest whole multiple of n that is at least 2·reach + 1, or none past 64 bits.
std::optional<std::int64_t> workingSize(std::int64_t n, std::int64_t reach) {
    // Indices from −reach to reach each need a slot of their own. Keeping to a multiple of n makes
    // every requested point a working point as well: n = 10 with reach 7 needs 15, and (15 + 9) /
    // 10 = 2 gives 20.
    const std::int64_t need = 2 * reach + 1;
    if (n >= need) return n;
    std::int64_t size = 0;
    if (__builtin_mul_overflow(n, (need + n - 1) / n, &size)) return std::nullopt;
    return size;
}

} // namespace

std::vector<Reflection> StructureFactors::reflections(const MTZReflectionTable& from,
                                                      const std::vector<MTZColumn>& columns,
                                                      const ColumnPairing& pairing) {
    // Labels match without regard to case, and the first matching column wins.
    const auto position = [&](const std::string& label) -> std::optional<std::size_t> {
        const std::string wanted = text::uppercased(label);
        for (std::size_t k = 0; k < columns.size(); ++k)
            if (text::uppercased(columns[k].label) == wanted) return k;
        return std::nullopt;
    };
    const std::array<std::optional<std::size_t>, 5> at{position("H"), position("K"), position("L"),
                                                       position(pairing.amplitude), position(pairing.phase)};
    std::size_t last = 0;
    for (const auto& p : at) {
        // A missing column gives an empty list rather than an error here; either sum then refuses
        // it as noReflections.
        if (!p) return {};
        last = std::max(last, *p);
    }
    // The column list is passed separately from the table, so the highest position is checked
    // against the row width before any row is indexed.
    if (std::int64_t(last) >= from.columnCount) return {};

    const auto index = [](float v) -> std::optional<std::int32_t> {
        if (!std::isfinite(v)) return std::nullopt;
        const double t = std::trunc(double(v));
        // Tested before the cast, because converting an out-of-range floating value to an integer
        // is undefined.
        if (t < double(INT32_MIN) || t > double(INT32_MAX)) return std::nullopt;
        return std::int32_t(t);
    };
    std::vector<Reflection> out;
    for (std::int64_t r = 0; r < from.rowCount(); ++r) {
        const auto row = from.row(r);
        const float amplitude = row[*at[3]], phase = row[*at[4]];
        // Unmeasured entries, which MTZ files commonly store as NaN, are dropped here along with
        // zero and negative amplitudes.
        if (!std::isfinite(amplitude) || !(amplitude > 0) || !std::isfinite(phase)) continue;
        const auto h = index(row[*at[0]]), k = index(row[*at[1]]), l = index(row[*at[2]]);
        if (!h || !k || !l) continue;
        out.push_back({*h, *k, *l, amplitude, phase});
    }
    return out;
}

// Tries the table by space group name, then the file's own operators, then the identity for group
// 1. Any other group throws, since a map built without its symmetry would be incomplete. Only the
// file's operators are parsed inside the try, so one bad record discards that whole list.
std::vector<Symop> StructureFactors::operators(const MTZFile& of) {
    if (!of.spaceGroupName.empty())
        if (auto triplets = SpaceGroupTable::triplets(of.spaceGroupName)) {
            std::vector<Symop> ops;
            for (std::string_view t : *triplets) ops.push_back(Symop::parse(t));
            return ops;
        }
    if (!of.symmetryOperators.empty()) {
        try {
            std::vector<Symop> ops;
            for (const std::string& t : of.symmetryOperators) ops.push_back(Symop::parse(text::lowercased(t)));
            return ops;
        } catch (const SymopError&) {
            // An unreadable record leaves the operators unknown, as if there were none.
        }
    }
    if (of.spaceGroupNumber == 1) return {Symop()};
    throw Failure::noSymmetry(of.spaceGroupNumber, of.spaceGroupName);
}

std::vector<Reflection> StructureFactors::expanded(const std::vector<Reflection>& reflections,
                                                   const std::vector<Symop>& operators) {
    std::vector<Reflection> out;
    std::unordered_set<Index, IndexHash> seen;
    forEachImage(reflections, integerOps(operators), [&](const Image& image) {
        const Index& c = image.index;
        // An image index adds up to three 32-bit values and may no longer fit in a Reflection, so
        // such an image is dropped instead of being narrowed.
        for (std::int64_t v : c)
            if (v < INT32_MIN || v > INT32_MAX) return;
        // Operators often map a reflection onto an index already listed, as do inputs that are
        // symmetry mates of each other. Adding both would count the wave twice.
        if (seen.insert(c).second)
            out.push_back({std::int32_t(c[0]), std::int32_t(c[1]), std::int32_t(c[2]), float(image.amplitude),
                           singleDegrees(image.phase)});
    });
    return out;
}

VolumeMap StructureFactors::transform(const std::vector<Reflection>& reflections, const UnitCell& cell,
                                      VolumeMap::GridSampling sampling, int spaceGroup,
                                      const std::vector<Symop>& operators, float sharpenB) {
    const Setup setup(reflections, cell, sampling, operators, sharpenB);

    // The working grid: every index fits without wrapping onto another.
    Index reach{};
    // The reach is taken over the images, not the input, because symmetry can move a large index
    // to another axis: a cyclic permutation sends (9, 0, 0) to (0, 9, 0).
    forEachImage(reflections, setup.ops, [&](const Image& image) {
        for (std::size_t a = 0; a < 3; ++a) reach[a] = std::max(reach[a], std::abs(image.index[a]));
    });
    const auto nx = workingSize(sampling.x, reach[0]), ny = workingSize(sampling.y, reach[1]),
               nz = workingSize(sampling.z, reach[2]);
    const auto saturated = [](std::optional<std::int64_t> n) { return n.value_or(INT64_MAX); };
    std::int64_t points = 0;
    // The order of the tests matters: the sizes are dereferenced only once all three are known to
    // exist, and points is compared with the limit only after neither product overflowed.
    if (!nx || !ny || !nz || __builtin_mul_overflow(*nx, *ny, &points) ||
        __builtin_mul_overflow(points, *nz, &points) || points > gridPointLimit)
        throw Failure::gridTooLarge(saturated(nx), saturated(ny), saturated(nz), gridPointLimit);
    const auto Nx = *nx, Ny = *ny, Nz = *nz;
    // mx, my and mz are the working steps between neighbouring requested points, exact because
    // each working size is a multiple of the sampling.
    const std::int64_t halfX = Nx / 2 + 1, mx = Nx / sampling.x, my = Ny / sampling.y, mz = Nz / sampling.z;

    // ρ(x) = Σ C[k] exp(+2πi k·x / N) with C at k ≡ −h holding F(h)/V; only
    // the half kx = 0 ... Nx/2 is kept, as ρ is real. Coefficients lie only
    // in kx ≤ reach along a and in the 2·reach + 1 rows k ≡ −reach ... reach
    // along b, so the transform runs along c over those lines only, then,
    // one requested section at a time, along b and along a: every requested
    // sample is made, and no other point of the working grid's sections.
    const std::int64_t usedX = reach[0] + 1, rowsY = 2 * reach[1] + 1;
    // Packs the used rows together, negative ones last. With reach 3 and Ny = 20 there are 7 rows:
    // ky = 19, meaning −1, goes to row 6, and kyOf(6) leads back to 19.
    const auto rowOf = [&](std::int64_t ky) { return ky <= reach[1] ? ky : ky - (Ny - rowsY); };
    const auto kyOf = [&](std::int64_t row) { return row <= reach[1] ? row : row + (Ny - rowsY); };

    // Of an index and its mate, whichever lands on the half grid is written;
    // both do on the plane kx = 0. The first image of an index keeps its slot.
    const auto lines = complexBuffer(usedX * rowsY * Nz);
    // Marks filled slots explicitly, as a coefficient may itself be zero.
    std::vector<bool> written(std::size_t(usedX * rowsY * Nz), false);
    const auto wrap = [](std::int64_t v, std::int64_t n) { return ((v % n) + n) % n; };
    forEachImage(reflections, setup.ops, [&](const Image& image) {
        const double f = setup.amplitude(image) / setup.volume, phi = image.phase * (std::numbers::pi / 180.0);
        // F(000) is its own mate and must be real, so its imaginary part is forced to zero; a
        // phase of 180 still makes it negative.
        const double re = f * std::cos(phi), im = image.index == Index{0, 0, 0} ? 0 : f * std::sin(phi);
        for (const std::int64_t sign : {1, -1}) { // the index itself, then its mate −h
            // With Nx at least 2·reach + 1, just one of an index and its mate passes the next test
            // when h is not 0. For h = 2 and Nx = 5, halfX is 3: the index lands on kx = 3 and is
            // skipped, its mate on kx = 2 and is kept. A kept kx thus never exceeds reach, which
            // bounds the slot below.
            const std::int64_t kx = wrap(-sign * image.index[0], Nx);
            if (kx >= halfX) continue;
            const std::int64_t ky = wrap(-sign * image.index[1], Ny), kz = wrap(-sign * image.index[2], Nz);
            // kz varies fastest, so each line along c is contiguous, as backwardLines requires.
            const auto slot = std::size_t((kx * rowsY + rowOf(ky)) * Nz + kz);
            if (written[slot]) continue;
            written[slot] = true;
            lines.get()[slot][0] = re;
            // The mate −h carries the conjugate, hence the sign on the imaginary part.
            lines.get()[slot][1] = double(sign) * im;
        }
    });
    // Done once, in place, for all sections; from here on the last position in lines is z on the
    // working grid rather than kz.
    backwardLines(lines.get(), Nz, usedX * rowsY).run();

    // These three buffers hold a single section and are reused for each, which keeps memory well
    // below that of the full working grid. They are declared before the plans that point into
    // them, so they are also released after them.
    const auto planes = complexBuffer(usedX * Ny);
    const auto rows = complexBuffer(sampling.y * halfX);
    const std::unique_ptr<double, FFTWFree> real(fftw_alloc_real(std::size_t(sampling.y * Nx)));
    if (!real) throw std::bad_alloc();
    const Plan alongB = backwardLines(planes.get(), Ny, usedX);
    const Plan alongA([&] {
        const int n = int(Nx);
        // A complex-to-real transform reads only the halfX non-negative frequencies and infers the
        // rest by conjugation, giving Nx real values per row.
        return fftw_plan_many_dft_c2r(1, &n, int(sampling.y), rows.get(), nullptr, 1, int(halfX), real.get(), nullptr,
                                      1, n, FFTW_ESTIMATE);
    });
    std::vector<float> samples(std::size_t(sampling.x * sampling.y * sampling.z));
    const auto copy = [](const fftw_complex& from, fftw_complex& to) { to[0] = from[0], to[1] = from[1]; };
    for (std::int64_t z = 0; z < sampling.z; ++z) {
        // The previous section was transformed in place, so every entry must be cleared, including
        // the rows between the positive and negative ky that the copy below skips.
        std::fill_n(reinterpret_cast<double*>(planes.get()), 2 * usedX * Ny, 0.0);
        // Takes position z·mz of each line and puts its row back at its true ky. With sampling.z =
        // 10 and Nz = 20, section 3 reads position 6, and both are 0.3 of the edge.
        for (std::int64_t ix = 0; ix < usedX; ++ix)
            for (std::int64_t iy = 0; iy < rowsY; ++iy)
                copy(lines.get()[(ix * rowsY + iy) * Nz + z * mz], planes.get()[ix * Ny + kyOf(iy)]);
        alongB.run();
        // Complex-to-real transforms may destroy their input, and the columns from usedX up to
        // halfX are not copied below, so the rows are cleared each time.
        std::fill_n(reinterpret_cast<double*>(rows.get()), 2 * sampling.y * halfX, 0.0);
        for (std::int64_t y = 0; y < sampling.y; ++y)
            for (std::int64_t ix = 0; ix < usedX; ++ix)
                copy(planes.get()[ix * Ny + y * my], rows.get()[y * halfX + ix]);
        alongA.run();
        // Sections are stored one after another with x fastest, the order directSum fills as well.
        float* section = samples.data() + z * sampling.y * sampling.x;
        for (std::int64_t y = 0; y < sampling.y; ++y)
            for (std::int64_t x = 0; x < sampling.x; ++x)
                section[y * sampling.x + x] = float(real.get()[y * Nx + x * mx]);
    }
    return setup.map(std::move(samples), spaceGroup);
}

VolumeMap StructureFactors::directSum(const std::vector<Reflection>& reflections, const UnitCell& cell,
                                      VolumeMap::GridSampling sampling, int spaceGroup,
                                      const std::vector<Symop>& operators, float sharpenB) {
    const Setup setup(reflections, cell, sampling, operators, sharpenB);
    const auto all = expanded(reflections, operators);
    std::int64_t terms = 0;
    // Counts grid points times expanded reflections, the cosines the loops below would evaluate.
    // An overflow becomes the largest value, so it fails the limit test instead of wrapping to a
    // small number.
    if (__builtin_mul_overflow(sampling.x, sampling.y, &terms) || __builtin_mul_overflow(terms, sampling.z, &terms) ||
        __builtin_mul_overflow(terms, std::int64_t(all.size()), &terms))
        terms = std::numeric_limits<std::int64_t>::max();
    if (terms > termLimit) throw Failure::tooLarge(terms, termLimit);
    // The input was not empty, so this happens only when expanded dropped every image for leaving
    // the 32-bit range.
    if (all.empty()) throw Failure::noReflections();

    // h, k, l, weighted amplitude and phase in radians, packed for the inner loop.
    std::vector<std::array<double, 5>> terms5;
    for (const Reflection& r : all) {
        const Image image{{r.h, r.k, r.l}, r.amplitude, r.phase};
        // expanded lists each pair h and −h once, and the two waves are conjugates, so together
        // they give 2·|F|·cos(2πh·x − φ). F(000) has no separate mate and counts once.
        const double weight = (r.h == 0 && r.k == 0 && r.l == 0) ? 1 : 2; // a mate for all but F(000)
        terms5.push_back({double(r.h), double(r.k), double(r.l), weight * setup.amplitude(image) / setup.volume,
                          r.phase * (std::numbers::pi / 180.0)});
    }
    std::vector<float> samples(std::size_t(sampling.x * sampling.y * sampling.z), 0.f);
    std::size_t out = 0;
    for (std::int64_t z = 0; z < sampling.z; ++z)
        for (std::int64_t y = 0; y < sampling.y; ++y)
            for (std::int64_t x = 0; x < sampling.x; ++x) {
                // Points sit at x / sampling.x, so the far cell edge, which repeats 0, is not
                // sampled.
                const double u = double(x) / double(sampling.x), v = double(y) / double(sampling.y),
                             w = double(z) / double(sampling.z);
                double rho = 0;
                for (const auto& t : terms5)
                    rho += t[3] * std::cos(2 * std::numbers::pi * (t[0] * u + t[1] * v + t[2] * w) - t[4]);
                samples[out++] = float(rho);
            }
    return setup.map(std::move(samples), spaceGroup);
}

} // namespace quib
