#pragma once

// Riding hydrogens at idealised geometry, computed beside a structure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Bond.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

struct HydrogenBasisCases {
    enum Value : std::uint8_t { determined, defaultTorsion };
    static constexpr auto rawValues = std::to_array<std::string_view>({"determined", "defaultTorsion"});
};

// Riding hydrogens for the carbons, nitrogens, oxygens and sulphurs of a
// structure, from the heavy-atom geometry alone: no protonation-state
// decision, no amide or imidazole flips, rotors left at a fixed default
// torsion. The hydrogens are returned, never written into the structure.
// Pure; any thread.
struct HydrogenPlacement {
    HydrogenPlacement() = delete;

    // Why a hydrogen sits where it does.
    class Basis : public RawValueEnum<Basis, HydrogenBasisCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    struct Placed {
        std::int64_t parent = 0; // the heavy atom it rides on
        float x = 0, y = 0, z = 0;
        Basis basis = Basis::determined;
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    struct Result {
        std::vector<Placed> hydrogens; // in atom order, then in placing order
        std::vector<std::string> skipped;

        std::int64_t determined() const;
        std::int64_t rotatable() const;
    };

    static constexpr std::string_view basis =
        "riding hydrogens at idealised geometry; rotatable H placed at a staggered default, not optimised \u2014 no "
        "Asn/Gln/His flips and no protonation-state decision";

    // An oxygen whose single heavy neighbour is closer is a carbonyl or
    // carboxylate oxygen and takes no hydrogen.
    static constexpr float carbonylCutoff = 1.33f;

    // Without bonds they are inferred from the structure first. Never fails:
    // atoms without usable geometry get nothing.
    static Result place(const Structure& structure, const std::optional<BondTable>& bonds = std::nullopt);

    // X–H length in Å: C 1.09, N 1.01, O 0.96, S 1.34, anything else 1.0.
    static float bondLength(std::uint8_t z);
    // How many hydrogens an atom takes from its heavy neighbours; the measures
    // a rule needs and does not get count as the common case. A carbon with
    // two neighbours is trigonal (one H) past 115°, unless its bonds are
    // single-bond long (mean `meanBond` of 1.45 Å or more: a strained CH2 such
    // as a glycine CA); and it is trigonal at any angle when a bond to C, N or
    // O is double-bond short (`shortestBond` below 1.38 Å: the CH of a
    // five-membered aromatic ring). Without the two lengths the angle decides.
    static int expectedHydrogens(std::uint8_t z, int heavyNeighbours, std::optional<float> widestAngle,
                                 std::optional<float> pyramidality, std::optional<float> neighbourDistance,
                                 std::optional<float> shortestBond = std::nullopt,
                                 std::optional<float> meanBond = std::nullopt);
    // The largest angle in degrees between any two of the unit vectors; none
    // for fewer than two.
    static std::optional<float> widestAngleDegrees(std::span<const Vec3> directions);
    // A unit vector perpendicular to v, from a fixed reference axis.
    static Vec3 perpendicular(Vec3 v);
};

} // namespace quib
