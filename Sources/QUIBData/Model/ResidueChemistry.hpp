#pragma once

// Chemical classes of the standard amino acids and the backbone atom names.

#include <set>
#include <string>

namespace quib {

// Chemical classes of the standard amino acids and the backbone atom names.
// Members are compared exactly as stored: upper case, no trimming.
struct ResidueChemistry {
    using NameSet = std::set<std::string, std::less<>>;
    ResidueChemistry() = delete;

    static const NameSet& hydrophobic();
    static const NameSet& charged();
    static const NameSet& positive();
    static const NameSet& negative();
    // The standard amino acids less the hydrophobic ones, so GLY and CYS count as polar.
    static const NameSet& polar();
    static const NameSet& aromatic();
    static const NameSet& aliphatic();
    static const NameSet& small();
    static const NameSet& tiny();
    static const NameSet& sulfurContaining();
    // The standard amino acids less the charged ones.
    static const NameSet& neutral();
    // N, CA, C, O, OXT.
    static const NameSet& backboneAtoms();
};

} // namespace quib
