#pragma once

// The per-atom hand-off from a structure to the atom renderer, and the atom under a view ray.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "QUIBData/Model/Selection.hpp"

namespace quib {

struct Structure;

// One atom's sphere as uploaded to the GPU: one four-component vector.
struct PositionRadius {
    float x = 0, y = 0, z = 0;
    float radius = 0;
    friend bool operator==(const PositionRadius&, const PositionRadius&) = default;
};
static_assert(sizeof(PositionRadius) == 16);

// The per-atom hand-off from a structure to the atom renderer.
struct RenderAttributes {
    std::vector<PositionRadius> positionRadius;
    std::vector<std::uint8_t> colourIndex; // palette slots; all 0 until coloured
    Selection visible;
    std::optional<std::vector<float>> ramp; // one value per atom for a colour ramp

    // Waters are drawn this small unless asked for at full size.
    static constexpr float pymolNonbondedRadius = 0.25f;

    // Radii are radiusScale × the van der Waals radius. With a water radius,
    // waters (HOH, DOD, WAT) not in fullSizeWater take that radius, unscaled.
    // No visible selection means every atom.
    static RenderAttributes make(const Structure& structure, const std::optional<Selection>& visible, float radiusScale,
                                 std::optional<float> waterRadius = std::nullopt,
                                 const std::optional<Selection>& fullSizeWater = std::nullopt);
    // "B-factor" and "pLDDT" give the B-factor column, "occupancy" the occupancy
    // column; any other name, in any other case, gives none.
    static std::optional<std::vector<float>> rampValues(const Structure& structure, std::string_view name);

    std::int64_t atomCount() const { return std::int64_t(positionRadius.size()); }
    std::int64_t residentBytes() const;
};

// The atom under a view ray.
struct RayPick {
    RayPick() = delete;
    // The first atom sphere (van der Waals radius plus tolerance) the ray enters,
    // among the selected atoms when `among` is given. Hydrogens and atoms whose
    // centre lies behind the origin are passed over; on a tie the lower index
    // wins. None when nothing is hit or the direction has no length.
    static std::optional<std::int64_t> atom(const Structure& structure, std::array<float, 3> origin,
                                            std::array<float, 3> direction, const std::optional<Selection>& among,
                                            float tolerance);
};

} // namespace quib
