/*
 * Exercises the sequence ribbon of a window holding 1ubq, from building it to the gestures and
 * searches made on it. Clicks and drags work by submitting statements, which are recorded and
 * compared in order, while the open residues and the selection are read back from the window.
 * Columns count from 0 and this chain's residues from 1, so column 4 is residue 5. The later tests
 * cover notices, which are filed under the newest script line, and the revision that tells a
 * changed ribbon from a repeated one.
 */
#include "ShellFixture.hpp"

#include "QUIBApp/Harness/InteractionTest.hpp"

namespace quib::testing {
namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

class Ribbon : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        view->submit("load \"" + (fixtures / "mmcif" / "1ubq.cif").string() + "\"");
        ASSERT_TRUE(view->sequence.ribbon());
    }
    // What the gesture submitted, in order.
    std::vector<std::string> submittedBy(const RibbonGesture& gesture) {
        // The load's statements are already recorded, so the count beforehand marks where the
        // gesture's own begin.
        const std::size_t before = InteractionTest::statements.size();
        view->handleRibbon(gesture);
        return {InteractionTest::statements.begin() + static_cast<std::ptrdiff_t>(before),
                InteractionTest::statements.end()};
    }
    // Installed before SetUp's load, so the adoption is recorded too.
    const InteractionTest::Recording recording;
};

TEST_F(Ribbon, IsBuiltFromTheFirstChainOnAdoption) {
    EXPECT_EQ(view->sequence.ribbon()->columnCount(), 76);
    EXPECT_EQ(view->sequence.ribbon()->columns[0].authorNumber, 1);
    EXPECT_EQ(view->sequence.ribbon()->columns[0].oneLetter, 'M');
    EXPECT_EQ(view->sequence.ribbonChain(), "A");
    EXPECT_EQ(InteractionTest::someResidues, "residues 21 and 22 and 23 and 24 and 25 of chain A");

    view->handleRibbon(RibbonGesture::hover({0, 0}));
    ASSERT_TRUE(view->sequence.pointed());
    EXPECT_EQ(InteractionTest::pointedLabel, view->sequence.pointed()->label);
    // A point outside the ribbon ends the hover instead of keeping the last column.
    view->handleRibbon(RibbonGesture::hover({500, 500}));
    EXPECT_FALSE(view->sequence.pointed());
}

// A click opens one residue at a time, and a click on the open one closes it. Closing sends no
// statement that undoes the sticks and the colour: those two lines leave the script instead, and
// `select nothing` is sent when no other residue takes over.
TEST_F(Ribbon, ClicksAndDragsOpenAndCloseResiduesThroughTheScript) {
    const std::string one = "residue 1 of chain A", five = "residue 5 of chain A";
    EXPECT_EQ(submittedBy(RibbonGesture::click(0, RibbonTrack::sequence)),
              (std::vector<std::string>{"show " + one + " as sticks", "colour " + one + " by element", "select " + one,
                                        "look at " + one}));
    EXPECT_EQ(view->openResiduePhrases(), std::vector<std::string>{one});

    // A second residue closes the first.
    EXPECT_EQ(submittedBy(RibbonGesture::click(4, RibbonTrack::sequence)),
              (std::vector<std::string>{"show " + five + " as sticks", "colour " + five + " by element",
                                        "select " + five, "look at " + five}));
    EXPECT_EQ(view->openResiduePhrases(), std::vector<std::string>{five});
    EXPECT_EQ(view->selectedSpan(), std::set<std::int64_t>{4});

    // Clicking the open one closes everything.
    EXPECT_EQ(submittedBy(RibbonGesture::click(4, RibbonTrack::sequence)), std::vector<std::string>{"select nothing"});
    EXPECT_TRUE(view->openResiduePhrases().empty());
    for (const std::string& line : scriptLines())
        EXPECT_FALSE(line == "show " + five + " as sticks" || line == "colour " + five + " by element") << line;

    // Both ends of the drag count: columns 9 to 11 are residues 10, 11 and 12. That makes three
    // `show` lines, three `colour` lines, one `select` and one `look at`, 8 in all, so the first
    // `colour` is at index 3.
    const std::vector<std::string> dragged = submittedBy(RibbonGesture::drag({9, 11}));
    ASSERT_EQ(dragged.size(), 8u);
    EXPECT_EQ(dragged[0], "show residue 10 of chain A as sticks");
    EXPECT_EQ(dragged[3], "colour residue 10 of chain A by element");
    EXPECT_EQ(dragged[6].rfind("select ", 0), 0u);
    EXPECT_EQ(dragged[7].rfind("look at ", 0), 0u);
    EXPECT_EQ(view->openResiduePhrases().size(), 3u);
}

// Return in the find box selects what it found and looks at the selection,
// which is that residue: counted, framed, and nothing refused.
TEST_F(Ribbon, TheFindBoxSelectsWhatItFoundAndLooksAtIt) {
    view->setSearchQuery("His68");
    ASSERT_TRUE(view->sequence.searchResult() && view->sequence.searchResult()->statement);
    const std::string statement = *view->sequence.searchResult()->statement;
    // Marks where the search's own cards begin, so that the loop at the end leaves earlier ones
    // out.
    const std::size_t cards = view->cards.size();
    EXPECT_EQ(submittedBy(RibbonGesture::hover({500, 500})), std::vector<std::string>{});
    const std::size_t before = InteractionTest::statements.size();
    view->submitSearch();
    EXPECT_EQ(std::vector<std::string>(InteractionTest::statements.begin() + std::ptrdiff_t(before),
                                       InteractionTest::statements.end()),
              (std::vector<std::string>{statement, "look at the selection"}));
    const SceneState& scene = view->scene.scene();
    ASSERT_TRUE(scene.selected);
    EXPECT_EQ("select " + *scene.selected, statement);
    EXPECT_EQ(view->selectedSpan(), std::set<std::int64_t>{67});
    // The statement as acted has `the selection` replaced by what is selected, while the effect
    // below keeps the words as submitted.
    const Statement look = scene.statementsAsActed().back();
    EXPECT_EQ(look.render(ScriptLocale::enGB), "look at " + *scene.selected);
    const std::vector<SceneEffect>& effects = scene.effects;
    ASSERT_GE(effects.size(), 2u);
    EXPECT_EQ(effects.back().line(), "look at the selection");
    // The last two effects are the select and the look; equal atom counts show that the look took
    // in just what was selected.
    EXPECT_EQ(effects.back().atomsAffected(), effects[effects.size() - 2].atomsAffected());
    EXPECT_GT(effects.back().atomsAffected().value_or(0), 0);
    for (std::size_t k = cards; k < view->cards.size(); ++k)
        EXPECT_EQ(view->cards[k].body.kind(), CommandLayer::Card::Body::Kind::effects) << view->cards[k].body.text();
}

TEST_F(Ribbon, NoticesJoinTheNewestLineOnce) {
    // The repeated notice is dropped and the order kept. The key is the index of the last script
    // line, and an empty list adds no entry.
    view->cards.recordNotices({"site     a", "site     a", "site     b"});
    const std::int64_t key = static_cast<std::int64_t>(view->scene.scene().script.size()) - 1;
    EXPECT_EQ(view->cards.rendererNotices().at(key), (std::vector<std::string>{"site     a", "site     b"}));
    view->cards.recordNotices({});
    EXPECT_EQ(view->cards.rendererNotices().size(), 1u);
}

} // namespace
} // namespace quib::testing

namespace quib::testing {
namespace {

TEST_F(Ribbon, DerivedSitesMarkTheirColumnsAndAreAnnouncedOnce) {
    using Kind = DerivedAnnotation::Kind;
    // Residue 2 is in both the first disulphide and the gap, so the order of this list decides its
    // mark; residue 3 is in the gap alone and residue 0 in none.
    const std::vector<DerivedAnnotation> derived = {
        {Kind::disulphide, "Cys 3–Cys 9", {2, 8}, "2.0 Å", std::nullopt},
        {Kind::chainBreak, "gap after 4", {2, 3}, "C–N 4.1 Å", std::nullopt},
        {Kind::disulphide, "Cys 5–Cys 7", {4, 6}, "2.1 Å", std::nullopt},
    };
    const auto ribbon = ShellView::ribbonFor(*view->shown.structure(), {}, derived);
    ASSERT_TRUE(ribbon);
    // The first annotation covering a residue wins.
    EXPECT_EQ(ribbon->columns[2].site, 'S');
    EXPECT_EQ(ribbon->columns[2].siteLabel, "Cys 3–Cys 9 · 2.0 Å");
    EXPECT_EQ(ribbon->columns[3].site, Kind(Kind::chainBreak).glyph());
    EXPECT_FALSE(ribbon->columns[0].site);

    // The announcement counts the sites by kind instead of naming them, and the empty call after
    // it must add nothing.
    view->cards.announce(derived);
    view->cards.announce({});
    const std::int64_t key = static_cast<std::int64_t>(view->scene.scene().script.size()) - 1;
    EXPECT_EQ(view->cards.rendererNotices().at(key), std::vector<std::string>{"sites    2 disulphides · 1 gap"});
}

// Replacing the ribbon and removing it each add 1, so the count goes from `loaded` to `loaded +
// 2`. It does not fall back to 0 when no ribbon is left, which keeps an earlier revision from
// coming round again.
TEST_F(Ribbon, RevisionMovesOnOnlyWhenTheRibbonChanges) {
    const std::uint64_t loaded = view->sequence.ribbon().revision();
    EXPECT_GT(loaded, 0u);
    view->sequence.showRibbon(view->sequence.ribbon().get());
    EXPECT_EQ(view->sequence.ribbon().revision(), loaded) << "the same ribbon again is no change";
    view->sequence.showRibbon(view->sequence.ribbon()->withDomains({{0, "Ubiquitin"}}, {}, {}, {}));
    EXPECT_EQ(view->sequence.ribbon().revision(), loaded + 1);
    view->sequence.showRibbon(std::nullopt);
    EXPECT_FALSE(view->sequence.ribbon());
    EXPECT_EQ(view->sequence.ribbon().revision(), loaded + 2);
}

} // namespace
} // namespace quib::testing
