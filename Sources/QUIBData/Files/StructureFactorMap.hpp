#pragma once

// The density of a whole unit cell summed from map coefficients, by Fourier transform or directly.

#include <cstdint>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Files/MTZReader.hpp"
#include "QUIBData/Geometry/Symop.hpp"
#include "QUIBData/Geometry/UnitCell.hpp"
#include "QUIBData/Model/VolumeMap.hpp"

namespace quib {

// One map coefficient: Miller indices, amplitude and phase in degrees.
struct Reflection {
    std::int32_t h = 0, k = 0, l = 0;
    float amplitude = 0;
    float phase = 0;

    friend bool operator==(const Reflection&, const Reflection&) = default;
};

// The density of one whole unit cell from map coefficients:
// ρ(x) = 1/V Σ F(h) exp(−2πi h·x) over the whole sphere of reflections, which
// the file's unique reflections, their symmetry equivalents under the space
// group's operators and the Friedel mates of all of them make up.
//
// transform() sums with a fast Fourier transform on a working grid that holds
// every index (at least 2|h|max + 1 points along a, likewise b and c) and is a
// whole multiple of the requested grid, whose points it then reads, so a
// coarse grid neither aliases nor shifts; only the lines that hold
// coefficients and the requested sections are transformed. directSum() evaluates one cosine per
// reflection per grid point: the reference the transform is checked against,
// for small maps only.
struct StructureFactors {
    StructureFactors() = delete;

    // The most cosine terms (grid points × reflections) directSum() evaluates.
    static constexpr std::int64_t termLimit = 200'000'000;
    // The most working-grid points transform() takes on; its coefficients
    // then stay within about 512 MiB of double precision.
    static constexpr std::int64_t gridPointLimit = std::int64_t(1) << 26;

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { tooLarge, noReflections, gridTooLarge, badSampling, unusableCell, noSymmetry };

        static Failure tooLarge(std::int64_t terms, std::int64_t limit);
        static Failure noReflections();
        static Failure gridTooLarge(std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t limit);
        static Failure badSampling(std::int64_t x, std::int64_t y, std::int64_t z);
        static Failure unusableCell(const UnitCell& cell);
        static Failure noSymmetry(int spaceGroup, std::string name);

        Kind kind;
        std::int64_t terms = 0, limit = 0; // tooLarge, gridTooLarge
        std::int64_t x = 0, y = 0, z = 0;  // gridTooLarge (working grid), badSampling
        int spaceGroup = 0;                // noSymmetry
        std::string name;                  // noSymmetry

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.kind == b.kind && a.terms == b.terms && a.limit == b.limit && a.x == b.x && a.y == b.y &&
                   a.z == b.z && a.spaceGroup == b.spaceGroup && a.name == b.name;
        }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
    };

    // The usable reflections of a table, in row order: labels H, K, L and the
    // pairing's two are matched in upper case, the first column in file order
    // winning, as the detector matches them. Rows with an amplitude that is
    // not finite and positive, a phase that is not finite, or an index that is
    // not finite or outside 32 bits are skipped.
    static std::vector<Reflection> reflections(const MTZReflectionTable& from, const std::vector<MTZColumn>& columns,
                                               const ColumnPairing& pairing);

    // The operators a file's map is expanded by: those the table holds for
    // SYMINF's symbol, else the file's SYMM records, else the identity for
    // space group 1. Throws Failure::noSymmetry.
    static std::vector<Symop> operators(const MTZFile& of);

    // The reflections with every symmetry equivalent, each written once on
    // the half of the sphere with l > 0, or l = 0 and k > 0, or l = k = 0 and
    // h ≥ 0 (a Friedel mate is taken there with its phase negated). The first
    // image of an index, in the order of reflections and then of operators,
    // wins. Phases are in degrees, shifted by −360 h·t for an operator's
    // translation t and reduced to 0 up to 360. An image whose index does not
    // fit 32 bits is left out.
    static std::vector<Reflection> expanded(const std::vector<Reflection>& reflections,
                                            const std::vector<Symop>& operators);

    // The cell's map on `sampling` points along a, b and c, first sample at
    // the cell origin, samples x fastest; amplitudes scaled by
    // exp(−sharpenB · s / 4) with s = 1/d² from the cell's reciprocal metric.
    // Throws Failure: noReflections, badSampling, unusableCell, gridTooLarge.
    static VolumeMap transform(const std::vector<Reflection>& reflections, const UnitCell& cell,
                               VolumeMap::GridSampling sampling, int spaceGroup, const std::vector<Symop>& operators,
                               float sharpenB);
    // The same map summed term by term; throws tooLarge past termLimit.
    static VolumeMap directSum(const std::vector<Reflection>& reflections, const UnitCell& cell,
                               VolumeMap::GridSampling sampling, int spaceGroup, const std::vector<Symop>& operators,
                               float sharpenB);
};

} // namespace quib
