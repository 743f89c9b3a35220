/*
 * Numbers are read with from_chars and written with to_chars, which take no notice of a locale.
 * The parsers return a value only when the whole text was used, and handle by hand the signs,
 * prefixes and special spellings that from_chars treats differently. The writers send non-finite
 * values to one shared spelling and differ in how they choose notation for finite ones. The
 * whole-number writers are built on the others, picking plain integer digits or the shortest form
 * by the value. No state is shared, so calls may come in any order.
 */
#include "QUIBCore/Numbers.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quib::numbers {

namespace {

// Folds only A to Z, by arithmetic rather than tolower, which would depend on the C locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Meant for non-finite values only: a finite one would come out as "inf" or "-inf". The sign of a
// NaN is not written.
std::string special(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    // Spelled specials: strtod also takes "nan(chars)".
    if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (body.size() >= 3 && equalsIgnoringCase(body.substr(0, 3), "nan")) {
        std::string_view rest = body.substr(3);
        bool ok = rest.empty();
        // Needing both parentheses means rest holds at least two characters, so the subtraction in
        // the loop below cannot wrap.
        if (!ok && rest.front() == '(' && rest.back() == ')') {
            ok = true;
            for (char c : rest.substr(1, rest.size() - 2))
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) ok = false;
        }
        if (!ok) return std::nullopt;
        return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    }
    auto format = std::chars_format::general;
    // from_chars does not accept the "0x" prefix, so it is cut off and the format carries the base
    // instead. A bare "0x" has no digits and is refused.
    if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        body.remove_prefix(2);
        format = std::chars_format::hex;
        if (body.empty()) return std::nullopt;
    }
    // from_chars refuses a second sign and the specials here, as strtod would.
    if (body.front() == '+' || body.front() == '-') return std::nullopt;
    // Decimal text must start with a digit or a point, which keeps out words that from_chars might
    // read as special values.
    if (format == std::chars_format::general &&
        !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, format);
    // Tested before the error code because from_chars also reports where the number ended when it
    // is out of range, so stray text after an enormous number is still refused.
    if (end != body.data() + body.size()) return std::nullopt;
    // from_chars leaves value untouched when the result is out of range, so it has to be set by
    // hand here.
    if (ec == std::errc::result_out_of_range) {
        // strtod gives ±HUGE_VAL on overflow and a tiny or zero value on
        // underflow; tell the two apart by the exponent's sign.
        bool underflow = false;
        for (size_t k = 0; k < body.size(); ++k) {
            char c = body[k];
            bool expMark = format == std::chars_format::hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E');
            if (expMark) {
                underflow = k + 1 < body.size() && body[k + 1] == '-';
                break;
            }
        }
        if (!underflow) {
            // A huge mantissa without an exponent is an overflow; a long run
            // of leading zeros after the point is an underflow.
            auto point = body.find('.');
            std::string_view lead = body.substr(0, point);
            bool allZeroLead = lead.find_first_not_of('0') == std::string_view::npos;
            if (allZeroLead && point != std::string_view::npos) underflow = true;
        }
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    // The sign was removed at the start and is put back last, so "-0" reads as minus zero.
    return negative ? -value : value;
}

// from_chars reads a leading minus but not a plus, so the plus is dropped by hand first.
std::optional<std::int64_t> parseInt64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view body = text;
    // One sign at most: from_chars would read the "-5" of "+-5".
    if (body.front() == '+') body.remove_prefix(1);
    // A body shorter than the text means that a plus was dropped, and a minus after it is a second
    // sign.
    if (body.empty() || body.front() == '+' || (body.front() == '-' && body.size() < text.size())) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // Both tests are needed: "12a" gives no error but stops early, while a number beyond int64 is
    // used to its end and reports an error.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::string shortest(double value) {
    if (!std::isfinite(value)) return special(value);
    // Also catches minus zero, which to_chars would write as "-0".
    if (value == 0) return "0";
    char buffer[64];
    double magnitude = std::fabs(value);
    // The notation is fixed here because to_chars, left to itself, takes whichever is shorter.
    // Inside the range 0.0001 stays "0.0001"; just below it, 0.00001 becomes "1e-05".
    auto format = (magnitude >= 1e-4 && magnitude < 1e16) ? std::chars_format::fixed : std::chars_format::scientific;
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    (void)ec;
    return std::string(buffer, end);
}

std::string shortestFloat(float value) {
    if (!std::isfinite(value)) return special(value);
    char buffer[64];
    const float magnitude = std::fabs(value);
    // Zero is named apart because it lies below 1e-4 and would otherwise be written with an
    // exponent.
    const auto format = (magnitude == 0 || (magnitude >= 1e-4f && magnitude < 1e16f)) ? std::chars_format::fixed
                                                                                      : std::chars_format::scientific;
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    (void)ec;
    std::string out(buffer, end);
    // 5 comes out of to_chars as "5" and gets ".0"; "1e+16" already shows by its exponent that it
    // is a float and is left alone.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return special(value);
    if (decimals < 0) decimals = 0;
    // The largest double has 309 digits before the point, so with a sign and a point there is room
    // for 89 decimals at any magnitude. A longer result falls back to the shortest form.
    char buffer[400];
    // to_chars rounds the exact binary value half to even; ties in the printed
    // decimal are rare, and the exact binary value decides them, as printf does.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return shortest(value);
    std::string out(buffer, end);
    // A small negative value can round to nothing but zeros: -0.04 with one decimal gives "-0.0",
    // which loses its sign and becomes "0.0".
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string integer(std::int64_t value) {
    // The longest int64 text is 20 characters, the minimum with its sign.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

std::string general(double value, int precision) {
    if (!std::isfinite(value)) return shortest(value);
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    (void)ec;
    return std::string(buffer, end);
}

std::optional<std::int64_t> truncatedInt64(double value) {
    if (std::isnan(value)) return std::nullopt;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    // Both ends are tested before the cast, since casting a double outside int64 is undefined.
    // Within them -2.9 becomes -2.
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(value));
}

std::string wholeOrShortest(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return special(value);
    if (value != std::nearbyint(value)) return shortest(value);
    constexpr double limit = 9223372036854775808.0;
    if (std::fabs(value) >= limit) {
        // Beyond int64: plain decimal digits of the exact whole value.
        return fixed(value, 0);
    }
    // The cast turns minus zero into 0, so no "-0" is written.
    return integer(static_cast<std::int64_t>(value));
}

std::string wholeOrShortestFloat(float value) {
    // Widening a float to double is exact, so whole values can share the double's path. Fractions
    // cannot: 0.1f widened would print as 0.10000000149011612.
    if (std::isfinite(value) && value == std::nearbyint(value)) return wholeOrShortest(double(value));
    return shortestFloat(value);
}

} // namespace quib::numbers
