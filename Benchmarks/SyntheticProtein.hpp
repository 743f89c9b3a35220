#pragma once

// Synthetic protein structures for the benchmarks: eight-atom residues in lettered chains.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Model/Structure.hpp"

namespace quib::bench {

// The synthetic structures' residues: eight atoms, N CA C O CB CG CD CE.
inline constexpr int perResidue = 8;
inline const char* const residueAtomNames[perResidue] = {"N", "CA", "C", "O", "CB", "CG", "CD", "CE"};
inline constexpr std::uint8_t residueAtomElements[perResidue] = {7, 6, 6, 8, 6, 6, 6, 6};

// Residues 0 to residueCount - 1 split evenly into chains A, B, ... of entity
// "1", named after ten amino acids in turn, each numbered from 1 in its chain.
inline void appendLetteredChains(std::int64_t residueCount, std::int64_t chainCount, std::vector<Residue>& residues,
                                 std::vector<Chain>& chains) {
    static const char* aminoAcids[] = {"ALA", "ARG", "ASN", "ASP", "GLU", "GLY", "LEU", "LYS", "SER", "VAL"};
    const std::int64_t perChain = (residueCount + chainCount - 1) / chainCount;
    for (std::int64_t c = 0; c < chainCount; ++c) {
        const std::int64_t lower = c * perChain, upper = std::min(residueCount, lower + perChain);
        const std::string id(1, char('A' + c));
        chains.push_back(Chain{id, id, "1", {lower, upper}});
        for (std::int64_t r = lower; r < upper; ++r)
            residues.push_back(Residue{aminoAcids[r % 10],
                                       r - lower + 1,
                                       r - lower + 1,
                                       std::nullopt,
                                       c,
                                       "1",
                                       true,
                                       {r * perResidue, (r + 1) * perResidue}});
    }
}

// The one-model structure "SYNTH" over these atoms, residues and chains; its
// atom names are one residue's, then any others, and entity "1" is a polypeptide.
inline Structure syntheticStructure(AtomColumns columns, std::vector<Residue> residues, std::vector<Chain> chains,
                                    const std::vector<std::string>& otherAtomNames = {}) {
    Structure s;
    s.id = "SYNTH";
    s.atoms = columns.takeTable();
    s.residues = std::move(residues);
    s.chains = std::move(chains);
    std::vector<std::string> atomNames(residueAtomNames, residueAtomNames + perResidue);
    atomNames.insert(atomNames.end(), otherAtomNames.begin(), otherAtomNames.end());
    s.atomNames = std::move(atomNames);
    s.entities["1"] = StructureEntity{"1", EntityType::polymer, std::nullopt, std::nullopt, PolymerKind::polypeptide};
    s.modelNumbers = {1};
    return s;
}

} // namespace quib::bench
