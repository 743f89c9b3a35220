/*
 * Serves fixed name sets, each built at its first call and returned by reference from then on. Two
 * of them are complements, computed by removing another class from the standard amino acids, so an
 * edit to hydrophobic or charged also changes polar or neutral. The classes overlap: HIS is
 * charged, positive and aromatic, and TRP is both hydrophobic and aromatic.
 */
#include "QUIBData/Model/ResidueChemistry.hpp"

#include "QUIBData/Model/Structure.hpp"

namespace quib {

namespace {

using NameSet = ResidueChemistry::NameSet;

// Walks the standard list, so a name in taken that the list lacks has no effect.
NameSet standardLess(const NameSet& taken) {
    NameSet out;
    for (const std::string& id : ComponentRef::aminoAcids())
        if (!taken.contains(id)) out.insert(id);
    return out;
}

} // namespace

const NameSet& ResidueChemistry::hydrophobic() {
    static const NameSet set{"ALA", "LEU", "VAL", "ILE", "PRO", "PHE", "MET", "TRP"};
    return set;
}

const NameSet& ResidueChemistry::charged() {
    // Equals positive and negative taken together; the three lists are written out separately, so
    // an edit to one does not reach the others.
    static const NameSet set{"ARG", "LYS", "ASP", "GLU", "HIS"};
    return set;
}

const NameSet& ResidueChemistry::positive() {
    static const NameSet set{"ARG", "LYS", "HIS"};
    return set;
}

const NameSet& ResidueChemistry::negative() {
    static const NameSet set{"ASP", "GLU"};
    return set;
}

const NameSet& ResidueChemistry::polar() {
    static const NameSet set = standardLess(hydrophobic());
    return set;
}

const NameSet& ResidueChemistry::aromatic() {
    static const NameSet set{"PHE", "TYR", "TRP", "HIS"};
    return set;
}

const NameSet& ResidueChemistry::aliphatic() {
    static const NameSet set{"ALA", "GLY", "ILE", "LEU", "VAL"};
    return set;
}

const NameSet& ResidueChemistry::small() {
    static const NameSet set{"ALA", "CYS", "ASP", "GLY", "ASN", "PRO", "SER", "THR", "VAL"};
    return set;
}

const NameSet& ResidueChemistry::tiny() {
    static const NameSet set{"ALA", "GLY", "SER"};
    return set;
}

const NameSet& ResidueChemistry::sulfurContaining() {
    static const NameSet set{"CYS", "MET"};
    return set;
}

const NameSet& ResidueChemistry::neutral() {
    static const NameSet set = standardLess(charged());
    return set;
}

const NameSet& ResidueChemistry::backboneAtoms() {
    static const NameSet set{"N", "CA", "C", "O", "OXT"};
    return set;
}

} // namespace quib
