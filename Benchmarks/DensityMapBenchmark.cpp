// Times the density-map path on the 3PQR entry and its map (69 × 100 × 59
// samples in a hexagonal cell): reading the map from memory, sampling it at
// points spread through its box, and the per-residue density support of the
// deposited model over that map.
#include <filesystem>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Analysis/DensitySupport.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/MapReader.hpp"
#include "QUIBData/Geometry/CrystalFrame.hpp"

namespace {

const std::filesystem::path shared = QUIB_SHARED_FIXTURES;

const std::string& mapBytes() {
    static const std::string bytes = quib::files::readWhole(shared / "maps" / "3pqr.ccp4");
    return bytes;
}

const quib::VolumeMap& map() {
    static const quib::VolumeMap m = quib::MapReader::read(mapBytes());
    return m;
}

void ReadMap(benchmark::State& state) {
    for (auto _ : state) {
        quib::VolumeMap m = quib::MapReader::read(mapBytes());
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(mapBytes().size()));
}

// A million points drawn uniformly through the stored box.
void SampleMap(benchmark::State& state) {
    const quib::VolumeMap& m = map();
    const auto& l = m.cellLengths();
    const auto& g = m.cellAngles();
    const quib::CrystalFrame frame = *quib::CrystalFrame::of({l.a, l.b, l.c, g.alpha, g.beta, g.gamma});
    const std::array<std::int64_t, 3> start{m.origin().col, m.origin().row, m.origin().sect};
    const std::array<std::int64_t, 3> extent{m.columns(), m.rows(), m.sections()};
    const std::array<std::int64_t, 3> order{m.axisOrder().col, m.axisOrder().row, m.axisOrder().sect};
    const std::array<std::int64_t, 3> n{m.gridSampling().x, m.gridSampling().y, m.gridSampling().z};
    std::mt19937 random(7);
    std::vector<quib::Vec3> points(1'000'000);
    for (quib::Vec3& p : points) {
        std::array<double, 3> frac{};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto axis = std::size_t(order[k] - 1);
            const double u = std::uniform_real_distribution<double>(0, double(extent[k] - 1))(random);
            frac[axis] = (double(start[k]) + u) / double(n[axis]);
        }
        for (std::size_t i = 0; i < 3; ++i)
            p[i] = float(frame.toCartesian[i][0] * frac[0] + frame.toCartesian[i][1] * frac[1] +
                         frame.toCartesian[i][2] * frac[2]);
    }
    for (auto _ : state) {
        float sum = 0;
        for (const quib::Vec3& p : points) sum += m.value(p).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(points.size()));
}

// Observed and calculated are the same map: the cost is the envelope walk,
// the cell keys and the lookups, not a model density.
void DensitySupportOfAnEntry(benchmark::State& state) {
    const quib::Structure s = quib::MMCIFReader::read(shared / "mmcif" / "3pqr.cif");
    const quib::VolumeMap& m = map();
    const quib::DensitySupport::Density density = [&m](quib::Vec3 p) { return m.value(p); };
    for (auto _ : state) {
        auto r = quib::DensitySupport::perResidue(s, density, density, {}, 0.5f);
        benchmark::DoNotOptimize(r);
    }
    state.counters["residues"] = double(s.residueCount());
    state.counters["atoms"] = double(s.atomCount());
}

BENCHMARK(ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleMap)->Unit(benchmark::kMillisecond);
BENCHMARK(DensitySupportOfAnEntry)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
