// Times the per-atom colour-by schemes on the largest fixture (6ZU5, 165,175
// atoms): each rule is one pass over the atoms with lookups by residue, so a
// scheme change on a large entry should cost a few milliseconds at most.
// QUIB_BENCH_CIF names another structure file to use instead.
#include <string>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"

namespace {

const quib::Structure& largest() {
    static const quib::Structure s = quib::StructureFile::read(quib::bench::largestCIF());
    return s;
}

void Scheme(benchmark::State& state, const std::string& word) {
    const quib::Structure& s = largest();
    for (auto _ : state) {
        auto slots = quib::ColourScheme::indices(word, s);
        benchmark::DoNotOptimize(slots);
    }
    state.SetItemsProcessed(state.iterations() * s.atomCount());
}

} // namespace

BENCHMARK_CAPTURE(Scheme, chain, std::string("chain"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scheme, element, std::string("element"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scheme, bFactor, std::string("b-factor"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scheme, charge, std::string("charge"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scheme, rainbow, std::string("rainbow"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scheme, hydrophobicity, std::string("hydrophobicity"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scheme, chemistry, std::string("chemistry"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scheme, secondaryStructure, std::string("secondary structure"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
