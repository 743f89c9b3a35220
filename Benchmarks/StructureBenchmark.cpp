// The structure model's memory per atom, neighbour-grid building and queries,
// and bond inference, over synthetic protein-like structures of 10k to 1M atoms.
//
// The synthetic structure packs zig-zag strands of atoms (1.5 Å bonds, 2.5 Å to
// the next-but-one atom) side by side, 3.2 Å apart, in a roughly cubic box: about
// one atom per 12.8 Å³, the packing density of a folded protein. Eight atoms make
// a residue (N CA C O CB CG CD CE), residues are split among several chains.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "MadeOnce.hpp"
#include "SyntheticProtein.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace {

using namespace quib;

// Positions follow from the atom's index alone: strand, then row, then layer. atomCount is rounded
// down to whole residues, so 10,007 gives 1,250 residues and 10,000 atoms.
Structure makeProtein(std::int64_t atomCount) {
    using bench::perResidue;
    const auto& elements = bench::residueAtomElements;
    const std::int64_t residueCount = atomCount / perResidue;
    const std::int64_t n = residueCount * perResidue;
    // Strand length so that the box comes out roughly cubic.
    const auto strandLength = std::int64_t(std::max(8.0, std::cbrt(double(n) / 0.1526)));
    // An atom fills 1.25 × 3.2 × 3.2 = 12.8 Å³, and 1.25³ / 12.8 is the 0.1526 in the strand
    // length, which has to change with any spacing below. For 1,000,000 atoms a strand has 187
    // atoms (234 Å), and ceil(sqrt(1,000,000 / 187)) = 74 strands make a layer (237 Å).
    const auto across = std::int64_t(std::ceil(std::sqrt(double(n) / double(strandLength))));
    // 1,000,000 atoms make 125,000 residues in 10 chains. 10,000 atoms make 1,250 residues, where
    // the division gives 0 and is raised to 2.
    const std::int64_t chainCount = std::clamp<std::int64_t>(residueCount / 12500, 2, 26);

    // A fixed seed and a fixed order of draws (x, y, z) repeat the same coordinates on every run
    // with the same standard library.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    std::vector<float> x(n), y(n), z(n), occupancy(n, 1.f), bFactor(n);
    std::vector<std::uint8_t> elementZ(n), altLoc(n, 0), isHetatm(n, 0);
    std::vector<std::int32_t> nameID(n), residueIndex(n), serial(n), modelNumber(n, 1);
    for (std::int64_t i = 0; i < n; ++i) {
        // k restarts at 0 on every strand, so the zig-zags stay in phase even when the length is
        // odd, as 187 is. Out of phase, atoms side by side would come within 3.2 - 0.83 = 2.37 Å.
        // Residues ignore strand ends: with 187 atoms a strand, atoms 184 to 191 are one residue
        // over two strands.
        const std::int64_t strand = i / strandLength, k = i % strandLength;
        x[i] = 1.25f * float(k) + jitter(random);
        // A step of 1.25 along x and 0.83 across makes the bond: sqrt(1.5625 + 0.6889) = 1.50 Å
        // before jitter.
        y[i] = 3.2f * float(strand % across) + (k % 2 ? 0.83f : 0.f) + jitter(random);
        z[i] = 3.2f * float(strand / across) + jitter(random);
        bFactor[i] = 20.f + float(i % 40);
        elementZ[i] = elements[i % perResidue];
        nameID[i] = std::int32_t(i % perResidue);
        residueIndex[i] = std::int32_t(i / perResidue);
        serial[i] = std::int32_t(i + 1);
    }

    std::vector<Residue> residues;
    residues.reserve(residueCount);
    std::vector<Chain> chains;
    chains.reserve(chainCount);
    bench::appendLetteredChains(residueCount, chainCount, residues, chains);

    // Columns are matched by position, and neighbours such as altLoc and isHetatm share a type, so
    // a swapped pair would still compile.
    Structure s = bench::syntheticStructure(AtomColumns{std::move(x), std::move(y), std::move(z), std::move(occupancy),
                                                        std::move(bFactor), std::move(elementZ), std::move(altLoc),
                                                        std::move(isHetatm), std::move(nameID), std::move(residueIndex),
                                                        std::move(serial), std::move(modelNumber)},
                                            std::move(residues), std::move(chains));
    return s;
}

// The benchmarks below fetch the structure before their timed loops, so making it is not measured.
const Structure& protein(std::int64_t atomCount) {
    return bench::madeOnce(atomCount, [](std::int64_t n) { return makeProtein(n); });
}

template <typename T>
std::size_t columnBytes(const Column<T>& c) {
    // Capacity, not size: spare room left by growth counts as memory held.
    return c.values().capacity() * sizeof(T);
}

// Heap bytes a string holds beyond its own object (none while it fits inline).
std::size_t heapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }
std::size_t heapBytes(const std::optional<std::string>& s) { return s ? heapBytes(*s) : 0; }

// columnBytes already covers whole elements, inline string storage included, so the loops add only
// what the strings keep on the heap. The atom columns are named by hand: one added to AtomTable
// stays out of the total until it is listed here.
std::size_t residentBytes(const Structure& s) {
    const AtomTable& a = s.atoms;
    std::size_t bytes = columnBytes(a.x) + columnBytes(a.y) + columnBytes(a.z) + columnBytes(a.occupancy) +
                        columnBytes(a.bFactor) + columnBytes(a.elementZ) + columnBytes(a.altLoc) +
                        columnBytes(a.nameID) + columnBytes(a.residueIndex) + columnBytes(a.serial) +
                        columnBytes(a.modelNumber) + columnBytes(a.isHetatm);
    bytes += columnBytes(s.residues);
    for (const Residue& r : s.residues) bytes += heapBytes(r.compID) + heapBytes(r.entityID) + heapBytes(r.insCode);
    bytes += columnBytes(s.chains);
    for (const Chain& c : s.chains) bytes += heapBytes(c.authAsymID) + heapBytes(c.labelAsymID) + heapBytes(c.entityID);
    bytes += columnBytes(s.atomNames);
    for (const std::string& name : s.atomNames) bytes += heapBytes(name);
    bytes += s.modelNumbers.capacity() * sizeof(std::int32_t);
    return bytes;
}

void StructureMemoryPerAtom(benchmark::State& state) {
    const std::int64_t atoms = state.range(0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Structure s = makeProtein(atoms);
        bytes = residentBytes(s);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["atoms"] = double(atoms);
    state.counters["bytesPerAtom"] = double(bytes) / double(atoms);
    // 8.0 is the number of atoms in a residue and must follow bench::perResidue. The strings' heap
    // bytes are left out of this figure.
    state.counters["residueBytesPerAtom"] = double(sizeof(Residue)) / 8.0;
}
// The byte count does not depend on speed, so a single iteration is enough.
BENCHMARK(StructureMemoryPerAtom)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<std::int64_t> everyAtom(const Structure& s) {
    std::vector<std::int64_t> all(std::size_t(s.atomCount()));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::int64_t(i);
    return all;
}

// Building a grid over every atom; arguments: atoms, cell edge in Å.
void NeighbourGridBuild(benchmark::State& state) {
    const Structure& s = protein(state.range(0));
    const std::vector<std::int64_t> all = everyAtom(s);
    const auto cell = float(state.range(1));
    for (auto _ : state) {
        NeighbourGrid grid(s.atoms.x, s.atoms.y, s.atoms.z, all, cell);
        benchmark::DoNotOptimize(grid.bucketCount());
    }
    state.SetItemsProcessed(state.iterations() * s.atomCount());
    // The inverted rate is in seconds per atom: 20 ms for 1,000,000 atoms comes out as 2e-8, or 20
    // ns.
    state.counters["nsPerAtom"] = benchmark::Counter(
        double(s.atomCount()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(NeighbourGridBuild)
    ->Args({10'000, 2})
    ->Args({100'000, 2})
    ->Args({1'000'000, 2})
    ->Args({10'000, 12})
    ->Args({100'000, 12})
    ->Args({1'000'000, 12})
    ->Unit(benchmark::kMillisecond);

// Queries at atom positions with the radius equal to the cell edge; arguments: atoms, cell.
void NeighbourGridQuery(benchmark::State& state) {
    const Structure& s = protein(state.range(0));
    const auto cell = float(state.range(1));
    const NeighbourGrid grid(s.atoms.x, s.atoms.y, s.atoms.z, everyAtom(s), cell);
    std::mt19937 random(2);
    std::uniform_int_distribution<std::int64_t> pick(0, s.atomCount() - 1);
    std::vector<std::int64_t> points(4096);
    // Drawing the atoms beforehand keeps the random generator out of the timed loop, which starts
    // the list again after 4,096 queries.
    for (auto& p : points) p = pick(random);
    std::size_t k = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        const std::int64_t a = points[k++ % points.size()];
        grid.forEachNeighbour(s.atoms.x[a], s.atoms.y[a], s.atoms.z[a], cell, [&](std::int32_t) { ++found; });
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    state.counters["foundPerQuery"] = double(found) / double(state.iterations());
}
BENCHMARK(NeighbourGridQuery)
    ->Args({10'000, 2})
    ->Args({100'000, 2})
    ->Args({1'000'000, 2})
    ->Args({10'000, 12})
    ->Args({100'000, 12})
    ->Args({1'000'000, 12});

void BondInferenceScaling(benchmark::State& state) {
    const Structure& s = protein(state.range(0));
    std::int64_t bonds = 0;
    for (auto _ : state) {
        const BondTable table = BondInference::infer(s);
        bonds = table.count();
        benchmark::DoNotOptimize(bonds);
    }
    state.SetItemsProcessed(state.iterations() * s.atomCount());
    // A check on the result as well as a figure: atoms touch the next one in their strand, so
    // 1,000,000 atoms in 5,348 strands offer 994,652 contacts of 1.5 Å, about 0.995 an atom.
    state.counters["bondsPerAtom"] = double(bonds) / double(s.atomCount());
    state.counters["nsPerAtom"] = benchmark::Counter(
        double(s.atomCount()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BondInferenceScaling)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
