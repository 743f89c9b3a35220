// What the sequence part reads from a structure alone.

#include "QUIBApp/Core/Shell/ShellSequence.hpp"

#include "QUIBData/Analysis/ResiduePhrase.hpp"

namespace quib {

// Answers two questions from a Structure alone, with no window state: the mean B-factor of one
// residue, and a short phrase naming a few polymer residues. Both give none when the structure has
// no answer, so callers must handle that case.
std::optional<float> ShellSequence::meanB(std::int64_t residue, const Structure& structure) {
    if (residue < 0 || residue >= structure.residueCount()) return std::nullopt;
    const IndexRange range = structure.residues[static_cast<std::size_t>(residue)].atoms;
    // A residue without atoms would otherwise divide zero by zero below. The range is half-open:
    // atoms 5 to 8 means 5, 6 and 7, a count of 3.
    if (range.isEmpty()) return std::nullopt;
    float sum = 0;
    for (std::int64_t atom = range.lower; atom < range.upper; ++atom)
        sum += structure.atoms.bFactor[static_cast<std::size_t>(atom)];
    return sum / static_cast<float>(range.upper - range.lower);
}

std::optional<std::string> ShellSequence::someResidues(const Structure& structure) {
    std::vector<std::int64_t> polymer;
    for (std::int64_t r = 0; r < structure.residueCount(); ++r) {
        const Residue& residue = structure.residues[static_cast<std::size_t>(r)];
        if (!residue.isObserved) continue;
        auto entity = structure.entities.find(residue.entityID);
        if (entity != structure.entities.end() && entity->second.type == EntityType::polymer) polymer.push_back(r);
    }
    // At least 30 observed polymer residues are required, which also keeps the fixed indices 20 to
    // 24 below in range.
    if (polymer.size() <= 29) return std::nullopt;
    const std::int64_t chain = structure.residues[static_cast<std::size_t>(polymer[20])].chainIndex;
    std::vector<std::int64_t> picked;
    // Only residues on the chain of polymer[20] are kept: if the chain changes at index 23, just
    // 20, 21 and 22 are picked.
    for (std::size_t k = 20; k <= 24; ++k)
        if (structure.residues[static_cast<std::size_t>(polymer[k])].chainIndex == chain) picked.push_back(polymer[k]);
    const std::vector<std::string> phrases = ResiduePhrase::ofResidues(picked, structure);
    if (phrases.empty()) return std::nullopt;
    return ResiduePhrase::listed(phrases);
}

} // namespace quib
