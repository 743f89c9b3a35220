// Times the accessible surface of the largest fixture (6ZU5, 165,175 atoms):
// reading plus surface, as the compare script sets against freesasa, and the
// surface alone. QUIB_BENCH_CIF names another structure file to use instead.
//
// The same program writes the comparison inputs for compare_freesasa.sh:
//   SASABenchmark --write-radii-pdb IN OUT.pdb   the atoms that take part, as
//       PDB with our radius in the occupancy column, one MODEL per model, and
//       residue row r written as chain ALPHABET[r / 10000], number r % 10000
//   SASABenchmark --areas IN [POINTS]            "total A", then "row label area"
//       per residue row that holds an atom taking part, at 256 points or POINTS
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "LargestFixture.hpp"

#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"

namespace {

const std::filesystem::path& inputPath() { return quib::bench::largestCIF(); }

void ReadAndSurface(benchmark::State& state) {
    float total = 0;
    for (auto _ : state) {
        const quib::Structure s = quib::StructureFile::read(inputPath());
        const quib::SASA areas = quib::ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt);
        total = areas.total();
        benchmark::DoNotOptimize(total);
    }
    state.counters["total_A2"] = double(total);
}

void SurfaceOnly(benchmark::State& state) {
    const quib::Structure s = quib::StructureFile::read(inputPath());
    for (auto _ : state) {
        quib::SASA areas = quib::ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt);
        benchmark::DoNotOptimize(areas);
    }
    state.counters["atoms"] = double(s.atomCount());
}

BENCHMARK(ReadAndSurface)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SurfaceOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr std::string_view chainAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The atoms the surface is computed over with solvent excluded: no hydrogens, no waters.
bool takesPart(const quib::Structure& s, std::size_t i) {
    if (s.atoms.elementZ[i] == 1) return false;
    const std::int32_t r = s.atoms.residueIndex[i];
    return !(r >= 0 && r < s.residueCount() && quib::ComponentCodes::isWater(s.residues[std::size_t(r)].compID));
}

int writeRadiiPDB(const std::filesystem::path& in, const std::filesystem::path& out) {
    const quib::Structure s = quib::StructureFile::read(in);
    if (s.residueCount() > std::int64_t(chainAlphabet.size()) * 10000) {
        std::fprintf(stderr, "too many residues to encode\n");
        return 1;
    }
    std::map<std::int32_t, std::vector<std::size_t>> byModel;
    for (std::size_t i = 0; i < std::size_t(s.atomCount()); ++i)
        if (takesPart(s, i)) byModel[s.atoms.modelNumber[i]].push_back(i);

    std::FILE* f = std::fopen(out.c_str(), "w");
    if (!f) {
        std::perror(out.c_str());
        return 1;
    }
    int serial = 0;
    for (const auto& [model, members] : byModel) {
        std::fprintf(f, "MODEL     %4d\n", model);
        for (std::size_t i : members) {
            const std::int32_t row = s.atoms.residueIndex[i];
            const quib::Residue& res = s.residues[std::size_t(row)];
            std::string name = s.atomName(std::int64_t(i)).substr(0, 4);
            if (name.size() < 4) name = " " + name;
            const std::string element = quib::Element::symbol(s.atoms.elementZ[i]).value_or("");
            serial = serial % 99999 + 1;
            // The alternate-location column stays blank: every slot takes part, as in our surface.
            std::fprintf(f, "%-6s%5d %-4s %3.3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n",
                         s.atoms.isHetatm[i] ? "HETATM" : "ATOM", serial, name.c_str(), res.compID.c_str(),
                         chainAlphabet[std::size_t(row / 10000)], row % 10000, s.atoms.x[i], s.atoms.y[i], s.atoms.z[i],
                         quib::Element::radius(s.atoms.elementZ[i]), 0.0, element.c_str());
        }
        std::fprintf(f, "ENDMDL\n");
    }
    std::fprintf(f, "END\n");
    return std::fclose(f) == 0 ? 0 : 1;
}

int printAreas(const std::filesystem::path& in, std::int64_t points) {
    const quib::Structure s = quib::StructureFile::read(in);
    const quib::SASA areas = quib::ShrakeRupley::compute(s, points, 1.4f, false, std::nullopt);
    std::vector<char> present(std::size_t(s.residueCount()), 0);
    for (std::size_t i = 0; i < std::size_t(s.atomCount()); ++i)
        if (takesPart(s, i)) present[std::size_t(s.atoms.residueIndex[i])] = 1;
    std::printf("total %.4f\n", double(areas.total()));
    for (std::size_t r = 0; r < present.size(); ++r) {
        if (!present[r]) continue;
        const quib::Residue& res = s.residues[r];
        const std::int64_t c = res.chainIndex;
        const std::string chain =
            c >= 0 && std::size_t(c) < s.chains.size() ? s.chains[std::size_t(c)].authAsymID : "?";
        std::printf("%zu %s %.4f\n", r, res.label(chain).c_str(), double(areas.perResidue[r]));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "--write-radii-pdb" && argc == 4) return writeRadiiPDB(argv[2], argv[3]);
        if (mode == "--areas" && (argc == 3 || argc == 4))
            return printAreas(argv[2], argc == 4 ? std::atoll(argv[3]) : 256);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
