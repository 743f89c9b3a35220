// Times the interaction profile of one ligand against its protein and waters:
// retinoic acid (REA) in 1cbs, and the largest ligand of the largest fixture
// (6ZU5, 165,175 atoms; QUIB_BENCH_CIF names another structure). The bond
// inference of the whole large structure is timed beside it for scale: the
// profile bonds only the ligand's neighbourhood.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/BondInference.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"

namespace {

using namespace quib;

// Both selections index the atoms of the whole structure. Atoms of other ligands belong to
// neither.
struct Sides {
    Selection subject, environment;
};

// The residue row's atoms against the polymer and water atoms.
Sides around(const Structure& s, std::int64_t row) {
    Sides sides{Selection(s.atomCount()), Selection(s.atomCount())};
    for (std::int64_t i = 0; i < s.atomCount(); ++i) {
        const std::int64_t r = s.atoms.residueIndex[std::size_t(i)];
        const Residue& residue = s.residues[std::size_t(r)];
        const auto entity = s.entities.find(residue.entityID);
        // A residue whose entity is not listed counts as non-polymer, so only a water code can
        // bring it into the environment.
        const bool polymer = entity != s.entities.end() && entity->second.type == EntityType::polymer;
        // Tested first, so the ligand's own atoms cannot also enter the environment and the two
        // sides stay disjoint.
        if (r == row)
            sides.subject.insert(i);
        else if (polymer || ComponentCodes::isWater(text::uppercased(residue.compID)))
            sides.environment.insert(i);
    }
    return sides;
}

// The non-polymer, non-water residue row with the most atoms (the first of equals).
std::int64_t largestLigand(const Structure& s) {
    // Starting from 0 with a strict comparison passes over rows without atoms and keeps the first
    // of equals. With no candidate the result is -1, which profileOf checks for.
    std::int64_t best = -1, most = 0;
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& residue = s.residues[std::size_t(r)];
        const auto entity = s.entities.find(residue.entityID);
        // The same two tests as in around, so the chosen ligand is of a kind that the environment
        // leaves out.
        if (entity != s.entities.end() && entity->second.type == EntityType::polymer) continue;
        if (ComponentCodes::isWater(text::uppercased(residue.compID))) continue;
        if (residue.atoms.count() > most) {
            most = residue.atoms.count();
            best = r;
        }
    }
    return best;
}

// The first row with exactly this code, or -1. Case counts here, unlike in the water test.
std::int64_t rowOf(const Structure& s, const std::string& compID) {
    for (std::int64_t r = 0; r < s.residueCount(); ++r)
        if (s.residues[std::size_t(r)].compID == compID) return r;
    return -1;
}

// Reads each path once, so the two benchmarks of the largest structure share one parse. References
// into a std::map stay valid as entries are added, so a structure handed out earlier survives a
// later read.
const Structure& structureAt(const std::filesystem::path& path) {
    static std::map<std::filesystem::path, Structure> read;
    auto it = read.find(path);
    if (it == read.end()) it = read.emplace(path, StructureFile::read(path)).first;
    return it->second;
}

void profileOf(benchmark::State& state, const Structure& s, std::int64_t row) {
    // Must come before anything uses the row: -1 cast to std::size_t would index far past the
    // residues.
    if (row < 0) {
        state.SkipWithError("no ligand in the structure");
        return;
    }
    // Built ahead of the loop, so the walk over all atoms is not part of the time.
    const Sides sides = around(s, row);
    std::int64_t contacts = 0;
    for (auto _ : state) {
        const std::vector<Interactions::Kind> kinds = Interactions::profile(s, sides.subject, sides.environment);
        // Reset at each iteration, so the counter reports the contacts of one profile: three
        // iterations finding 12 each still give 12, not 36.
        contacts = 0;
        for (const Interactions::Kind& k : kinds) contacts += std::int64_t(k.contacts.size());
        benchmark::DoNotOptimize(contacts);
    }
    // Names the ligand in the results, which matters when it was picked by size.
    state.SetLabel(s.residues[std::size_t(row)].compID);
    state.counters["atoms"] = double(s.atomCount());
    state.counters["ligand_atoms"] = double(sides.subject.count());
    state.counters["contacts"] = double(contacts);
}

void ProfileOfREAIn1cbs(benchmark::State& state) {
    const Structure& s = structureAt(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif");
    profileOf(state, s, rowOf(s, "REA"));
}

void ProfileOfALigandInTheLargestFixture(benchmark::State& state) {
    const Structure& s = structureAt(bench::largestCIF());
    // The search for the ligand runs before the timing starts, as does reading the file.
    profileOf(state, s, largestLigand(s));
}

void BondInferenceOfTheLargestFixture(benchmark::State& state) {
    const Structure& s = structureAt(bench::largestCIF());
    for (auto _ : state) {
        const BondTable bonds = BondInference::infer(s);
        benchmark::DoNotOptimize(bonds.count());
    }
}

BENCHMARK(ProfileOfREAIn1cbs)->Unit(benchmark::kMillisecond);
// At least two seconds of measuring, so that a slow case is averaged over more iterations.
BENCHMARK(ProfileOfALigandInTheLargestFixture)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BondInferenceOfTheLargestFixture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
