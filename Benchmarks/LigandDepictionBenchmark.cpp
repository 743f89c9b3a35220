// Times the flat drawing of two dictionary components, from the definition
// to the finished layout: imatinib (STI, five separate rings and long chains)
// and ATP (a fused purine, a sugar and a phosphate chain). Aim: 50 ms each.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Chemistry/LigandDepiction.hpp"

namespace {

quib::ChemComponent component(const std::string& code) {
    const auto path = std::filesystem::path(QUIB_TEST_FIXTURES) / "ccd" / (code + ".cif");
    const auto read = quib::ChemComponent::read(quib::files::readWhole(path));
    if (!read) throw std::runtime_error("no atoms in " + path.string());
    return *read;
}

void Depict(benchmark::State& state, const std::string& code) {
    const quib::ChemComponent definition = component(code);
    for (auto _ : state) benchmark::DoNotOptimize(quib::LigandDepiction::place(definition));
}
BENCHMARK_CAPTURE(Depict, STI, std::string("STI"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Depict, ATP, std::string("ATP"))->Unit(benchmark::kMillisecond);

} // namespace
