/*
 * Measures one torsion by finding four named atoms, testing that they define an angle and
 * computing it. Side-chain kinds take their atoms from the AminoAcidGeometry table and stay within
 * one residue; backbone kinds use fixed names and reach into the row before or after. A failed
 * step throws Absent with a sentence for the reader, so the order of the checks decides which
 * reason is given. The peptide bond is tested last, once the atoms are found and their positions
 * tested.
 */
#include "QUIBData/Analysis/Torsion.hpp"

#include <algorithm>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/PeptideLink.hpp"
#include "QUIBData/Analysis/SideChainGeometry.hpp"
#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

namespace {

// Indexed by the enum value, so the order must follow KindCases::Value.
constexpr auto canonicalTexts =
    perCase<Torsion::Kind, std::string_view>({"phi", "psi", "omega", "chi 1", "chi 2", "chi 3", "chi 4"});

// The first slot of the row with this name; with alternate locations the
// first listed wins.
std::optional<Vec3> position(const Structure& structure, std::int64_t residue, std::string_view atom) {
    const IndexRange range = structure.residues[std::size_t(residue)].atoms;
    // The range is clipped to the atom table at both ends, so a residue with an empty or overlong
    // range gives no match instead of a read past the columns.
    const std::int64_t end = std::min(range.upper, structure.atomCount());
    for (std::int64_t a = std::max<std::int64_t>(range.lower, 0); a < end; ++a)
        if (structure.atomName(a) == atom) return structure.atoms.position(std::size_t(a));
    return std::nullopt;
}

// The row beside this one in the same chain. Whether the two are bonded is
// a separate question (PeptideLink).
std::optional<std::int64_t> neighbour(const Structure& structure, std::int64_t index, std::int64_t delta) {
    const std::int64_t other = index + delta;
    if (other < 0 || other >= structure.residueCount()) return std::nullopt;
    if (structure.residues[std::size_t(other)].chainIndex != structure.residues[std::size_t(index)].chainIndex)
        return std::nullopt;
    return other;
}

std::string atStartOrEnd(const std::string& label, Torsion::Kind kind) {
    // Only psi reaches forward; phi and omega both need the residue before.
    return label + " is at the end of its chain, and " + std::string(kind.rawValue()) + " needs the residue " +
           (kind == Torsion::Kind::psi ? "after" : "before") + " it";
}

} // namespace

std::string_view Torsion::Kind::canonical() const { return canonicalTexts[value()]; }

std::optional<int> Torsion::Kind::chi() const {
    if (value() < chi1) return std::nullopt;
    // Relies on chi1 to chi4 being consecutive and last in the enum: chi3 has value 5 and chi1 has
    // 3, so 5 - 3 + 1 gives 3.
    return int(value() - chi1) + 1;
}

Torsion::Measured Torsion::measure(const Structure& structure, std::int64_t residue, Kind kind) {
    if (residue < 0 || residue >= structure.residueCount())
        throw Absent("there is no residue " + numbers::integer(residue) + " in " + structure.id);

    const Residue& row = structure.residues[std::size_t(residue)];
    const std::int64_t chainIndex = row.chainIndex;
    const bool chainKnown = chainIndex >= 0 && chainIndex < std::int64_t(structure.chains.size());
    // A residue whose chain index is out of range is still labelled, with an empty chain name.
    const std::string label = row.label(chainKnown ? structure.chains[std::size_t(chainIndex)].authAsymID : "");

    std::array<Vec3, 4> points{};
    std::array<std::string, 4> names;

    if (const auto k = kind.chi()) {
        const auto& table = AminoAcidGeometry::build();
        const auto rows = table.find(text::uppercased(row.compID));
        if (rows == table.end())
            throw Absent(label + " is " + row.compID +
                         ", and QUIB has no sidechain geometry for it — χ is defined by "
                         "the atoms of a standard residue");
        const auto& list = rows->second;
        // The row whose own torsion is χk names all four atoms: its three references a, b and c,
        // then the atom it places.
        const auto defining =
            std::find_if(list.begin(), list.end(), [&](const AminoAcidGeometry::Atom& a) { return a.chi == *k; });
        if (defining == list.end()) {
            int largest = 0;
            // The highest χ in the list words the message. GLY has no rows and stays at 0, so it
            // has no χ at all; a residue that ends at χ2 and is asked for χ3 reads "has χ1–χ2 and
            // no χ3".
            for (const auto& a : list) largest = std::max(largest, a.chi);
            if (largest == 0)
                throw Absent(label + " is " + row.compID +
                             ", which has no rotatable sidechain bond, so it has no χ at all");
            throw Absent(label + " is " + row.compID + ", whose sidechain has χ1" +
                         (largest >= 2 ? "–χ" + numbers::integer(largest) : std::string()) + " and no χ" +
                         numbers::integer(*k));
        }
        names = {defining->a, defining->b, defining->c, defining->name};
        for (std::size_t j = 0; j < 4; ++j) {
            const auto p = position(structure, residue, names[j]);
            if (!p)
                throw Absent(label + " has no " + names[j] + " atom in this file, so χ" + numbers::integer(*k) +
                             " cannot be measured — the sidechain is incomplete");
            points[j] = *p;
        }
    } else {
        // Both neighbours are looked up whatever the kind, but an absent one matters only if the
        // chosen four atoms use it: psi of the first residue in a chain does not need the previous
        // row.
        const auto previous = neighbour(structure, residue, -1);
        const auto next = neighbour(structure, residue, +1);
        struct Pair {
            std::optional<std::int64_t> row;
            std::string_view atom;
        };
        std::array<Pair, 4> pairs;
        switch (kind) {
        case Kind::phi: pairs = {{{previous, "C"}, {residue, "N"}, {residue, "CA"}, {residue, "C"}}}; break;
        case Kind::psi: pairs = {{{residue, "N"}, {residue, "CA"}, {residue, "C"}, {next, "N"}}}; break;
        // Only omega arrives here, because the χ kinds took the other branch. It is the omega of
        // the bond before this residue, from CA and C of the previous row to N and CA of this one.
        default: pairs = {{{previous, "CA"}, {previous, "C"}, {residue, "N"}, {residue, "CA"}}}; break;
        }
        for (std::size_t j = 0; j < 4; ++j) {
            if (!pairs[j].row) throw Absent(atStartOrEnd(label, kind));
            const auto p = position(structure, *pairs[j].row, pairs[j].atom);
            if (!p)
                throw Absent(std::string(kind.rawValue()) + " of " + label + " needs the " +
                             std::string(pairs[j].atom) + " atom of residue " + numbers::integer(*pairs[j].row + 1) +
                             ", which is not in this file");
            points[j] = *p;
            names[j] = std::string(pairs[j].atom);
            // The mark tells a neighbour's atom from the residue's own: omega lists CA(i−1),
            // C(i−1), N, CA.
            if (*pairs[j].row < residue)
                names[j] += "(i\u2212"
                            "1)";
            if (*pairs[j].row > residue) names[j] += "(i+1)";
        }
    }

    // Must come before the angle is computed, because dihedral returns 0 for degenerate input and
    // that would read as a real measurement.
    if (!definesDihedral(points[0], points[1], points[2], points[3]))
        throw Absent(std::string(kind.rawValue()) + " of " + label + " cannot be measured — the atoms " +
                     text::join({names.begin(), names.end()}, "–") +
                     " are coincident, collinear or have no finite position");
    // The next row of a chain may lie across a gap of unmodelled residues;
    // only a peptide bond makes it the bonded neighbour. Asked after the
    // finiteness test, so a NaN coordinate is not reported as a chain end.
    if (!kind.chi()) {
        // Psi reaches forward and the other two back, so the pair tested is this row with the
        // next, or the previous with this. Both rows exist and share a chain here, since a missing
        // neighbour has already thrown.
        const bool bonded = kind == Kind::psi ? PeptideLink::links(structure, residue, residue + 1)
                                              : PeptideLink::links(structure, residue - 1, residue);
        if (!bonded) throw Absent(atStartOrEnd(label, kind));
    }
    return Measured{kind, dihedral(points[0], points[1], points[2], points[3]), names, label};
}

} // namespace quib
