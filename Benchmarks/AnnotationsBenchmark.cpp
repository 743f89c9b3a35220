// The annotations computed from a structure alone, beside bond inference of the
// same structure in the same run, so each reads as a multiple of it: the derived
// annotations (disulphides, metal sites, ligand contacts, patterns, modified
// residues, gaps) and the family motif assignment, on 6ZU5 (165,175 atoms) and on
// the 60 copies of the 1F2N capsid placed as one structure (283,800 atoms).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"
#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Annotations/DerivedAnnotations.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/FamilyMotifs.hpp"

namespace {

using namespace quib;

// Each structure is loaded or built once, in a function-local static, by the first benchmark that
// asks for it, and that happens before the timed loop starts. Three small adapters turn a
// structure into a count of what they found, and one template times whichever adapter it is
// handed. The registrations at the end run the three adapters on both structures, so two times
// taken on the same structure can be divided by each other.
const Structure& largest() {
    static const Structure s = StructureFile::read(bench::largestCIF().string());
    return s;
}

// Assembly 1 of 1F2N made into one structure: every copy's chains, residues and
// atoms, the atoms moved to their places and each copy's chains renamed.
Structure placedCapsid() {
    const Structure source = StructureFile::read(std::string(QUIB_SHARED_FIXTURES) + "/mmcif/1f2n.cif");
    // Starting from a copy carries over the source's other fields; the atoms, residues and chains
    // are replaced at the end.
    Structure out = source;
    AtomColumns c;
    std::vector<Residue> residues;
    std::vector<Chain> chains;
    const AtomTable& a = source.atoms;
    const auto copies = AssemblyExpander::instances(source);
    for (std::size_t k = 0; k < copies.size(); ++k) {
        const AssemblyInstance& copy = copies[k];
        for (const Chain& chain : source.chains) {
            // A copy places only the chains that its operator list names, so the others are
            // skipped for that copy.
            if (std::find(copy.asymIDs.begin(), copy.asymIDs.end(), chain.labelAsymID) == copy.asymIDs.end()) continue;
            Chain placed = chain;
            // Copies are numbered from one: chain A becomes A1 in the first copy and A60 in the
            // sixtieth.
            placed.authAsymID += std::to_string(k + 1);
            placed.labelAsymID += std::to_string(k + 1);
            // Ranges are half-open and index the output arrays, so the lower bound is the count so
            // far and the upper is set once the residues are in.
            placed.residues.lower = std::int64_t(residues.size());
            for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r) {
                Residue residue = source.residues[std::size_t(r)];
                // The chain is pushed only after its residues, so the present size is the index it
                // will get.
                residue.chainIndex = std::int64_t(chains.size());
                residue.atoms.lower = std::int64_t(c.x.size());
                // Read from the source residue, because the copied residue's lower bound already
                // points into the output.
                const IndexRange atoms = source.residues[std::size_t(r)].atoms;
                for (auto i = std::size_t(atoms.lower); i < std::size_t(atoms.upper); ++i) {
                    const auto at = copy.transform.apply(a.x[i], a.y[i], a.z[i]);
                    c.append(a, i, Vec3{at[0], at[1], at[2]});
                    // The residue is pushed after its atoms, so the present size is its index; the
                    // serial is taken after the append and so starts at 1.
                    c.residueIndex.back() = std::int32_t(residues.size());
                    c.serial.back() = std::int32_t(c.x.size());
                }
                residue.atoms.upper = std::int64_t(c.x.size());
                residues.push_back(std::move(residue));
            }
            placed.residues.upper = std::int64_t(residues.size());
            chains.push_back(std::move(placed));
        }
    }
    out.atoms = c.takeTable();
    out.residues = std::move(residues);
    out.chains = std::move(chains);
    // The copies are now real atoms, and the old assemblies would still name the source's chains.
    out.assemblies.clear();
    return out;
}

const Structure& capsid() {
    static const Structure s = placedCapsid();
    return s;
}

template <typename Work>
void measure(benchmark::State& state, const Structure& s, Work work) {
    std::int64_t found = 0;
    for (auto _ : state) {
        auto result = work(s);
        // Keeps the last pass's count for the counter below.
        found = std::int64_t(result);
        benchmark::DoNotOptimize(found);
    }
    state.counters["atoms"] = double(s.atomCount());
    state.counters["found"] = double(found);
}

std::size_t bonds(const Structure& s) { return std::size_t(BondInference::infer(s).count()); }
std::size_t derived(const Structure& s) { return DerivedAnnotations::all(s).size(); }
std::size_t motifs(const Structure& s) {
    const auto assignment = FamilyMotifs::assignment(s);
    // A structure with no assignment counts as zero.
    return assignment ? assignment->second.size() : 0;
}

void BondInferenceLargest(benchmark::State& state) { measure(state, largest(), bonds); }
void DerivedAnnotationsLargest(benchmark::State& state) { measure(state, largest(), derived); }
void FamilyMotifsLargest(benchmark::State& state) { measure(state, largest(), motifs); }
void BondInferenceCapsid(benchmark::State& state) { measure(state, capsid(), bonds); }
void DerivedAnnotationsCapsid(benchmark::State& state) { measure(state, capsid(), derived); }
void FamilyMotifsCapsid(benchmark::State& state) { measure(state, capsid(), motifs); }

} // namespace

BENCHMARK(BondInferenceLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(DerivedAnnotationsLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(FamilyMotifsLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BondInferenceCapsid)->Unit(benchmark::kMillisecond);
BENCHMARK(DerivedAnnotationsCapsid)->Unit(benchmark::kMillisecond);
BENCHMARK(FamilyMotifsCapsid)->Unit(benchmark::kMillisecond);
