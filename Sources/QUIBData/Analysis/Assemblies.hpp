#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/NotBuiltYet.hpp"
#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// One placed copy of the structure: a biological-assembly copy or a crystal mate.
struct AssemblyInstance {
    Transform transform;
    std::vector<std::string> asymIDs; // label chain ids the copy moves
    std::string provenance;           // "identity", "assembly 1 op 2", "symop 2 + lattice (1,0,0)"

    friend bool operator==(const AssemblyInstance&, const AssemblyInstance&) = default;
};

struct AssemblyExpander {
    AssemblyExpander() = delete;
    // The copies that build the named assembly, or the default one when none is named.
    static std::vector<AssemblyInstance> instances(const Structure& structure,
                                                   const std::optional<std::string>& assembly = std::nullopt);
};

} // namespace quib
