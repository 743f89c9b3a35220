#pragma once

// Benchmark settings read from the environment.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quib::bench {

// A whole number from the environment, or `otherwise` when unset; a value
// that is not one in [low, high] stops the program with a sentence saying so.
inline std::int64_t wholeFromEnvironment(const char* name, std::int64_t otherwise, std::int64_t low,
                                         std::int64_t high) {
    const char* given = std::getenv(name);
    if (!given) return otherwise;
    const std::string_view text(given);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        std::fprintf(stderr, "%s must be a whole number from %lld to %lld, not \"%s\".\n", name, (long long)low,
                     (long long)high, given);
        std::exit(2);
    }
    return value;
}

} // namespace quib::bench
