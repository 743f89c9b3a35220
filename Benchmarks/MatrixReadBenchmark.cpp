// The readers of the margin's matrix card, from bytes already in memory: the
// 335-residue aligned-error file of AlphaFold DB (rows of the current
// schema), the 309-residue one of the old schema (a triple per cell), and the
// wwPDB validation report of 3PQR. Benchmarks/matrix_timing.sh pairs the
// first and the last with Python's json and xml.etree parsing the same bytes:
// the aim is 20 ms each and at most twice Python's time.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "QUIBData/Annotations/PredictedAlignedError.hpp"
#include "QUIBData/Annotations/ValidationReport.hpp"

namespace {

using namespace quib;

std::string fixture(const char* name) {
    std::ifstream in(std::string(QUIB_SHARED_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void readPAE(benchmark::State& state, const char* name) {
    const std::string bytes = fixture(name);
    for (auto _ : state) benchmark::DoNotOptimize(PredictedAlignedError::read(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void PAERows335(benchmark::State& state) { readPAE(state, "predicted/AF-A0A6J1BG53-predicted_aligned_error.json"); }
BENCHMARK(PAERows335)->Unit(benchmark::kMillisecond);

void PAETriples309(benchmark::State& state) { readPAE(state, "predicted/pae.json"); }
BENCHMARK(PAETriples309)->Unit(benchmark::kMillisecond);

void ValidationReport3PQR(benchmark::State& state) {
    const std::string bytes = fixture("service/3pqr_validation.xml");
    for (auto _ : state) benchmark::DoNotOptimize(ValidationReport::read(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(ValidationReport3PQR)->Unit(benchmark::kMillisecond);

} // namespace
