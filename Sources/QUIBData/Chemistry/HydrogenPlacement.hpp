#pragma once

// Riding hydrogens at idealised geometry, computed beside a structure.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Bond.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Riding hydrogens at idealised geometry, computed beside a structure and
// never written into it.
struct HydrogenPlacement {
    HydrogenPlacement() = delete;

    struct Placed {
        std::int64_t parent = 0; // the heavy atom it rides on
        Vec3 position;
    };

    struct Result {
        std::vector<Placed> hydrogens;
        std::int64_t skipped = 0;    // atoms that would take one but could not be placed
        std::int64_t determined = 0; // positions that follow from the geometry
        std::int64_t rotatable = 0;  // placed at a default torsion
    };

    static constexpr std::string_view basis =
        "riding hydrogens at idealised geometry; rotatable H placed at a staggered default, not optimised \u2014 no "
        "Asn/Gln/His flips and no protonation-state decision";

    // Without bonds, the bonds are inferred. Throws NotBuiltYet until the
    // placement itself lands.
    static Result place(const Structure& structure, const std::optional<std::vector<Bond>>& bonds = std::nullopt);
};

} // namespace quib
