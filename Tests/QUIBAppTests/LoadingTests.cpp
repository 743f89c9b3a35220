/*
 * Drives a shell window through typed `load` lines and opened files, then checks what each leaves
 * behind: message cards, script lines, the current structure, the map and the set of members. The
 * fixture sets up temporary resources, working and cache folders, and the fake transports stand in
 * for the network. A fetch test installs a transport on the window, submits the line, waits with
 * awaitFetches and then reads the results. Many tests swap in a fresh window between cases, but
 * the folders and the download cache last for the whole test, so cases that must not see an
 * earlier download delete the cache first.
 */
#include "ShellFixture.hpp"

#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = QUIB_TEST_FIXTURES;

// Answers every request with one fixture's bytes, or with HTTP 404 when it has none.
class FakeTransport final : public Transport {
public:
    // The list of addresses is shared, not owned: the window makes its transports through a
    // factory, and the test still has to read what was asked after they are gone.
    FakeTransport(std::optional<fs::path> answer, std::shared_ptr<std::vector<std::string>> asked)
        : answer_(std::move(answer)), asked_(std::move(asked)) {}
    // The address is noted but does not choose the answer. An annotation lookup gets the same
    // structure bytes as the coordinates request, so tests that count requests must filter by
    // host.
    std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>&) override {
        {
            // A fetch and the lookups of an adopted entry ask from threads of their own.
            static std::mutex noting;
            // The mutex is static because several transports can append to one shared list, and a
            // mutex held in each object would guard only that object's own calls. The inner block
            // releases it before the file is read.
            const std::lock_guard<std::mutex> lock(noting);
            asked_->push_back(url);
        }
        // Thrown after the address is noted, so a refused request still appears in the list. The
        // host is fixed, so the error names files.rcsb.org even when another host was asked.
        if (!answer_) throw FetchError::httpStatus(404, "files.rcsb.org");
        const std::string bytes = files::readWhole(*answer_);
        return {bytes.begin(), bytes.end()};
    }

private:
    std::optional<fs::path> answer_;
    std::shared_ptr<std::vector<std::string>> asked_;
};

// Answers with fixed bytes and notes the thread of every request for coordinates
// (the annotation lookups of the adopted entry ask too).
class ThreadNotingTransport final : public Transport {
public:
    ThreadNotingTransport(std::string bytes, std::shared_ptr<std::vector<std::thread::id>> threads)
        : bytes_(std::move(bytes)), threads_(std::move(threads)) {}
    std::vector<std::uint8_t> get(const std::string& url, const std::map<std::string, std::string>&) override {
        // Requests to other hosts are answered but not noted, so the length of the list is the
        // number of coordinate downloads. get() runs on the thread doing the download, which makes
        // this_thread the id the test wants.
        if (url.starts_with("https://files.rcsb.org/")) threads_->push_back(std::this_thread::get_id());
        return {bytes_.begin(), bytes_.end()};
    }

private:
    std::string bytes_;
    std::shared_ptr<std::vector<std::thread::id>> threads_;
};

// A window whose resources folder is a temporary tree holding 1ubq.cif as a
// sample, working in a folder of its own, with a caches folder of its own.
class Loading : public ShellTest {
protected:
    // The base class goes first because `folder`, which the paths below are built on, is inherited
    // from it.
    void SetUp() override {
        ShellTest::SetUp();
        // resourcesFolder() returns something that can be assigned through, and the setting
        // outlives the fixture. Without this copy, later tests in the same process would go on
        // searching this test's folder.
        savedResources = ShellView::resourcesFolder();
        resources = folder / "resources";
        work = folder / "work";
        fs::create_directories(resources / "fixtures" / "cif");
        fs::create_directories(work);
        fs::copy_file(fixtures / "mmcif" / "1ubq.cif", resources / "fixtures" / "cif" / "1ubq.cif");
        ShellView::resourcesFolder() = resources;
        // The working folder belongs to the whole process. It is moved to `work` so that bare
        // names such as `load notes.cif` find the files a test writes there, and the old one is
        // kept for TearDown.
        savedWork = fs::current_path();
        fs::current_path(work);
        ::setenv("XDG_CACHE_HOME", (folder / "caches").c_str(), 1);
    }
    // Undoes SetUp in reverse: the process leaves `work` before the base class does its own
    // teardown, which comes last.
    void TearDown() override {
        fs::current_path(savedWork);
        ShellView::resourcesFolder() = savedResources;
        ::unsetenv("XDG_CACHE_HOME");
        ShellTest::TearDown();
    }
    // Acts on the current `view` only, so it has to be called again after each freshWindow(); a
    // window without it has no transport at all. The factory holds copies of the answer and of the
    // shared list instead of `this`, so it does not depend on the fixture when a worker calls it.
    void fakeFetch(std::optional<fs::path> answer) {
        view->fetches.installTransport(
            [answer, asked = asked] { return std::make_unique<FakeTransport>(answer, asked); });
    }
    // The single byte "x" is enough where only the file's presence or its extension matters. A
    // test that needs the contents to parse has to overwrite it.
    void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        files::writeAtomically(path, "x");
    }

    fs::path resources, work, savedWork;
    // Optional because the setting itself may be unset, and TearDown must be able to put that
    // state back too.
    std::optional<fs::path> savedResources;
    // GoogleTest builds a new fixture object for each test, so the list starts empty each time,
    // but it is shared by all windows within one test.
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
};

TEST_F(Loading, LocateSearchesTheResourcesBeforeTheWorkingFolderInFolderOrder) {
    struct Case {
        std::vector<fs::path> files; // relative to the folder, resources first
        std::string name;
        std::optional<fs::path> found;
    };
    // Short relative names for the table, not the fixture members `resources` and `work`. They are
    // joined to `folder` when the files are made and again when the answer is compared.
    const fs::path r = "resources", w = "work";
    const std::vector<Case> cases = {
        {{r / "fixtures/cif/1ubq.cif"}, "1UBQ", r / "fixtures/cif/1ubq.cif"},
        {{w / "fixtures/cif/2abc.cif", w / "2abc.pdb"}, "2abc", w / "fixtures/cif/2abc.cif"},
        // A script is preferred to a structure of the same name, "fixtures" first.
        {{r / "fixtures/pdb/3abc.pdb", r / "fixtures/3abc.quib"}, "3abc", r / "fixtures/3abc.quib"},
        // Within a folder, the extensions in table order.
        {{w / "4abc.pdb", w / "4abc.mmcif"}, "4abc", w / "4abc.mmcif"},
        // A named extension is looked for as it stands, cif folder first.
        {{w / "fixtures/5abc.ent", w / "fixtures/pdb/5abc.ent"}, "5abc.ent", w / "fixtures/pdb/5abc.ent"},
        {{w / "6abc.pdb"}, "6abc", w / "6abc.pdb"},
        {{}, "7abc", std::nullopt},
    };
    for (const Case& c : cases) {
        // Files from earlier cases stay on disk, so each case uses an id of its own; reusing one
        // would let an old file win the search. The check after the loop also relies on 6abc.pdb
        // still being there.
        for (const fs::path& file : c.files) touch(folder / file);
        const auto found = ShellView::locate(c.name);
        if (c.found) {
            ASSERT_TRUE(found) << c.name;
            // Compares the files themselves and not the spelling of the paths, so locate() may
            // answer with a relative or an absolute path.
            EXPECT_TRUE(fs::equivalent(*found, folder / *c.found)) << c.name << " found " << *found;
        } else {
            EXPECT_FALSE(found) << c.name;
        }
    }
    // A path is taken as it stands when the file is there.
    EXPECT_EQ(ShellView::locate((work / "6abc.pdb").string()), work / "6abc.pdb");
}

TEST_F(Loading, NamesThatAreNoAccessionAreRefusedAndWithdrawn) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12345", "12345: 5 characters: a PDB id has 4, a UniProt accession has 6 or 10"},
        {"0abc", "0abc: a PDB id never starts with 0"},
        {"missing.cif", "missing.cif: that is a file path, not an accession"},
    };
    for (const auto& [name, text] : cases) {
        view = freshWindow();
        runEcho({"load " + name});
        // The whole list is compared, so exactly two cards are allowed, in this order: the reason
        // first, then the notice that the line was withdrawn. A third card, such as one announcing
        // a fetch, would fail the case.
        EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Not run: " + text, "Data: `load " + name +
                                                                                 "` did not load, so its line is not "
                                                                                 "in the script."}));
        EXPECT_TRUE(view->script.cards().empty());
        EXPECT_FALSE(view->shown.structure());
    }
}

TEST_F(Loading, AScriptOrANameWithAQuoteGivenToLoadSaysWhatIsWrongWithIt) {
    // Which files exist decides the wording expected below. c"d.cif is made, so the message for
    // `c\"d.cif` can point to it; a"b.cif and e"f.cif are not, so their messages stop after the
    // rule about quotes.
    for (const char* name : {"self.quib", "figure.pml", "view.cxc", "my figure.quib", "c\"d.cif"}) touch(work / name);
    const std::string quoteRule = ": no file has that name. A `load` line's name is everything between its outer "
                                  "quotes, as written";
    // Added only for names that contain a backslash. The line `load "e"f.cif"` has none, so its
    // message is the quote rule and a full stop.
    const std::string backslash = ", and a backslash escapes nothing there, so the backslash is part of the name";
    const std::vector<std::pair<std::string, std::string>> cases = {
        // A script loading itself, or any script given to `load`, is said to be one, and how it is run.
        {"\"self.quib\"", "self.quib is a QUIB script, not a structure: `load` reads structures and maps. Run the "
                          "script with `quib --script self.quib`, or drop the file on QUIB's window."},
        {"\"figure.pml\"", "figure.pml is a PyMOL script, not a structure: `load` reads structures and maps. Run the "
                           "script with `quib --script figure.pml`, which translates it first, or drop the file on "
                           "QUIB's window."},
        {"\"view.cxc\"", "view.cxc is a ChimeraX script, not a structure: `load` reads structures and maps. Run the "
                         "script with `quib --script view.cxc`, which translates it first, or drop the file on "
                         "QUIB's window."},
        {"\"my figure.quib\"", "my figure.quib is a QUIB script, not a structure: `load` reads structures and maps. "
                               "Run the script with `quib --script 'my figure.quib'`, or drop the file on QUIB's "
                               "window."},
        // A backslash before a quote is part of the name; the file it meant is named when it is there.
        {"\"a\\\"b.cif\"", "a\\\"b.cif" + quoteRule + backslash + "."},
        {"\"c\\\"d.cif\"", "c\\\"d.cif" + quoteRule + backslash + "; `load \"c\"d.cif\"` reads the file c\"d.cif."},
        {"\"e\"f.cif\"", "e\"f.cif" + quoteRule + "."},
    };
    for (const auto& [quoted, text] : cases) {
        SCOPED_TRACE(quoted);
        view = freshWindow();
        runEcho({"load " + quoted});
        const std::vector<std::string> texts = cardTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), "Not run: " + text);
        EXPECT_TRUE(view->script.cards().empty());
        EXPECT_FALSE(view->shown.structure());
    }
    // The name a quote leaves whole loads.
    view = freshWindow();
    // Replaces the one-byte file made at the top with a real structure. The outer quotes are taken
    // off and the inner one is kept, so `load "c"d.cif"` asks for c"d.cif and now succeeds.
    files::writeAtomically(work / "c\"d.cif", files::readWhole(fixtures / "mmcif" / "1ubq.cif"));
    runEcho({"load \"c\"d.cif\""});
    EXPECT_TRUE(view->shown.structure());
}

TEST_F(Loading, ALocalLoadBecomesCurrentAndItsLookFollowsTheUsersLines) {
    const InteractionTest::Recording recording;
    view->submit("load 1ubq");
    ASSERT_TRUE(view->shown.structure());
    EXPECT_EQ(view->shown.name(), "1UBQ");
    EXPECT_EQ(view->shown.revision(), 1);
    EXPECT_TRUE(asked->empty());
    EXPECT_TRUE(view->contents().hasStructure);
    EXPECT_EQ(view->contents().frameCount, 1);
    EXPECT_EQ(InteractionTest::polymerSubject, "the protein");
    EXPECT_EQ(scriptLines().front(), "load 1ubq");
    EXPECT_EQ(view->defaultColourLine().has_value(), true);

    // Typed together, the user's colour stands and no default colour is added after it.
    view = freshWindow();
    // Both lines go in together here, while the first half submitted the load alone and got a
    // default colour. The count of one below shows that the default was not added as well, since
    // either line would start with "colour".
    runEcho({"load 1ubq", "colour the protein in red"});
    const std::vector<std::string> lines = scriptLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "load 1ubq");
    EXPECT_EQ(lines.back(), "colour the protein in red");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("colour"); }),
              1);
    EXPECT_FALSE(view->defaultColourLine());

    // The same name twice: one member, the revision raised each time.
    view->submit("load 1UBQ");
    // The first load in this window was typed `1ubq` and this one `1UBQ`. Both become the member
    // 1UBQ, so the order keeps one entry while the revision goes from 1 to 2.
    EXPECT_EQ(view->members.order(), std::vector<std::string>{"1UBQ"});
    EXPECT_EQ(view->shown.revision(), 2);
}

TEST_F(Loading, AFetchAdoptsUnderTheAccessionOrFailsWithItsCards) {
    // The answer is another entry's file on purpose of the check below: the name shown has to come
    // from the accession that was typed, 2XYZ, and not from the data inside 1crn.cif.
    fakeFetch(fixtures / "mmcif" / "1crn.cif");
    view->submit("load 2xyz");
    EXPECT_EQ(cardTexts().front(), "Data: 2XYZ is not on this computer; fetching it.");
    // The line enters the script while the fetch is still under way. It stays if the structure
    // lands and is withdrawn if the fetch fails, as the cases further down show.
    EXPECT_EQ(view->script.cards().size(), 1u);
    EXPECT_FALSE(view->shown.structure());
    scheduler->advance(0);
    view->awaitFetches(10);
    ASSERT_TRUE(view->shown.structure());
    EXPECT_EQ(view->shown.name(), "2XYZ");
    // The coordinates once; the adopted entry's annotation lookups ask the other hosts.
    EXPECT_EQ(std::count_if(asked->begin(), asked->end(),
                            [](const std::string& url) { return url.starts_with("https://files.rcsb.org/"); }),
              1);
    // The coordinates must be the first request, because the other lookups start only when the
    // entry is adopted, and that needs the coordinates. The accession is in upper case in the
    // address although it was typed in lower case.
    EXPECT_EQ(asked->front(), "https://files.rcsb.org/download/2XYZ.cif");

    struct Case {
        std::string typed;
        bool airGapped;
        std::vector<std::string> problems;
    };
    const std::string noTransport =
        "no network transport is installed; QUIB is running on cache and local compute only";
    const std::vector<Case> cases = {
        {"2xyz", false, {"2XYZ could not be fetched.", "RCSB PDB could not supply 2XYZ: " + noTransport}},
        {"2xyz", true, {"2XYZ needs the network, and air-gap mode is on."}},
        // The line goes by the text as typed, so the longer predicted-model name is withdrawn too.
        {"AF-P69905-F1",
         false,
         {"P69905 could not be fetched.", "AlphaFold DB could not supply P69905: " + noTransport}},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder / "caches"); // nothing downloaded, so the cache cannot answer
        // The fresh window gets no fakeFetch, and that is what makes the first and third cases
        // fail with the text about a missing transport. With air-gap mode on, the load is refused
        // with a single card that mentions no supplier.
        view = freshWindow();
        bus->airGapped = c.airGapped;
        view->submit("load " + c.typed);
        scheduler->advance(0);
        view->awaitFetches(10);
        std::vector<std::string> problems;
        // Keeps only the problem cards. The progress and withdrawal notices are titled "Data" and
        // would otherwise upset the exact comparison; the withdrawal is checked on its own as the
        // last card.
        for (const auto& card : view->cards)
            if (card.title == "Not run") problems.push_back(card.body.text());
        EXPECT_EQ(problems, c.problems) << c.typed;
        EXPECT_TRUE(view->script.cards().empty()) << c.typed;
        EXPECT_EQ(cardTexts().back(), "Data: `load " + c.typed + "` did not load, so its line is not in the script.");
        bus->airGapped = false;
    }

    fs::remove_all(folder / "caches");
    view = freshWindow();
    // With no fixture to answer from, FakeTransport gives 404 to each request, so this covers a
    // server that replies with a refusal, as against having no transport.
    fakeFetch(std::nullopt);
    view->submit("load 2xyz");
    scheduler->advance(0);
    view->awaitFetches(10);
    const std::vector<std::string> texts = cardTexts();
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "Not run: RCSB PDB could not supply 2XYZ: HTTP 404 from files.rcsb.org"),
        texts.end());
}

TEST_F(Loading, ALateFetchJoinsTheSetWithoutBecomingCurrentAndIsDroppedAfterAReset) {
    fakeFetch(fixtures / "mmcif" / "1crn.cif");
    view->submit("load 2xyz");
    // 1ubq is in the resources folder and loads at once, while 2xyz is still being fetched. 2xyz
    // therefore lands second although it was typed first: it comes after 1UBQ in the member order,
    // and 1UBQ remains current.
    view->submit("load 1ubq");
    scheduler->advance(0);
    view->awaitFetches(10);
    EXPECT_EQ(view->shown.name(), "1UBQ");
    EXPECT_TRUE(view->members.set().structure("2xyz"));
    EXPECT_EQ(view->members.order(), (std::vector<std::string>{"1UBQ", "2XYZ"}));

    view = freshWindow();
    fakeFetch(fixtures / "mmcif" / "1crn.cif");
    view->submit("load 2xyz");
    // The reset comes between the request and its answer. The fetch still finishes, but its result
    // belongs to the session that was cleared and must reach neither the current structure nor the
    // set.
    view->resetSession();
    scheduler->advance(0);
    view->awaitFetches(10);
    EXPECT_FALSE(view->shown.structure());
    EXPECT_FALSE(view->members.set().structure("2xyz"));
}

// A `mutate` line said while its structure is still being fetched acts on
// it once it lands, or is refused in the words a loaded one would get.
TEST_F(Loading, AMutationSaidWhileTheStructureIsFetchedActsWhenItLands) {
    struct Case {
        std::string line;
        std::string problem; // empty: applied
    };
    const std::vector<Case> cases = {
        {"mutate residue 45 of chain E to alanine",
         "`mutate residue 45 of chain E to alanine` NOT APPLIED — `residue 45 of chain E` is not in this structure."},
        {"mutate residue 45 of chain A to alanine", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both cases load 1cbs, so without this the second would be served from the first one's
        // download instead of by its own transport.
        fs::remove_all(folder / "caches");
        view = freshWindow();
        fakeFetch(fixtures / "mmcif" / "1cbs.cif");
        view->submit("load 1cbs");
        view->submit(c.line);
        // Proves that the mutation was said before any structure was there. If the load had
        // finished at once, the case would pass without testing the wait.
        ASSERT_FALSE(view->shown.structure());
        scheduler->advance(0);
        view->awaitFetches(10);
        ASSERT_TRUE(view->shown.structure() && view->shown.pristine());
        EXPECT_EQ(view->shown.mutationsApplied(), c.problem.empty());
        // The pristine copy stays as loaded, so comparing the two shows whether the mutation took
        // effect. For chain A the problem is empty and the structures must differ; for chain E the
        // line is refused and they must be equal.
        EXPECT_EQ(*view->shown.structure() == *view->shown.pristine(), !c.problem.empty());
        std::vector<std::string> problems;
        for (const auto& card : view->cards)
            if (card.title == "Not run") problems.push_back(card.body.text());
        EXPECT_EQ(problems, c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem});
        // No live problem is turned into an empty string, so the applied case compares "" with ""
        // and the refused one compares the full message.
        const auto live = view->cards.liveProblem();
        EXPECT_EQ(live ? live->text : "", c.problem);
    }
}

TEST_F(Loading, AFetchRunsOnAWorkerAndTheNextWindowIsServedFromTheCache) {
    const std::string bytes = files::readWhole(fixtures / "mmcif" / "1crn.cif");
    auto threads = std::make_shared<std::vector<std::thread::id>>();
    const auto transport = [bytes, threads] { return std::make_unique<ThreadNotingTransport>(bytes, threads); };
    // Counts the cards that match the whole sentence, including the size of the fixture in bytes,
    // so a truncated download or a different policy decision gives 0 instead of 1.
    const auto fetched = [&](const std::string& decision) {
        const std::vector<std::string> texts = cardTexts();
        return std::count(texts.begin(), texts.end(),
                          "Data: Fetched 2XYZ from RCSB PDB \u00b7 " + std::to_string(bytes.size()) + " bytes \u00b7 " +
                              decision);
    };
    view->fetches.installTransport(transport);
    view->submit("load 2xyz");
    ASSERT_TRUE(view->awaitFetches(10));
    ASSERT_TRUE(view->shown.structure());
    ASSERT_EQ(threads->size(), 1u);
    EXPECT_NE(threads->front(), std::this_thread::get_id());
    EXPECT_EQ(fetched("allowedByPolicy"), 1);

    view = freshWindow();
    // The second window has a working transport too. The thread list staying at one entry
    // therefore shows that the cache answered, and not merely that the network was out of reach.
    view->fetches.installTransport(transport);
    view->submit("load 2xyz");
    ASSERT_TRUE(view->awaitFetches(10));
    EXPECT_EQ(view->shown.name(), "2XYZ");
    EXPECT_EQ(threads->size(), 1u);
    EXPECT_EQ(fetched("servedFromCache"), 1);
}

TEST_F(Loading, FilesGoToTheirOpenersAndUnreadableOnesFail) {
    // A map, in any letter case, reaches the map opener, from the menu as from a load line: it
    // is read as a 2mFo-DFc map on a grid of 24, noted and shown. The menu writes no load line.
    const fs::path map = work / "refine.MTZ";
    fs::copy_file(fixtures / "maps" / "5wkd_phases.mtz", map);
    // The expected note is built by reading the same file with the kind and grid the window should
    // use. Any other kind or grid that alters the note would make the texts differ.
    const std::string note = "Data: Map: " + MapFile::read(map, MapKind::twoFoFc, 24, 0).note;
    view->open(map);
    ASSERT_FALSE(cardTexts().empty());
    EXPECT_EQ(cardTexts().front(), note);
    ASSERT_TRUE(view->map.volume());
    EXPECT_EQ(view->map.url(), map);
    EXPECT_FALSE(view->map.fetchedKind());
    EXPECT_TRUE(view->scene.scene().mapShown);
    EXPECT_EQ(scriptLines(), std::vector<std::string>{"show the map"});
    view = freshWindow();
    view->submit("load refine.MTZ");
    EXPECT_EQ(cardTexts().front(), note);
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"load refine.MTZ", "show the map"}));
    // A map opened after a sharpening statement is summed with its B factor.
    view = freshWindow();
    // The statement has to reach the scene before the map is opened, since the B factor is taken
    // into account when the map is summed on opening.
    view->scene.apply(Canon::parse("sharpen the map by -20"));
    view->open(map);
    EXPECT_EQ(view->map.sharpenB(), -20.0f);
    EXPECT_NE(cardTexts().front().find(" \u00b7 sharpened -20.0 \u00c5\u00b2   [frozen]"), std::string::npos)
        << cardTexts().front();
    // A file that is no map changes nothing.
    files::writeAtomically(work / "bad.map", "not a map");
    view->open(work / "bad.map");
    EXPECT_EQ(cardTexts().back(), "Not run: bad.map could not be read as a map: File is 9 bytes; an MRC header alone "
                                  "is 1024.");
    // The failed open leaves the earlier map in place: the address is still that of refine.MTZ,
    // opened in this same window.
    EXPECT_EQ(view->map.url(), map);

    // A trajectory whose bytes cannot be read fails its load, so the line is withdrawn.
    view = freshWindow();
    view->submit("load 1ubq");
    // A directory with a trajectory's extension: the path exists, so the name is found, but there
    // are no bytes to read.
    fs::create_directories(work / "broken.dcd");
    const std::size_t lines = view->script.cards().size();
    view->submit("load \"" + (work / "broken.dcd").string() + "\"");
    const std::vector<std::string> texts = cardTexts();
    ASSERT_GE(texts.size(), 2u);
    // The reason is the last card but one and the withdrawal notice is the last, hence the check
    // for at least two cards before indexing. The cards of the 1ubq load come before them.
    EXPECT_EQ(texts[texts.size() - 2], "Not run: broken.dcd could not be read: it is a directory, not a regular file.");
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(texts.back().rfind("Data: `load ", 0), 0u);
    EXPECT_EQ(view->script.cards().size(), lines);

    // A text file that is no structure, and one QUIB may not read.
    view = freshWindow();
    files::writeAtomically(work / "notes.cif", "not a structure");
    view->submit("load notes.cif");
    EXPECT_EQ(cardTexts().front(), "Not run: notes.cif could not be read: value with no preceding tag at line 1.");
    EXPECT_TRUE(view->script.cards().empty());
}

// A file that cannot be read says what is wrong with it and where. An atom
// that cannot be placed is left out and counted.
TEST_F(Loading, AnUnreadableStructureSaysWhatIsWrongAndWhere) {
    const std::string whole = files::readWhole(fixtures / "mmcif" / "1ubq.cif");
    // The first 50000 bytes end in the middle of an atom row, after 15 of its 21 values. A
    // different fixture or length would change both that count and the line number in the message.
    const std::string cut = whole.substr(0, 50000);
    // A complete file with one atom at (1, 2, 3). It ends with a line break, so further rows can
    // be added straight after it.
    const std::string atoms = "data_X\nloop_\n_atom_site.id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                              "_atom_site.Cartn_z\n1 1 2 3\n";
    files::writeAtomically(work / "cut.cif", cut);
    files::writeAtomically(work / "unplaced.cif", atoms + "2 nan nan nan\n3 inf 0 0\n");
    files::writeAtomically(work / "huge.cif", "data_X");
    // 6 shifted left by 30 is 6,442,450,944 bytes, which the message gives as 6.4 GB in decimal
    // units. Only the size is set and no contents are written; the load is refused for its size.
    fs::resize_file(work / "huge.cif", 6ull << 30);
    // The cut leaves the last line without a line break, so the number of that line is one more
    // than the number of breaks before it.
    const std::string endLine = std::to_string(std::count(cut.begin(), cut.end(), '\n') + 1);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"cut.cif", "Not run: cut.cif could not be read: the file ends at line " + endLine +
                        " inside a row of loop atom_site, with 15 of the row's 21 values: it may be cut short."},
        {"huge.cif", "Not run: huge.cif could not be read: it is 6.4 GB, more than the 2 GB QUIB reads for an mmCIF "
                     "or PDB file."},
    };
    for (const auto& [name, words] : cases) {
        SCOPED_TRACE(name);
        view = freshWindow();
        view->submit("load \"" + name + "\"");
        ASSERT_FALSE(cardTexts().empty());
        EXPECT_EQ(cardTexts().front(), words);
        EXPECT_FALSE(view->shown.structure());
    }

    view = freshWindow();
    view->submit("load unplaced.cif");
    ASSERT_TRUE(view->shown.structure());
    // Of the three rows, the one with NaN and the one with a single infinite x are dropped. One
    // bad coordinate is enough to leave an atom out.
    EXPECT_EQ(view->shown.structure()->atomCount(), 1);
    EXPECT_NE(std::find(cardTexts().begin(), cardTexts().end(),
                        "Data: unplaced.cif: 2 of its 3 atoms were left out, as their coordinates are not finite "
                        "numbers (NaN or infinite)."),
              cardTexts().end());

    // With no atom that can be placed there is nothing to draw, and the load fails.
    files::writeAtomically(work / "nowhere.cif", "data_X\nloop_\n_atom_site.id\n_atom_site.Cartn_x\n"
                                                 "_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 nan nan nan\n");
    view = freshWindow();
    view->submit("load nowhere.cif");
    EXPECT_FALSE(view->shown.structure());
    EXPECT_EQ(cardTexts().front(), "Not run: nowhere.cif could not be read: the file's one atom has no coordinates "
                                   "that are finite numbers (it has a NaN or infinite x, y or z), so there is nothing "
                                   "to place.");
    EXPECT_TRUE(view->script.cards().empty());
}

TEST_F(Loading, ATrajectoryExtendsTheLoadedStructure) {
    fs::copy_file(fixtures / "traj" / "ala3.dcd", work / "ala3.dcd");
    view->open(work / "ala3.dcd");
    EXPECT_EQ(cardTexts(), std::vector<std::string>{
                               "Data: ala3.dcd is a trajectory, which carries no topology — no elements, no residue "
                               "names, no chains. Load the structure it was run on first, then open it again."});
    EXPECT_TRUE(view->script.cards().empty());

    fs::copy_file(fixtures / "pdb" / "ala3.pdb", work / "ala3.pdb");
    view->submit("load ala3.pdb");
    // Taken from the loaded structure so that the sentence expected below needs no fixed atom
    // count; the frame count is likewise read from the window.
    const std::int64_t atoms = view->shown.structure()->atomCount();
    view->submit("load ala3.dcd");
    ASSERT_TRUE(view->shown.structure());
    EXPECT_GT(view->contents().frameCount, 1);
    const std::string applied = "ala3.dcd: " + std::to_string(view->contents().frameCount) + " frames of " +
                                std::to_string(atoms) + " atoms applied to ALA3. The Timeline shows them.";
    EXPECT_NE(std::find(cardTexts().begin(), cardTexts().end(), "Data: " + applied), cardTexts().end());
    EXPECT_EQ(scriptLines().back(), "load ala3.dcd");

    // A trajectory of another system is explained, and its line stays.
    fs::copy_file(fixtures / "traj" / "1l2y.dcd", work / "1l2y.dcd");
    // A full copy, not a reference, since the window might alter or replace its structure. The
    // comparison after the load then shows that the mismatched trajectory left it untouched.
    const Structure before = *view->shown.structure();
    view->submit("load 1l2y.dcd");
    EXPECT_EQ(scriptLines().back(), "load 1l2y.dcd");
    EXPECT_EQ(*view->shown.structure(), before);
    const std::vector<std::string> texts = cardTexts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("Data: 1l2y.dcd: "); }));
}

TEST_F(Loading, AnOpenedNameThatWouldRewriteItsLineIsRefused) {
    // Placed inside `load "..."`, the first name would close the quote and add a statement that
    // colours everything red, and the second would break the line in two. Neither file is created,
    // so the refusal rests on the name alone.
    for (const std::string name : {"a\"; colour everything red; \".cif", "two\nlines.cif"}) {
        view = freshWindow();
        view->open(work / name);
        ASSERT_EQ(view->cards.size(), 1u) << name;
        EXPECT_EQ(view->cards[0].title, "Not run");
        EXPECT_NE(view->cards[0].body.text().find("holds a double quote or a line break"), std::string::npos);
        EXPECT_TRUE(view->script.cards().empty());
        EXPECT_TRUE(view->utterance.text().empty());
    }
    // An ordinary name takes the load road.
    view = freshWindow();
    view->open(resources / "fixtures" / "cif" / "1ubq.cif");
    EXPECT_EQ(view->shown.name(), "1UBQ");
}

TEST_F(Loading, AdoptionStartsItsLookupsAndResets) {
    view->chat.open("", "");
    // Puts a motif in place before the load, so the empty motif map checked below shows that
    // adopting a structure cleared it.
    view->annotations.takeMotifs({{3, "P-loop"}}, {}, "computed");
    view->submit("load 1ubq");
    // The annotation and matrix lookups; waters are no ligand candidates.
    EXPECT_EQ(scheduler->waiting(), 2u);
    EXPECT_TRUE(view->chat.log().empty());
    EXPECT_TRUE(view->annotations.motifMap().empty());
    EXPECT_EQ(view->sequence.ribbonChain(), "A");

    view = freshWindow();
    // The scheduler is shared between windows and still holds the lookups of the earlier load, so
    // the later checks use the growth in the count and not the count itself.
    std::size_t before = scheduler->waiting();
    view->submit("load smiles CCO");
    // The molecule itself is the one ligand candidate.
    EXPECT_EQ(scheduler->waiting() - before, 3u);
    EXPECT_EQ(view->shown.name(), "CCO");

    // Ten one-atom hetero residues, written in reverse order of their rank: the
    // definitions of the first eight ranked are looked up.
    view = freshWindow();
    std::string cif = "data_TEN\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                      "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
                      "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                      "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";
    // k runs from 9 down to 0, so L9 is written first as atom 1 at x = 27 in residue 109, and L0
    // last as atom 10 at x = 0 in residue 100. Taking the first eight in file order would give L9
    // to L2, and not the L0 to L7 expected below.
    for (int k = 9; k >= 0; --k)
        cif += "HETATM " + std::to_string(10 - k) + " C C1 L" + std::to_string(k) + " B . " + std::to_string(3 * k) +
               " 0 0 " + std::to_string(100 + k) + " B 1\n";
    files::writeAtomically(work / "ten.cif", cif);
    before = scheduler->waiting();
    view->submit("load ten.cif");
    // Ten is the annotation and matrix lookups plus eight ligand definitions; the two residues
    // ranked last add none.
    EXPECT_EQ(scheduler->waiting() - before, 10u);
    // Every lookup lands before the window goes.
    ASSERT_TRUE(view->awaitFetches(20));
    // A lookup may have failed, succeeded or still be marked as asking, depending on how it was
    // answered. The union of the three holds each code that was asked for, whatever the outcome.
    std::set<std::string> looked;
    for (const auto& [code, why] : view->ligands.failures()) looked.insert(code);
    for (const auto& [code, entry] : view->ligands.entries()) looked.insert(code);
    looked.insert(view->ligands.asking().begin(), view->ligands.asking().end());
    EXPECT_EQ(looked, (std::set<std::string>{"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7"}));
}

// Each script kind reaches its own opener, which says in its own words what it made of a file holding "x".
TEST_F(Loading, ScriptsAndForeignScriptsReachTheirOwnOpeners) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"figure.quib", {"Data: figure.quib is not a valid QUIB script."}},
        {"session.PML", {"Data: session.PML: 0 statement(s) translated from PyMOL.", "Data: not translated: x"}},
        {"scene.cxc", {"Data: scene.cxc: 0 statement(s) translated from ChimeraX.", "Data: not translated: x"}}};
    for (const auto& [name, cards] : cases) {
        view = freshWindow();
        touch(work / name);
        // Sets the pending file as well as calling open(), so the check after it shows that the
        // opener cleared the request. Left set, it would still name a file that has already been
        // handled.
        bus->toOpen = work / name;
        view->open(work / name);
        EXPECT_EQ(cardTexts(), cards) << name;
        EXPECT_FALSE(bus->toOpen.get());
    }
}

TEST_F(Loading, ARefusedSMILESIsNotLoaded) {
    // In SMILES the digit 1 opens a ring bond that a second 1 must close. C1CC never closes it, so
    // there is no valid molecule to build.
    view->submit("load smiles C1CC");
    ASSERT_FALSE(view->cards.empty());
    EXPECT_EQ(view->cards.front().title, "Not run");
    EXPECT_EQ(view->cards.front().body.text().rfind("C1CC: ", 0), 0u) << view->cards.front().body.text();
    EXPECT_TRUE(view->script.cards().empty());
    EXPECT_FALSE(view->shown.structure());
}

TEST(LoadingNames, LoadPrefixAndPredictedModelNames) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> prefixes = {{"  LOAD   1ub", "1ub"},
                                                                                      {"load \"x.cif\"", std::nullopt},
                                                                                      {"loading", "ing"},
                                                                                      {"load data/x", std::nullopt},
                                                                                      {"load", ""},
                                                                                      {"show", std::nullopt}};
    // nullopt means the text is not a load line to complete, while an empty string means `load`
    // was typed with no name yet. Quoted names and names with a slash give nullopt, and no space
    // is needed after the word, so "loading" leaves "ing".
    for (const auto& [text, rest] : prefixes) EXPECT_EQ(ShellCommandBar::loadPrefix(text), rest) << text;
    // The accession is read only from a name that starts with AF-, in either letter case; whatever
    // follows it, such as -F1-model_v4, is dropped. A bare P69905 gives nothing, and neither does
    // AF-1UBQ-F1, because 1UBQ does not have the form of a UniProt accession.
    EXPECT_EQ(ShellView::uniProtAccession("AF-P69905-F1-model_v4"), "P69905");
    EXPECT_EQ(ShellView::uniProtAccession("af-p69905"), "P69905");
    EXPECT_EQ(ShellView::uniProtAccession("P69905"), std::nullopt);
    EXPECT_EQ(ShellView::uniProtAccession("AF-1UBQ-F1"), std::nullopt);
}

} // namespace
} // namespace quib::testing
