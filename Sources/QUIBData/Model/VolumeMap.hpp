#pragma once

// A density map: a grid of samples with the cell that places it, and the kind it shows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Geometry/CrystalFrame.hpp"
#include "QUIBData/Geometry/Vec3.hpp"

namespace quib {

struct MapKindCases {
    enum Value : std::uint8_t { twoFoFc, difference, anomalous, observed, calculated };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"2mFo-DFc", "mFo-DFc", "anomalous difference", "Fo", "Fc"});
};

// What a map shows; the raw value is the conventional name of its coefficient.
class MapKind : public RawValueEnum<MapKind, MapKindCases> {
public:
    using RawValueEnum::RawValueEnum;

    // Residual maps scatter about zero and are contoured further from their mean.
    constexpr bool isResidual() const { return value() == difference || value() == anomalous; }
    // The contour level in multiples of the map's sigma until one is chosen.
    constexpr float defaultSigma() const { return isResidual() ? 3.0f : 1.0f; }
};

// A grid of density samples with the cell that places it in space. Samples
// stay in file order, index = column + columns × (row + rows × section); which
// cell axis each file axis runs along is axisOrder's (1 = a, 2 = b, 3 = c).
// Every field is fixed at construction and the samples are shared between
// copies, so a copy is cheap.
class VolumeMap {
public:
    struct GridSampling {
        std::int64_t x = 0, y = 0, z = 0; // intervals along a, b and c
        friend bool operator==(const GridSampling&, const GridSampling&) = default;
    };
    struct CellLengths {
        float a = 0, b = 0, c = 0; // Å
        friend bool operator==(const CellLengths&, const CellLengths&) = default;
    };
    struct CellAngles {
        float alpha = 0, beta = 0, gamma = 0; // degrees
        friend bool operator==(const CellAngles&, const CellAngles&) = default;
    };
    // One value per file axis: columns (fastest), rows, sections (slowest).
    struct FileAxes {
        std::int64_t col = 0, row = 0, sect = 0;
        friend bool operator==(const FileAxes&, const FileAxes&) = default;
    };

    // Checks nothing: a reader or a transform has already made the fields agree.
    VolumeMap(std::vector<float> samples, std::int64_t columns, std::int64_t rows, std::int64_t sections,
              GridSampling gridSampling, CellLengths cellLengths, CellAngles cellAngles, FileAxes origin,
              FileAxes axisOrder, float minValue, float maxValue, float meanValue, float sigma, int spaceGroup);

    const std::vector<float>& samples() const { return *samples_; }
    // The same samples, for a holder that keeps them without copying.
    const std::shared_ptr<const std::vector<float>>& sharedSamples() const { return samples_; }
    std::int64_t columns() const { return columns_; }
    std::int64_t rows() const { return rows_; }
    std::int64_t sections() const { return sections_; }
    const GridSampling& gridSampling() const { return gridSampling_; }
    const CellLengths& cellLengths() const { return cellLengths_; }
    const CellAngles& cellAngles() const { return cellAngles_; }
    const FileAxes& origin() const { return origin_; }
    const FileAxes& axisOrder() const { return axisOrder_; }
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    float meanValue() const { return meanValue_; }
    float sigma() const { return sigma_; }
    // What sigma was taken over.
    std::string_view sigmaBasis() const { return "whole map"; }
    int spaceGroup() const { return spaceGroup_; }

    std::int64_t sampleCount() const { return columns_ * rows_ * sections_; }

    // How the grid sits in the cell: the cell's frame, the cell axis each file
    // axis runs along (0 = a) and the grid intervals along a, b and c.
    struct GridFrame {
        CrystalFrame frame;
        std::array<std::size_t, 3> cellAxisOf{}; // by file axis
        std::array<double, 3> intervals{};       // by cell axis
    };
    // Absent for a grid sampling below 1, a cell that spans no volume or an
    // axis order that is not 1, 2 and 3 in some order.
    std::optional<GridFrame> gridFrame() const;

    // Trilinear density at a Cartesian point (Å), the cell's origin at the
    // Cartesian origin, a along x and b in the x-y plane. The point goes to
    // fractional coordinates through the cell's real matrix, so any cell is
    // sampled. Absent for a cell that spans no volume, a grid sampling below
    // 1, a non-finite point, or a point outside the stored box: the map is not
    // treated as periodic, and the last plane along each axis has no
    // neighbour to interpolate towards. A point within a few single-precision
    // rounding steps of a grid node is taken to be on it, so a node reads its
    // sample exactly. Reads eight samples; no allocation.
    std::optional<float> value(Vec3 at) const;

    float absolute(float fromSigma) const { return meanValue_ + fromSigma * sigma_; }
    // 0 when the map has no spread.
    float sigmaValue(float fromAbsolute) const { return sigma_ > 0 ? (fromAbsolute - meanValue_) / sigma_ : 0; }
    bool looksLikeDifferenceMap() const;

    friend bool operator==(const VolumeMap& a, const VolumeMap& b);

private:
    std::shared_ptr<const std::vector<float>> samples_;
    std::int64_t columns_, rows_, sections_;
    GridSampling gridSampling_;
    CellLengths cellLengths_;
    CellAngles cellAngles_;
    FileAxes origin_, axisOrder_;
    float minValue_, maxValue_, meanValue_, sigma_;
    int spaceGroup_;
    // Cartesian Å to grid coordinates along the columns, rows and sections,
    // before the origin is taken off; absent when the map cannot be sampled.
    std::optional<std::array<std::array<double, 3>, 3>> toFileGrid_;
};

} // namespace quib
