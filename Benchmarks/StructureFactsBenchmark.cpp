// The fact base of the largest mmCIF fixture (6ZU5, 165,175 atoms) built and
// asked one question, as the chat does for every question; the target is
// 20 ms. QUIB_BENCH_CIF names another plain .cif file instead.
#include <string>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBData/Annotations/StructureFacts.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

namespace {

void BuildAndAnswer(benchmark::State& state) {
    const quib::Structure s = quib::MMCIFReader::read(quib::bench::largestCIF());
    std::size_t facts = 0;
    for (auto _ : state) {
        const quib::StructureFacts base =
            quib::StructureFacts::build(s, s.header, std::nullopt, {}, std::nullopt, {"UniProt", "Pfam"});
        auto answer = base.answer("How many chains are there?");
        facts = base.facts().size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["facts"] = double(facts);
}

} // namespace

BENCHMARK(BuildAndAnswer)->Unit(benchmark::kMillisecond);
