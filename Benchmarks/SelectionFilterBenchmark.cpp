// Distance and contact filters on synthetic structures of 10k, 100k and 1M atoms.
// A query near one ligand should cost what the ligand's neighbourhood costs plus
// a few passes over the selection's words, never a scan of atom pairs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "MadeOnce.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"

using namespace quib;

namespace {

constexpr int atomsPerResidue = 10;
// These are the last atoms placed, which BM_AtomsWithin5OfANamedSite relies on to find them by
// index.
constexpr int ligandAtoms = 30;
constexpr float spacing = 2.2f; // about protein density: one atom per 10.6 Å³

// Alanine-like residues of ten atoms filling a cube on a 2.2 Å lattice, with one
// 30-atom ligand at its centre.
Structure synthetic(std::int64_t atomCount) {
    const std::int64_t residues = (atomCount - ligandAtoms) / atomsPerResidue;
    // The smallest cube with a lattice point for every atom: 10,000 atoms make 997 residues and
    // the ligand, and a side of 22 points, so centre is 24.2 Å along each axis.
    const std::int64_t side = std::int64_t(std::ceil(std::cbrt(double(residues * atomsPerResidue + ligandAtoms))));
    const float centre = float(side) * spacing / 2;

    Structure s;
    s.id = "SYNTH";
    s.entities["1"] = StructureEntity{"1", EntityType::polymer, std::nullopt, std::nullopt, PolymerKind::polypeptide};
    s.entities["2"] = StructureEntity{"2", EntityType::nonPolymer, std::nullopt, std::nullopt, std::nullopt};
    s.atomNames = std::vector<std::string>{"N", "CA", "C", "O", "CB", "C1"};
    s.modelNumbers = {1};

    AtomColumns a;
    std::vector<Residue> rows;
    std::int64_t slot = 0;
    // Appends one atom to every column, keeping them equal in length. It belongs to the newest
    // row, so the row must be pushed before its atoms; serial is read after x has grown and so
    // counts from 1.
    const auto place = [&](float x, float y, float z, std::uint8_t element, std::int32_t name, bool het) {
        a.x.push_back(x);
        a.y.push_back(y);
        a.z.push_back(z);
        a.occupancy.push_back(1);
        a.bFactor.push_back(20);
        a.elementZ.push_back(element);
        a.altLoc.push_back(0);
        a.nameID.push_back(name);
        a.residueIndex.push_back(std::int32_t(rows.size() - 1));
        a.serial.push_back(std::int32_t(a.x.size()));
        a.modelNumber.push_back(1);
        a.isHetatm.push_back(het ? 1 : 0);
    };
    // Lattice points in order, skipping a hole at the centre for the ligand.
    const auto nextPoint = [&](float& x, float& y, float& z) {
        for (;;) {
            // slot lives outside the lambda and moves on even for skipped points, so no point is
            // handed out twice. With side 22, k = 500 gives column 16, row 0, layer 1: x 35.2, y
            // 0, z 2.2.
            const std::int64_t k = slot++;
            x = float(k % side) * spacing;
            y = float((k / side) % side) * spacing;
            z = float(k / (side * side)) * spacing;
            const float dx = x - centre, dy = y - centre, dz = z - centre;
            // Squared distance, so the hole has a radius of 4 Å. An even side has a lattice point
            // at the centre and loses 27 points, an odd one loses 32, so the ligand's
            // surroundings, and with them the found counter, can differ between sizes.
            if (dx * dx + dy * dy + dz * dz > 16) return;
        }
    };
    for (std::int64_t r = 0; r < residues; ++r) {
        // The upper bound is a placeholder until the residue's atoms are in and the line after the
        // inner loop sets it.
        rows.push_back(Residue{"ALA", r + 1, r + 1, std::nullopt, 0, "1", true, {std::int64_t(a.x.size()), 0}});
        for (int k = 0; k < atomsPerResidue; ++k) {
            float x, y, z;
            nextPoint(x, y, z);
            place(x, y, z, k % 5 == 3 ? 8 : 6, std::int32_t(k % 5), false);
        }
        rows.back().atoms.upper = std::int64_t(a.x.size());
    }
    rows.push_back(Residue{"REA", 9001, std::nullopt, std::nullopt, 1, "2", true, {std::int64_t(a.x.size()), 0}});
    for (int k = 0; k < ligandAtoms; ++k) {
        const float t = float(k) * 0.7f;
        // A helix of radius 2.5 Å rising from -1.5 to 1.4 Å about the centre. No atom is more than
        // 2.92 Å out, which keeps the ligand inside the hole and over 1 Å from any residue atom.
        place(centre + 2.5f * std::cos(t), centre + 2.5f * std::sin(t), centre + 0.1f * float(k) - 1.5f, 6, 5, true);
    }
    rows.back().atoms.upper = std::int64_t(a.x.size());

    s.atoms = a.takeTable();
    // The ligand's row follows the protein's, so its index is residues. The positions in this list
    // are the chain indices 0 and 1 given to the rows above.
    s.chains = std::vector<Chain>{{"A", "A", "1", {0, residues}}, {"A", "B", "2", {residues, residues + 1}}};
    s.residues = std::move(rows);
    return s;
}

const Structure& structureOf(std::int64_t atoms) {
    // The library may enter a benchmark function several times while it settles the iteration
    // count, so the structure is fetched by size instead of being built in each call.
    return bench::madeOnce(atoms, [](std::int64_t n) { return synthetic(n); });
}

void resolveLine(benchmark::State& state, const char* line) {
    const Structure& s = structureOf(state.range(0));
    // Engine and phrase are made before the loop, so the time is that of resolving and counting
    // alone.
    const SelectionEngine engine(s);
    const ObjectPhrase phrase = *Canon::parse(line).object;
    std::int64_t found = 0;
    for (auto _ : state) {
        const Selection answer = engine.resolve(phrase);
        found = answer.count();
        benchmark::DoNotOptimize(found);
    }
    state.counters["atoms"] = double(s.atomCount());
    state.counters["found"] = double(found);
}

void BM_ResiduesWithin5OfTheLigand(benchmark::State& state) {
    resolveLine(state, "select residues within 5 Å of the ligand");
}

void BM_ResiduesTouchingTheLigand(benchmark::State& state) {
    resolveLine(state, "select residues touching the ligand");
}

// The ligand named in advance, so only the shell search and the word passes remain.
void BM_AtomsWithin5OfANamedSite(benchmark::State& state) {
    const Structure& s = structureOf(state.range(0));
    Selection site(s.atomCount());
    // The ligand fills the last 30 slots, 9,970 to 9,999 in the smallest structure.
    for (std::int64_t i = s.atomCount() - ligandAtoms; i < s.atomCount(); ++i) site.insert(i);
    // The key must match the word the line below uses for the selection.
    const SelectionEngine engine(s, {{"site", site}});
    const ObjectPhrase phrase = *Canon::parse("select atoms within 5 Å of site").object;
    std::int64_t found = 0;
    for (auto _ : state) {
        found = engine.resolve(phrase).count();
        benchmark::DoNotOptimize(found);
    }
    state.counters["atoms"] = double(s.atomCount());
    state.counters["found"] = double(found);
}

} // namespace

// Each size is ten times the one before, so any cost that grows with the whole structure stands
// out against the ligand's fixed 30 atoms.
BENCHMARK(BM_ResiduesWithin5OfTheLigand)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResiduesTouchingTheLigand)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtomsWithin5OfANamedSite)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
