#include "QUIBData/SASA.hpp"

namespace quib {

// The surface itself comes later; zero areas keep every caller's indexing valid.
SASA ShrakeRupley::compute(const Structure& structure, std::int64_t, float, bool, const std::optional<Selection>&) {
    SASA out;
    out.perAtom.assign(std::size_t(structure.atomCount()), 0.f);
    out.perResidue.assign(std::size_t(structure.residueCount()), 0.f);
    out.relative.assign(std::size_t(structure.residueCount()), std::nullopt);
    return out;
}

} // namespace quib
