// Crystal symmetry mates within 5 Å. MatesOfAFile reads 4HHB (haemoglobin,
// 4779 atoms, P 21 21 21) from the shared fixtures, or the plain .cif file
// QUIB_BENCH_CIF names; Benchmarks/compare_gemmi_mates.sh sets it beside
// gemmi's neighbour search. MatesByCells widens the range of lattice shifts
// on the same entry. MatesBySize grows a made-up asymmetric unit along a with
// its cell: the time per atom placed (atoms times mates, the items counted)
// stays flat when finding mates is linear in the atoms placed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

namespace {

const quib::Structure& entry() {
    static const quib::Structure s = [] {
        const char* named = std::getenv("QUIB_BENCH_CIF");
        return quib::MMCIFReader::read(named ? std::filesystem::path(named)
                                             : std::filesystem::path(QUIB_SHARED_FIXTURES) / "mmcif/4hhb.cif");
    }();
    return s;
}

void run(benchmark::State& state, const quib::Structure& s, double within, std::int64_t cells) {
    std::size_t mates = 0;
    for (auto _ : state) {
        const auto found = quib::SymmetryExpander::mates(s, within, cells);
        mates = found.size() - 1;
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["atoms"] = double(s.atomCount());
    state.counters["mates"] = double(mates);
    state.SetItemsProcessed(state.iterations() * s.atomCount() * std::int64_t(mates));
}

void MatesOfAFile(benchmark::State& state) { run(state, entry(), 5, 1); }

void MatesByCells(benchmark::State& state) { run(state, entry(), 5, state.range(0)); }

// A slab of carbon atoms 1.6 Å apart, 20 × 18 × 16 Å per block, `blocks` long
// along a, in a cell 2 Å wider each way so that neighbours touch.
quib::Structure slab(std::int64_t blocks) {
    const float step = 1.6f;
    std::vector<float> x, y, z;
    for (float i = 0; i < 20 * float(blocks); i += step)
        for (float j = 0; j < 18; j += step)
            for (float k = 0; k < 16; k += step) {
                x.push_back(i + 0.3f * j / 18);
                y.push_back(j);
                z.push_back(k + 0.2f * i / 20);
            }
    quib::AtomColumns columns;
    const std::size_t n = x.size();
    columns.x = x;
    columns.y = y;
    columns.z = z;
    columns.occupancy.assign(n, 1);
    columns.bFactor.assign(n, 20);
    columns.elementZ.assign(n, 6);
    columns.altLoc.assign(n, 0);
    columns.isHetatm.assign(n, 1);
    columns.nameID.assign(n, 0);
    columns.residueIndex.assign(n, 0);
    columns.modelNumber.assign(n, 1);
    for (std::size_t i = 0; i < n; ++i) columns.serial.push_back(std::int32_t(i + 1));
    quib::Structure s;
    s.id = "SLAB";
    s.atoms = columns.takeTable();
    s.residues = std::vector<quib::Residue>{{"UNK", 1, 1, std::nullopt, 0, "1", true, {0, std::int64_t(n)}}};
    s.chains = std::vector<quib::Chain>{{"A", "A", "1", {0, 1}}};
    s.atomNames = std::vector<std::string>{"C"};
    s.modelNumbers = {1};
    s.cell = quib::UnitCell{20.0 * double(blocks) + 2, 20, 18, 90, 90, 90};
    s.spaceGroupName = "P 21 21 21";
    return s;
}

void MatesBySize(benchmark::State& state) {
    const quib::Structure s = slab(state.range(0));
    run(state, s, 5, 1);
}

} // namespace

BENCHMARK(MatesOfAFile)->Unit(benchmark::kMillisecond);
BENCHMARK(MatesByCells)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(MatesBySize)->RangeMultiplier(2)->Range(1, 32)->Unit(benchmark::kMillisecond);
