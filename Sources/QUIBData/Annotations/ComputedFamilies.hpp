#pragma once

// The families recognised at load from sequence, geometry or ions alone.

#include <optional>
#include <string>
#include <string_view>

namespace quib {

// The families recognised at load from the sequence, geometry or ions alone,
// without a database lookup.
struct ComputedFamilies {
    ComputedFamilies() = delete;
    static bool isComputed(const std::optional<std::string>& family);
    // How the family was found; none for a family that is not computed.
    static std::optional<std::string> provenance(std::string_view family);
};

} // namespace quib
