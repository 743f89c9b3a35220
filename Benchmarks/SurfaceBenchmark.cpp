// The solvent-excluded surface of the atoms of 6ZU5 nearest its centroid,
// meshed and coloured by the nearest atom the way figures ask for it.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "LargestFixture.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/SolventExcluded.hpp"
#include "QUIBRender/Geometry/SurfaceBuilder.hpp"

namespace {

using namespace quib;

// The file is read on the first call only, and both atom counts then share the structure.
const Structure& largest() {
    static const Structure s = StructureFile::read(bench::largestCIF());
    return s;
}

// The centroid is the plain mean of the positions, without masses, summed in double because adding
// many floats would lose digits. A count above the number of atoms returns them all.
std::vector<std::int64_t> nearestToCentroid(const Structure& s, std::int64_t count) {
    double cx = 0, cy = 0, cz = 0;
    const std::int64_t n = s.atomCount();
    for (std::int64_t i = 0; i < n; ++i) {
        cx += s.atoms.x[i];
        cy += s.atoms.y[i];
        cz += s.atoms.z[i];
    }
    cx /= double(n);
    cy /= double(n);
    cz /= double(n);
    std::vector<double> distance(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const double dx = s.atoms.x[i] - cx, dy = s.atoms.y[i] - cy, dz = s.atoms.z[i] - cz;
        distance[std::size_t(i)] = dx * dx + dy * dy + dz * dz;
    }
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Squared distances sort the same way as distances. The stable sort settles ties by the lower
    // index, so the same atoms are chosen every time.
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        return distance[std::size_t(a)] < distance[std::size_t(b)];
    });
    order.resize(std::size_t(std::min(count, n)));
    // Puts the chosen atoms back in index order, as the sort above left them by distance.
    std::sort(order.begin(), order.end());
    return order;
}

void BM_SolventExcludedMesh(benchmark::State& state) {
    const Structure& s = largest();
    const auto atoms = nearestToCentroid(s, state.range(0));
    std::vector<Vec3> positions;
    std::vector<std::uint8_t> colours;
    for (std::int64_t a : atoms) {
        positions.push_back({s.atoms.x[a], s.atoms.y[a], s.atoms.z[a]});
        // Gives colours 1 to 8, never 0: carbon (6) becomes 7, oxygen (8) becomes 1. Entry j of
        // both lists belongs to atoms[j].
        colours.push_back(std::uint8_t(1 + s.atoms.elementZ[a] % 8));
    }
    const SurfaceBuilder::AtomColourField byAtom(positions, colours, 6, colours.front());
    std::int64_t vertices = 0, triangles = 0;
    for (auto _ : state) {
        const auto made = SurfaceBuilder::mesh(s, atoms, {}, false, byAtom);
        if (made.refusal) state.SkipWithError(made.refusal->description().c_str());
        vertices = made.mesh.vertexCount();
        triangles = made.mesh.triangleCount();
        benchmark::DoNotOptimize(made.mesh.vertices.data());
    }
    // This field is built after the timed loop, only for the cells and bricks counters.
    SurfaceBuilder::Parameters accessible;
    accessible.excluded = false;
    const auto field = SurfaceBuilder::field(s, atoms, accessible);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["atoms"] = double(atoms.size());
    state.counters["cells"] = double(SolventExcluded::cellsNeeded(*field.field));
    state.counters["bricks"] = double(field.field->brickCount());
    state.counters["vertices"] = double(vertices);
    state.counters["triangles"] = double(triangles);
    // ru_maxrss is the peak of the whole process, in kilobytes on Linux. It never falls, so a run
    // also carries the peak of those before it, and the field built just above counts too.
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["sPerAtom"] = benchmark::Counter(
        double(atoms.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Wall-clock time drives the iteration count and sPerAtom, instead of the main thread's CPU time.
BENCHMARK(BM_SolventExcludedMesh)->Arg(10'000)->Arg(90'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
