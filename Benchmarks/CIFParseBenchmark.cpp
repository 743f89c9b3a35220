// Reads the largest archive entry to hand (6ZU5, 165,175 atoms, 21 MB of
// mmCIF text) into a CIF document and frees it again; reports MB/s.
// The text ships gzipped: gunzip -c fixtures/mmcif/6zu5.cif.gz > /tmp/6zu5.cif,
// or name the file in QUIB_BENCH_CIF.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "QUIBData/Files/CIFDocument.hpp"

namespace {

std::string largestEntry() {
    std::vector<std::filesystem::path> candidates;
    if (const char* named = std::getenv("QUIB_BENCH_CIF")) candidates.emplace_back(named);
    candidates.emplace_back("/tmp/6zu5.cif");
    candidates.push_back(std::filesystem::path(__FILE__).parent_path().parent_path() / "Tests/fixtures/mmcif/6zu5.cif");
    for (const auto& path : candidates) {
        std::ifstream in(path, std::ios::binary);
        if (in) return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return {};
}

void ParseLargestEntry(benchmark::State& state) {
    static const std::string bytes = largestEntry();
    if (bytes.empty()) {
        state.SkipWithError("6zu5.cif not found: gunzip it to /tmp/6zu5.cif or set QUIB_BENCH_CIF");
        return;
    }
    std::int64_t atoms = 0;
    for (auto _ : state) {
        const quib::CIFDocument doc = quib::CIFDocument::parse(bytes);
        if (const quib::CIFCategory* sites = doc.first()["atom_site"]) atoms = sites->rowCount;
        benchmark::DoNotOptimize(atoms);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
    state.counters["atoms"] = double(atoms);
}

} // namespace

BENCHMARK(ParseLargestEntry)->Unit(benchmark::kMillisecond)->MinTime(2.0);
