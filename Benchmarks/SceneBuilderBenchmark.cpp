// The scene builder on the CPU device, so only the builder's own work is timed:
//  - Spheres: 6ZU5 (165,175 atoms) shown as spheres; target at most 150 ms.
//  - CartoonLargest against RibbonBuildersLargest: all of 6ZU5 as cartoon, and
//    the ribbon builders alone on every residue; target at most 1.25x.
//  - CapsidCartoon against CapsidWithoutAssembly: 1F2N (4,730 atoms, 60
//    copies) as cartoon, and the same file with its assembly taken away;
//    target at most 1.25x.
//  - PerAtom/N: synthetic structures of 10k to 160k atoms as spheres, with
//    the time and the heap bytes per atom, and the bytes allocated beyond the
//    outputs (the device's buffers and the state's point lists); targets:
//    per-atom time and bytes within 1.5x across the sizes, at most 64 B/atom
//    beyond the outputs, which a copied atom table (39 B/atom) would break.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "CountedAllocation.hpp"
#include "LargestFixture.hpp"
#include "MadeOnce.hpp"
#include "SyntheticProtein.hpp"

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Scene/CPUDevice.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Scene/RibbonMeshBuffers.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"

namespace {

using namespace quib;

SceneState sceneOf(std::initializer_list<std::string_view> lines) {
    SceneState scene;
    for (std::string_view line : lines) scene.apply(Canon::parse(line));
    return scene;
}

const Structure& largest() {
    static const Structure s = StructureFile::read(bench::largestCIF());
    return s;
}

const Structure& capsid() {
    static const Structure s = StructureFile::read(std::string(QUIB_SHARED_FIXTURES) + "/mmcif/1f2n.cif");
    return s;
}

const Structure& capsidAlone() {
    static const Structure s = [] {
        Structure copy = capsid();
        copy.assemblies.clear();
        return copy;
    }();
    return s;
}

void buildScene(benchmark::State& state, const Structure& structure, const SceneState& scene) {
    auto device = CPUDevice::make();
    std::int64_t drawn = 0;
    for (auto _ : state) {
        const SceneGPUState built = SceneRenderer::build(scene, structure, device);
        drawn = built.drawnAtoms;
        benchmark::DoNotOptimize(built.geometry.get());
    }
    state.counters["atoms"] = double(structure.atomCount());
    state.counters["drawn"] = double(drawn);
}

void Spheres(benchmark::State& state) { buildScene(state, largest(), sceneOf({"show everything as spheres"})); }

void CartoonLargest(benchmark::State& state) { buildScene(state, largest(), sceneOf({"show everything as cartoon"})); }

// What the cartoon step asks of the ribbon builders, and nothing else; with
// state.range(0) set, the mesh is also copied into device buffers.
void RibbonBuildersLargest(benchmark::State& state) {
    const Structure& s = largest();
    std::set<std::int64_t> residues;
    for (std::int64_t i = 0; i < s.atomCount(); ++i)
        if (s.atoms.residueIndex[i] >= 0) residues.insert(s.atoms.residueIndex[i]);
    auto device = CPUDevice::make();
    std::int64_t vertices = 0;
    for (auto _ : state) {
        const RibbonGeometry geometry = RibbonBuilder::build(s, std::nullopt, residues);
        RibbonMesh mesh;
        mesh.build(
            geometry, Style::cartoon, RibbonOptions(), [](std::int32_t) { return std::uint8_t(0); },
            [](std::int32_t) { return false; }, [](std::int32_t) { return std::int64_t(-1); });
        if (state.range(0)) {
            RibbonMeshBuffers buffers(device);
            benchmark::DoNotOptimize(buffers.upload(mesh));
        }
        vertices = mesh.vertexCount();
    }
    state.counters["vertices"] = double(vertices);
}

void CapsidCartoon(benchmark::State& state) { buildScene(state, capsid(), sceneOf({"show the protein as cartoon"})); }

void CapsidWithoutAssembly(benchmark::State& state) {
    buildScene(state, capsidAlone(), sceneOf({"show the protein as cartoon"}));
}

// Eight-atom residues on zig-zag strands 3.2 Å apart, 500 residues a chain.
Structure synthetic(std::int64_t atoms) {
    using bench::perResidue;
    const auto& elements = bench::residueAtomElements;
    const std::int64_t residueCount = atoms / perResidue, n = residueCount * perResidue;
    const auto strandLength = std::int64_t(std::cbrt(double(n) / 0.1526));
    const auto across = std::int64_t(std::ceil(std::sqrt(double(n) / double(strandLength))));
    std::vector<float> x(n), y(n), z(n), occupancy(n, 1.f), bFactor(n, 20.f);
    std::vector<std::uint8_t> elementZ(n), altLoc(n, 0), isHetatm(n, 0);
    std::vector<std::int32_t> nameID(n), residueIndex(n), serial(n), modelNumber(n, 1);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t strand = i / strandLength, k = i % strandLength;
        x[i] = 1.25f * float(k);
        y[i] = 3.2f * float(strand % across) + (k % 2 ? 0.83f : 0.f);
        z[i] = 3.2f * float(strand / across);
        serial[i] = std::int32_t(i + 1);
        elementZ[i] = elements[i % perResidue];
        nameID[i] = std::int32_t(i % perResidue);
        residueIndex[i] = std::int32_t(i / perResidue);
    }
    constexpr std::int64_t perChain = 500;
    std::vector<Residue> residues;
    std::vector<Chain> chains;
    for (std::int64_t lower = 0, c = 0; lower < residueCount; lower += perChain, ++c) {
        const std::int64_t upper = std::min(residueCount, lower + perChain);
        const std::string id = "C" + std::to_string(c);
        chains.push_back(Chain{id, id, "1", {lower, upper}});
        for (std::int64_t r = lower; r < upper; ++r)
            residues.push_back(Residue{"LYS",
                                       r - lower + 1,
                                       r - lower + 1,
                                       std::nullopt,
                                       c,
                                       "1",
                                       true,
                                       {r * perResidue, (r + 1) * perResidue}});
    }
    Structure s = bench::syntheticStructure(AtomColumns{std::move(x), std::move(y), std::move(z), std::move(occupancy),
                                                        std::move(bFactor), std::move(elementZ), std::move(altLoc),
                                                        std::move(isHetatm), std::move(nameID), std::move(residueIndex),
                                                        std::move(serial), std::move(modelNumber)},
                                            std::move(residues), std::move(chains));
    return s;
}

void PerAtom(benchmark::State& state) {
    const Structure& s = bench::madeOnce(state.range(0), synthetic);
    const SceneState scene = sceneOf({"show the protein as spheres"});
    const double n = double(s.atomCount());
    double allocated = 0, outputs = 0;
    for (auto _ : state) {
        auto device = CPUDevice::make();
        const std::size_t before = bench::allocatedBytes.load();
        const SceneGPUState built = SceneRenderer::build(scene, s, device);
        allocated = double(bench::allocatedBytes.load() - before);
        outputs = double(device->bytesMade()) + 16.0 * double(built.visiblePoints.capacity()) +
                  16.0 * double(built.framingPoints.capacity());
        benchmark::DoNotOptimize(built.geometry.get());
    }
    // A copied atom table alone would be 39 B/atom.
    if (allocated - outputs > 64 * n)
        state.SkipWithError(
            ("more than 64 B/atom beyond the outputs: " + std::to_string((allocated - outputs) / n)).c_str());
    state.counters["ns/atom"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["B/atom"] = allocated / n;
    state.counters["beyond outputs B/atom"] = (allocated - outputs) / n;
}

BENCHMARK(Spheres)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CartoonLargest)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RibbonBuildersLargest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CapsidCartoon)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(CapsidWithoutAssembly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(PerAtom)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Arg(160'000)->Unit(benchmark::kMillisecond);

} // namespace
