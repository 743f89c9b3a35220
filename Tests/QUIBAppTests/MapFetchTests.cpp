#include "ShellFixture.hpp"

#include <condition_variable>
#include <mutex>

#include "QUIBApp/Window/MarginInputs.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Files/MapReader.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = QUIB_TEST_FIXTURES;
// Only what follows this prefix is recorded and looked up, so an entry's main map appears in the
// tests as "1ubq.ccp4" and its difference map as "1ubq_diff.ccp4".
const std::string entryFiles = "https://www.ebi.ac.uk/pdbe/entry-files/";

// Answers the maps service's map files with one small map for the paths it
// holds and HTTP 404 for the rest, noting each; every other request gets 404. While shut, map requests
// wait until it opens.
class MapService {
public:
    // `lock` guards both `open` and `asked`. The gate is held by shared pointer, so a request
    // still waiting on it keeps its mutex alive even after the fixture has moved on to another
    // gate.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool open = true;
        std::vector<std::string> asked;
    };
    class Transport final : public quib::Transport {
    public:
        Transport(std::shared_ptr<Gate> gate, std::set<std::string> held) : gate_(gate), held_(std::move(held)) {}
        std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>&) override {
            if (!url.starts_with(entryFiles) || !url.ends_with(".ccp4"))
                throw FetchError::httpStatus(404, "elsewhere.example");
            std::unique_lock guard(gate_->lock);
            // Recorded before the wait and before the 404 check, so asked() also counts requests
            // that are still held back and those that fail.
            gate_->asked.push_back(url.substr(entryFiles.size()));
            // The wait gives up the lock, which lets the test call open() or asked() meanwhile.
            // Its result is ignored: after 30 seconds the request is answered anyway, so a gate
            // left shut cannot block a fetch for ever.
            gate_->opened.wait_for(guard, std::chrono::seconds(30), [&] { return gate_->open; });
            if (!held_.contains(url.substr(entryFiles.size()))) throw FetchError::httpStatus(404, "www.ebi.ac.uk");
            const std::string bytes = files::readWhole(fixtures / "maps" / "5i55_tiny.ccp4");
            return {bytes.begin(), bytes.end()};
        }

    private:
        std::shared_ptr<Gate> gate_;
        std::set<std::string> held_;
    };
};

class MapFetch : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // resourcesFolder() returns a reference to a setting shared by every view, so the old
        // value is kept here and put back in TearDown; otherwise later tests would look in this
        // test's folder.
        savedResources = ShellView::resourcesFolder();
        fs::create_directories(folder / "resources" / "fixtures" / "cif");
        // The transport answers 404 to everything but map files, so "load 1ubq" and "load 1crn"
        // have to find their structures on disk.
        for (const char* entry : {"1ubq", "1crn"})
            fs::copy_file(fixtures / "mmcif" / (std::string(entry) + ".cif"),
                          folder / "resources" / "fixtures" / "cif" / (std::string(entry) + ".cif"));
        ShellView::resourcesFolder() = folder / "resources";
        serve({"1ubq.ccp4", "1ubq_diff.ccp4", "1crn.ccp4"});
    }
    void TearDown() override {
        // Opened before the base class tears down, so a fetch still held at the gate can finish at
        // once instead of sitting out its 30 seconds.
        open();
        ShellView::resourcesFolder() = savedResources;
        ShellTest::TearDown();
    }
    void serve(std::set<std::string> held) {
        // The factory copies the gate pointer and the set of paths. Calling serve() again changes
        // what is answered but keeps the same list of requests, while assigning a new `gate` has
        // no effect until serve() is called again.
        view->fetches.installTransport(
            [gate = gate, held] { return std::make_unique<MapService::Transport>(gate, held); });
    }
    void shut() {
        std::lock_guard guard(gate->lock);
        gate->open = false;
    }
    void open() {
        {
            std::lock_guard guard(gate->lock);
            gate->open = true;
        }
        // Notified after the lock is released, so a woken request does not run straight into a
        // mutex that is still held.
        gate->opened.notify_all();
    }
    std::vector<std::string> asked() {
        // Returns a copy made under the lock, because a fetch may be appending to the list at the
        // same time.
        std::lock_guard guard(gate->lock);
        return gate->asked;
    }
    // Runs the lines one by one, each landing before the next as in a batch run.
    void say(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            view->submit(line);
            // A failed ASSERT leaves only this helper; the calling test is marked as failed but
            // carries on with its next check.
            ASSERT_TRUE(view->awaitFetches(20)) << line;
        }
    }
    std::vector<std::string> notes() const {
        std::vector<std::string> texts;
        for (const auto& card : view->cards) texts.push_back(card.body.text());
        return texts;
    }
    bool noted(const std::string& text) const {
        const auto all = notes();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    static std::string landedNote(const std::string& description, const std::string& entry) {
        // Reads the same file the transport serves, so the grid size and sigma expected in the
        // note follow the fixture and are not typed in by hand.
        const VolumeMap map = MapReader::read(fixtures / "maps" / "5i55_tiny.ccp4");
        return description + " for " + entry + " from PDBe \u00b7 " + std::to_string(map.columns()) + "\u00d7" +
               std::to_string(map.rows()) + "\u00d7" + std::to_string(map.sections()) + " grid, \u03c3 " +
               numbers::fixed(map.sigma(), 3);
    }

    std::shared_ptr<MapService::Gate> gate = std::make_shared<MapService::Gate>();
    std::optional<fs::path> savedResources;
};

TEST_F(MapFetch, TheSceneShowingAMapFetchesTheEntrysFileOfThatKindOnceAndNotesIt) {
    // The colour line changes the scene while the map is still shown, and must not cause a second
    // request.
    say({"load 1ubq", "show the map", "colour the protein in red"});
    EXPECT_EQ(asked(), std::vector<std::string>{"1ubq.ccp4"});
    EXPECT_TRUE(noted(landedNote("2mFo-DFc map", "1UBQ"))) << ::testing::PrintToString(notes());
    ASSERT_TRUE(view->map.volume());
    EXPECT_EQ(view->map.fetchedKind(), MapKind(MapKind::twoFoFc));
    EXPECT_EQ(view->fetches.ledger()->all().back().reason, "2mFo-DFc map for 1UBQ");

    // Another kind replaces the held map; asking for the first again is served from the cache.
    const std::int64_t revision = view->shown.revision();
    say({"show the difference map"});
    EXPECT_EQ(asked(), (std::vector<std::string>{"1ubq.ccp4", "1ubq_diff.ccp4"}));
    EXPECT_TRUE(noted(landedNote("mFo-DFc map", "1UBQ")));
    EXPECT_EQ(view->map.fetchedKind(), MapKind(MapKind::difference));
    // The landing of the new map raises the revision exactly once.
    EXPECT_EQ(view->shown.revision(), revision + 1);
    say({"show the map"});
    EXPECT_EQ(asked().size(), 2u);
    EXPECT_EQ(view->map.fetchedKind(), MapKind(MapKind::twoFoFc));
}

TEST_F(MapFetch, AnEntryWithNoDepositedMapGetsTheNoteAndKeepsWhatItHeld) {
    // Only the main map is held now, so the difference map's request gets a 404 while the gate and
    // its list stay the same.
    serve({"1ubq.ccp4"});
    say({"load 1ubq", "show the map", "show the difference map"});
    EXPECT_EQ(asked(), (std::vector<std::string>{"1ubq.ccp4", "1ubq_diff.ccp4"}));
    EXPECT_TRUE(noted("No mFo-DFc map is available for 1UBQ from PDBe (HTTP 404 from www.ebi.ac.uk). Entries without "
                      "deposited structure factors have none. A CCP4, MRC or MTZ file can be opened instead."))
        << ::testing::PrintToString(notes());
    EXPECT_EQ(ShellView::depositedMapFailureNote(MapKind::difference, "1ubq", "HTTP 404 from www.ebi.ac.uk"),
              notes().back());
    // The failed fetch leaves the map that was already there, kind included.
    ASSERT_TRUE(view->map.volume());
    EXPECT_EQ(view->map.fetchedKind(), MapKind(MapKind::twoFoFc));
}

TEST_F(MapFetch, OnlyANameThatReadsAsAPdbIdIsSent) {
    struct Case {
        std::string file; // loaded by path from a folder of its own
        bool sent;
    };
    // Every case copies the same structure file, so only the file's name can decide whether a map
    // is asked for.
    const std::vector<Case> cases = {
        {"my model.cif", false},
        {"abcd.cif", false}, // four characters, but no PDB id
        {"ab.cif", false},
        {"1ubq.cif", true}, // a local copy of an entry keeps its deposited map
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        view = freshWindow();
        // The new gate gives each case an empty request list. It has to come before serve(), which
        // captures it, and serve() has to come after freshWindow(), since it installs the
        // transport in the current view.
        gate = std::make_shared<MapService::Gate>();
        serve({"1ubq.ccp4"});
        const fs::path file = folder / std::to_string(k) / c.file;
        fs::create_directories(file.parent_path());
        fs::copy_file(fixtures / "mmcif" / "1crn.cif", file);
        say({"load \"" + file.string() + "\"", "show the map"});
        EXPECT_EQ(asked().size(), c.sent ? 1u : 0u) << c.file;
        EXPECT_EQ(noted(ShellView::noDepositedMapNote()), !c.sent) << c.file;
    }
    EXPECT_EQ(ShellView::noDepositedMapNote(),
              "Density comes from the entry's deposited map, so QUIB needs to know which entry this is. Load a PDB "
              "entry by its id, or open a CCP4, MRC or MTZ file.");
}

TEST_F(MapFetch, AMapFileBlocksFetching) {
    say({"load 1ubq", "load \"" + (fixtures / "maps" / "5i55_tiny.ccp4").string() + "\"", "show the difference map"});
    EXPECT_TRUE(asked().empty());
    ASSERT_TRUE(view->map.url());
    EXPECT_TRUE(view->map.volume());
}

TEST_F(MapFetch, NoSecondFetchStartsWhileOneRunsAndAMapForAnEarlierLoadIsDropped) {
    say({"load 1ubq"});
    shut();
    // submit() is used instead of say(), which would wait for a fetch that cannot finish while the
    // gate is shut.
    view->submit("show the map");
    view->submit("colour the protein in red");
    EXPECT_TRUE(view->map.fetchInFlight());
    // A new structure while the first entry's map is on its way: that map is
    // not kept for it, and the new entry's map is fetched once the first lands.
    view->submit("load 1crn");
    open();
    // Covers two fetches in a row: the 1ubq map lands and is dropped, and then the one for 1crn is
    // started.
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_EQ(asked(), (std::vector<std::string>{"1ubq.ccp4", "1crn.ccp4"}));
    EXPECT_FALSE(view->map.fetchInFlight());
    EXPECT_EQ(view->map.fetchedEntry(), "1CRN");
    EXPECT_FALSE(noted(landedNote("2mFo-DFc map", "1UBQ")));
    EXPECT_TRUE(noted(landedNote("2mFo-DFc map", "1CRN")));

    // A reset while a fetch runs: what lands for the old session changes nothing.
    shut();
    view->submit("show the difference map");
    EXPECT_TRUE(view->map.fetchInFlight());
    view->resetSession();
    // The reset forgets the fetch at once, although its request is still waiting at the gate.
    EXPECT_FALSE(view->map.fetchInFlight());
    open();
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_FALSE(view->map.volume());
    EXPECT_FALSE(view->map.fetchedKind());
}

// The margin's notes under the script line that reads `line`.
std::vector<std::string> notesUnder(const ShellView& view, const std::string& line) {
    const auto& script = view.scene.scene().script;
    // Finds the first line with this text, so a script that repeats a line gives the notes of its
    // first occurrence. Notes are keyed by the line's position, counted from 0.
    const auto at = std::find(script.begin(), script.end(), line);
    if (at == script.end()) return {};
    const auto notes = MarginInputs::notesOf(view, script);
    const auto found = notes.find(std::int64_t(at - script.begin()));
    return found == notes.end() ? std::vector<std::string>{} : found->second;
}

TEST_F(MapFetch, TheLineThatAsksForTheMapIsSaidUntilTheMapComesThenApplied) {
    say({"load 1ubq"});
    shut();
    view->submit("show the map");
    EXPECT_EQ(notesUnder(*view, "show the map"),
              std::vector<std::string>{"said \u00b7 2mFo-DFc map for 1UBQ asked of PDBe"});
    open();
    ASSERT_TRUE(view->awaitFetches(20));
    EXPECT_EQ(notesUnder(*view, "show the map"),
              std::vector<std::string>{"applied \u00b7 " + landedNote("2mFo-DFc map", "1UBQ")});
    EXPECT_TRUE(noted(landedNote("2mFo-DFc map", "1UBQ"))) << "the card stays for the overlay line";

    // A map that cannot be had leaves the line with why, and nothing said.
    serve({"1ubq.ccp4"});
    say({"show the difference map"});
    EXPECT_EQ(notesUnder(*view, "show the difference map"),
              std::vector<std::string>{
                  ShellView::depositedMapFailureNote(MapKind::difference, "1ubq", "HTTP 404 from www.ebi.ac.uk")});
    EXPECT_EQ(notesUnder(*view, "show the map").size(), 1u) << "the earlier line keeps its own";
}

} // namespace
} // namespace quib::testing
