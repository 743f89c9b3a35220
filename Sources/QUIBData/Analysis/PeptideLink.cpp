/*
 * Decides whether two residue rows are truly consecutive by measuring from the C of one to the N
 * of the other. The link test settles rows, observation and chain first, then uses the name lookup
 * for both atoms, and a missing atom means no link.
 */
#include "QUIBData/Analysis/PeptideLink.hpp"

#include <cmath>
#include <algorithm>

namespace quib {

std::optional<std::int64_t> PeptideLink::atomNamed(const Structure& structure, std::int64_t residueRow,
                                                   std::string_view name) {
    if (residueRow < 0 || residueRow >= structure.residueCount()) return std::nullopt;
    const IndexRange atoms = structure.residues[std::size_t(residueRow)].atoms;
    // The row's range is cut to the atom table at both ends, so an empty or overlong range ends
    // the search without reading outside it.
    const std::int64_t end = std::min(atoms.upper, structure.atomCount());
    for (std::int64_t a = std::max<std::int64_t>(atoms.lower, 0); a < end; ++a)
        if (structure.atomName(a) == name) return a;
    return std::nullopt;
}

bool PeptideLink::links(const Structure& structure, std::int64_t previous, std::int64_t next) {
    if (previous < 0 || next < 0 || previous >= structure.residueCount() || next >= structure.residueCount())
        return false;
    const Residue& a = structure.residues[std::size_t(previous)];
    const Residue& b = structure.residues[std::size_t(next)];
    if (!a.isObserved || !b.isObserved || a.chainIndex != b.chainIndex) return false;
    const auto c = atomNamed(structure, previous, "C");
    const auto n = atomNamed(structure, next, "N");
    if (!c || !n) return false;
    const auto& t = structure.atoms;
    // Squared lengths are compared, which needs no root: a gap of 1.5 Å gives 2.25 against 4.0 and
    // links.
    const double dx = double(t.x[std::size_t(*c)]) - t.x[std::size_t(*n)];
    const double dy = double(t.y[std::size_t(*c)]) - t.y[std::size_t(*n)];
    const double dz = double(t.z[std::size_t(*c)]) - t.z[std::size_t(*n)];
    const double d2 = dx * dx + dy * dy + dz * dz;
    // NaN coordinates fail this test, so they never link.
    return d2 <= double(maximumLength) * double(maximumLength);
}

} // namespace quib
