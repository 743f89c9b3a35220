/*
 * Feeds extreme inputs to the MTZ reader and the structure-factor sums from one table of cases,
 * each pairing a call with the exact text it must end in. Cases that need a file build it in
 * memory with the mtz helper, while the others pass tables, reflections or grid sizes straight in.
 * The outcome helper turns a thrown error into its description and a normal return into "read", so
 * refusals and successes go through the same string comparison. The wording of the errors is
 * therefore part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QUIBData/Files/MTZReader.hpp"
#include "QUIBData/Files/StructureFactorMap.hpp"

// Counts, indices, values and grids at the ends of their ranges, through the
// MTZ reader and the structure-factor map. This executable is built with
// UndefinedBehaviorSanitizer and stops at the first undefined operation, so an
// overflow or an out-of-range conversion fails the case that reaches it; each
// case must end in the typed refusal or a map.

using namespace quib;

namespace {

const std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
const std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
const float floatMax = std::numeric_limits<float>::max();

// A file header with one 80-byte header record after a table of `values`.
std::string mtz(const std::vector<std::string>& records, const std::vector<float>& values) {
    std::string out = "MTZ ";
    // The header position is counted in 4-byte words starting at 1. With no values it is 80 / 4 +
    // 1 = 21, which is byte 80, right after the fixed block; each value moves it on by one.
    const auto location = std::uint32_t((80 + 4 * values.size()) / 4 + 1);
    out.append(reinterpret_cast<const char*>(&location), 4);
    // The explicit length keeps the two zero bytes, which a plain C string would end at.
    out += std::string("\x44\x41\0\0", 4);
    out.resize(80, '\0');
    out.append(reinterpret_cast<const char*>(values.data()), 4 * values.size());
    for (std::string r : records) {
        // Records sit back to back with no separator, so each is padded with spaces to exactly 80
        // characters; a longer one would be cut.
        r.resize(80, ' ');
        out += r;
    }
    return out;
}

// Only Error is caught. Any other exception leaves the helper and fails the whole test, so later
// cases do not run.
std::string outcome(const std::function<void()>& run) {
    try {
        run();
    } catch (const Error& e) {
        return e.description();
    }
    return "read";
}

} // namespace

TEST(StructureFactorLimits, ExtremeCountsIndicesAndGridsAreRefusedOrSummed) {
    const UnitCell cube{10, 10, 10, 90, 90, 90};
    const std::vector<Symop> p1{Symop()};
    const std::vector<MTZColumn> columns{{"H", 'H'}, {"K", 'H'}, {"L", 'H'}, {"FWT", 'F'}, {"PHWT", 'P'}};
    // Six rows of H, K, L, amplitude and phase, in the order of the columns above. The first three
    // have an H outside the 32-bit range: 2147483648 is one past the largest int.
    const MTZReflectionTable extremes{
        5, {floatMax, 0, 1, 1, 0, -floatMax, 0,        1, 1, 0, 2147483648.f, 0,        1, 1, 0, -2147483648.f, 0, 1,
            1,        0, 0, 0, 1, floatMax,  floatMax, 0, 0, 1, 1e-45f,       -floatMax}};
    struct Case {
        std::string name;
        std::function<void()> run;
        std::string outcome;
    };
    const std::vector<Case> cases{
        {"NCOL at the int64 ends",
         [] {
             // The temporary file string lives until the end of this full expression, so the view
             // stays valid during the read. The file is 80 + 2 × 80 = 240 bytes, the size the
             // message quotes.
             MTZReader::read(
                 std::string_view(mtz({"CELL 1 1 1 90 90 90", "NCOL 9223372036854775807 9223372036854775807"}, {})));
         },
         "MTZ is truncated: NCOL says 9223372036854775807×9223372036854775807 reflections, needing more than 2^63 bytes; "
         "the file is 240."},
        {"NCOL at the low end",
         [] {
             // Two negative counts multiply to a positive 2^63, one past the int64 maximum, so the
             // sign of the product alone would not expose them.
             MTZReader::read(std::string_view(mtz({"CELL 1 1 1 90 90 90", "NCOL -9223372036854775808 -1"}, {})));
         },
         "MTZ is truncated: NCOL says -9223372036854775808×-1 reflections, needing more than 2^63 bytes; the file is 240."},
        {"a reflection table at the int64 ends", [] { MTZReader::reflections(std::string(100, 'x'), i64max, i64max); },
         "MTZ is truncated: reflection table."},
        {"rows with extreme values",
         [&] {
             const auto picked = StructureFactors::reflections(extremes, columns, ColumnPairing::known()[0]);
             EXPECT_EQ(picked.size(), 3u); // -2^31 fits; F = max with a phase of max, and a tiny F, stand
             // The kept row with H = -2^31 drives the size: 2 × 2147483648 = 4294967296, and the
             // grid named in the message is the next multiple of the requested 4, 4294967300.
             StructureFactors::transform(picked, cube, {4, 4, 4}, 1, p1, -1e30f);
         },
         "holding every reflection at this sampling needs a working grid of 4294967300×4×4 points, over the limit of "
         "67108864 points; choose a coarser grid or fewer, lower-resolution reflections"},
        {"extreme amplitudes sharpened",
         [&] {
             // Nothing is checked about the sums themselves; the case passes when the call returns
             // without an Error.
             StructureFactors::directSum({{0, 0, 1, floatMax, floatMax}, {1, 0, 0, 1e-45f, 0}}, cube, {2, 2, 2}, 1, p1,
                                         -floatMax);
         },
         "read"},
        {"sampling at the int64 ends",
         [&] {
             StructureFactors::transform({{1, 0, 0, 1, 0}}, cube, {i64max, i64max, i64max}, 1, p1, 0);
         },
         "holding every reflection at this sampling needs a working grid of 9223372036854775807×9223372036854775807×"
         "9223372036854775807 points, over the limit of 67108864 points; choose a coarser grid or fewer, "
         "lower-resolution reflections"},
        {"direct sum at the int64 ends",
         [&] {
             // The true product, 2 × 9223372036854775807, does not fit in int64; the message shows
             // the term count held at the maximum instead of wrapped.
             StructureFactors::directSum({{1, 0, 0, 1, 0}}, cube, {i64max, 2, 1}, 1, p1, 0);
         },
         "this is a DIRECT summation, not an FFT: 9223372036854775807 terms exceeds the 200000000 limit and would take hours. A real "
         "dataset needs an FFT; this path is for small maps and tests."},
        {"sampling at the low end",
         [&] {
             StructureFactors::transform({{1, 0, 0, 1, 0}}, cube, {i64min, 1, 1}, 1, p1, 0);
         },
         "a map needs at least one grid point along each cell edge, not -9223372036854775808×1×1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.run), c.outcome);
    }
}
