// Parses a 10,000-line script of varied statements; reports lines per second.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace {

// Returns 10,000 separate statements, the 28 shapes repeated in order with their numbers varied,
// so the same text seldom recurs.
std::vector<std::string> script() {
    const std::vector<std::string> shapes = {
        "show the protein as cartoon",
        "show the protein as cartoon, 50% transparent",
        "colour the ligand in waxy deep blue",
        "colour chain A in light violet",
        "select residues {n} and {m}",
        "show residues {n} to {m} as sticks",
        "show residues within 5 \u00C5 of the ligand as sticks",
        "colour the protein by b-factor from 20 to 80",
        "label the residues with their names",
        "look at the ligand from the left",
        "turn the view 90 degrees about y",
        "zoom the view to {n} angstroms",
        "pan the view to 1 2 {n}",
        "measure the distance between the ligand and residue {n}",
        "load smiles CC(=O)O",
        "show buried polar residues in chain B",
        "select the top 5 residues by rmsf",
        "hide water",
        "show the ligand and the water as spheres",
        "spin about the axis 0 1 0 for 10 seconds",
        "export as a Nature single column at 300 dpi",
        "save the session",
        "call that site A",
        "show atoms named CA in chain A in red",
        "select atoms not buried",
        "show residues with pLDDT below 70 in orange",
        "colour red",
        "reset",
    };
    std::vector<std::string> lines;
    lines.reserve(10000);
    for (int k = 0; k < 10000; ++k) {
        std::string line = shapes[size_t(k) % shapes.size()];
        for (auto [mark, value] : {std::pair<std::string, int>{"{n}", 10 + k % 300}, {"{m}", 20 + k % 500}}) {
            auto at = line.find(mark);
            // Only the first occurrence is replaced, which suffices while no shape holds the same
            // mark twice. Shapes without the mark pass through unchanged.
            if (at != std::string::npos) line.replace(at, mark.size(), std::to_string(value));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void ParseScript(benchmark::State& state) {
    const auto lines = script();
    // Accumulates over all iterations, and is divided by their number at the end.
    size_t refused = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            // The try surrounds a single line, so a refused statement is counted and the pass goes
            // on to the next. Other exception types are not caught here.
            try {
                benchmark::DoNotOptimize(quib::Canon::parse(line));
            } catch (const quib::GrammarError&) {
                ++refused;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lines.size()));
    // kIsRate makes the library divide this total by the elapsed time. Refused lines count too: 3
    // iterations give 30,000 lines whatever the parser accepted.
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations()) * double(lines.size()), benchmark::Counter::kIsRate);
    // Refusals per pass over the script, so the figure does not grow with the number of
    // iterations.
    state.counters["refused"] = double(refused) / double(state.iterations());
}

} // namespace

BENCHMARK(ParseScript)->Unit(benchmark::kMillisecond);
