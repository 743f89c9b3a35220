// What the sequence part reads from a structure alone.

#include "QUIBApp/Session/Shell/ShellSequence.hpp"

namespace quib {

std::optional<float> ShellSequence::meanB(std::int64_t residue, const Structure& structure) {
    if (residue < 0 || residue >= structure.residueCount()) return std::nullopt;
    const IndexRange range = structure.residues[static_cast<std::size_t>(residue)].atoms;
    if (range.isEmpty()) return std::nullopt;
    float sum = 0;
    for (std::int64_t atom = range.lower; atom < range.upper; ++atom)
        sum += structure.atoms.bFactor[static_cast<std::size_t>(atom)];
    return sum / static_cast<float>(range.upper - range.lower);
}

} // namespace quib
