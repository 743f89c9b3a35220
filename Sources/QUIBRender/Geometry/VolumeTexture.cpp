/*
 * Turns a map stored in its file's axis order into one block with x fastest, then y, then z. The
 * constructor checks the map, works out each spatial axis's extent and stride, and then either
 * takes the samples as they are or gathers them into a new block. Lookups rely on that layout.
 */
#include "QUIBRender/Geometry/VolumeTexture.hpp"

#include <array>
#include <stdexcept>

#include "QUIBRender/Geometry/VolumeError.hpp"

namespace quib {

VolumeTexture::VolumeTexture(const VolumeMap& map)
    : sigma_(map.sigma()), mean_(map.meanValue()), minValue_(map.minValue()), maxValue_(map.maxValue()),
      sigmaBasis_(map.sigmaBasis()) {
    // Must precede the tables below, which index by axis number and multiply extents.
    VolumeError::requireConsistent(map);
    const VolumeMap::FileAxes& order = map.axisOrder();
    const std::array<std::int64_t, 3> axisOf{order.col, order.row, order.sect};
    const std::array<std::int64_t, 3> extent{map.columns(), map.rows(), map.sections()};
    const std::array<std::int64_t, 3> fileStride{1, map.columns(), map.columns() * map.rows()};
    std::array<std::int64_t, 3> count{}, stride{}; // along x, y, z
    for (std::size_t k = 0; k < 3; ++k) {
        const auto axis = std::size_t(axisOf[k] - 1);
        // With 4 columns, 5 rows and axis order 3, 1, 2, x gets extent 5 and stride 4, y gets
        // stride 20 and z stride 1.
        count[axis] = extent[k];
        stride[axis] = fileStride[k];
    }
    width_ = count[0];
    height_ = count[1];
    depth_ = count[2];
    const std::vector<float>& stored = map.samples();
    // Already x fastest, so no reordering is needed.
    if (axisOf == std::array<std::int64_t, 3>{1, 2, 3}) {
        samples_ = map.sharedSamples();
        return;
    }
    std::vector<float> block;
    block.reserve(stored.size());
    // Walking z, y, x outermost to innermost makes plain appending produce the final layout.
    for (std::int64_t z = 0; z < depth_; ++z)
        for (std::int64_t y = 0; y < height_; ++y) {
            const std::int64_t base = y * stride[1] + z * stride[2];
            for (std::int64_t x = 0; x < width_; ++x) block.push_back(stored[std::size_t(base + x * stride[0])]);
        }
    samples_ = std::make_shared<const std::vector<float>>(std::move(block));
}

float VolumeTexture::value(std::int64_t x, std::int64_t y, std::int64_t z) const {
    if (x < 0 || y < 0 || z < 0 || x >= width_ || y >= height_ || z >= depth_)
        throw std::out_of_range("The texture position lies outside its block");
    return (*samples_)[std::size_t(x + width_ * (y + height_ * z))];
}

} // namespace quib
