// Times the map geometry builders: the contour field and mesh of the 3PQR map
// (69 × 100 × 59 samples in a hexagonal cell, its box below the origin) at
// 1.5σ, and the calculated density of the first atoms of the largest fixture.
#include <filesystem>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"
#include "QUIBData/Files/MapReader.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/DensityField.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"

namespace {

const std::filesystem::path shared = QUIB_SHARED_FIXTURES;

const quib::VolumeMap& map() {
    static const quib::VolumeMap m = quib::MapReader::read(shared / "maps" / "3pqr.ccp4");
    return m;
}

const quib::Structure& largest() {
    static const quib::Structure s = quib::StructureFile::read(quib::bench::largestCIF());
    return s;
}

void BM_ContourField(benchmark::State& state) {
    const quib::VolumeMap& m = map();
    for (auto _ : state) {
        auto made = quib::MapIsosurface::field(m, 1.5f, float(state.range(0)) / 100, 0);
        benchmark::DoNotOptimize(made);
    }
}
BENCHMARK(BM_ContourField)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContourMesh(benchmark::State& state) {
    const quib::VolumeMap& m = map();
    for (auto _ : state) {
        auto made = quib::MapIsosurface::mesh(m, 1.5f, 0.5f, {}, 0, 0);
        benchmark::DoNotOptimize(made);
    }
}
BENCHMARK(BM_ContourMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalculatedDensity(benchmark::State& state) {
    const quib::Structure& s = largest();
    std::vector<std::int64_t> atoms(std::size_t(std::min<std::int64_t>(state.range(0), s.atomCount())));
    std::iota(atoms.begin(), atoms.end(), 0);
    for (auto _ : state) {
        auto grid = quib::DensityField::compute(s, atoms, 2.0f, quib::DensityField::defaultSpacing, 0);
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(atoms.size()));
}
BENCHMARK(BM_CalculatedDensity)->Arg(20'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
