// Times the Crippen logP of the largest dictionary components among the test
// fixtures (AP5, STI and HEM) and the reading and weighing of AP5's formula
// text; the aim is at most 1 ms per component.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Chemistry/ChemicalFormula.hpp"
#include "QUIBData/Chemistry/CrippenLogP.hpp"

namespace {

quib::ChemComponent fixture(const std::string& code) {
    const std::filesystem::path path = std::filesystem::path(QUIB_TEST_FIXTURES) / "ccd" / (code + ".cif");
    return *quib::ChemComponent::read(quib::files::readWhole(path));
}

void LogP(benchmark::State& state, const std::string& code) {
    const quib::ChemComponent component = fixture(code);
    for (auto _ : state) benchmark::DoNotOptimize(quib::CrippenLogP::of(component));
    state.counters["atoms"] = double(component.atoms.size());
}
BENCHMARK_CAPTURE(LogP, AP5, std::string("AP5"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LogP, STI, std::string("STI"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LogP, HEM, std::string("HEM"))->Unit(benchmark::kMicrosecond);

void FormulaWeight(benchmark::State& state) {
    for (auto _ : state) {
        const auto formula = quib::ChemicalFormula::parse("C20 H29 N10 O22 P5");
        benchmark::DoNotOptimize(formula->molecularWeight());
    }
}
BENCHMARK(FormulaWeight)->Unit(benchmark::kMicrosecond);

} // namespace
