/*
 * Runs a whole window against a fake network and checks what the lookups leave in the annotations,
 * the matrix card, the ligand dictionary, the ledger and the cards. Requests run on worker threads
 * and meet ServiceTransport, which answers from fixture files or holds them at a gate; timeouts
 * run on the test's scheduler, which moves only when a test advances it. The usual order is to
 * adjust the routes, open a structure, advance the scheduler by 0 to start the lookups, and then
 * wait for the fetches. The transport's State is shared by the test and the windows it serves, so
 * its URL log spans those windows until again() starts a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>
#include <string>
#include <vector>

#include "QUIBApp/Batch/BatchRun.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

namespace fs = std::filesystem;
using testing::ShellTest;
using SourceState = MarginPanels::SourceState;

const fs::path fixtures = QUIB_TEST_FIXTURES;

// Answers each request from the first route whose text the URL holds: a file's
// bytes, or an HTTP status. Notes every URL; while closed, every request waits
// (only those holding a text of `held`, when it has any).
class ServiceTransport final : public Transport {
public:
    // A request matches when its URL contains `holding`. The status counts only when `file` is
    // empty; with a file the reply is a success carrying its bytes.
    struct Route {
        std::string holding;
        fs::path file; // empty: answer with the status
        int status = 404;
    };
    // Kept apart from the transport because windows make their own transports while the test goes
    // on reading the log and working the gate. The lock guards the log and the gate against the
    // workers; tests edit `routes` and `held` directly, at points where no request is under way.
    struct State {
        std::mutex lock;
        std::condition_variable opened;
        bool open = true;
        std::vector<std::string> urls;
        std::vector<Route> routes;
        std::vector<std::string> held;
    };

    explicit ServiceTransport(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>&) override {
        std::unique_lock guard(state_->lock);
        // Logged before the wait, so a request held at the gate already counts for awaitAsked and
        // urls().
        state_->urls.push_back(url);
        // An empty `held` means that all requests wait while the gate is closed; otherwise a URL
        // must contain one of its texts to be stopped.
        const bool holds = state_->held.empty() || std::any_of(state_->held.begin(), state_->held.end(), [&](const auto& t) {
                               return url.find(t) != std::string::npos;
                           });
        // Waiting gives up the lock, so other requests can reach the gate and the test can read
        // the log meanwhile. The predicate lets a request straight through when the gate is
        // already open.
        if (holds) state_->opened.wait(guard, [this] { return state_->open; });
        // The first match wins, which is why tests put their own routes at the front: a 503 for
        // `/protein/uniprot/` placed there hides the later route that serves the Pfam file. The
        // routes are read after the wait, so the reply is chosen when the gate opens and not when
        // the request arrives.
        for (const Route& route : state_->routes) {
            if (url.find(route.holding) == std::string::npos) continue;
            if (route.file.empty()) throw FetchError::httpStatus(route.status, "test.host");
            const std::string bytes = files::readWhole(route.file);
            return {bytes.begin(), bytes.end()};
        }
        // A URL that no route holds gets a 404, as the request for the ligand I4M does with the
        // standard routes.
        throw FetchError::httpStatus(404, "test.host");
    }

private:
    std::shared_ptr<State> state_;
};

class Lookups : public ShellTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since serve() below needs the window it makes.
        ShellTest::SetUp();
        const fs::path service = fixtures / "service";
        // Together these answer a full lookup for the kinase 7XSV, apart from the GPCRdb
        // numbering, which gets a 404. The validation report is another entry's file, so the tests
        // check that a report arrived and not what it says about 7XSV.
        state->routes = {
            {"/mappings/uniprot/7xsv", service / "7xsv_sifts.json"},
            {"/uniprotkb/P11309.json", service / "P11309_uniprot.json"},
            {"/protein/uniprot/P11309/", service / "P11309_pfam.json"},
            {"/structures_pdb_list", service / "7xsv_klifs_structures.json"},
            {"/interactions_match_residues", service / "7xsv_klifs_pocket.json"},
            {"/services/residues/", {}, 404},
            {"7xsv_validation.xml", service / "3pqr_validation.xml"},
        };
        serve(*view);
    }
    // A fresh window, folder and transport log within one test.
    void again() {
        TearDown();
        // A new State rather than a cleared one: a transport of the old window keeps its own, and
        // the URL counts begin again at zero. It has to be in place before SetUp, which fills in
        // its routes.
        state = std::make_shared<ServiceTransport::State>();
        SetUp();
    }
    void serve(ShellView& window) {
        // The factory holds its own copy of the pointer, so transports made later still use the
        // State that was current at this call. A window from freshWindow() needs this call as
        // well, or it would not answer from the test's routes.
        window.fetches.installTransport([state = state] { return std::make_unique<ServiceTransport>(state); });
    }
    // Loads the kinase entry from its file and lets every lookup land.
    void loadKinase() {
        // A failed ASSERT in a helper leaves only the helper, so the calling test runs on after
        // it. Tests that close the gate for all requests open the file themselves instead, because
        // land() would wait for replies that cannot come.
        view->open(fixtures / "mmcif" / "7xsv.cif");
        ASSERT_TRUE(view->shown.structure());
        land();
    }
    void land() {
        // Opening a file only schedules the lookups; advancing by 0 runs what is due now without
        // bringing any timeout nearer.
        scheduler->advance(0);
        ASSERT_TRUE(view->awaitFetches(20));
    }
    void setOpen(bool open) {
        {
            // The flag changes under the lock, so a worker that has just found the gate closed
            // cannot miss the wake-up. All waiters are woken, since several requests may be held
            // at once.
            std::lock_guard guard(state->lock);
            state->open = open;
        }
        state->opened.notify_all();
    }
    std::vector<std::string> urls() {
        std::lock_guard guard(state->lock);
        return state->urls;
    }
    // Waits, at most ten seconds, until the workers have asked this many requests.
    void awaitAsked(std::size_t count) {
        // This is real time, unlike the scheduler's, because the workers are real threads. It
        // polls in steps of 10 ms and ends as soon as the count is reached.
        for (int i = 0; i < 1000 && urls().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(urls().size(), count);
    }
    // Gives `source: display` for the chips in their order, or an empty list while there is no
    // result.
    std::vector<std::string> chipTexts() const {
        std::vector<std::string> texts;
        if (view->annotations.uniprotResult())
            for (const auto& chip : *view->annotations.uniprotResult())
                texts.push_back(chip.source + ": " + chip.display());
        return texts;
    }
    // Gives `reason · decision` per ledger record, so a test can tell an allowed request from a
    // failed one or one served from the cache.
    std::vector<std::string> reasons() const {
        std::vector<std::string> out;
        for (const EgressRecord& record : view->fetches.ledger()->all())
            out.push_back(record.reason + " \u00b7 " + std::string(record.decision.rawValue()));
        return out;
    }

    std::shared_ptr<ServiceTransport::State> state = std::make_shared<ServiceTransport::State>();
};

TEST_F(Lookups, AKinaseEntryGetsItsChipsDomainsPocketMotifsAndFacts) {
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::ready());
    ASSERT_TRUE(view->annotations.uniprotEntry());
    EXPECT_EQ(view->annotations.uniprotEntry()->accession, "P11309");
    ASSERT_TRUE(view->annotations.siftsMapping());

    // Chips by source in the lookup's order: UniProt features, Pfam, KLIFS, GPCRdb, then the chosen motifs' sites.
    const std::vector<std::string> chips = chipTexts();
    ASSERT_FALSE(chips.empty());
    std::vector<std::string> sources;
    // Keeps a source only where it differs from the one before, so a run of UniProt chips becomes
    // one entry and the order can be compared.
    for (const auto& chip : *view->annotations.uniprotResult())
        if (sources.empty() || sources.back() != chip.source) sources.push_back(chip.source);
    // A missing source gets the position past the end. A missing Pfam or KLIFS therefore fails the
    // comparisons below, while a missing GPCRdb would pass them and is caught by the check for its
    // chip.
    const auto at = [&](const std::string& source) {
        return std::find(sources.begin(), sources.end(), source) - sources.begin();
    };
    EXPECT_EQ(sources.front(), "UniProt");
    EXPECT_LT(at("Pfam"), at("KLIFS"));
    EXPECT_LT(at("KLIFS"), at("GPCRdb"));
    EXPECT_NE(std::find(chips.begin(), chips.end(), "GPCRdb: GPCRdb (not a GPCR)"), chips.end());

    // The Pfam domains on the structure and the ribbon; the pocket as the motif source.
    EXPECT_FALSE(view->annotations.pfamDomains().empty());
    ASSERT_TRUE(view->shown.structure()->domains);
    EXPECT_FALSE(view->shown.structure()->domains->empty());
    EXPECT_EQ(view->shown.structure()->domainSource, "Pfam");
    ASSERT_TRUE(view->sequence.ribbon());
    EXPECT_TRUE(std::any_of(view->sequence.ribbon()->columns.begin(), view->sequence.ribbon()->columns.end(),
                            [](const RibbonColumn& c) { return c.domain && c.domainColour; }));
    ASSERT_TRUE(view->annotations.klifsEntry());
    EXPECT_EQ(view->annotations.klifsEntry()->structureID, 13964);
    EXPECT_EQ(view->annotations.motifSource(), "KLIFS");
    EXPECT_FALSE(view->annotations.motifMap().empty());
    EXPECT_EQ(view->shown.structure()->motifSource, "KLIFS");
    EXPECT_FALSE(view->annotations.siteMap().empty());

    // One ledger record per request, each with its reason.
    const std::string name = text::lowercased(view->annotations.uniprotEntry()->name);
    const std::vector<std::string> asked = reasons();
    for (const char* reason :
         {"annotate 7XSV chain A", "annotations for P11309", "Pfam domains for P11309", "KLIFS pocket for 7XSV",
          "KLIFS pocket residues for 7XSV", "validation report for 7XSV"})
        EXPECT_EQ(std::count(asked.begin(), asked.end(), std::string(reason) + " \u00b7 allowedByPolicy"), 1) << reason;
    // The same 404 shows twice in different words: the ledger calls the request failed, while the
    // chip above reads it as `not a GPCR`.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "GPCRdb numbering for " + name + " \u00b7 failed"), 1);
    // The bound ligand's definition, which the fake dictionary does not hold.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "ligand card for I4M \u00b7 failed"), 1);
    // The six allowed requests and the two failed ones make eight, so an extra or repeated request
    // fails here even if its reason is not listed above.
    EXPECT_EQ(asked.size(), 8u);

    // The matrix card's report, and the chat's organism fact.
    ASSERT_TRUE(view->matrix.validation());
    EXPECT_FALSE(view->matrix.failure());
    view->ask("which organism is it?");
    ASSERT_EQ(view->chat.log().size(), 1u);
    EXPECT_NE(view->chat.log()[0].answer.find("Homo sapiens"), std::string::npos) << view->chat.log()[0].answer;

    // `colour the protein by domain` reads the adopted domains.
    const std::size_t before = view->cards.size();
    view->submit("colour the protein by domain");
    for (std::size_t i = before; i < view->cards.size(); ++i) {
        EXPECT_NE(view->cards[i].title, "Not run") << view->cards[i].body.text();
        EXPECT_EQ(view->cards[i].body.text().find("no domain records"), std::string::npos);
    }
}

// Where the lookup stopped is why there are no domains to colour by; the
// opening look's rainbow is gone with the line, so nothing of it is drawn.
TEST_F(Lookups, ColouringByDomainWithoutDomainRecordsSaysWhereTheLookupStopped) {
    // The opening shared by all the expected notes. A case adds its `why` and a full stop, so the
    // second one ends `and that lookup ended without them: no UniProt mapping.`
    const std::string lookup = "`colour the protein by domain` NOT DRAWN: there are no domain "
                               "records for 7XSV. Domains come from Pfam, keyed by the UniProt accession SIFTS maps "
                               "chain A to, and that lookup ";
    struct Case {
        std::vector<ServiceTransport::Route> routes; // tried before the fixture's own
        std::string why;
        bool airGapped = false;
    };
    const std::vector<Case> cases = {
        {{}, "could not run: the air gap is on", true},
        {{{"/mappings/uniprot/", {}, 404}}, "ended without them: no UniProt mapping"},
        {{{"/protein/uniprot/", {}, 503}}, "ended at Pfam for P11309: HTTP 503 from test.host"},
        {{{"/protein/uniprot/", "none.json"}}, "ended at Pfam for P11309: no Pfam domains"},
    };
    // The notes the colouring left among its cards.
    const auto colouringNotes = [&] {
        const std::size_t before = view->cards.size();
        view->submit("colour the protein by domain");
        std::vector<std::string> notes;
        for (std::size_t k = before; k < view->cards.size(); ++k)
            if (view->cards[k].body.kind() == CommandLayer::Card::Body::Kind::note)
                notes.push_back(view->cards[k].body.text());
        return notes;
    };
    for (const Case& c : cases) {
        again();
        // Written anew in each round because again() brings a fresh folder. For the same reason
        // the case names only `none.json`, and the loop below puts the current folder in front of
        // it.
        files::writeAtomically(folder / "none.json", R"({"count": 0, "results": []})");
        for (ServiceTransport::Route route : c.routes) {
            if (!route.file.empty()) route.file = folder / route.file;
            state->routes.insert(state->routes.begin(), route);
        }
        // Set before the load, since the lookup itself has to meet the air gap; it is lifted after
        // the check so that it belongs to the first case alone.
        bus->airGapped = c.airGapped;
        loadKinase();
        // Comparing the whole list also shows that the colouring leaves exactly one note, not
        // merely that the sentence occurs somewhere.
        EXPECT_EQ(colouringNotes(), std::vector<std::string>{lookup + c.why + "."});
        bus->airGapped = false;
    }
    // Asked before the lookup has answered.
    again();
    setOpen(false);
    view->open(fixtures / "mmcif" / "7xsv.cif");
    // The lookup starts here but stops at the closed gate, so the colouring finds it begun and
    // unanswered.
    scheduler->advance(0);
    EXPECT_EQ(colouringNotes(), std::vector<std::string>{lookup + "has not answered."});
    setOpen(true);
    land();
    ASSERT_TRUE(view->shown.structure()->domains);
}

TEST_F(Lookups, EachSourceThatCannotAnswerSaysWhy) {
    struct Case {
        std::string name;
        std::vector<ServiceTransport::Route> routes; // tried before the fixture's own
        SourceState state;
        std::vector<std::string> chips; // those of the failing sources
    };
    const fs::path service = fixtures / "service";
    // These replies are written once and used in several rounds, so they sit outside the test
    // folder, which again() replaces. The process id keeps test runs going on side by side apart.
    const fs::path replies = fs::temp_directory_path() / ("quib-replies-" + std::to_string(::getpid()));
    fs::create_directories(replies);
    const fs::path empty = replies / "empty.json", odd = replies / "odd_sifts.json";
    files::writeAtomically(empty, "[]");
    std::string sifts = files::readWhole(service / "7xsv_sifts.json");
    // Eight characters are the accession's six and its two quotes. Only the first occurrence
    // changes; if the fixture ceased to hold it, replace would throw on the npos position, so the
    // case could not pass with an unaltered reply.
    sifts.replace(sifts.find("\"P11309\""), 8, "\"../../x\"");
    files::writeAtomically(odd, sifts);
    const std::vector<Case> cases = {
        {"SIFTS knows no such entry",
         {{"/mappings/uniprot/", {}, 404}},
         SourceState::absent("(no UniProt mapping)"),
         {}},
        {"SIFTS fails otherwise",
         {{"/mappings/uniprot/", {}, 500}},
         SourceState::absent("(HTTP 500 from test.host)"),
         {}},
        {"the entry is no JSON",
         {{"/uniprotkb/", service / "3pqr_validation.xml"}},
         SourceState::absent("(this file is not JSON)"),
         {}},
        {"a mapped accession that could change a path",
         {{"/mappings/uniprot/", odd}},
         SourceState::absent("(unusable identifier)"),
         {}},
        {"no kinase, no Pfam",
         {{"/structures_pdb_list", empty}, {"/protein/uniprot/", {}, 503}},
         SourceState::ready(),
         {"Pfam: Pfam (HTTP 503 from test.host)", "KLIFS: KLIFS (not a kinase)", "GPCRdb: GPCRdb (not a GPCR)"}},
    };
    for (const Case& c : cases) {
        again();
        // Inserting the range at the front keeps the case's own order and puts its routes ahead of
        // the standard ones.
        state->routes.insert(state->routes.begin(), c.routes.begin(), c.routes.end());
        loadKinase();
        EXPECT_EQ(view->annotations.uniprotState(), c.state)
            << c.name << ": " << view->annotations.uniprotState().reason;
        // A lookup that stops at SIFTS or at the UniProt entry has no chips at all. In the last
        // case the main lookup is ready, and the trouble shows only in the chips of the other
        // sources.
        if (c.state.kind != SourceState::Kind::ready) {
            EXPECT_FALSE(view->annotations.uniprotResult()) << c.name;
            continue;
        }
        std::vector<std::string> failing;
        // UniProt's chips and those that are ready are left out, so the list holds just the
        // sources that could not answer, in chip order, and is compared as a whole.
        for (const auto& chip : *view->annotations.uniprotResult())
            if (chip.source != "UniProt" && chip.state.kind != SourceState::Kind::ready)
                failing.push_back(chip.source + ": " + chip.display());
        EXPECT_EQ(failing, c.chips) << c.name;
        EXPECT_FALSE(view->annotations.klifsEntry()) << c.name;
        EXPECT_TRUE(view->annotations.pfamDomains().empty()) << c.name;
    }
    fs::remove_all(replies);
    // A nucleic-acid-only entry that SIFTS does not know has no protein chains.
    again();
    // The same 404 gave `(no UniProt mapping)` for the kinase above; here the structure has no
    // protein chain, and that reason is given instead.
    state->routes.insert(state->routes.begin(), {"/mappings/uniprot/", {}, 404});
    view->open(fixtures / "mmcif" / "1bna.cif");
    land();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::absent("(no protein chains)"));
}

TEST_F(Lookups, EarlyEndsSendNothing) {
    // A name that is no PDB id.
    const fs::path renamed = folder / "kinase.cif";
    std::string text = files::readWhole(fixtures / "mmcif" / "7xsv.cif");
    // The search resumes where it replaced. `mine` does not contain the text sought, so the loop
    // moves on and ends.
    for (std::size_t at = text.find("7XSV"); at != std::string::npos; at = text.find("7XSV", at))
        text.replace(at, 4, "mine");
    files::writeAtomically(renamed, text);
    view->open(renamed);
    land();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::absent("(no PDB id)"));
    EXPECT_EQ(view->matrix.failure(), "this file has no PDB id, so there is no validation report to ask for");
    // Only the bound ligand's definition is asked for: it needs no PDB id.
    ASSERT_EQ(urls().size(), 1u);
    EXPECT_TRUE(urls()[0].ends_with("/ligands/view/I4M.cif")) << urls()[0];

    // The network path down: offline at once, no watchdog left behind.
    again();
    bus->networkReachable = false;
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::offline());
    EXPECT_EQ(view->matrix.failure(), "offline");
    // Thirty seconds is past the twenty after which an unanswered lookup gets its timeout text, so
    // a watchdog still armed would have changed the state by now.
    scheduler->advance(30);
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::offline());
    EXPECT_TRUE(urls().empty());
    // An empty ledger goes further than an empty URL log: the lookups ended before they became
    // requests to be recorded.
    EXPECT_TRUE(view->fetches.ledger()->all().empty());
    bus->networkReachable = true;
}

TEST_F(Lookups, TheAirGapServesOnlyWhatTheCacheHolds) {
    bus->airGapped = true;
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::offline());
    // With value_or a missing failure counts as text not found, so the check fails instead of
    // reading an empty optional.
    EXPECT_NE(view->matrix.failure().value_or("").find("air-gap mode is on: nothing was sent to "), std::string::npos);
    EXPECT_TRUE(urls().empty());

    // Asked once with the network, the annotations come back from the cache under the air gap.
    bus->airGapped = false;
    // This window fills the cache. It must have the network, since the first load under the air
    // gap brought nothing that could be stored.
    view = freshWindow();
    serve(*view);
    loadKinase();
    ASSERT_EQ(view->annotations.uniprotState(), SourceState::ready());
    // The log is shared by the windows, so an equal count after the next load shows that the third
    // window sent nothing.
    const std::size_t sent = urls().size();
    bus->airGapped = true;
    view = freshWindow();
    serve(*view);
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::ready());
    EXPECT_TRUE(view->annotations.uniprotEntry());
    EXPECT_TRUE(view->matrix.validation());
    EXPECT_EQ(urls().size(), sent);
    const std::vector<std::string> asked = reasons();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "annotations for P11309 \u00b7 servedFromCache"), 1);
    // The GPCRdb reply was never stored, so that one is refused.
    const std::vector<std::string> chips = chipTexts();
    EXPECT_NE(std::find(chips.begin(), chips.end(), "GPCRdb: GPCRdb offline"), chips.end());
    bus->airGapped = false;
}

TEST_F(Lookups, ARefusedReplyIsNeverCachedSoAHealthyServerIsAskedAgain) {
    // An error page served as success, and another code's definition served for I4M.
    const fs::path service = fixtures / "service";
    // Both replies arrive as successes and are wrong only in their content, so they test what is
    // checked after the transfer and not the handling of an HTTP error.
    state->routes.insert(state->routes.begin(), {{"/uniprotkb/", service / "3pqr_validation.xml"},
                                                 {"/ligands/view/I4M.cif", fixtures / "ccd" / "STI.cif"}});
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::absent("(this file is not JSON)"));
    EXPECT_EQ(view->ligands.failure("I4M"), "The dictionary entry for I4M describes STI instead");
    EXPECT_FALSE(view->ligands.entries().contains("I4M"));

    // The same cache, UniProt healthy again: it answers, and neither reply came from the cache.
    state->routes.erase(state->routes.begin(), state->routes.begin() + 2);
    view = freshWindow();
    serve(*view);
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::ready());
    EXPECT_FALSE(view->annotations.pfamDomains().empty());
    const std::vector<std::string> asked = urls();
    // One request per window makes two; a bad reply kept in the cache would leave the count at
    // one. For I4M the second request counts although it fails, because the log is written before
    // the answer.
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const std::string& url) { return url.find("/uniprotkb/P11309.json") != url.npos; }),
              2);
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                            [](const std::string& url) { return url.ends_with("/ligands/view/I4M.cif"); }),
              2);
}

// A throttling notice or an empty object served with success is no answer:
// the source says the service failed, and nothing is kept that would stand
// for "no domains" or "no mapping" from then on.
TEST_F(Lookups, AnErrorBodyServedAsSuccessIsReportedAndAskedForAgain) {
    // Outside the test folder, because `empty` is still needed after again() below.
    const fs::path replies = fs::temp_directory_path() / ("quib-error-bodies-" + std::to_string(::getpid()));
    fs::create_directories(replies);
    const fs::path throttled = replies / "throttled.json", empty = replies / "empty.json";
    files::writeAtomically(throttled, R"({"detail":"Request was throttled. Expected available in 2 seconds."})");
    files::writeAtomically(empty, "{}");
    // Reads the current State, so after again() it counts only the requests of the second half.
    const auto asked = [&](std::string_view part) {
        const std::vector<std::string> sent = urls();
        return std::count_if(sent.begin(), sent.end(), [&](const std::string& url) { return url.find(part) != url.npos; });
    };

    state->routes.insert(state->routes.begin(), {"/protein/uniprot/", throttled});
    loadKinase();
    // A failing Pfam does not fail the lookup as a whole: the state is ready, and the error shows
    // in Pfam's own chip.
    ASSERT_EQ(view->annotations.uniprotState(), SourceState::ready());
    const std::vector<std::string> chips = chipTexts();
    EXPECT_NE(std::find(chips.begin(), chips.end(),
                        "Pfam: Pfam (the Pfam service answered with an error: Request was throttled. Expected "
                        "available in 2 seconds.)"),
              chips.end());
    EXPECT_TRUE(view->annotations.pfamDomains().empty());
    // The service answers now: asked again, not served "no domains" from the cache.
    state->routes.erase(state->routes.begin());
    view = freshWindow();
    serve(*view);
    loadKinase();
    EXPECT_FALSE(view->annotations.pfamDomains().empty());
    EXPECT_EQ(asked("/protein/uniprot/P11309/"), 2);

    again();
    // `{}` is valid JSON, so parsing alone would let it pass; it is turned down because it names
    // no entry. Without a mapping the whole lookup ends, unlike the Pfam failure above.
    state->routes.insert(state->routes.begin(), {"/mappings/uniprot/", empty});
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(),
              SourceState::absent("(the SIFTS reply is not an answer: it names no entry)"));
    state->routes.erase(state->routes.begin());
    view = freshWindow();
    serve(*view);
    loadKinase();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::ready());
    EXPECT_EQ(asked("/mappings/uniprot/7xsv"), 2);
    fs::remove_all(replies);
}

TEST_F(Lookups, AWatchdogSaysSoAfterTwentySecondsAndALateAnswerReplacesIt) {
    setOpen(false);
    view->open(fixtures / "mmcif" / "7xsv.cif");
    scheduler->advance(0);
    // Makes sure that both requests have really gone out before time moves on, so the timeout
    // below overtakes requests under way and not ones yet to start.
    awaitAsked(2); // SIFTS and the report wait at the gate
    // 19 seconds and then 1 more reach the limit exactly, which shows that the text comes at
    // twenty seconds and not before. No real time passes.
    scheduler->advance(19);
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::pending());
    scheduler->advance(1);
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::absent("(no answer in 20 s)"));
    EXPECT_EQ(view->matrix.failure(), "no answer in 20 s");
    setOpen(true);
    // The timeout changed only what is shown; the requests were still waiting and now finish, and
    // their answers replace the text in both places.
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::ready());
    EXPECT_TRUE(view->matrix.validation());
    EXPECT_FALSE(view->matrix.failure());
}

TEST_F(Lookups, ALookupOvertakenByALoadOrAResetWritesNothing) {
    // The same late answers are let loose once after another file was opened and once after a
    // reset.
    for (const bool reset : {false, true}) {
        again();
        setOpen(false);
        view->open(fixtures / "mmcif" / "7xsv.cif");
        scheduler->advance(0);
        awaitAsked(2);
        if (reset)
            view->resetSession();
        else
            view->open(fixtures / "mmcif" / "1crn.cif");
        // Taken after the overtaking step and before the gate opens, so a later change of revision
        // could come only from the overtaken lookup.
        const std::int64_t revision = view->shown.revision();
        setOpen(true);
        // Twenty seconds also bring the old lookup's watchdog due. After a reset the state must
        // stay pending, so neither its timeout text nor its answer may be written.
        scheduler->advance(20);
        ASSERT_TRUE(view->awaitFetches(20));
        EXPECT_FALSE(view->annotations.uniprotEntry()) << reset;
        EXPECT_TRUE(view->annotations.pfamDomains().empty()) << reset;
        EXPECT_TRUE(view->annotations.motifMap().empty()) << reset;
        // After the load of 1crn too: its report matches no route, so a report found here could
        // only be the kinase's.
        EXPECT_FALSE(view->matrix.validation()) << reset;
        if (reset) {
            EXPECT_EQ(view->annotations.uniprotState(), SourceState::pending());
            EXPECT_FALSE(view->matrix.failure());
            EXPECT_EQ(view->shown.revision(), revision);
            EXPECT_FALSE(view->shown.structure());
        } else {
            // 1crn's own lookups answered with what this transport knows of it.
            EXPECT_NE(view->annotations.uniprotState(), SourceState::pending());
            EXPECT_FALSE(view->shown.structure()->domains);
        }
    }
}

TEST_F(Lookups, LigandDefinitionsComeFromTheLocalFolderThenTheDictionary) {
    const fs::path ccd = folder / "ccd", definitions = fixtures / "ccd";
    fs::create_directories(ccd);
    fs::copy_file(definitions / "ATP.cif", ccd / "ATP.cif");
    state->routes.insert(state->routes.begin(), {"/ligands/view/HEM.cif", definitions / "HEM.cif"});
    ::setenv("QUIB_CCD_DIR", ccd.c_str(), 1);
    // With the network down, ATP can come only from the local folder.
    bus->networkReachable = false;
    // Marks the cache as filled; the check below sees the mark replaced by -1 when the definition
    // arrives.
    view->shown.interactionCache().revision = 7;
    view->fetchLigandComponent("ATP");
    EXPECT_TRUE(view->ligands.entries().contains("ATP"));
    // A profile made before the definition came lacks its formal charges.
    EXPECT_EQ(view->shown.interactionCache().revision, -1);
    EXPECT_EQ(view->ligands.failures().count("ATP"), 0u);
    bus->networkReachable = true;

    // Not in the folder: the dictionary, asked once however often the code comes.
    view->fetchLigandComponent("HEM");
    // The second call comes at once, with no wait in between, and the single URL below shows that
    // it sent no request of its own.
    view->fetchLigandComponent("HEM");
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_TRUE(view->ligands.entries().contains("HEM"));
    ASSERT_EQ(urls().size(), 1u);
    EXPECT_TRUE(urls()[0].ends_with("/ligands/view/HEM.cif")) << urls()[0];

    // A code that could name another file reads nothing and sends nothing.
    view->fetchLigandComponent("../x");
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_EQ(view->ligands.failure("../x"), "unusable identifier");
    // Still the one URL from HEM, so the code was turned down before a request was made.
    EXPECT_EQ(urls().size(), 1u);

    // An unknown code: the fetch error; a late definition replaces the watchdog's text.
    view->fetchLigandComponent("ZZZ");
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_EQ(view->ligands.failure("ZZZ"), "HTTP 404 from test.host");
    state->routes.insert(state->routes.begin(), {"/ligands/view/ADP.cif", definitions / "ADP.cif"});
    setOpen(false);
    view->fetchLigandComponent("ADP");
    // Only the scheduler moves, while the request stays behind the closed gate. A ligand fetch
    // thus has the same twenty-second limit as the annotations.
    scheduler->advance(20);
    EXPECT_EQ(view->ligands.failure("ADP"), "no answer in 20 s");
    setOpen(true);
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_TRUE(view->ligands.entries().contains("ADP"));
    EXPECT_EQ(view->ligands.failures().count("ADP"), 0u);
    ::unsetenv("QUIB_CCD_DIR");
}

TEST_F(Lookups, APredictedModelAsksForItsAlignedErrorMatrix) {
    const fs::path model = folder / "AF-P69905-F1.cif";
    std::string text = files::readWhole(fixtures / "mmcif" / "1crn.cif");
    // The new name is longer than the old one but does not contain it, so searching on from the
    // same position still ends.
    for (std::size_t at = text.find("1CRN"); at != std::string::npos; at = text.find("1CRN", at))
        text.replace(at, 4, "AF-P69905-F1");
    // A modelling category and no stated method make the file read as a predicted model.
    text.replace(text.find("'X-RAY DIFFRACTION'"), 19, "?");
    text += "_ma_qa_metric.id 1\n";
    files::writeAtomically(model, text);
    state->routes.insert(state->routes.begin(),
                         {"AF-P69905-F1-predicted_aligned_error", fixtures / "predicted" / "pae.json"});
    view->open(model);
    ASSERT_TRUE(view->shown.structure());
    // Checked before the lookups run, so a file no longer read as predicted fails here and not
    // later as a missing matrix.
    ASSERT_EQ(view->shown.structure()->method, ExperimentalMethod::predicted);
    land();
    EXPECT_TRUE(view->matrix.pae());
    EXPECT_FALSE(view->matrix.failure());
    // The matrix arrives although the annotations end early: the model's name is enough for the
    // one and is no PDB id for the other.
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::absent("(no PDB id)"));
}

TEST_F(Lookups, SubdomainBandsFollowTheHingeInsideTheDomains) {
    Structure kinase = StructureFile::read(fixtures / "mmcif" / "7xsv.cif");
    const std::int64_t n = kinase.residueCount();
    // With the hinge at 100 and 101 and the domain over 10 to 249, the N-lobe is 10 to 99 and the
    // C-lobe 102 to 249. The checks below take the outermost residue on either side.
    std::map<std::int64_t, std::string> domains, motifs{{100, "hinge"}, {101, "hinge"}};
    for (std::int64_t r = 10; r < 250; ++r) domains[r] = "Pkinase";
    kinase.motifs = motifs;
    kinase.domains = domains;
    view->refreshSubdomains(kinase);
    ASSERT_TRUE(kinase.subdomains);
    EXPECT_EQ(kinase.subdomainSource, "KLIFS hinge");
    EXPECT_EQ(kinase.subdomainOrder, (std::vector<std::string>{"N-lobe", "hinge", "C-lobe"}));
    EXPECT_EQ(kinase.subdomains->at(10), "N-lobe");
    EXPECT_EQ(kinase.subdomains->at(249), "C-lobe");
    EXPECT_FALSE(kinase.subdomains->contains(n - 1)); // outside every domain

    // Lobes that keep fewer than two bands inside the domains leave the fields as they were.
    Structure oneSided = kinase;
    // Both residues lie before the hinge, so only an N-lobe band would be left. The copy already
    // carries the kinase's bands, and finding them unchanged shows that they were neither cut down
    // nor cleared.
    oneSided.domains = std::map<std::int64_t, std::string>{{50, "Pkinase"}, {60, "Pkinase"}};
    view->refreshSubdomains(oneSided);
    EXPECT_EQ(oneSided.subdomains, kinase.subdomains);
    // No domains: no bands.
    oneSided.domains.reset();
    // Having no domains is a different case from too few bands: the old bands and their source are
    // cleared, not kept.
    view->refreshSubdomains(oneSided);
    EXPECT_FALSE(oneSided.subdomains);
    EXPECT_FALSE(oneSided.subdomainSource);
}

TEST_F(Lookups, InteractionsSetTheNonPolymerAtomsAgainstTheRest) {
    // No structure is loaded yet, and the answer is an empty list.
    EXPECT_TRUE(view->computeInteractions().empty());
    view->shown.place(StructureFile::read(fixtures / "mmcif" / "7xsv.cif"), std::nullopt);
    const Structure& s = *view->shown.structure();
    // The modified residue BB87Q is part of the polymer, so the ligand I4M alone is the subject.
    Selection ligand(s.atomCount()), rest(s.atomCount());
    // Puts every atom in exactly one of the two selections, so the expected profile sets the
    // ligand against all the rest, including the modified residue.
    for (std::int64_t atom = 0; atom < s.atomCount(); ++atom)
        (s.residue(atom).compID == "I4M" ? ligand : rest).insert(atom);
    ASSERT_FALSE(ligand.isEmpty());
    const std::vector<Interactions::Kind> kinds = view->computeInteractions();
    EXPECT_EQ(kinds.size(), 8u);
    EXPECT_EQ(kinds, Interactions::profile(s, ligand, rest));

    // Protein and water only: nothing to profile.
    view->shown.place(StructureFile::read(fixtures / "mmcif" / "1ubq.cif"), std::nullopt);
    EXPECT_TRUE(view->computeInteractions().empty());
}

TEST_F(Lookups, TheFamiliesAreAskedSideBySideAndABatchRunWaitsForThemOnlySoLong) {
    const std::vector<std::string> families = {"/protein/uniprot/", "/structures_pdb_list", "/services/residues/"};
    // Only these three families stop at the gate. SIFTS and UniProt must pass, because the
    // families are asked after them; with everything held, no request to a family would go out.
    state->held = families;
    setOpen(false);
    // Keeps the wait short: the run gives up on the held families after half a second and goes on
    // to draw.
    view->fetches.setLookupPatience(0.5);
    const fs::path script = folder / "kinase.quib";
    files::writeAtomically(script,
                           "load " + (fixtures / "mmcif" / "7xsv.cif").string() + "\ncolour the protein by domain\n");
    std::ostringstream out, err;
    BatchRun::runScriptFile(*view, script, {"quib", "--out", (folder / "kinase.png").string()}, out, err);
    EXPECT_NE(out.str().find("lookups   no answer in 0.5 s from Pfam, KLIFS and GPCRdb; the figure is drawn without "
                             "them\n"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(fs::exists(folder / "kinase.png")) << err.str();
    // None of the three had answered, yet all three were asked.
    const std::vector<std::string> asked = urls();
    // Had they been asked in turn, the first one held would have kept the others from being sent,
    // and their counts would be zero.
    for (const std::string& family : families)
        EXPECT_EQ(std::count_if(asked.begin(), asked.end(),
                                [&](const std::string& url) { return url.find(family) != url.npos; }),
                  1)
            << family;
    // Releases the held requests and lets them finish. The late answers still count, since nothing
    // is listed as unanswered afterwards.
    setOpen(true);
    land();
    EXPECT_TRUE(view->lookupsUnanswered().empty());
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::ready());
}

// Offline, 4hhb has no domain records, and the report says so under its line rather than leaving the figure grey.
TEST_F(Lookups, ABatchRunOfflineSaysWhyItHasNoDomainsToColourBy) {
    // A window without a transport is offline, and the report below gives that as the reason.
    view->fetches.installTransport(nullptr);
    const fs::path script = folder / "globin.quib";
    files::writeAtomically(script, "load " + (fixtures / "mmcif" / "4hhb.cif").string() +
                                       "\nshow the protein as cartoon\ncolour the protein by domain\n");
    std::ostringstream out, err;
    // Missing domains do not fail the run: it returns 0 and lists the line as applied, with the
    // explanation beneath it.
    EXPECT_EQ(BatchRun::runScriptFile(*view, script, {}, out, err), 0) << out.str() << err.str();
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::offline());
    EXPECT_NE(out.str().find("applied  colour the protein by domain  4384\n"
                             "           `colour the protein by domain` leaves the colours as they were: there are no "
                             "domain records for 4HHB. Domains come from Pfam, keyed by the UniProt accession SIFTS "
                             "maps chain A to, and that lookup could not run: QUIB is offline.\n"),
              std::string::npos)
        << out.str();
}

TEST_F(Lookups, ABatchRunWaitsForTheLookupsBeforeItsNextLine) {
    const fs::path script = folder / "kinase.quib";
    // The colouring follows the load directly, and the test never calls land(). The domains can be
    // there for it only if the run itself waited for the lookups between the two lines.
    files::writeAtomically(script,
                           "load " + (fixtures / "mmcif" / "7xsv.cif").string() + "\ncolour the protein by domain\n");
    std::ostringstream out, err;
    BatchRun::runScriptFile(*view, script, {}, out, err);
    EXPECT_EQ(view->annotations.uniprotState(), SourceState::ready()) << out.str() << err.str();
    ASSERT_TRUE(view->shown.structure() && view->shown.structure()->domains);
    EXPECT_NE(out.str().find("colour the protein by domain"), std::string::npos);
    // The line is found in the report above, but a refused line would contain it too, so the
    // refused form is ruled out separately.
    EXPECT_EQ(out.str().find("refused  colour the protein by domain"), std::string::npos) << out.str();
}

} // namespace
} // namespace quib
