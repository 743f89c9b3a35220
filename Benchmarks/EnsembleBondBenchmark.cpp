// Bond inference over an NMR ensemble grown to many superposed models: the
// 38 models of 1L2Y (304 atoms each) repeated in turn to 38, 200, 500 and 1,000
// models. Atoms of different models never bond, so the time must grow linearly
// with the number of models: nsPerAtom should stay about the same for every count.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "MadeOnce.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace {

using namespace quib;

const Structure& entry() {
    static const Structure s = StructureFile::read(std::string(QUIB_SHARED_FIXTURES) + "/mmcif/1l2y.cif");
    return s;
}

// The entry's first model, its residue rows and chains, repeated `models` times;
// copy k takes the coordinates of the entry's model k mod 38 and the number k + 1.
Structure ensemble(std::int64_t models) {
    const Structure& source = entry();
    const std::int32_t first = source.modelNumbers.at(0);
    std::int64_t perModel = 0;
    while (perModel < source.atomCount() && source.atoms.modelNumber[std::size_t(perModel)] == first) ++perModel;
    const std::int64_t sourceModels = source.atomCount() / perModel;
    if (perModel == 0 || sourceModels * perModel != source.atomCount())
        throw std::runtime_error("1l2y models differ in size");
    std::int64_t residueRows = 0;
    while (residueRows < source.residueCount() && source.residues[std::size_t(residueRows)].atoms.upper <= perModel)
        ++residueRows;
    std::int64_t chainRows = 0;
    while (chainRows < std::int64_t(source.chains.size()) &&
           source.chains[std::size_t(chainRows)].residues.upper <= residueRows)
        ++chainRows;

    AtomColumns c;
    std::vector<Residue> residues;
    std::vector<Chain> chains;
    std::vector<std::int32_t> numbers;
    const AtomTable& a = source.atoms;
    for (std::int64_t k = 0; k < models; ++k) {
        const std::int64_t from = (k % sourceModels) * perModel;
        for (std::int64_t i = 0; i < perModel; ++i) {
            const auto at = std::size_t(from + i), same = std::size_t(i);
            c.append(a, same, a.position(at));
            c.residueIndex.back() = std::int32_t(a.residueIndex[same] + k * residueRows);
            c.serial.back() = std::int32_t(k * perModel + i + 1);
            c.modelNumber.back() = std::int32_t(k + 1);
        }
        for (std::int64_t r = 0; r < residueRows; ++r) {
            Residue row = source.residues[std::size_t(r)];
            row.chainIndex += k * chainRows;
            row.atoms = {row.atoms.lower + k * perModel, row.atoms.upper + k * perModel};
            residues.push_back(std::move(row));
        }
        for (std::int64_t ch = 0; ch < chainRows; ++ch) {
            Chain chain = source.chains[std::size_t(ch)];
            chain.residues = {chain.residues.lower + k * residueRows, chain.residues.upper + k * residueRows};
            chains.push_back(std::move(chain));
        }
        numbers.push_back(std::int32_t(k + 1));
    }

    Structure s;
    s.id = "1L2Y";
    s.atoms = c.takeTable();
    s.residues = std::move(residues);
    s.chains = std::move(chains);
    s.entities = source.entities;
    s.components = source.components;
    s.atomNames = source.atomNames;
    s.modelNumbers = std::move(numbers);
    s.method = source.method;
    return s;
}

const Structure& ensembleOf(std::int64_t models) {
    return bench::madeOnce(models, [](std::int64_t n) { return ensemble(n); });
}

void EnsembleBonds(benchmark::State& state) {
    const Structure& s = ensembleOf(state.range(0));
    std::int64_t bonds = 0;
    for (auto _ : state) {
        const BondTable table = BondInference::infer(s);
        bonds = table.count();
        benchmark::DoNotOptimize(bonds);
    }
    state.counters["atoms"] = double(s.atomCount());
    state.counters["bondsPerModel"] = double(bonds) / double(state.range(0));
    state.counters["nsPerAtom"] = benchmark::Counter(
        double(s.atomCount()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(EnsembleBonds)->ArgName("models")->Arg(38)->Arg(200)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
