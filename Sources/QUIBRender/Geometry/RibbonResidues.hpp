#pragma once

// What the ribbon's sources read of a residue: the conformer they draw and its number along the chain.

#include <cstdint>

#include "QUIBData/Model/Structure.hpp"

namespace quib::ribbon {

// Only the first alternate location is drawn.
inline bool firstConformer(std::uint8_t altLoc) { return altLoc == 0 || altLoc == 'A'; }

inline std::int64_t sequenceNumber(const Residue& r) { return r.labelSeqID.value_or(r.authSeqID.value_or(0)); }

} // namespace quib::ribbon
