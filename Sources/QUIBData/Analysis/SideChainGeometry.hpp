#pragma once

// The standard amino acids' side-chain internal coordinates and the building of a side chain from them.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

// Internal coordinates of the side-chain heavy atoms of the standard amino
// acids, and the construction that builds a side chain from them onto a
// backbone. Torsions read their χ atoms from this table; mutation builds with it.
struct AminoAcidGeometry {
    AminoAcidGeometry() = delete;

    using Position = Vec3;

    // Places `name` from three atoms already known: `bond` from c, `angle`
    // b–c–name, `torsion` a–b–c–name. `chi` is k when that torsion is χk and
    // 0 when the chemistry fixes it; `n` is how many residues the row was
    // measured in.
    struct Atom {
        std::string name;
        std::string a, b, c;
        float bond = 0;    // Å
        float angle = 0;   // degrees
        float torsion = 0; // degrees; the commonest value when chi > 0
        int chi = 0;
        int n = 0;
        friend bool operator==(const Atom&, const Atom&) = default;
    };

    // Upper-case three-letter name to its rows in build order. Nineteen
    // residues: no PRO, whose ring closes on the backbone; GLY has no rows.
    static const std::map<std::string, std::vector<Atom>, std::less<>>& build();
    static const std::set<std::string, std::less<>>& notBuildable();
    static constexpr std::string_view basis =
        "sidechain built at geometry measured from the 118 committed structures (66,847 residues); the commonest "
        "rotamer in that sample, rotated about its chi bonds to avoid clashes";

    // The natural-extension reference frame construction. Coincident or
    // collinear references still give a position (from unnormalised vectors).
    static Position place(const Position& a, const Position& b, const Position& c, float bond, float angle,
                          float torsion);

    // One (name, position) per row of the residue, in row order, with `chis`
    // overriding the default χ values. None for a residue outside the table,
    // a backbone without N, CA or C, or a row whose reference atoms are missing.
    static std::optional<std::vector<std::pair<std::string, Position>>>
    sidechain(std::string_view residue, const std::map<std::string, Position, std::less<>>& backbone,
              const std::map<int, float>& chis);

    // The χ numbers of a residue, ascending; empty outside the table.
    static std::vector<int> chis(std::string_view residue);

    // A three-letter code from a code or a full name in any letter case
    // ("ser", " Ser ", "serine", "Aspartic acid"); PRO is known though
    // not buildable. None for anything else.
    static std::optional<std::string> code(std::string_view text);

    // The shared dihedral a–b–c–d (Geometry/Vec3.hpp), by the name the
    // internal coordinates use; 0 for degenerate input.
    static float torsion(const Position& a, const Position& b, const Position& c, const Position& d) {
        return dihedral(a, b, c, d);
    }
};

} // namespace quib
