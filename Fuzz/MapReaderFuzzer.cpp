// Any bytes either read as a sound volume map or fail with the map reader's
// own error; a map that reads is then sampled across and around its box.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBData/Files/MapReader.hpp"
#include "QUIBData/Geometry/CrystalFrame.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

void checkSound(const quib::VolumeMap& m) {
    check(m.columns() >= 0 && m.rows() >= 0 && m.sections() >= 0);
    check(std::int64_t(m.samples().size()) == m.sampleCount());
    std::array<std::int64_t, 3> order{m.axisOrder().col, m.axisOrder().row, m.axisOrder().sect};
    std::ranges::sort(order);
    check(order == std::array<std::int64_t, 3>{1, 2, 3});
    check(m.sigmaBasis() == "whole map");
    // Points along the cell's diagonal and beyond, and ones drawn from the
    // header's own floats, which may be huge, tiny or not finite.
    const quib::VolumeMap::CellLengths& l = m.cellLengths();
    for (float t : {-1.f, 0.f, 0.25f, 0.5f, 0.999f, 1.f, 3.f}) m.value({t * l.a, t * l.b, t * l.c});
    // Points inside the box and on its faces, placed through the cell's own frame.
    const quib::VolumeMap::CellAngles& g = m.cellAngles();
    if (const auto frame = quib::CrystalFrame::of({l.a, l.b, l.c, g.alpha, g.beta, g.gamma})) {
        const std::array<std::int64_t, 3> start{m.origin().col, m.origin().row, m.origin().sect};
        const std::array<std::int64_t, 3> extent{m.columns(), m.rows(), m.sections()};
        const std::array<std::int64_t, 3> order{m.axisOrder().col, m.axisOrder().row, m.axisOrder().sect};
        const std::array<std::int64_t, 3> n{m.gridSampling().x, m.gridSampling().y, m.gridSampling().z};
        for (double t : {0.0, 0.3, 0.5, 1.0}) {
            std::array<double, 3> frac{};
            for (std::size_t k = 0; k < 3; ++k) {
                const auto axis = std::size_t(order[k] - 1);
                frac[axis] = (double(start[k]) + t * double(extent[k] - 1)) / double(n[axis] == 0 ? 1 : n[axis]);
            }
            quib::Vec3 p;
            for (std::size_t i = 0; i < 3; ++i)
                p[i] = float(frame->toCartesian[i][0] * frac[0] + frame->toCartesian[i][1] * frac[1] +
                             frame->toCartesian[i][2] * frac[2]);
            m.value(p);
        }
    }
    m.value({m.minValue(), m.maxValue(), m.meanValue()});
    m.value({g.alpha, g.beta, m.sigma()});
    (void)m.looksLikeDifferenceMap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        checkSound(quib::MapReader::read(bytes));
    } catch (const quib::MapReadError& e) {
        check(!e.description().empty());
    }
    return 0;
}
