/*
 * Converts between clock times and fixed-width UTC text. Writing splits the time into calendar
 * fields once, for both the timestamp and the plain day; reading checks the shape, then the
 * digits, then the ranges, and builds a time only when all pass. Fractions of a second are dropped
 * on writing, so a time read back is the original rounded down to its second.
 */
#include "QUIBCore/Dates.hpp"

#include <charconv>
#include <cstdio>

namespace quib::dates {

namespace {

// The field types match the %lld and %u in the snprintf formats below, so change them together.
struct Civil {
    long long year;
    unsigned month, day, hour, minute, second;
};

Civil civil(Clock::time_point when) {
    // Floor rather than truncation keeps times before 1970 right: half a second before the epoch
    // becomes 1969-12-31T23:59:59, and the time of day is never negative.
    auto secs = std::chrono::floor<std::chrono::seconds>(when);
    auto days = std::chrono::floor<std::chrono::days>(secs);
    std::chrono::year_month_day ymd{days};
    std::chrono::hh_mm_ss hms{secs - days};
    return {int(ymd.year()),
            unsigned(ymd.month()),
            unsigned(ymd.day()),
            unsigned(hms.hours().count()),
            unsigned(hms.minutes().count()),
            unsigned(hms.seconds().count())};
}

// Digits are checked one by one because from_chars alone would accept a minus sign or stop early
// at a stray character.
bool number(std::string_view text, size_t at, size_t width, int& out) {
    if (at + width > text.size()) return false;
    for (size_t k = at; k < at + width; ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    std::from_chars(text.data() + at, text.data() + at + width, out);
    return true;
}

} // namespace

std::string iso8601(Clock::time_point when) {
    Civil c = civil(when);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buffer;
}

std::optional<Clock::time_point> parseISO8601(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ssZ exactly
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    int y, mo, d, h, mi, s;
    if (!number(text, 0, 4, y) || !number(text, 5, 2, mo) || !number(text, 8, 2, d) || !number(text, 11, 2, h) ||
        !number(text, 14, 2, mi) || !number(text, 17, 2, s))
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(mo)),
                                    std::chrono::day(unsigned(d))};
    // ok() refuses dates such as 30 February. Second 60 is let through for leap seconds and
    // carries over, so 23:59:60 becomes 00:00:00 of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    auto tp = std::chrono::sys_days(ymd) + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s);
    // The clock counts nanoseconds, which reach only about 292 years either
    // side of 1970; a time beyond them would overflow into another date.
    constexpr auto reach = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max());
    // Compared while still in whole seconds, before the conversion that could overflow; a
    // well-formed date in the year 9999 is refused here on a nanosecond clock.
    if (tp.time_since_epoch() > reach || tp.time_since_epoch() < -reach) return std::nullopt;
    return Clock::time_point(tp);
}

std::string day(Clock::time_point when) {
    Civil c = civil(when);
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", c.year, c.month, c.day);
    return buffer;
}

std::string today() { return day(Clock::now()); }

} // namespace quib::dates
