// Riding hydrogens over the largest fixture against its bond inference, in
// the same run. `compute hydrogens` infers the bonds and then places the
// hydrogens, so the whole call should cost at most 1.5 times the inference
// alone: the `ratio` counter of HydrogensOverBondInference.
#include <chrono>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Files/StructureFile.hpp"

namespace {

using namespace quib;

const Structure& largest() {
    static const Structure s = StructureFile::read(bench::largestCIF());
    return s;
}

void BondInferenceOfTheLargest(benchmark::State& state) {
    const Structure& s = largest();
    for (auto _ : state) benchmark::DoNotOptimize(BondInference::infer(s));
    state.counters["atoms"] = double(s.atomCount());
}
BENCHMARK(BondInferenceOfTheLargest)->Unit(benchmark::kMillisecond);

// As the compute dispatch calls it: bonds inferred inside.
void HydrogensOfTheLargest(benchmark::State& state) {
    const Structure& s = largest();
    std::size_t placed = 0;
    for (auto _ : state) {
        const HydrogenPlacement::Result r = HydrogenPlacement::place(s);
        placed = r.hydrogens.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["hydrogens"] = double(placed);
}
BENCHMARK(HydrogensOfTheLargest)->Unit(benchmark::kMillisecond);

// The placement alone, on bonds inferred once.
void HydrogensOnGivenBonds(benchmark::State& state) {
    const Structure& s = largest();
    const BondTable bonds = BondInference::infer(s);
    for (auto _ : state) benchmark::DoNotOptimize(HydrogenPlacement::place(s, bonds));
}
BENCHMARK(HydrogensOnGivenBonds)->Unit(benchmark::kMillisecond);

// Both timed in each iteration, so machine load falls on the two alike.
void HydrogensOverBondInference(benchmark::State& state) {
    const Structure& s = largest();
    using Clock = std::chrono::steady_clock;
    Clock::duration inference{}, hydrogens{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(BondInference::infer(s));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(HydrogenPlacement::place(s));
        hydrogens += Clock::now() - middle;
        inference += middle - start;
    }
    state.counters["ratio"] = double(hydrogens.count()) / double(inference.count());
}
BENCHMARK(HydrogensOverBondInference)->Unit(benchmark::kMillisecond);

} // namespace
