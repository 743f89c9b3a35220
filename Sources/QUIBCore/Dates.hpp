#pragma once

// ISO 8601 UTC timestamps and calendar days, written and read.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quib::dates {

using Clock = std::chrono::system_clock;

// "2026-12-19T03:41:39Z": UTC, whole seconds.
std::string iso8601(Clock::time_point when);
// None unless the text is exactly that form, of a real date within the
// clock's reach (the years 1678 to 2261 in full).
std::optional<Clock::time_point> parseISO8601(std::string_view text);

// "2026-12-19", the UTC calendar day.
std::string day(Clock::time_point when);
std::string today();

} // namespace quib::dates
