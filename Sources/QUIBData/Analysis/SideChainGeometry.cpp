/*
 * Builds side-chain atoms from backbone positions by internal coordinates, and resolves residue
 * names to three-letter codes. A static table gives each residue an ordered list of atoms, each
 * described by a bond length, an angle and a torsion relative to three atoms already known. The
 * sidechain method walks that list, lets the caller's chi angles replace the tabulated torsions,
 * and feeds each new position back in as a reference for later atoms. The lookups by residue share
 * the same table, whose keys are upper case. It is built on first use and never changes
 * afterwards.
 */
#include "QUIBData/Analysis/SideChainGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

using Position = AminoAcidGeometry::Position;

// Unit length when the vector has a length; a zero vector is left as it is.
Position normalisedIfNonZero(const Position& p) {
    // The negated test also returns a vector with a NaN length unchanged.
    const float length = norm(p);
    if (!(length > 0)) return p;
    return p / length;
}

// Keys must be lower case, because code lowercases its input before looking here. Two acids are
// listed under both of their usual names.
const std::map<std::string, std::string, std::less<>>& fullNames() {
    static const std::map<std::string, std::string, std::less<>> names{
        {"alanine", "ALA"},       {"arginine", "ARG"}, {"asparagine", "ASN"}, {"aspartate", "ASP"},
        {"aspartic acid", "ASP"}, {"cysteine", "CYS"}, {"glutamine", "GLN"},  {"glutamate", "GLU"},
        {"glutamic acid", "GLU"}, {"glycine", "GLY"},  {"histidine", "HIS"},  {"isoleucine", "ILE"},
        {"leucine", "LEU"},       {"lysine", "LYS"},   {"methionine", "MET"}, {"phenylalanine", "PHE"},
        {"proline", "PRO"},       {"serine", "SER"},   {"threonine", "THR"},  {"tryptophan", "TRP"},
        {"tyrosine", "TYR"},      {"valine", "VAL"},
    };
    return names;
}

} // namespace

// Each row holds the atom's name, its reference atoms a, b and c, the bond length from c in Å, the
// angle at c and the torsion about b–c in degrees, then the chi number. Chi 0 marks a torsion the
// caller cannot set. Row order matters: a reference must be a backbone atom or an earlier row, or
// sidechain gives up on the residue.
const std::map<std::string, std::vector<AminoAcidGeometry::Atom>, std::less<>>& AminoAcidGeometry::build() {
    // Second branches hang on the first one: CD2 of LEU takes its torsion from CD1, so setting chi
    // 2 turns both and keeps the angle between them. A new branched residue should follow the same
    // pattern, with a chi number on one row only.
    static const std::map<std::string, std::vector<Atom>, std::less<>> table{
        {"ALA",
         {
             {"CB", "C", "N", "CA", 1.522f, 110.1f, -122.2f, 0, 5457},
         }},
        {"ARG",
         {
             {"CB", "C", "N", "CA", 1.529f, 110.5f, -122.2f, 0, 2767},
             {"CG", "N", "CA", "CB", 1.52f, 113.9f, -65.1f, 1, 2703},
             {"CD", "CA", "CB", "CG", 1.519f, 111.6f, 175.5f, 2, 2696},
             {"NE", "CB", "CG", "CD", 1.462f, 111.8f, -175.7f, 3, 2694},
             {"CZ", "CG", "CD", "NE", 1.335f, 124.2f, -175.8f, 4, 2691},
             {"NH1", "CD", "NE", "CZ", 1.33f, 120.8f, -0.1f, 0, 2691},
             {"NH2", "NH1", "NE", "CZ", 1.328f, 119.7f, 180.f, 0, 2691},
         }},
        {"ASN",
         {
             {"CB", "C", "N", "CA", 1.529f, 110.5f, -122.6f, 0, 2883},
             {"CG", "N", "CA", "CB", 1.517f, 112.6f, -65.3f, 1, 2868},
             {"OD1", "CA", "CB", "CG", 1.238f, 120.9f, -24.6f, 2, 2867},
             {"ND2", "OD1", "CB", "CG", 1.326f, 116.7f, -179.8f, 0, 2867},
         }},
        {"ASP",
         {
             {"CB", "C", "N", "CA", 1.532f, 110.4f, -122.3f, 0, 3328},
             {"CG", "N", "CA", "CB", 1.52f, 113.f, -65.3f, 1, 3299},
             {"OD1", "CA", "CB", "CG", 1.249f, 119.f, -15.4f, 2, 3298},
             {"OD2", "OD1", "CB", "CG", 1.25f, 118.2f, 179.9f, 0, 3298},
         }},
        {"CYS",
         {
             {"CB", "C", "N", "CA", 1.529f, 110.1f, -121.9f, 0, 1129},
             {"SG", "N", "CA", "CB", 1.81f, 113.6f, -65.f, 1, 1127},
         }},
        {"GLN",
         {
             {"CB", "C", "N", "CA", 1.528f, 110.4f, -122.2f, 0, 2404},
             {"CG", "N", "CA", "CB", 1.519f, 113.7f, -65.2f, 1, 2382},
             {"CD", "CA", "CB", "CG", 1.518f, 112.4f, 175.3f, 2, 2380},
             {"OE1", "CB", "CG", "CD", 1.233f, 120.9f, 55.2f, 3, 2379},
             {"NE2", "OE1", "CG", "CD", 1.326f, 116.9f, -180.f, 0, 2379},
         }},
        {"GLU",
         {
             {"CB", "C", "N", "CA", 1.529f, 110.4f, -122.1f, 0, 3975},
             {"CG", "N", "CA", "CB", 1.523f, 114.f, -64.9f, 1, 3898},
             {"CD", "CA", "CB", "CG", 1.522f, 113.f, -175.4f, 2, 3888},
             {"OE1", "CB", "CG", "CD", 1.249f, 118.7f, -4.4f, 3, 3888},
             {"OE2", "OE1", "CG", "CD", 1.25f, 118.f, -179.8f, 0, 3888},
         }},
        {"HIS",
         {
             {"CB", "C", "N", "CA", 1.532f, 110.4f, -122.1f, 0, 1442},
             {"CG", "N", "CA", "CB", 1.501f, 113.3f, -65.2f, 1, 1437},
             {"ND1", "CA", "CB", "CG", 1.381f, 122.8f, 84.9f, 2, 1437},
             {"CD2", "ND1", "CB", "CG", 1.361f, 130.3f, 179.9f, 0, 1437},
             {"CE1", "CB", "CG", "ND1", 1.332f, 108.4f, 180.f, 0, 1437},
             {"NE2", "CG", "ND1", "CE1", 1.326f, 108.9f, -0.1f, 0, 1437},
         }},
        {"ILE",
         {
             {"CB", "C", "N", "CA", 1.543f, 111.f, -122.3f, 0, 4134},
             {"CG1", "N", "CA", "CB", 1.531f, 110.2f, -64.6f, 1, 4121},
             {"CG2", "CG1", "CA", "CB", 1.527f, 110.5f, -122.3f, 0, 4121},
             {"CD1", "CA", "CB", "CG1", 1.521f, 113.3f, 174.9f, 2, 4121},
         }},
        {"LEU",
         {
             {"CB", "C", "N", "CA", 1.53f, 110.1f, -122.f, 0, 6098},
             {"CG", "N", "CA", "CB", 1.528f, 116.4f, -65.f, 1, 6075},
             {"CD1", "CA", "CB", "CG", 1.521f, 110.3f, 175.1f, 2, 6073},
             {"CD2", "CD1", "CB", "CG", 1.521f, 110.2f, 122.2f, 0, 6073},
         }},
        {"LYS",
         {
             {"CB", "C", "N", "CA", 1.53f, 110.4f, -122.1f, 0, 4125},
             {"CG", "N", "CA", "CB", 1.522f, 113.9f, -65.f, 1, 4026},
             {"CD", "CA", "CB", "CG", 1.527f, 111.5f, -175.7f, 2, 4016},
             {"CE", "CB", "CG", "CD", 1.529f, 111.6f, 175.7f, 3, 4010},
             {"NZ", "CG", "CD", "CE", 1.493f, 111.7f, 176.4f, 4, 4006},
         }},
        {"MET",
         {
             {"CB", "C", "N", "CA", 1.527f, 110.4f, -122.1f, 0, 1543},
             {"CG", "N", "CA", "CB", 1.516f, 113.4f, -65.1f, 1, 1528},
             {"SD", "CA", "CB", "CG", 1.802f, 112.f, -175.3f, 2, 1528},
             {"CE", "CB", "CG", "SD", 1.789f, 100.8f, -64.7f, 3, 1527},
         }},
        {"PHE",
         {
             {"CB", "C", "N", "CA", 1.53f, 110.3f, -122.1f, 0, 2593},
             {"CG", "N", "CA", "CB", 1.506f, 113.5f, -64.7f, 1, 2578},
             {"CD1", "CA", "CB", "CG", 1.389f, 120.5f, 85.1f, 2, 2578},
             {"CD2", "CD1", "CB", "CG", 1.388f, 120.4f, -179.8f, 0, 2578},
             {"CE1", "CB", "CG", "CD1", 1.392f, 120.6f, -179.8f, 0, 2578},
             {"CE2", "CB", "CG", "CD2", 1.392f, 120.6f, 179.8f, 0, 2578},
             {"CZ", "CG", "CD1", "CE1", 1.386f, 119.9f, 0.f, 0, 2578},
         }},
        {"SER",
         {
             {"CB", "C", "N", "CA", 1.528f, 110.3f, -122.1f, 0, 4228},
             {"OG", "N", "CA", "CB", 1.417f, 110.6f, 64.8f, 1, 4211},
         }},
        {"THR",
         {
             {"CB", "C", "N", "CA", 1.543f, 110.8f, -121.8f, 0, 4080},
             {"OG1", "N", "CA", "CB", 1.431f, 108.9f, -55.7f, 1, 4069},
             {"CG2", "OG1", "CA", "CB", 1.521f, 111.2f, -120.6f, 0, 4069},
         }},
        {"TRP",
         {
             {"CB", "C", "N", "CA", 1.53f, 110.5f, -122.8f, 0, 1000},
             {"CG", "N", "CA", "CB", 1.499f, 113.8f, -64.7f, 1, 999},
             {"CD1", "CA", "CB", "CG", 1.364f, 126.6f, 94.5f, 2, 999},
             {"CD2", "CD1", "CB", "CG", 1.427f, 126.5f, -180.f, 0, 999},
             {"NE1", "CB", "CG", "CD1", 1.372f, 109.7f, 180.f, 0, 999},
             {"CE2", "CG", "CD1", "NE1", 1.363f, 109.f, 0.f, 0, 999},
             {"CE3", "CB", "CG", "CD2", 1.399f, 134.1f, 0.f, 0, 999},
             {"CZ2", "CD1", "NE1", "CE2", 1.396f, 130.f, -180.f, 0, 999},
             {"CZ3", "CG", "CD2", "CE3", 1.392f, 118.5f, -179.9f, 0, 999},
             {"CH2", "CD2", "CE3", "CZ3", 1.4f, 121.1f, 0.f, 0, 999},
         }},
        {"TYR",
         {
             {"CB", "C", "N", "CA", 1.531f, 110.4f, -122.f, 0, 2216},
             {"CG", "N", "CA", "CB", 1.512f, 113.4f, -65.f, 1, 2213},
             {"CD1", "CA", "CB", "CG", 1.393f, 120.7f, 84.5f, 2, 2213},
             {"CD2", "CD1", "CB", "CG", 1.392f, 120.6f, 180.f, 0, 2213},
             {"CE1", "CB", "CG", "CD1", 1.391f, 120.9f, 180.f, 0, 2213},
             {"CE2", "CB", "CG", "CD2", 1.391f, 120.8f, -179.9f, 0, 2213},
             {"CZ", "CG", "CD1", "CE1", 1.386f, 119.6f, 0.f, 0, 2213},
             {"OH", "CD1", "CE1", "CZ", 1.376f, 119.8f, -180.f, 0, 2213},
         }},
        {"VAL",
         {
             {"CB", "C", "N", "CA", 1.542f, 111.f, -122.4f, 0, 5388},
             {"CG1", "N", "CA", "CB", 1.522f, 110.7f, 175.4f, 1, 5383},
             {"CG2", "CG1", "CA", "CB", 1.521f, 110.4f, 122.6f, 0, 5383},
         }},
        {"GLY", {}},
    };
    // Glycine is present with no rows, so it counts as a known residue with nothing to place.
    return table;
}

// Proline has no rows in the table, so sidechain returns none for it, unlike glycine, which yields
// an empty list.
const std::set<std::string, std::less<>>& AminoAcidGeometry::notBuildable() {
    static const std::set<std::string, std::less<>> names{"PRO"};
    return names;
}

// Places the atom bonded to c, given the angle b–c–new and the torsion a–b–c–new in degrees. With
// a at (0, 1, 0), b at the origin, c at (1, 0, 0), bond 1.5 and angle 90, torsion 0 gives (1, 1.5,
// 0), on the same side as a, and torsion 180 gives (1, -1.5, 0).
Position AminoAcidGeometry::place(const Position& a, const Position& b, const Position& c, float bond, float angle,
                                  float torsion) {
    const Position g = normalisedIfNonZero(c - b);
    // The normal of the plane through a, b and c. If the cross product is exactly zero, because
    // the points lie on one line, n and m are both zero and the result falls on the line through b
    // and c instead of becoming NaN.
    const Position n = normalisedIfNonZero(cross(b - a, g));
    // Already of unit length, being the product of two perpendicular unit vectors; it lies in the
    // plane and points to the side of a.
    const Position m = cross(n, g);
    const float theta = toRadians(angle);
    const float tau = toRadians(torsion);
    // Negative for angles above 90 degrees, so subtracting it below moves the atom past c and away
    // from b: bond 1.53 at 110.1 degrees goes about 0.53 Å further on.
    const float along = bond * std::cos(theta);
    const float acrossM = bond * std::sin(theta) * std::cos(tau);
    const float acrossN = bond * std::sin(theta) * std::sin(tau);
    return c - along * g + acrossM * m + acrossN * n;
}

// Returns only the side-chain atoms, in table order. None means an unknown residue, a missing
// backbone atom or a reference that could not be found; no partial side chain is ever returned.
std::optional<std::vector<std::pair<std::string, Position>>>
AminoAcidGeometry::sidechain(std::string_view residue, const std::map<std::string, Position, std::less<>>& backbone,
                             const std::map<int, float>& chis) {
    const auto& table = build();
    // Case is ignored, but blanks are not trimmed and full names are not accepted here; code does
    // both beforehand.
    const auto rows = table.find(text::uppercased(residue));
    if (rows == table.end()) return std::nullopt;
    // Checked ahead of the rows, so even glycine needs all three atoms.
    for (const char* required : {"N", "CA", "C"})
        if (!backbone.contains(std::string_view(required))) return std::nullopt;

    // A working copy that grows with each placed atom, leaving the caller's map untouched.
    std::map<std::string, Position, std::less<>> known = backbone;
    std::vector<std::pair<std::string, Position>> placed;
    placed.reserve(rows->second.size());
    for (const Atom& row : rows->second) {
        const auto a = known.find(row.a), b = known.find(row.b), c = known.find(row.c);
        if (a == known.end() || b == known.end() || c == known.end()) return std::nullopt;
        // With only chi 1 given as 180 for LYS, CG uses 180 instead of -65 while CD, CE and NZ
        // keep their tabulated torsions. The later atoms still move, since they are built on CG.
        float torsion = row.torsion;
        // Rows with chi 0 skip the lookup, so an entry under key 0 in the caller's map has no
        // effect.
        if (row.chi >= 1)
            if (const auto chosen = chis.find(row.chi); chosen != chis.end()) torsion = chosen->second;
        const Position p = place(a->second, b->second, c->second, row.bond, row.angle, torsion);
        // Replaces any position the caller supplied under this name, so a CB passed in with the
        // backbone does not influence the atoms built after it.
        known.insert_or_assign(row.name, p);
        placed.emplace_back(row.name, p);
    }
    return placed;
}

// The chi numbers that sidechain will honour for a residue: 1 to 4 for ARG, 1 for SER. ALA and GLY
// give an empty list, and so do PRO and unknown names, so an empty result does not tell whether
// the residue can be built.
std::vector<int> AminoAcidGeometry::chis(std::string_view residue) {
    std::vector<int> out;
    const auto& table = build();
    const auto rows = table.find(text::uppercased(residue));
    if (rows == table.end()) return out;
    for (const Atom& row : rows->second)
        if (row.chi > 0) out.push_back(row.chi);
    // Keeps the result ascending whatever the order of the rows, which is dictated by the
    // references.
    std::sort(out.begin(), out.end());
    return out;
}

// Accepts a three-letter code or an English name in any case: " Lysine " becomes LYSINE, which is
// no code, and then matches as lysine and gives LYS.
std::optional<std::string> AminoAcidGeometry::code(std::string_view textIn) {
    const std::string upper = text::trimmed(text::uppercased(textIn));
    // PRO is named separately because the table lacks it. A code returned from here is therefore
    // recognised, but not necessarily one that sidechain can build.
    if (build().contains(upper) || upper == "PRO") return upper;
    const auto& names = fullNames();
    if (const auto found = names.find(text::lowercased(upper)); found != names.end()) return found->second;
    return std::nullopt;
}

} // namespace quib
