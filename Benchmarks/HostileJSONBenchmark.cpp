// JSON documents built to exhaust the reader: a reply of nothing but "[" (10
// and 63 MB, under the transport's 64 MiB cap), a reply of millions of empty
// lists just within the replies' size bound, and a 50 MB "styles/*.json" of
// "[" beside the sheets a `use` looks through. Each is to be refused (or
// read) at a cost bounded by its bytes: run one case per process under
// /usr/bin/time -v to see its peak memory, with --benchmark_filter.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBStyle/Look/StyleSheet.hpp"

namespace {

namespace fs = std::filesystem;

// Parses the reply at each iteration; a refusal is as good an answer as a parse.
void parseEach(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(quib::Pfam::parse(body));
        } catch (const std::exception& error) {
            benchmark::DoNotOptimize(error.what());
        }
    }
    state.counters["MB"] = double(body.size()) / double(1 << 20);
}

void PfamReplyOfOpenBrackets(benchmark::State& state) {
    const std::string body(std::size_t(state.range(0)) << 20, '[');
    parseEach(state, body);
}

// {"results":[[],[],…]}: the most values per byte an array can hold.
void PfamReplyOfEmptyLists(benchmark::State& state) {
    const std::size_t lists = std::size_t(state.range(0));
    std::string body = R"({"results":[)";
    body.reserve(body.size() + 3 * lists + 2);
    for (std::size_t k = 0; k < lists; ++k) body += k ? ",[]" : "[]";
    body += "]}";
    parseEach(state, body);
}

// A `use` of a name no sheet has reads every sheet file of the folder.
void StyleSheetLookUpBesideOpenBrackets(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("quib-hostile-styles-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        std::ofstream huge(folder / "huge.json", std::ios::binary);
        const std::string block(1 << 20, '[');
        for (int k = 0; k < 50; ++k) huge << block;
    }
    fs::copy_file(fs::path(QUIB_TEST_FIXTURES) / ".." / ".." / "styles" / "press.json", folder / "press.json",
                  fs::copy_options::overwrite_existing);
    for (auto _ : state) benchmark::DoNotOptimize(quib::StyleSheetStore::find("house", std::vector{folder}));
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(PfamReplyOfOpenBrackets)->Arg(10)->Arg(63)->Unit(benchmark::kMillisecond)->Iterations(1);
// 15 MB, within the replies' bound; 10 million, 30 MB, beyond it.
BENCHMARK(PfamReplyOfEmptyLists)->Arg(5'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StyleSheetLookUpBesideOpenBrackets)->Unit(benchmark::kMillisecond)->Iterations(1);
