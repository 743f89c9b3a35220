// Resolution against a synthetic 100,000-atom structure, with the heap bytes each
// step allocates. An engine holds its structure by shared pointer and the atom
// columns stay shared with the caller's copy, so making an engine costs only its
// neighbour grid and resolving costs only the answer's bitset (12.5 kB here),
// never the atom table (about 3.9 MB). Each benchmark checks that the engine's
// columns are the caller's and reports an error otherwise.
//
// The structure: 8-atom residues on zig-zag strands 3.2 Å apart (about one atom
// per 12.8 Å³) in chains A-D, then a 20-atom bound ligand among them, then waters.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CountedAllocation.hpp"
#include "SyntheticProtein.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace {

using namespace quib;

// The count that comes out is slightly lower, because the protein is cut to whole residues:
// (100,000 - 20 - 4,000) / 8 gives 11,997 residues, so 95,976 protein atoms and 99,996 atoms in
// all.
constexpr std::int64_t atomTarget = 100'000;
constexpr std::int64_t ligandAtoms = 20;
constexpr std::int64_t waterAtoms = 4'000;

// Atoms run protein, ligand, waters, and the residue rows follow the same order. The atom ranges
// in the rows and residueIndex in the atoms are worked out separately and must agree, so a change
// to one has to reach the other.
Structure makeStructure() {
    using bench::perResidue;
    const auto& elements = bench::residueAtomElements;
    const std::int64_t residueCount = (atomTarget - ligandAtoms - waterAtoms) / perResidue;
    const std::int64_t proteinAtoms = residueCount * perResidue;
    const std::int64_t n = proteinAtoms + ligandAtoms + waterAtoms;
    // 0.1526 is (1.25 / 3.2) squared, from the spacing along a strand and between strands, which
    // makes the block about as long as it is wide. Here a strand holds 86 atoms (107.5 Å) and 35
    // strands lie side by side (112 Å).
    const auto strandLength = std::int64_t(std::cbrt(double(n) / 0.1526));
    const auto across = std::int64_t(std::ceil(std::sqrt(double(n) / double(strandLength))));

    std::vector<float> x(n), y(n), z(n), occupancy(n, 1.f), bFactor(n, 20.f);
    std::vector<std::uint8_t> elementZ(n), altLoc(n, 0), isHetatm(n, 0);
    std::vector<std::int32_t> nameID(n), residueIndex(n), serial(n), modelNumber(n, 1);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t strand = i / strandLength, k = i % strandLength;
        x[i] = 1.25f * float(k);
        // The 0.83 Å sidestep of odd atoms puts neighbours on a strand sqrt(1.25² + 0.83²), about
        // 1.50 Å, apart.
        y[i] = 3.2f * float(strand % across) + (k % 2 ? 0.83f : 0.f);
        z[i] = 3.2f * float(strand / across);
        serial[i] = std::int32_t(i + 1);
        if (i < proteinAtoms) {
            elementZ[i] = elements[i % perResidue];
            nameID[i] = std::int32_t(i % perResidue);
            residueIndex[i] = std::int32_t(i / perResidue);
        } else {
            isHetatm[i] = 1;
            const bool ligand = i < proteinAtoms + ligandAtoms;
            elementZ[i] = ligand ? 6 : 8;
            // Ids 8 and 9 must fall on C1 and O, the two names handed to syntheticStructure below.
            nameID[i] = ligand ? perResidue : perResidue + 1;
            // The ligand takes row 11,997, right after the protein's last, and the waters take one
            // row each from 11,998 to 15,997.
            residueIndex[i] = std::int32_t(ligand ? residueCount : residueCount + 1 + (i - proteinAtoms - ligandAtoms));
        }
    }
    // Pull the ligand into the middle of the protein, where it has a pocket.
    for (std::int64_t j = 0; j < ligandAtoms; ++j) {
        // The source atoms, 47,988 to 48,045 in steps of three, are all protein, so no moved atom
        // is read back. The offset leaves each ligand atom about 2.34 Å from its source.
        const std::int64_t into = proteinAtoms / 2 + j * 3;
        x[proteinAtoms + j] = x[into] + 0.6f;
        y[proteinAtoms + j] = y[into] + 1.6f;
        z[proteinAtoms + j] = z[into] + 1.6f;
    }

    constexpr std::int64_t chainCount = 4;
    std::vector<Residue> residues;
    std::vector<Chain> chains;
    bench::appendLetteredChains(residueCount, chainCount, residues, chains);
    // The ligand's atoms already point at row residueCount, so appendLetteredChains must have
    // added exactly that many rows.
    const auto het = std::int64_t(residues.size());
    chains.push_back(Chain{"L", "L", "2", {het, het + 1}});
    // chainCount is the index of L in chains, after the four lettered ones, and chainCount + 1
    // that of W, so the two must be pushed in this order.
    residues.push_back(Residue{
        "REA", 201, std::nullopt, std::nullopt, chainCount, "2", true, {proteinAtoms, proteinAtoms + ligandAtoms}});
    chains.push_back(Chain{"W", "W", "3", {het + 1, het + 1 + waterAtoms}});
    for (std::int64_t w = 0; w < waterAtoms; ++w) {
        const std::int64_t atom = proteinAtoms + ligandAtoms + w;
        residues.push_back(
            Residue{"HOH", 1000 + w, std::nullopt, std::nullopt, chainCount + 1, "3", true, {atom, atom + 1}});
    }

    Structure s = bench::syntheticStructure(AtomColumns{std::move(x), std::move(y), std::move(z), std::move(occupancy),
                                                        std::move(bFactor), std::move(elementZ), std::move(altLoc),
                                                        std::move(isHetatm), std::move(nameID), std::move(residueIndex),
                                                        std::move(serial), std::move(modelNumber)},
                                            std::move(residues), std::move(chains), {"C1", "O"});
    s.entities["2"] = StructureEntity{"2", EntityType::nonPolymer, std::nullopt, std::nullopt, std::nullopt};
    s.entities["3"] = StructureEntity{"3", EntityType::water, std::nullopt, std::nullopt, std::nullopt};
    return s;
}

const Structure& synthetic() {
    // Built on the first call and kept. The benchmarks ask for it before they read allocatedBytes,
    // so its building enters no figure, and report compares storage with the very instance the
    // engines were made from.
    static const Structure s = makeStructure();
    return s;
}

// Five float, three byte and four 32-bit integer columns.
std::size_t atomTableBytes(const Structure& s) {
    // That is 20 + 3 + 16 = 39 bytes an atom, or 3,899,844 bytes for the 99,996 atoms.
    return std::size_t(s.atomCount()) * (5 * sizeof(float) + 3 * sizeof(std::uint8_t) + 4 * sizeof(std::int32_t));
}

// Compares storage, not values, so an equal copy still gives false. A column added to the atom
// table needs a term here and in atomTableBytes.
bool sharesEveryColumn(const Structure& mine, const Structure& theirs) {
    const AtomTable &a = mine.atoms, &b = theirs.atoms;
    return a.x.sharesStorageWith(b.x) && a.y.sharesStorageWith(b.y) && a.z.sharesStorageWith(b.z) &&
           a.occupancy.sharesStorageWith(b.occupancy) && a.bFactor.sharesStorageWith(b.bFactor) &&
           a.elementZ.sharesStorageWith(b.elementZ) && a.altLoc.sharesStorageWith(b.altLoc) &&
           a.nameID.sharesStorageWith(b.nameID) && a.residueIndex.sharesStorageWith(b.residueIndex) &&
           a.serial.sharesStorageWith(b.serial) && a.modelNumber.sharesStorageWith(b.modelNumber) &&
           a.isHetatm.sharesStorageWith(b.isHetatm) && mine.residues.sharesStorageWith(theirs.residues);
}

// Called after the timed loop, when iterations() is the number of passes that bytes was gathered
// over.
void report(benchmark::State& state, const SelectionEngine& engine, std::size_t bytes, std::int64_t selected) {
    const Structure& s = synthetic();
    if (!sharesEveryColumn(engine.structure(), s)) state.SkipWithError("the engine copied an atom column");
    state.counters["atoms"] = double(s.atomCount());
    state.counters["selected"] = double(selected);
    state.counters["heapBytesPerOp"] = double(bytes) / double(state.iterations());
    state.counters["atomTableBytes"] = double(atomTableBytes(s));
}

void SelectionEngineConstruct(benchmark::State& state) {
    const Structure& s = synthetic();
    const std::size_t before = bench::allocatedBytes.load();
    for (auto _ : state) {
        // The engine is destroyed at the end of each pass, so the time covers its release as well
        // as its making.
        SelectionEngine engine(s);
        benchmark::DoNotOptimize(&engine);
    }
    // Taken before the next line makes one more engine for the column check, whose bytes would
    // otherwise be spread over the passes.
    const std::size_t bytes = bench::allocatedBytes.load() - before;
    report(state, SelectionEngine(s), bytes, 0);
}
BENCHMARK(SelectionEngineConstruct)->Unit(benchmark::kMillisecond);

// Resolving a line against a ready engine: the base set, list and filters.
void SelectionEngineResolve(benchmark::State& state, const char* line) {
    const Structure& s = synthetic();
    const SelectionEngine engine(s);
    // Parsed ahead of the loop and the byte reading, so the parser is in neither figure. The
    // phrase is copied out because the parsed statement is a temporary, and the line must be one
    // that has an object.
    const ObjectPhrase phrase = *Canon::parse(line).object;
    std::int64_t selected = 0;
    const std::size_t before = bench::allocatedBytes.load();
    for (auto _ : state) {
        const Selection answer = engine.resolve(phrase);
        selected = answer.count();
        benchmark::DoNotOptimize(selected);
    }
    // The difference is worked out before report's body runs, so the counters added there do not
    // count.
    report(state, engine, bench::allocatedBytes.load() - before, selected);
}
// The second argument only names the run, as in SelectionEngineResolve/protein; the third is the
// line resolved.
BENCHMARK_CAPTURE(SelectionEngineResolve, protein, "select the protein")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionEngineResolve, ligand, "select the ligand")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionEngineResolve, backbone, "select the backbone")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionEngineResolve, chainB, "select chain B")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionEngineResolve, residue, "select residue 500")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SelectionEngineResolve, pocket, "select the pocket")->Unit(benchmark::kMicrosecond);

// A pronoun resolves through a bound copy of the engine, made afresh each time.
void SelectionEngineBindAndResolvePronoun(benchmark::State& state) {
    const Structure& s = synthetic();
    const SelectionEngine engine(s);
    const Selection protein = engine.resolve(*Canon::parse("select the protein").object);
    const ObjectPhrase it = *Canon::parse("select it").object;
    std::int64_t selected = 0;
    const std::size_t before = bench::allocatedBytes.load();
    for (auto _ : state) {
        // Binding inside the loop puts its cost in both the time and the bytes, while resolving
        // the protein stays outside.
        const SelectionEngine bound = engine.binding(protein);
        selected = bound.resolve(it).count();
        benchmark::DoNotOptimize(selected);
    }
    report(state, engine, bench::allocatedBytes.load() - before, selected);
}
BENCHMARK(SelectionEngineBindAndResolvePronoun)->Unit(benchmark::kMicrosecond);

} // namespace
