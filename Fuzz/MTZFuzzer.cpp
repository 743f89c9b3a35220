// Any bytes either read as a sound MTZ header whose reflection table is all
// present, or fail with the reader's own error; what reads is taken on through
// column choice, picking, symmetry expansion and, when the expanded indices
// are small enough for a quick working grid, the transform.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <tuple>

#include "QUIBData/Files/MTZReader.hpp"
#include "QUIBData/Files/StructureFactorMap.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

// Carries one map kind from column choice to finished grid. Each stage may end the run early only
// with the error kinds named in its handler; any other kind traps, and an exception of another
// type escapes to libFuzzer.
void mapOf(const quib::MTZFile& file, const quib::MTZReflectionTable& table, quib::MapKind kind) {
    // The starting value only lets the variable outlive the try block: detect either replaces it
    // or the function returns.
    quib::ColumnPairing pairing = quib::ColumnPairing::known()[0];
    try {
        pairing = quib::MTZColumnDetector::detect(file, kind);
    } catch (const quib::MTZError& e) {
        check(e.kind == quib::MTZError::Kind::noUsablePairing || e.kind == quib::MTZError::Kind::ambiguous);
        return;
    }
    check(pairing.kind == kind);
    const auto reflections = quib::StructureFactors::reflections(table, file.columns, pairing);
    // Picking has to leave out missing and non-positive amplitudes. A NaN amplitude fails here as
    // surely as a zero one.
    for (const quib::Reflection& r : reflections)
        check(std::isfinite(r.amplitude) && r.amplitude > 0 && std::isfinite(r.phase));
    std::vector<quib::Symop> operators;
    try {
        operators = quib::StructureFactors::operators(file);
    } catch (const quib::StructureFactors::Failure& f) {
        check(f.kind == quib::StructureFactors::Failure::Kind::noSymmetry);
        return;
    }
    check(!operators.empty());

    std::set<std::tuple<int, int, int>> seen;
    std::int64_t reach = 0;
    for (const quib::Reflection& r : quib::StructureFactors::expanded(reflections, operators)) {
        // Only one of each Friedel pair may remain. With l at 0 the sign of k decides, then that
        // of h: (-1, 2, 0) passes and its mate (1, -2, 0) traps.
        check(r.l > 0 || (r.l == 0 && (r.k > 0 || (r.k == 0 && r.h >= 0))));
        // emplace reports false for an index already seen, so symmetry mates landing on one index
        // must have been merged.
        check(seen.emplace(r.h, r.k, r.l).second);
        // The range is half open, so a phase of 360 must have been wrapped to 0.
        check(r.phase >= 0 && r.phase < 360);
        // Each index is widened before abs, because the absolute value of the lowest int does not
        // fit an int.
        reach =
            std::max({reach, std::abs(std::int64_t(r.h)), std::abs(std::int64_t(r.k)), std::abs(std::int64_t(r.l))});
    }
    // A working grid of up to about 70 points along each edge keeps a run quick.
    if (reach > 32) return;
    const quib::UnitCell cell{file.cellLengths.a,    file.cellLengths.b,   file.cellLengths.c,
                              file.cellAngles.alpha, file.cellAngles.beta, file.cellAngles.gamma};
    try {
        // The transform gets the picked reflections and the operators, not the expanded list
        // checked above.
        const auto map =
            quib::StructureFactors::transform(reflections, cell, {4, 5, 6}, file.spaceGroupNumber, operators, 0);
        // The three edges differ, so swapped axes would show; together they make 120 samples.
        check(map.samples().size() == 4 * 5 * 6 && map.columns() == 4 && map.rows() == 5 && map.sections() == 6);
    } catch (const quib::StructureFactors::Failure& f) {
        using Kind = quib::StructureFactors::Failure::Kind;
        check(f.kind == Kind::noReflections || f.kind == Kind::unusableCell || f.kind == Kind::gridTooLarge);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quib::MTZFile file;
    try {
        file = quib::MTZReader::read(bytes);
    } catch (const quib::MTZError& e) {
        check(!e.description().empty());
        check(e.kind == quib::MTZError::Kind::truncated || e.kind == quib::MTZError::Kind::notAnMTZ);
        return 0;
    }
    const auto columns = std::int64_t(file.columns.size());
    check(columns >= 1 && file.reflectionCount >= 1);
    // The claimed table must fit the input before it is read: 5 columns by 10 reflections need 80
    // + 200 = 280 bytes.
    check(80 + 4 * columns * file.reflectionCount <= std::int64_t(size));
    const auto table = quib::MTZReader::reflections(bytes, columns, file.reflectionCount);
    check(table.rowCount() == file.reflectionCount && table.columnCount == columns);
    for (quib::MapKind kind : quib::MapKind::allCases()) mapOf(file, table, kind);
    return 0;
}
