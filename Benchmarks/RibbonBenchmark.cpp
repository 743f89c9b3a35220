// The cartoon of the largest mmCIF fixture (6ZU5, 165,175 atoms) with its
// secondary structure given: the backbone samples and rungs, then the swept
// mesh, on one thread. The target is at most 1 s for both together.
// QUIB_BENCH_CIF names another plain .cif file instead.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"

namespace {

struct Input {
    quib::Structure structure;
    quib::SecondaryStructure secondary;
};

const Input& input() {
    static const Input made = [] {
        Input in{quib::StructureFile::read(quib::bench::largestCIF()), {}};
        in.secondary = quib::DSSP::assign(in.structure);
        return in;
    }();
    return made;
}

double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
}

void BuildAndMesh(benchmark::State& state) {
    const Input& in = input();
    std::size_t samples = 0, rungs = 0;
    std::int64_t vertices = 0, bytes = 0;
    for (auto _ : state) {
        const quib::RibbonGeometry geometry = quib::RibbonBuilder::build(in.structure, in.secondary, std::nullopt);
        quib::RibbonMesh mesh;
        mesh.build(
            geometry, quib::Style::cartoon, quib::RibbonOptions(), [](std::int32_t r) { return std::uint8_t(r % 196); },
            [](std::int32_t) { return false; },
            [&](std::int32_t r) { return in.structure.residues[std::size_t(r)].atoms.lower; });
        samples = geometry.samples.size();
        rungs = geometry.rungs.size();
        vertices = mesh.vertexCount();
        bytes = mesh.residentBytes();
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["samples"] = double(samples);
    state.counters["rungs"] = double(rungs);
    state.counters["vertices"] = double(vertices);
    state.counters["bytes"] = double(bytes);
    state.counters["peakRSS"] = peakResidentBytes();
}

void BuildOnly(benchmark::State& state) {
    const Input& in = input();
    for (auto _ : state) {
        quib::RibbonGeometry geometry = quib::RibbonBuilder::build(in.structure, in.secondary, std::nullopt);
        benchmark::DoNotOptimize(geometry);
    }
}

} // namespace

BENCHMARK(BuildAndMesh)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BuildOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
