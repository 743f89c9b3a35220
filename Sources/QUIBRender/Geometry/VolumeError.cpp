/*
 * Builds the errors for maps and geometric requests that can't be used, and holds the check that
 * compares a map's own fields. The factories only return an error with its kind and message;
 * requireConsistent is the one that throws, testing the axis order first and the sample count
 * second.
 */
#include "QUIBRender/Geometry/VolumeError.hpp"

#include <array>

#include "QUIBCore/Numbers.hpp"

namespace quib {

VolumeError VolumeError::axisOrder(std::int64_t col, std::int64_t row, std::int64_t sect) {
    return {Kind::axisOrder, "The map's axis order " + numbers::integer(col) + ", " + numbers::integer(row) + ", " +
                                 numbers::integer(sect) + " must name x, y and z once each"};
}

VolumeError VolumeError::sampleCount(std::int64_t samples, std::int64_t columns, std::int64_t rows,
                                     std::int64_t sections) {
    // The product is worked out again for the message, with overflow caught so that a wrapped
    // number is never shown as the size needed.
    std::int64_t needed = 0;
    const bool overflows =
        __builtin_mul_overflow(columns, rows, &needed) || __builtin_mul_overflow(needed, sections, &needed);
    return {Kind::sampleCount,
            "The map holds " + numbers::integer(samples) + " samples, but its " + numbers::integer(columns) + " × " +
                numbers::integer(rows) + " × " + numbers::integer(sections) + " grid needs " +
                (overflows || needed < 0 ? std::string("more than can be counted") : numbers::integer(needed))};
}

VolumeError VolumeError::zeroNormal() {
    return {Kind::zeroNormal, "The slice normal must be a finite direction, not the zero vector"};
}

VolumeError VolumeError::notFinite(std::string what, float value) {
    return {Kind::notFinite, "The " + what + " must be a finite number, not " + numbers::shortest(value)};
}

VolumeError VolumeError::vertexIndex(std::uint32_t index, std::size_t vertices) {
    return {Kind::vertexIndex, "Index " + numbers::integer(index) + " names no vertex of the mesh's " +
                                   numbers::integer(std::int64_t(vertices))};
}

// The upper limit is supplied by the caller and only quoted here; the lower bound of 2 is fixed in
// the text.
VolumeError VolumeError::sliceSamples(std::int64_t samples, std::int64_t limit) {
    return {Kind::sliceSamples,
            "A slice takes 2 to " + numbers::integer(limit) + " samples a side, not " + numbers::integer(samples)};
}

void VolumeError::requireConsistent(const VolumeMap& map) {
    const VolumeMap::FileAxes& order = map.axisOrder();
    std::array<bool, 3> seen{};
    for (const std::int64_t axis : {order.col, order.row, order.sect}) {
        // The range test must come first, because axis - 1 indexes seen. With 1, 1, 3 the second 1
        // finds its slot taken and is refused.
        if (axis < 1 || axis > 3 || seen[std::size_t(axis - 1)]) throw axisOrder(order.col, order.row, order.sect);
        seen[std::size_t(axis - 1)] = true;
    }
    std::int64_t needed = 0;
    const auto samples = std::int64_t(map.samples().size());
    // Signs are tested before multiplying, since two negative extents would cancel: -2 × -3 × 2
    // would match 12 samples. The second product runs only if the first did not overflow. A zero
    // extent passes when the map holds no samples.
    if (map.columns() < 0 || map.rows() < 0 || map.sections() < 0 ||
        __builtin_mul_overflow(map.columns(), map.rows(), &needed) ||
        __builtin_mul_overflow(needed, map.sections(), &needed) || needed != samples)
        throw sampleCount(samples, map.columns(), map.rows(), map.sections());
}

} // namespace quib
