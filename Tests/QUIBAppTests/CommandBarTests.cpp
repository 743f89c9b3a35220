/*
 * Tests what the command bar offers and shows while a line is typed. Typing after "load" lists
 * matching local entries at once, and a remote search may add rows after a pause if the text could
 * begin an accession. The fixture fills a sample folder and a download cache, and replaces the
 * search with a recorder, so timing can be checked on the scheduler's clock. Further tests cover
 * the accession shapes, the echo panel built from a compiled line, and running that line on
 * Return.
 */
#include "ShellFixture.hpp"

#include "QUIBApp/Session/CommandBarModel.hpp"
#include "QUIBData/Remote/ContentCache.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

// A window with three built-in samples and two downloaded entries, whose
// archive search answers from a list and notes every request.
class Completions : public ShellTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the folder and the window used below are its work.
        ShellTest::SetUp();
        // The resources folder is shared by the whole process, so the old value is kept here and
        // put back in `TearDown`. Otherwise later tests would look in this test's folder.
        savedResources = ShellView::resourcesFolder();
        for (const char* name : {"1ubq", "1aki", "2vqc"})
            touch(folder / "resources" / "fixtures" / "cif" / (std::string(name) + ".cif"));
        ShellView::resourcesFolder() = folder / "resources";
        ::setenv("XDG_CACHE_HOME", (folder / "caches").c_str(), 1);
        // This is the folder the window finds through the cache variable set above. The content is
        // a single byte, since completion needs the entry names and not the coordinates.
        ContentCache downloads(folder / "caches" / "QUIB" / "quib-structures");
        for (const char* name : {"1UBI", "1UBQ"})
            downloads.write({'x'}, CacheKey{"rcsb", name, "mmcif", "current"}, "https://files.rcsb.org/download");
        view->bar.searchAccessions = [this](const std::string& prefix, std::size_t limit, EgressLedger&) {
            searched.push_back(prefix);
            std::vector<AccessionSuggestion> rows;
            // The list ignores the prefix but respects the limit. 1UBQ is in it on purpose, as it
            // is also a local entry and must not appear twice.
            for (const char* name : {"1UBQ", "1UB8", "1UBX"})
                if (rows.size() < limit) rows.push_back({name, "remote"});
            return rows;
        };
    }
    void TearDown() override {
        ShellView::resourcesFolder() = savedResources;
        ::unsetenv("XDG_CACHE_HOME");
        ShellTest::TearDown();
    }
    static void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        files::writeAtomically(path, "x");
    }
    // The text has to be set before the update, because the completions are worked out from what
    // the bar holds at that moment.
    void type(const std::string& text) {
        view->utterance.type(text);
        view->updateCompletions();
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        for (const auto& row : view->bar.completions())
            texts.push_back(row.accession + " " + std::string(row.source.rawValue()));
        return texts;
    }
    std::optional<fs::path> savedResources;
    std::vector<std::string> searched;
};

TEST_F(Completions, LocalRowsComeAtOnceAndTheSearchOnlyAfterThePause) {
    type("load");
    // Downloaded entries come before bundled ones. 1UBQ exists in both places and is listed once,
    // as cached.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1UBI cached", "1UBQ cached", "1AKI bundled", "2VQC bundled"}));
    type("load 1");
    EXPECT_EQ(rows(), (std::vector<std::string>{"1UBI cached", "1UBQ cached", "1AKI bundled"}));
    // A single typed character starts no search, even after a full second.
    scheduler->advance(1);
    EXPECT_TRUE(searched.empty());

    type("load 1u");
    scheduler->advance(0.1);
    type("load 1ub");
    EXPECT_EQ(rows(), (std::vector<std::string>{"1UBI cached", "1UBQ cached"}));
    // By now 0.3 s have passed since "1u" and 0.2 s since "1ub". The next 0.05 s bring the second
    // to 0.25 s, when it fires, so the first would have fired already had it not been cancelled.
    scheduler->advance(0.2);
    EXPECT_TRUE(searched.empty()); // the first task was cancelled, the second still waits
    scheduler->advance(0.05);
    EXPECT_EQ(searched, (std::vector<std::string>{"1ub"}));
    // Remote rows follow the local ones, and the remote 1UBQ is dropped in favour of the cached
    // row.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1UBI cached", "1UBQ cached", "1UB8 remote", "1UBX remote"}));

    // Accepting a row replaces the typed prefix, keeps "load" and closes the list. It does not run
    // the line, so no card appears.
    view->acceptCompletion(view->bar.completions()[2]);
    EXPECT_EQ(view->utterance.text(), "load 1UB8");
    EXPECT_TRUE(view->bar.completions().empty());
    EXPECT_TRUE(view->cards.empty());
}

TEST_F(Completions, PathsTheAirGapAndTextThatIsNoAccessionStayLocal) {
    struct Case {
        std::string typed;
        bool airGapped;
        std::vector<std::string> rows;
    };
    // The first two look like paths, one relative and one in an open quote. The air gap stops the
    // search but not the local rows, as those need no network.
    const std::vector<Case> cases = {
        {"load ./1ubq.cif", false, {}},
        {"load \"1ub", false, {}},
        {"load 1ub", true, {"1UBI cached", "1UBQ cached"}},
        {"load my notes", false, {}},
        {"show the protein", false, {}},
    };
    for (const Case& c : cases) {
        bus->airGapped = c.airGapped;
        type(c.typed);
        scheduler->advance(1);
        EXPECT_EQ(rows(), c.rows) << c.typed;
    }
    EXPECT_TRUE(searched.empty());
    // A stale answer: the text changed to another prefix while the search was out.
    bus->airGapped = false;
    view->bar.searchAccessions = [this](const std::string& prefix, std::size_t, EgressLedger&) {
        searched.push_back(prefix);
        // The text changes while the search is running, so its answer belongs to a prefix that is
        // no longer typed. The rows stay as the last update left them, without 1UB8.
        view->utterance.type("load 1ubq");
        return std::vector<AccessionSuggestion>{{"1UB8", "remote"}};
    };
    type("load 1ub");
    scheduler->advance(1);
    EXPECT_EQ(searched, (std::vector<std::string>{"1ub"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"1UBI cached", "1UBQ cached"}));
}

TEST(AccessionShapes, OnlyTextThatCouldBeginAnAccessionIsSearched) {
    // A classic PDB id has four characters and does not start with 0. The long form allows eight
    // characters after "pdb_", so "pdb_00001ubq" passes and one more fails. In an AF name the
    // accession must be complete before "-F1": "AF-P699" may still grow, but "AF-P69-F1" cannot.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1ub", true},          {"1UBQ", true},       {"1ubqx", false},       {"0ub", false},
        {"pdb_", true},         {"PDB_0000", true},   {"pdb_00001ubq", true}, {"pdb_00001ubqz", false},
        {"P6", true},           {"P69905", true},     {"A0A6J1BG53", true},   {"AF-P699", true},
        {"AF-P69905-F1", true}, {"AF-P69-F1", false}, {"my", false},          {"my notes", false},
        {"notes", false},       {"", false},
    };
    for (const auto& [text, could] : cases) EXPECT_EQ(AccessionSuggester::couldBeginAccession(text), could) << text;
}

TEST(CommandBar, ThePanelShowsLinesProblemsTheAuthorAndRunOnlyWhenRunnable) {
    using Echo = CommandLayer::Echo;
    using Problem = Echo::Problem;
    EXPECT_EQ(CommandBarModel::placeholder(Workspace::sheet), "Filter the set…");
    EXPECT_EQ(CommandBarModel::snapshotText("", Workspace::canvas), "Ask or command…");
    EXPECT_EQ(CommandBarModel::snapshotText("show the protein", Workspace::canvas), "show the protein");
    EXPECT_EQ(CommandBarModel::chipText(CommandLayer::Chip(CommandLayer::Chip::Source::computed, "network")),
              "computed · network");
    EXPECT_EQ(CommandBarModel::sourceLabel({"1UBQ", "bundled"}), "in the app");
    EXPECT_EQ(CommandBarModel::sourceLabel({"1UBQ", "cached"}), "downloaded");
    EXPECT_EQ(CommandBarModel::sourceLabel({"1UBQ", "remote"}), "RCSB");

    const EchoPanel two = EchoPanel::of(Echo{"u", {"show the protein", "colour it red"}, std::nullopt, std::nullopt});
    // The last field says whether Run is offered. It is true here with two lines and no problem,
    // and false below where a refusal leaves no lines.
    EXPECT_EQ(two, (EchoPanel{{"show the protein", "colour it red"}, std::nullopt, std::nullopt, true}));
    const EchoPanel refused = EchoPanel::of(Echo{"u", {}, Problem::refused("No."), std::nullopt});
    EXPECT_EQ(refused, (EchoPanel{{}, "No.", std::nullopt, false}));
    const EchoPanel authored = EchoPanel::of(Echo{"u", {"show the protein"}, std::nullopt, "model-x"});
    EXPECT_EQ(authored, (EchoPanel{{"show the protein"}, std::nullopt, "authored · model-x", true}));
    // The problem comes from the real compiler, so the checks look for the quoted utterance and
    // some reason after it, without fixing the parser's wording.
    const EchoPanel unparsed =
        EchoPanel::of(Echo{"u", {}, CommandLayer::compile("frobnicate", {}).problem, std::nullopt});
    ASSERT_TRUE(unparsed.problemLine);
    EXPECT_EQ(unparsed.problemLine->rfind("frobnicate — ", 0), 0u);
    EXPECT_GT(unparsed.problemLine->size(), std::string("frobnicate — ").size());
}

TEST_F(Completions, ReturnRunsATypedEchoAtOnce) {
    view->utterance.type("show the protein");
    view->compileFromBar();
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"show the protein"}));
    // Running the line also clears the echo, so a second Return has nothing left to repeat.
    EXPECT_FALSE(view->utterance.echo());
}

} // namespace
} // namespace quib::testing
