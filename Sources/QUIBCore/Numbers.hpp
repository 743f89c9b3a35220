#pragma once

// Locale-free conversions between numbers and text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib::numbers {

// Locale-free conversions. The C locale, the user's locale and Qt's never
// change how a number reads or writes.

// Accepts exactly what strtod accepts in the POSIX locale, over the whole
// text: optional sign, decimal or hexadecimal float, inf/infinity/nan in any
// case. No leading or trailing white space; empty text never parses.
std::optional<double> parseDouble(std::string_view text);

// Whole decimal integer with optional sign; none on overflow or stray text.
std::optional<std::int64_t> parseInt64(std::string_view text);

// Shortest digits that read back as the same double: plain notation for
// magnitudes from 0.0001 up to 1e16, exponent form ("1e-05", "1e+16")
// outside, "nan", "inf" and "-inf" for the special values.
std::string shortest(double value);

// The same for a float: the shortest digits that read back as the same
// single-precision value, a finite whole value ending in ".0" ("-50.0", "12.5").
std::string shortestFloat(float value);

// Fixed number of decimals, rounded half away from zero on the decimal value
// printed ("2.50" for 2.5 with 2 decimals). Non-finite values as in shortest.
std::string fixed(double value, int decimals);

std::string integer(std::int64_t value);
// As printf's "%g": the given significant digits, trailing zeros dropped.
std::string general(double value, int precision = 6);

// Toward zero, saturating at the int64 limits; none for NaN.
std::optional<std::int64_t> truncatedInt64(double value);

// The value written as a whole number when it has no fractional part
// ("5", "-3", "0" for minus zero, saturating beyond int64), otherwise shortest().
std::string wholeOrShortest(double value);
// The same for a float: "90", "0" for minus zero, "12.5" in single-precision digits.
std::string wholeOrShortestFloat(float value);

// Neighbour tests on whole numbers (residue numbers, which a file may give as
// any int64) that never overflow: INT64_MAX has no successor, so nothing
// follows it, and the distance between INT64_MIN and INT64_MAX is exact.

// Whether b comes right after a (b == a + 1); never true for a = INT64_MAX.
constexpr bool consecutive(std::int64_t a, std::int64_t b) { return a < b && b - 1 == a; }

// |a - b|, exact for every pair: the widest gap, INT64_MIN to INT64_MAX, is 2^64 - 1.
constexpr std::uint64_t separation(std::int64_t a, std::int64_t b) {
    return a < b ? std::uint64_t(b) - std::uint64_t(a) : std::uint64_t(a) - std::uint64_t(b);
}

} // namespace quib::numbers
