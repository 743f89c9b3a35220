// 2mFo-DFc maps of 1CBS (14,540 reflections to 1.8 Å, P 21 21 21) from the
// shared fixtures, or the MTZ file QUIB_BENCH_MTZ names;
// Benchmarks/compare_gemmi_sf2map.sh sets them beside gemmi's sf2map.
// OpenMTZMap is the whole front door (reading, column choice, symmetry
// expansion, transform); Transform is the sum alone over the picked
// reflections. The argument is the grid along a: 24, as the main window
// opens maps, and the fine grid, samples a third of the resolution apart.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/MTZReader.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBData/Files/StructureFactorMap.hpp"

namespace {

std::filesystem::path mtzPath() {
    const char* named = std::getenv("QUIB_BENCH_MTZ");
    return named ? std::filesystem::path(named) : std::filesystem::path(QUIB_SHARED_FIXTURES) / "maps/1cbs_map.mtz";
}

struct Prepared {
    quib::MTZFile file;
    std::vector<quib::Reflection> reflections;
    std::vector<quib::Symop> operators;
    std::int64_t fineGrid = 0;
};

const Prepared& prepared() {
    static const Prepared p = [] {
        const std::string bytes = quib::files::readWhole(mtzPath());
        Prepared out{quib::MTZReader::read(std::string_view(bytes)), {}, {}, 0};
        const auto pairing = quib::MTZColumnDetector::detect(out.file, quib::MapKind::twoFoFc);
        const auto table =
            quib::MTZReader::reflections(bytes, std::int64_t(out.file.columns.size()), out.file.reflectionCount);
        out.reflections = quib::StructureFactors::reflections(table, out.file.columns, pairing);
        out.operators = quib::StructureFactors::operators(out.file);
        out.fineGrid = std::llround(3 * out.file.cellLengths.a / out.file.resolutionRange.high);
        return out;
    }();
    return p;
}

std::int64_t gridOf(const benchmark::State& state) {
    return state.range(0) == 0 ? prepared().fineGrid : state.range(0);
}

void report(benchmark::State& state, const quib::VolumeMap& map) {
    state.counters["nx"] = double(map.columns());
    state.counters["ny"] = double(map.rows());
    state.counters["nz"] = double(map.sections());
    state.SetItemsProcessed(state.iterations() * std::int64_t(prepared().reflections.size()));
}

// Argument 0 stands for the fine grid.
void OpenMTZMap(benchmark::State& state) {
    const std::int64_t grid = gridOf(state);
    std::int64_t columns = 0;
    for (auto _ : state) {
        const auto opened = quib::MapFile::read(mtzPath(), quib::MapKind::twoFoFc, grid, 0);
        columns = opened.map.columns();
        benchmark::DoNotOptimize(opened.map.samples().data());
    }
    report(state, quib::MapFile::read(mtzPath(), quib::MapKind::twoFoFc, grid, 0).map);
    benchmark::DoNotOptimize(columns);
}

void Transform(benchmark::State& state) {
    const Prepared& p = prepared();
    const std::int64_t grid = gridOf(state);
    const quib::UnitCell cell{p.file.cellLengths.a,    p.file.cellLengths.b,   p.file.cellLengths.c,
                              p.file.cellAngles.alpha, p.file.cellAngles.beta, p.file.cellAngles.gamma};
    const quib::VolumeMap::GridSampling sampling{
        grid, std::max<std::int64_t>(4, std::int64_t(cell.b * double(grid) / cell.a)),
        std::max<std::int64_t>(4, std::int64_t(cell.c * double(grid) / cell.a))};
    for (auto _ : state) {
        const auto map =
            quib::StructureFactors::transform(p.reflections, cell, sampling, p.file.spaceGroupNumber, p.operators, 0);
        benchmark::DoNotOptimize(map.samples().data());
    }
    report(state,
           quib::StructureFactors::transform(p.reflections, cell, sampling, p.file.spaceGroupNumber, p.operators, 0));
}

} // namespace

BENCHMARK(OpenMTZMap)->Arg(24)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Transform)->Arg(24)->Arg(0)->Unit(benchmark::kMillisecond);
