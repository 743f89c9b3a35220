#pragma once

// A universally unique identifier: made at random, written and read in the 8-4-4-4-12 hexadecimal form.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A version 4 identifier from the system's random source.
    static UUID random();
    // The 36-character form in either case; none for any other text.
    static std::optional<UUID> parse(std::string_view text);
    // Upper-case hexadecimal, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string text() const;

    friend auto operator<=>(const UUID&, const UUID&) = default;
};

} // namespace quib
