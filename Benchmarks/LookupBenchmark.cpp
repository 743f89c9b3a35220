// The main thread's share of a whole annotation lookup after adoption: SIFTS,
// UniProt, Pfam, KLIFS and GPCRdb for the kinase 7XSV plus its validation
// report, over a transport that answers at once from the recorded replies.
// Only the main thread's CPU time counts (the requests and readers run on
// workers); the aim is 50 ms.
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/StructureFile.hpp"

namespace {

namespace fs = std::filesystem;
const fs::path fixtures = QUIB_TEST_FIXTURES;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The recorded reply of the first route the URL holds; 404 otherwise.
class RecordedReplies final : public quib::Transport {
public:
    explicit RecordedReplies(std::shared_ptr<const std::map<std::string, std::string>> replies)
        : replies_(std::move(replies)) {}
    std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>&) override {
        for (const auto& [holding, bytes] : *replies_)
            if (url.find(holding) != std::string::npos) return {bytes.begin(), bytes.end()};
        throw quib::FetchError::httpStatus(404, "recorded");
    }

private:
    std::shared_ptr<const std::map<std::string, std::string>> replies_;
};

void WholeLookup(benchmark::State& state) {
    const fs::path service = fixtures / "service";
    auto replies = std::make_shared<const std::map<std::string, std::string>>(std::map<std::string, std::string>{
        {"/mappings/uniprot/7xsv", quib::files::readWhole(service / "7xsv_sifts.json")},
        {"/uniprotkb/P11309.json", quib::files::readWhole(service / "P11309_uniprot.json")},
        {"/protein/uniprot/P11309/", quib::files::readWhole(service / "P11309_pfam.json")},
        {"/structures_pdb_list", quib::files::readWhole(service / "7xsv_klifs_structures.json")},
        {"/interactions_match_residues", quib::files::readWhole(service / "7xsv_klifs_pocket.json")},
        {"7xsv_validation.xml", quib::files::readWhole(service / "3pqr_validation.xml")},
    });
    const fs::path caches = fs::temp_directory_path() / ("quib-lookup-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_CACHE_HOME", caches.c_str(), 1);
    auto clock = std::make_shared<quib::ManualClock>();
    auto scheduler = std::make_shared<quib::QueuedScheduler>(clock);
    quib::MainActor::use(clock, scheduler);
    auto bus = quib::FileRequests::make({}, nullptr);
    quib::FrameCounter counter(clock);
    const quib::Structure kinase = quib::StructureFile::read(fixtures / "mmcif" / "7xsv.cif");

    bool ready = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<quib::ShellView>(*bus, counter);
        view->fetches.installTransport([replies] { return std::make_unique<RecordedReplies>(replies); });
        view->shown.place(kinase, std::nullopt);
        view->sequence.showRibbon(quib::ShellView::ribbonFor(kinase, {}));
        const std::int64_t generation = view->fetches.adopted();
        state.ResumeTiming();

        const double began = threadSeconds();
        view->fetchUniProtAnnotations(kinase, generation);
        view->fetchMatrix(kinase, generation);
        // Waiting for the workers costs the main thread nothing; only what it runs is counted.
        while (view->fetches.lookupsInFlight() > 0) {
            scheduler->waitForPosted(10);
            scheduler->runReady();
        }
        state.SetIterationTime(threadSeconds() - began);
        ready = view->annotations.uniprotState() == quib::MarginPanels::SourceState::ready() &&
                view->matrix.validation().has_value();

        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["ready"] = ready ? 1 : 0;
    std::error_code ignored;
    fs::remove_all(caches, ignored);
}

} // namespace

BENCHMARK(WholeLookup)->UseManualTime()->Unit(benchmark::kMillisecond);
