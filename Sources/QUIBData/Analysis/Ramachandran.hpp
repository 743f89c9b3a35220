#pragma once

// Backbone φ/ψ of every eligible residue, with its broad region and residue category.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

struct RamachandranRegionCases {
    enum Value : std::uint8_t { favoured, allowed, outlier };
    static constexpr auto rawValues = std::to_array<std::string_view>({"favoured", "allowed", "outlier"});
};

class RamachandranRegion : public RawValueEnum<RamachandranRegion, RamachandranRegionCases> {
public:
    using RawValueEnum::RawValueEnum;
};

struct ResidueCategoryCases {
    enum Value : std::uint8_t { general, glycine, proline, prePproline };
    static constexpr auto rawValues = std::to_array<std::string_view>({"general", "glycine", "proline", "pre-proline"});
};

class ResidueCategory : public RawValueEnum<ResidueCategory, ResidueCategoryCases> {
public:
    using RawValueEnum::RawValueEnum;
};

struct RamachandranPoint {
    std::int64_t residueIndex = 0; // row in Structure::residues
    float phi = 0;                 // degrees
    float psi = 0;
    RamachandranRegion region = RamachandranRegion::outlier;
    ResidueCategory category = ResidueCategory::general;
    friend bool operator==(const RamachandranPoint&, const RamachandranPoint&) = default;
};

// Backbone φ/ψ of every eligible residue, classed by broad rectangular
// regions (not smoothed contours, as `basis` says wherever a count is shown).
struct Ramachandran {
    Ramachandran() = delete;

    using Point = Vec3;

    static constexpr bool isMolProbityEquivalent = false;
    static constexpr std::string_view basis = "published broad φ/ψ regions, not MolProbity smoothed contours";

    struct Summary {
        std::int64_t total = 0;
        std::int64_t favoured = 0;
        std::int64_t allowed = 0;
        std::int64_t outliers = 0;
        std::string basis;
        double favouredFraction() const { return total == 0 ? 0 : double(favoured) / double(total); }
        double outlierFraction() const { return total == 0 ? 0 : double(outliers) / double(total); }
    };

    // One point per residue with a peptide-bonded residue on each side in its
    // chain, consecutive author numbers and a measurable backbone; residue order.
    static std::vector<RamachandranPoint> analyse(const Structure& structure);
    // An angle that is not a number is an outlier in every category.
    static RamachandranRegion classify(float phi, float psi, ResidueCategory category);
    static Summary summarise(std::span<const RamachandranPoint> points);

    // The shared dihedral and its test (Geometry/Vec3.hpp), by the names
    // the backbone measures use.
    static float dihedral(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
        return quib::dihedral(p1, p2, p3, p4);
    }
    static bool definesDihedral(const Point& p1, const Point& p2, const Point& p3, const Point& p4) {
        return quib::definesDihedral(p1, p2, p3, p4);
    }
};

} // namespace quib
