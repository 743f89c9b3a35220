// Expands the icosahedral capsid of 1F2N (4,730 atoms, 60 copies, 283,800
// atoms placed) and moves every atom of every copy to its place. The argument
// is the number of copies taken, "(1-n)", so the time per atom placed staying
// flat as n grows, and the fitted complexity, show the expansion is linear in
// the atoms placed.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"

namespace {

const quib::Structure& capsid() {
    static const quib::Structure s =
        quib::MMCIFReader::read(std::filesystem::path(QUIB_SHARED_FIXTURES) / "mmcif/1f2n.cif");
    return s;
}

// The capsid's first generator with only its first `copies` operators.
quib::Structure withCopies(std::int64_t copies) {
    quib::Structure s = capsid();
    s.assemblies.front().gens.front().operExpression = "(1-" + std::to_string(copies) + ")";
    return s;
}

// Every atom of the chains each copy moves, moved by that copy's transform.
std::vector<std::array<float, 3>> placed(const quib::Structure& s) {
    const std::vector<quib::AssemblyInstance> copies = quib::AssemblyExpander::instances(s);
    std::vector<std::array<float, 3>> out;
    out.reserve(copies.size() * std::size_t(s.atomCount()));
    for (const quib::AssemblyInstance& copy : copies)
        for (const quib::Chain& chain : s.chains) {
            if (std::find(copy.asymIDs.begin(), copy.asymIDs.end(), chain.labelAsymID) == copy.asymIDs.end()) continue;
            // Residues known only from the sequence hold no atoms.
            for (std::int64_t r = chain.residues.lower; r < chain.residues.upper; ++r) {
                const quib::IndexRange atoms = s.residues[std::size_t(r)].atoms;
                for (auto a = std::size_t(atoms.lower); a < std::size_t(atoms.upper); ++a)
                    out.push_back(copy.transform.apply(s.atoms.x[a], s.atoms.y[a], s.atoms.z[a]));
            }
        }
    return out;
}

void PlaceAssemblyCopies(benchmark::State& state) {
    const quib::Structure s = withCopies(state.range(0));
    std::int64_t atoms = 0;
    for (auto _ : state) {
        const auto out = placed(s);
        atoms = std::int64_t(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["atoms"] = double(atoms);
    state.SetItemsProcessed(state.iterations() * atoms);
    state.SetComplexityN(atoms);
}

// The operator chains and their transforms alone, without touching an atom.
void ExpandCapsidOperators(benchmark::State& state) {
    const quib::Structure& s = capsid();
    for (auto _ : state) benchmark::DoNotOptimize(quib::AssemblyExpander::instances(s));
}

} // namespace

BENCHMARK(PlaceAssemblyCopies)->Arg(1)->Arg(5)->Arg(15)->Arg(30)->Arg(60)->Complexity(benchmark::oN);
BENCHMARK(ExpandCapsidOperators);
