#include "QUIBData/Model/VolumeMap.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBData/Geometry/CrystalFrame.hpp"

namespace quib {

namespace {

using Rows = std::array<std::array<double, 3>, 3>;

// Row k turns a Cartesian point into the grid coordinate along file axis k:
// the fractional row of the cell axis that file axis runs along, scaled by
// that axis's grid sampling.
// The fields are not checked at construction, so neither is their agreement:
// a map whose sample array is not columns × rows × sections long is not sampled.
std::optional<Rows> fileGridRows(const VolumeMap& map) {
    std::int64_t count = 0;
    if (map.columns() < 0 || map.rows() < 0 || map.sections() < 0 ||
        __builtin_mul_overflow(map.columns(), map.rows(), &count) ||
        __builtin_mul_overflow(count, map.sections(), &count) || std::int64_t(map.samples().size()) != count)
        return std::nullopt;
    const std::optional<VolumeMap::GridFrame> grid = map.gridFrame();
    if (!grid) return std::nullopt;
    Rows rows{};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t axis = grid->cellAxisOf[k];
        for (std::size_t j = 0; j < 3; ++j) rows[k][j] = grid->intervals[axis] * grid->frame.toFractional[axis][j];
        // cos 90° is not 0 in floating point: its residue would put a point on
        // the first plane of a right-angled cell a hair below the node, where
        // there is no value. Entries that small beside the row's largest are that residue.
        const double largest = std::max({std::abs(rows[k][0]), std::abs(rows[k][1]), std::abs(rows[k][2])});
        for (double& entry : rows[k])
            if (std::abs(entry) < 1e-12 * largest) entry = 0;
    }
    return rows;
}

} // namespace

VolumeMap::VolumeMap(std::vector<float> samples, std::int64_t columns, std::int64_t rows, std::int64_t sections,
                     GridSampling gridSampling, CellLengths cellLengths, CellAngles cellAngles, FileAxes origin,
                     FileAxes axisOrder, float minValue, float maxValue, float meanValue, float sigma, int spaceGroup)
    : samples_(std::make_shared<const std::vector<float>>(std::move(samples))), columns_(columns), rows_(rows),
      sections_(sections), gridSampling_(gridSampling), cellLengths_(cellLengths), cellAngles_(cellAngles),
      origin_(origin), axisOrder_(axisOrder), minValue_(minValue), maxValue_(maxValue), meanValue_(meanValue),
      sigma_(sigma), spaceGroup_(spaceGroup) {
    toFileGrid_ = fileGridRows(*this);
}

std::optional<VolumeMap::GridFrame> VolumeMap::gridFrame() const {
    const GridSampling& n = gridSampling_;
    if (n.x < 1 || n.y < 1 || n.z < 1) return std::nullopt;
    const CellLengths& l = cellLengths_;
    const CellAngles& g = cellAngles_;
    std::optional<CrystalFrame> frame = CrystalFrame::of({l.a, l.b, l.c, g.alpha, g.beta, g.gamma});
    if (!frame) return std::nullopt;
    GridFrame grid{std::move(*frame), {}, {double(n.x), double(n.y), double(n.z)}};
    const std::array<std::int64_t, 3> order{axisOrder_.col, axisOrder_.row, axisOrder_.sect};
    std::array<bool, 3> seen{};
    for (std::size_t k = 0; k < 3; ++k) {
        if (order[k] < 1 || order[k] > 3 || seen[std::size_t(order[k] - 1)]) return std::nullopt;
        grid.cellAxisOf[k] = std::size_t(order[k] - 1);
        seen[grid.cellAxisOf[k]] = true;
    }
    return grid;
}

std::optional<float> VolumeMap::value(Vec3 at) const {
    if (!toFileGrid_ || !isFinite(at)) return std::nullopt;
    const std::array<std::int64_t, 3> start{origin_.col, origin_.row, origin_.sect};
    const std::array<std::int64_t, 3> extent{columns_, rows_, sections_};
    std::array<std::int64_t, 3> index{};
    std::array<float, 3> fraction{};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::array<double, 3>& row = (*toFileGrid_)[k];
        const double terms[3] = {row[0] * at.x, row[1] * at.y, row[2] * at.z};
        double u = terms[0] + terms[1] + terms[2] - double(start[k]);
        // A point given in single precision on a grid node (in an oblique cell
        // above all) lands a few of its own rounding steps to either side of it:
        // off the box on its first plane, or a hair from the sample it names.
        // Within four such steps it is taken to be on the node.
        const double node = std::round(u);
        const double rounding = 0x1p-22 * (std::abs(terms[0]) + std::abs(terms[1]) + std::abs(terms[2]));
        if (std::abs(u - node) <= rounding) u = node;
        // Compared before any conversion, so a far point cannot overflow an index.
        if (!(u >= 0) || !(u < double(extent[k] - 1))) return std::nullopt;
        index[k] = std::int64_t(std::floor(u));
        fraction[k] = float(u - double(index[k]));
    }
    const std::vector<float>& v = *samples_;
    const std::int64_t i = index[0], j = index[1], k = index[2];
    const float fc = fraction[0], fr = fraction[1], fs = fraction[2];
    // Along the columns first, at row jj and section kk.
    const auto alongColumns = [&](std::int64_t jj, std::int64_t kk) {
        const std::size_t at = std::size_t(i + columns_ * (jj + rows_ * kk));
        return (1 - fc) * v[at] + fc * v[at + 1];
    };
    const float near = (1 - fr) * alongColumns(j, k) + fr * alongColumns(j + 1, k);
    const float far = (1 - fr) * alongColumns(j, k + 1) + fr * alongColumns(j + 1, k + 1);
    return (1 - fs) * near + fs * far;
}

bool VolumeMap::looksLikeDifferenceMap() const {
    return sigma_ > 0 && minValue_ < -1.5f * sigma_ && std::abs(meanValue_) < 0.3f * sigma_ &&
           maxValue_ > 1.5f * sigma_;
}

bool operator==(const VolumeMap& a, const VolumeMap& b) {
    return (a.samples_ == b.samples_ || *a.samples_ == *b.samples_) && a.columns_ == b.columns_ && a.rows_ == b.rows_ &&
           a.sections_ == b.sections_ && a.gridSampling_ == b.gridSampling_ && a.cellLengths_ == b.cellLengths_ &&
           a.cellAngles_ == b.cellAngles_ && a.origin_ == b.origin_ && a.axisOrder_ == b.axisOrder_ &&
           a.minValue_ == b.minValue_ && a.maxValue_ == b.maxValue_ && a.meanValue_ == b.meanValue_ &&
           a.sigma_ == b.sigma_ && a.spaceGroup_ == b.spaceGroup_;
}

} // namespace quib
