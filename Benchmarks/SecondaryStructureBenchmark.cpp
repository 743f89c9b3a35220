// Secondary-structure assignment of the largest mmCIF fixture (6ZU5, 165,175
// atoms): read and assign together, as a caller with only the file does, and
// the assignment alone. QUIB_BENCH_CIF names another plain .cif file instead.
// Benchmarks/compare_dssp.sh sets the first beside a run of mkdssp.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

namespace {

const std::filesystem::path& inputPath() { return quib::bench::largestCIF(); }

void ReadAndAssign(benchmark::State& state) {
    std::int64_t residues = 0;
    for (auto _ : state) {
        const quib::Structure s = quib::MMCIFReader::read(inputPath());
        quib::SecondaryStructure ss = quib::DSSP::assign(s);
        residues = std::int64_t(ss.codes.size());
        benchmark::DoNotOptimize(ss);
    }
    state.counters["residues"] = double(residues);
}

void AssignOnly(benchmark::State& state) {
    const quib::Structure s = quib::MMCIFReader::read(inputPath());
    std::int64_t bonds = 0;
    for (auto _ : state) {
        quib::SecondaryStructure ss = quib::DSSP::assign(s);
        bonds = std::int64_t(ss.hbonds.size());
        benchmark::DoNotOptimize(ss);
    }
    state.counters["hbonds"] = double(bonds);
    state.SetItemsProcessed(state.iterations() * s.residueCount());
}

} // namespace

BENCHMARK(ReadAndAssign)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AssignOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
