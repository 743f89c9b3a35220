#pragma once

// The Ramachandran plot's points, the point under a click, its statement and the caption.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBData/Analysis/Ramachandran.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The Ramachandran plot's points in a unit square (phi across, psi up), the
// point under a click, the statement that selects it, and the caption.
struct RamachandranPlot {
    RamachandranPlot() = delete;

    struct Placed {
        std::int64_t residueIndex = 0;
        double x = 0; // phi, -180° at 0 and +180° at 1
        double y = 0; // psi, likewise
        RamachandranRegion region = RamachandranRegion::outlier;
        ResidueCategory category = ResidueCategory::general;
        float phi = 0; // degrees, as measured
        float psi = 0;
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    // Clamped to -180..180 first.
    static double unit(float degrees);
    static float degrees(double fromUnit);
    // One point per residue of the first model whose torsions are defined, in residue order.
    static std::vector<Placed> place(const Structure& structure);
    // The nearest point within the radius; the earlier point on a tie.
    static std::optional<Placed> hit(double x, double y, const std::vector<Placed>& points, double radius);
    static std::optional<std::string> statement(const Placed& point, const Structure& in);
    static std::vector<Placed> selected(const std::vector<Placed>& points, const std::set<std::int64_t>& residues);
    static std::string caption(const std::vector<Placed>& points, std::int64_t models);
};

} // namespace quib
