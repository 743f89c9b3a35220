// Times imatinib's SMILES becoming a molecule: parsed, laid out flat and, for
// the 3-D cases, embedded with ETKDG v3 and minimised with MMFF94 (at most
// 400 iterations), then as the one-residue structure a load statement gets.
#include <string>

#include <benchmark/benchmark.h>

#include "QUIBData/Chemistry/SMILES.hpp"

namespace {

const std::string imatinib = "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1";

void ImatinibFlat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quib::SMILES::component(imatinib, false));
}
BENCHMARK(ImatinibFlat)->Unit(benchmark::kMillisecond);

void ImatinibTo3D(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quib::SMILES::component(imatinib, true));
}
BENCHMARK(ImatinibTo3D)->Unit(benchmark::kMillisecond);

void ImatinibStructure(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quib::SMILES::structure(imatinib));
}
BENCHMARK(ImatinibStructure)->Unit(benchmark::kMillisecond);

} // namespace
