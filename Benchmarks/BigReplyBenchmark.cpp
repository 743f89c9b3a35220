// A hostile or merely huge annotation reply read into margin chips: a UniProt
// entry with 60,000 features (about 10 MB) and a Pfam reply with 60,000
// results, for the kinase 7XSV and its SIFTS mapping. Reading and chip making
// must stay linear in the reply: the aim is under 1 s each.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"

namespace {

namespace fs = std::filesystem;
// Two generators write large JSON replies as text in memory, and each benchmark parses one of them
// and makes chips from the result against the same structure and mapping. Generating the text and
// reading the fixtures come before the timed loop, so only parsing and chip making are measured.
const fs::path fixtures = QUIB_TEST_FIXTURES;
constexpr int records = 60000;

std::string bigUniProt() {
    std::string features;
    for (int k = 0; k < records; ++k) {
        // Starts cycle through 1 to 300 and lengths through seven values: k = 299 gives 300 to
        // 305, and k = 300 wraps to 1 to 7. Many features therefore share a start.
        const int start = 1 + k % 300;
        if (k) features += ",";
        features += R"({"type":"Binding site","location":{"start":{"value":)" + std::to_string(start) +
                    R"(,"modifier":"EXACT"},"end":{"value":)" + std::to_string(start + k % 7) +
                    R"(,"modifier":"EXACT"}},"description":"a site described at some length, )" + std::to_string(k) +
                    R"(","featureId":"F)" + std::to_string(k) + R"("})";
    }
    // The x delimiter is needed because the text holds a closing bracket followed by a quote,
    // after Swiss-Prot, which would end a plain raw string early.
    return R"x({"entryType":"UniProtKB reviewed (Swiss-Prot)","primaryAccession":"P11309","uniProtkbId":"PIM1_HUMAN",)x"
           R"("features":[)" +
           features + "]}";
}

std::string bigPfam() {
    std::string results;
    for (int k = 0; k < records; ++k) {
        // Starts cycle through 1 to 250 and each fragment ends 40 later, so k = 249 gives 250 to
        // 290.
        const int start = 1 + k % 250;
        if (k) results += ",";
        results += R"({"metadata":{"accession":"PF)" + std::to_string(10000 + k) + R"(","name":"Domain )" +
                   std::to_string(k) +
                   R"(","type":"domain"},"proteins":[{"accession":"p11309","entry_protein_locations":[{"fragments":[{"start":)" +
                   std::to_string(start) + R"(,"end":)" + std::to_string(start + 40) + "}]}]}]}";
    }
    // The count is written out as a literal, so it must be changed along with the records
    // constant.
    return R"({"count":60000,"results":[)" + results + "]}";
}

// Both members are read from disk whenever one is constructed, so each benchmark makes its own
// before timing.
struct Kinase {
    quib::Structure structure = quib::StructureFile::read(fixtures / "mmcif" / "7xsv.cif");
    quib::SiftsMapping mapping = quib::SiftsMapping::parse(
        quib::files::readWhole(fixtures / "service" / "7xsv_sifts.json"), "7xsv", "test", "2026-01-01");
};

void UniProtReplyToChips(benchmark::State& state) {
    const Kinase kinase;
    const std::string body = bigUniProt();
    for (auto _ : state) {
        // The parsed entry lives inside the loop, so freeing it is timed too.
        const quib::UniProtEntry entry = quib::UniProtFeatures::parse(body);
        benchmark::DoNotOptimize(quib::MarginPanels::uniprotChips(entry, kinase.mapping, kinase.structure, "A"));
    }
    state.counters["MB"] = double(body.size()) / 1e6;
}

void PfamReplyToChips(benchmark::State& state) {
    const Kinase kinase;
    const std::string body = bigPfam();
    for (auto _ : state) {
        const std::vector<quib::PfamDomain> domains = quib::Pfam::parse(body);
        benchmark::DoNotOptimize(
            quib::MarginPanels::pfamChips(domains, "P11309", kinase.mapping, kinase.structure, "A"));
    }
    state.counters["MB"] = double(body.size()) / 1e6;
}

} // namespace

// A fixed count of one stops the library from repeating the pass to settle its timing.
BENCHMARK(UniProtReplyToChips)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PfamReplyToChips)->Unit(benchmark::kMillisecond)->Iterations(1);
