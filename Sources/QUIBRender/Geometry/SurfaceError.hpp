#pragma once

// Outside data a surface or field cannot be built from, refused before anything is indexed.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// Outside data a surface or field cannot be built from. Each is refused before
// anything is indexed or looped on, so nothing is half written.
class SurfaceError : public Error {
public:
    enum class Kind : std::uint8_t { spacing, nonFinitePosition, radius, colourCount };

    // "The voxel size must be a finite length above 0 Å, not nan"
    static SurfaceError spacing(std::string what, float value);
    // "Position 4 of the atoms is not a finite point"
    static SurfaceError nonFinitePosition(std::string what, std::int64_t index);
    // "Radius 2 of the atoms must be finite and at least 0 Å"
    static SurfaceError radius(std::int64_t index);
    // "The colour field has 2 colours for 3 positions; every position needs one"
    static SurfaceError colourCount(std::int64_t colours, std::int64_t positions);

    Kind kind() const noexcept { return kind_; }

private:
    SurfaceError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind_;
};

} // namespace quib
