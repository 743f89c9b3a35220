/*
 * Each factory pairs a kind that code can branch on with a finished sentence for a reader, and
 * returns the error so that the caller does the throwing.
 */
#include "QUIBRender/Geometry/SurfaceError.hpp"

#include "QUIBCore/Numbers.hpp"

namespace quib {

SurfaceError SurfaceError::spacing(std::string what, float value) {
    return {Kind::spacing, "The " + what + " must be a finite length above 0 Å, not " + numbers::shortest(value)};
}

// The index is printed as passed, with nothing added, so the caller's counting base is the one the
// reader sees.
SurfaceError SurfaceError::nonFinitePosition(std::string what, std::int64_t index) {
    return {Kind::nonFinitePosition,
            "Position " + numbers::integer(index) + " of the " + what + " is not a finite point"};
}

SurfaceError SurfaceError::radius(std::int64_t index) {
    return {Kind::radius, "Radius " + numbers::integer(index) + " of the atoms must be finite and at least 0 Å"};
}

SurfaceError SurfaceError::colourCount(std::int64_t colours, std::int64_t positions) {
    return {Kind::colourCount, "The colour field has " + numbers::integer(colours) + " colours for " +
                                   numbers::integer(positions) + " positions; every position needs one"};
}

} // namespace quib
