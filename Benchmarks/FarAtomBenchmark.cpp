// Bond inference and the accessible surface of the largest fixture (6ZU5,
// 165,175 atoms) as read, and with one atom moved to x = 1e30, as a mutated file
// can have it. One far-flung atom must cost about what one atom costs: the
// neighbour grid keeps its cell size and each pair of benchmarks should run in
// about the same time. QUIB_BENCH_CIF names another plain .cif file to read instead.
#include <cstdint>
#include <map>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Files/StructureFile.hpp"

namespace {

using namespace quib;

// The fixture as read (0), or with the atom halfway down the table moved to x = 1e30 (1).
const Structure& ribosome(bool farAtom) {
    static std::map<bool, Structure> made;
    auto it = made.find(farAtom);
    if (it == made.end()) {
        Structure s = StructureFile::read(bench::largestCIF());
        if (farAtom) s.atoms.x.mutate()[std::size_t(s.atomCount() / 2)] = 1e30f;
        it = made.emplace(farAtom, std::move(s)).first;
    }
    return it->second;
}

void RibosomeBonds(benchmark::State& state) {
    const Structure& s = ribosome(state.range(0) != 0);
    std::int64_t bonds = 0;
    for (auto _ : state) {
        const BondTable table = BondInference::infer(s);
        bonds = table.count();
        benchmark::DoNotOptimize(bonds);
    }
    state.counters["bonds"] = double(bonds);
}
BENCHMARK(RibosomeBonds)->ArgName("farAtom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void RibosomeSurface(benchmark::State& state) {
    const Structure& s = ribosome(state.range(0) != 0);
    float total = 0;
    for (auto _ : state) {
        const SASA areas = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt);
        total = areas.total();
        benchmark::DoNotOptimize(total);
    }
    state.counters["total_A2"] = double(total);
}
BENCHMARK(RibosomeSurface)->ArgName("farAtom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
