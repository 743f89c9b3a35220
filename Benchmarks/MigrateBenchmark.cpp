// Converts a 5,000-line PyMOL script of the reader's command mix (aim: 50 ms), and
// asks which words may follow a 6-word prefix, cold (aim: 200 ms) and warm (aim: 1 ms).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "QUIBGrammar/Continuations.hpp"
#include "QUIBMigrate/PymolReader.hpp"

namespace {

// Returns the script as one string, each line ended by a newline. The shapes repeat in order, so
// every command kind takes an equal share, give or take one line.
std::string pymolScript(int lines) {
    const std::vector<std::string> shapes = {
        "fetch 1ubq, async=0",
        "# residue {n}",
        "select site{n}, byres polymer within 5 of organic",
        "show sticks, site{n}",
        "color green, site{n} and elem C",
        "show cartoon, polymer",
        "set cartoon_transparency, 0.35",
        "color tv_red, resi {n}",
        "distance d{n}, resi {n}, resi 20",
        "hide sticks, resn HOH",
        "zoom chain A",
        "bg_color white",
        "show spheres, elem Fe",
        "color slate, chain B and not name C+N+O",
        "ray 2400, 1800",
    };
    std::string text;
    // Line k takes shape k % 15 and the number k / 15 % 97 + 1. All lines of one pass share that
    // number, so the site a pass selects is the site it then shows and colours. For k = 32 the
    // shape is 2 and the number 3, giving "select site3, byres polymer within 5 of organic".
    for (int k = 0; k < lines; ++k) {
        std::string line = shapes[std::size_t(k) % shapes.size()];
        // The distance shape holds the mark twice, hence a loop. It ends because the digits put in
        // never form a new mark.
        for (std::size_t at = line.find("{n}"); at != std::string::npos; at = line.find("{n}"))
            line.replace(at, 3, std::to_string(k / int(shapes.size()) % 97 + 1));
        text += line + "\n";
    }
    return text;
}

void BM_PymolConversion(benchmark::State& state) {
    const std::string text = pymolScript(5000);
    const quib::PymolReader reader;
    for (auto _ : state) benchmark::DoNotOptimize(reader.convert(text));
    // Counts script lines as items; the 5000 must match the argument given to pymolScript above.
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_PymolConversion)->Unit(benchmark::kMillisecond);

// A prefix no earlier iteration has judged: every candidate is a fresh parse.
void BM_AllowedAfterColdPrefix(benchmark::State& state) {
    // Declared outside the loop so that the number in the prefix differs in each iteration, from 1
    // to 20.
    int fresh = 0;
    for (auto _ : state) {
        const std::vector<std::string> words = {"show", "residues", "within", std::to_string(++fresh), "of", "the"};
        benchmark::DoNotOptimize(quib::Continuations::allowed(words));
    }
}
BENCHMARK(BM_AllowedAfterColdPrefix)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AllowedAfterWarmPrefix(benchmark::State& state) {
    const std::vector<std::string> words = {"colour", "the", "protein", "in", "pale", "light"};
    // Judges the prefix once before timing starts, so no timed iteration is the first to ask about
    // these words.
    quib::Continuations::allowed(words);
    for (auto _ : state) benchmark::DoNotOptimize(quib::Continuations::allowed(words));
}
BENCHMARK(BM_AllowedAfterWarmPrefix)->Unit(benchmark::kMillisecond);

} // namespace
