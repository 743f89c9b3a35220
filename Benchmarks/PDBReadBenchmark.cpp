// Reads PDB text already in memory into a Structure: an NMR ensemble (1L2Y,
// 38 models, 11,552 atom records) and a crystal structure with waters and a
// ligand (2SRC, 3,915 atom records). The file is read once, outside the loop,
// so only the record reading and the structure build are timed.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/PDBReader.hpp"

namespace {

void ReadPDBText(benchmark::State& state, const char* entry) {
    const std::string text =
        quib::PDBReader::decodedText(quib::files::readWhole(std::string(QUIB_SHARED_FIXTURES) + "/pdb/" + entry));
    std::int64_t atoms = 0;
    for (auto _ : state) {
        quib::Structure s = quib::PDBReader::read(text, "BENCH");
        atoms = s.atomCount();
        benchmark::DoNotOptimize(s);
    }
    state.counters["atoms"] = double(atoms);
    state.SetItemsProcessed(state.iterations() * atoms);
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}

} // namespace

BENCHMARK_CAPTURE(ReadPDBText, ensemble1L2Y, "1l2y.pdb")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(ReadPDBText, crystal2SRC, "2src.pdb")->Unit(benchmark::kMillisecond)->MinTime(1.0);
