#include "QUIBData/SecondaryStructure.hpp"

namespace quib {

// The assignment itself comes later; no codes means every residue reads as coil.
SecondaryStructure DSSP::assign(const Structure&) { return {}; }

} // namespace quib
