#pragma once

// The erosion of a solvent-accessible field into the solvent-excluded surface's field.

#include <cstddef>
#include <cstdint>

#include "QUIBRender/Geometry/SparseSDF.hpp"

namespace quib {

// Turns a field whose zero level is the solvent-accessible surface into one
// whose zero level is the solvent-excluded surface, in place: every sample
// becomes the probe radius minus its distance to the nearest accessible
// point, found by an exact Euclidean distance transform over a dense grid
// spanning the bricks. Space inside the box without a brick is solvent.
namespace SolventExcluded {

// The dense grid's cells for this field: 0 without bricks, saturating at the
// largest 64-bit value, so a caller can say how far over a limit a field is.
std::int64_t cellsNeeded(const SparseSDF& field);

// False, with the field untouched, when it has no bricks or its grid would
// exceed maximumCells. Bricks keep their index, tag and dirty flag. The lines
// of each pass are shared among `threads` workers (0: one per core), which
// never changes the result.
bool apply(SparseSDF& field, float probeRadius, std::int64_t maximumCells, std::size_t threads = 0);

} // namespace SolventExcluded

} // namespace quib
