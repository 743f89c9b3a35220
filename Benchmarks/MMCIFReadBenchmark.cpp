// Reads the largest mmCIF fixture (6ZU5, 165,175 atoms) into a Structure, and
// times the two halves of that read, CIF parsing and the structure build, on
// their own. QUIB_BENCH_CIF names another plain .cif file to read instead.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

namespace {

const std::filesystem::path& inputPath() { return quib::bench::largestCIF(); }

void ReadFileIntoStructure(benchmark::State& state) {
    std::int64_t atoms = 0;
    for (auto _ : state) {
        quib::Structure s = quib::MMCIFReader::read(inputPath());
        atoms = s.atomCount();
        benchmark::DoNotOptimize(s);
    }
    state.counters["atoms"] = double(atoms);
    state.SetItemsProcessed(state.iterations() * atoms);
}

void ParseCIFText(benchmark::State& state) {
    const std::string bytes = quib::files::readWhole(inputPath());
    for (auto _ : state) {
        quib::CIFDocument doc = quib::CIFDocument::parse(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}

void BuildFromParsedBlock(benchmark::State& state) {
    const quib::CIFDocument doc = quib::CIFDocument::parse(quib::files::readWhole(inputPath()));
    for (auto _ : state) {
        quib::Structure s = quib::MMCIFReader::read(doc, "BENCH");
        benchmark::DoNotOptimize(s);
    }
}

} // namespace

BENCHMARK(ReadFileIntoStructure)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ParseCIFText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BuildFromParsedBlock)->Unit(benchmark::kMillisecond)->MinTime(2.0);
