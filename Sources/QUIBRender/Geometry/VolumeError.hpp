#pragma once

// A density map whose fields disagree, or a geometric request that names no direction.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Model/VolumeMap.hpp"

namespace quib {

// A density map whose fields disagree, or a geometric request that names no
// direction. Each is refused before any sample is indexed or looped on.
class VolumeError : public Error {
public:
    enum class Kind : std::uint8_t { axisOrder, sampleCount, zeroNormal, notFinite, vertexIndex, sliceSamples };

    // "The map's axis order 1, 1, 3 must name x, y and z once each"
    static VolumeError axisOrder(std::int64_t col, std::int64_t row, std::int64_t sect);
    // "The map holds 10 samples, but its 2 × 2 × 3 grid needs 12"
    static VolumeError sampleCount(std::int64_t samples, std::int64_t columns, std::int64_t rows,
                                   std::int64_t sections);
    // "The slice normal must be a finite direction, not the zero vector"
    static VolumeError zeroNormal();
    // "The resolution must be a finite number, not inf"
    static VolumeError notFinite(std::string what, float value);
    // "Index 7 names no vertex of the mesh's 3"
    static VolumeError vertexIndex(std::uint32_t index, std::size_t vertices);
    // "A slice takes 2 to 4096 samples a side, not 5000"
    static VolumeError sliceSamples(std::int64_t samples, std::int64_t limit);

    // Throws the first disagreement of the map's axis order, extents and
    // sample count; a map that passes can be indexed anywhere in its box.
    static void requireConsistent(const VolumeMap& map);

    Kind kind() const noexcept { return kind_; }

private:
    VolumeError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind_;
};

} // namespace quib
