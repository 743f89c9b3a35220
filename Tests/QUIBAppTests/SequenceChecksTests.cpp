/*
 * Runs the launch checks for the sequence ribbon inside a test and compares what they print, and
 * the status they end with, against the window's own state. `load` opens a structure and wires a
 * `LaunchContext` to string streams; it has to come first, since `ran` relies on its scheduler and
 * its `end`. That `end` throws instead of leaving the process, and `ran` catches the status, so a
 * test can go on after a check has finished.
 */
#include "ShellFixture.hpp"

#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Launch/SelfChecks.hpp"

namespace quib::testing {
namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// Carries the exit status out of a check; being thrown, it also stops the check at that point, as
// ending the process would.
struct Ended {
    int status;
};

// The launch checks that read the ribbon, its search result and its window.
class SequenceChecks : public ShellTest {
protected:
    void load(const std::string& entry) {
        view->submit("load \"" + (fixtures / "mmcif" / (entry + ".cif")).string() + "\"");
        ASSERT_TRUE(view->sequence.ribbon());
        context.arguments = {"quib"};
        context.out = &out;
        context.err = &err;
        context.end = [](int status) { throw Ended{status}; };
        context.scheduler = std::make_shared<LaunchScheduler>();
        context.environmentHas = [](const char*) { return false; };
    }
    template <typename Check>
    std::optional<int> ran(Check check) {
        // Drops the previous run's text, so each run is compared with its own output. Steps the
        // check put off run in `drain`, which is inside the `try` because `end` may be called from
        // there too; an empty result means it was not called.
        out.str({});
        try {
            check();
            context.scheduler->drain();
        } catch (const Ended& ended) {
            return ended.status;
        }
        return std::nullopt;
    }
    // The residues whose atoms the scene's selection holds.
    std::set<std::int64_t> selectedResidues() const {
        std::set<std::int64_t> residues;
        const auto& scene = view->scene.scene();
        if (!scene.selected) return residues;
        const auto atoms = CanvasEngine::resolveKey(*scene.selected, scene, *view->shown.structure());
        if (!atoms) return residues;
        for (std::int64_t atom : atoms->atomIndices())
            residues.insert(view->shown.structure()->atoms.residueIndex[std::size_t(atom)]);
        return residues;
    }
    LaunchContext context;
    std::ostringstream out, err;
};

TEST_F(SequenceChecks, FindReportsColumnsAndItsStatementSelectsExactlyTheFoundResidues) {
    load("1ubq");
    EXPECT_EQ(ran([&] { SelfChecks::find(*view, context, "KTL"); }), 0);
    ASSERT_TRUE(view->sequence.searchResult());
    // Columns count from 0: the chain starts MQIFVKTL, so K, T and L stand at 5, 6 and 7.
    EXPECT_EQ(out.str(), "find      \"KTL\" -> " + view->sequence.searchResult()->summary +
                             ", columns [5, 6, 7]\nfind      Return: " + *view->sequence.searchResult()->statement +
                             "\n");

    std::set<std::int64_t> found;
    for (std::int64_t column : view->sequence.searchResult()->columns)
        found.insert(*view->sequence.ribbon()->columns[std::size_t(column)].residueIndex);
    view->submit(*view->sequence.searchResult()->statement);
    EXPECT_EQ(selectedResidues(), found);

    // Wildcards find the leftmost runs that do not overlap; no match gives [] and 1.
    view->setSearchQuery("LXX");
    ASSERT_TRUE(view->sequence.searchResult());
    const auto& columns = view->sequence.searchResult()->columns;
    // Each run adds its three columns to one flat list, so entries 0 to 2 are the first run and
    // entry 3 opens the second; 6 entries are needed for two runs.
    ASSERT_GE(columns.size(), 6u);
    EXPECT_EQ(view->sequence.ribbon()->columns[std::size_t(columns[0])].oneLetter, 'L');
    EXPECT_EQ(columns[1], columns[0] + 1);
    EXPECT_GT(columns[3], columns[2]);
    EXPECT_EQ(ran([&] { SelfChecks::find(*view, context, "WWWW"); }), 1);
    EXPECT_NE(out.str().find(", columns []\n"), std::string::npos) << out.str();
    view->setSearchQuery("");
    EXPECT_FALSE(view->sequence.searchResult());
}

TEST_F(SequenceChecks, TheWindowCheckReadsTheFittedWindow) {
    load("1ubq");
    EXPECT_EQ(ran([&] { SelfChecks::sequenceWindow(*view, context); }), 1);
    EXPECT_EQ(out.str(), "seq       NO WINDOW (total 76)\n");
    view->fitWindow(76, 1200);
    EXPECT_EQ(ran([&] { SelfChecks::sequenceWindow(*view, context); }), 0);
    EXPECT_EQ(out.str(), "seq       total 76 window 0\u202675 span 76 whole true\n");
    // Leaves room for 30 cells, fewer than the 76 columns, so the window is centred: it starts at
    // (76 - 30) / 2 = 23 and ends at 23 + 30 - 1 = 52.
    view->fitWindow(76, 88 + 30 * SequenceWindow::readableCellWidth);
    EXPECT_EQ(ran([&] { SelfChecks::sequenceWindow(*view, context); }), 0);
    EXPECT_EQ(out.str(), "seq       total 76 window 23\u202652 span 30 whole false\n");
    // A zoomed window is not refitted; scrubbing centres it and keeps its span.
    view->sequence.zoom(1);
    view->refitWindow(1200);
    EXPECT_EQ(view->sequence.window()->span, 30);
    view->scrubWindow(1);
    // Scrubbing to the far end cannot run past the last column, so the start is held at 76 - 30 =
    // 46.
    EXPECT_EQ(view->sequence.window()->first, 46);
    view->scrubWindow(0);
    EXPECT_EQ(view->sequence.window()->first, 0);
}

TEST_F(SequenceChecks, TheSiteCheckClicksTheFirstMarker) {
    load("1cbs");
    const auto& columns = view->sequence.ribbon()->columns;
    // Found here without the check's help, so that the column it prints can be compared.
    const auto marked = std::find_if(columns.begin(), columns.end(), [](const RibbonColumn& c) { return c.site; });
    ASSERT_NE(marked, columns.end()) << "1cbs has a ligand site";
    const auto status = ran([&] { SelfChecks::site(*view, context); });
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("site      column " + std::to_string(marked - columns.begin()) + " [", 0), 0u) << text;
    EXPECT_NE(text.find("\nsite      wrote: look at "), std::string::npos) << text;
    EXPECT_NE(text.find("\nsite      popover ABSENT (no anchor)\n"), std::string::npos) << "no engine in this test";
    EXPECT_NE(text.find("\nsite      highlights "), std::string::npos) << text;
    // The status follows the selection; the next line settles that this is the 0 case.
    EXPECT_EQ(status, view->scene.scene().selected ? 0 : 1);
    EXPECT_TRUE(view->scene.scene().selected);
}

} // namespace
} // namespace quib::testing
