#include "QUIBData/Analyses.hpp"

namespace quib {

// The assignment itself comes later; no codes means every residue reads as coil.
SecondaryStructure DSSP::assign(const Structure&) { return {}; }

// The surface itself comes later; zero areas keep every caller's indexing valid.
SASA ShrakeRupley::compute(const Structure& structure, std::int64_t, float, bool, const std::optional<Selection>&) {
    SASA out;
    out.perAtom.assign(std::size_t(structure.atomCount()), 0.f);
    out.perResidue.assign(std::size_t(structure.residueCount()), 0.f);
    out.relative.assign(std::size_t(structure.residueCount()), std::nullopt);
    return out;
}

// The fluctuation itself comes later.
std::optional<RMSF::Result> RMSF::perResidue(const Structure&) { return std::nullopt; }

} // namespace quib
