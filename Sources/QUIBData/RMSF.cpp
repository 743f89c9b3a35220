#include "QUIBData/RMSF.hpp"

namespace quib {

// The fluctuation itself comes later.
std::optional<RMSF::Result> RMSF::perResidue(const Structure&) { return std::nullopt; }

} // namespace quib
