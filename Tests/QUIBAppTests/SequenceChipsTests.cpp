/*
 * Checks the chips that act on a sequence: which ones `SequenceChips::chips` builds, and what
 * `SequenceChips::press` does with them. Building needs just a ligand flag, a scene and a
 * colouring, so the first tests use no window. Pressing goes through a window, where a chip either
 * submits its statements or changes the colouring on the bus. The tests pick chips by position, so
 * a change of order breaks them.
 */
#include "ShellFixture.hpp"

#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Window/SequenceChips.hpp"

namespace quib::testing {
namespace {

const std::filesystem::path chipFixtures = QUIB_TEST_FIXTURES;

// From hidden, pressing goes to the map, then to the difference map, then back to hidden. The
// anomalous and observed maps are outside that round: the chip keeps the label `Density` and its
// next press hides them.
TEST(SequenceChips, DensityChipCyclesThroughTheMaps) {
    struct Case {
        bool shown;
        MapKind kind;
        const char* label;
        bool active;
        const char* submits;
    };
    const Case cases[] = {
        {false, MapKind::twoFoFc, "Density", false, "show the map"},
        {true, MapKind::twoFoFc, "Density", true, "show the difference map"},
        {true, MapKind::difference, "Difference", true, "hide the map"},
        {true, MapKind::anomalous, "Density", true, "hide the map"},
        {true, MapKind::observed, "Density", true, "hide the map"},
    };
    for (const Case& c : cases) {
        SceneState scene;
        scene.mapShown = c.shown;
        scene.mapKind = c.kind;
        const auto chips = SequenceChips::chips(true, scene, SequenceColouring::chemistry);
        // Position 1 is `Density`, an order the next test fixes.
        const SequenceChips::Chip& density = chips[1];
        EXPECT_EQ(density.label, c.label) << c.kind.rawValue();
        EXPECT_EQ(density.active, c.active) << c.kind.rawValue();
        EXPECT_EQ(density.emphasised, c.active) << c.kind.rawValue();
        EXPECT_EQ(density.statements, std::vector<std::string>{c.submits}) << c.kind.rawValue();
        EXPECT_FALSE(density.help.empty());
    }
}

TEST(SequenceChips, OrderAndTheOneActiveColouring) {
    const auto chips = SequenceChips::chips(false, SceneState{}, SequenceColouring::chemistry);
    std::vector<std::string> labels;
    std::vector<std::string> active;
    for (const auto& chip : chips) {
        labels.push_back(chip.label);
        // A default scene shows no map, so the chosen colouring is the only chip left to be
        // active.
        if (chip.active) active.push_back(chip.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Pocket", "Density", "B-factor", "Domains", "Motifs", "Chemistry",
                                                "Secondary Structure", "Figure Colours"}));
    EXPECT_EQ(active, std::vector<std::string>{"Chemistry"});
    // Without a ligand "Pocket" is disabled, plain, and says why.
    EXPECT_FALSE(chips[0].enabled);
    EXPECT_FALSE(chips[0].emphasised);
    EXPECT_TRUE(chips[0].statements.empty());
    EXPECT_EQ(chips[0].help, "This structure has no ligand to look at.");
}

class SequenceChipPress : public ShellTest {
protected:
    std::vector<std::string> submittedBy(const SequenceChips::Chip& chip) {
        // The recorded statements are shared and keep growing, so the count before the press marks
        // where this chip's own begin.
        const std::size_t before = InteractionTest::statements.size();
        SequenceChips::press(*view, chip);
        return {InteractionTest::statements.begin() + static_cast<std::ptrdiff_t>(before),
                InteractionTest::statements.end()};
    }
    const InteractionTest::Recording recording;
};

TEST_F(SequenceChipPress, PocketSubmitsItsThreeStatementsInOrder) {
    EXPECT_FALSE(SequenceChips::hasLigand(*view)) << "no structure, no ligand";
    view->submit("load \"" + (chipFixtures / "mmcif" / "1cbs.cif").string() + "\"");
    ASSERT_TRUE(SequenceChips::hasLigand(*view));
    // Built after the load, because a chip holds its statements from the moment it is made, and
    // without a ligand this one would have none.
    const auto chips = SequenceChips::chips(true, view->scene.scene(), bus->sequenceColouring.get());
    EXPECT_EQ(submittedBy(chips[0]),
              (std::vector<std::string>{"show sidechains touching the ligand as sticks",
                                        "look at residues within 5 \u00c5 of the ligand",
                                        "measure the interactions between the protein and the ligand"}));
}

TEST_F(SequenceChipPress, ColouringChipSetsTheChoiceFirstAndSubmitsNothing) {
    std::vector<std::string> order;
    // Both fields are watched to learn their order: by the time an observer hears of the new
    // colouring, it has already been marked as chosen.
    const auto watching = bus->observe([&](const FileRequests::Change& change) {
        if (change.field == FileRequests::Field::sequenceColouringChosen) order.push_back("chosen");
        if (change.field == FileRequests::Field::sequenceColouring) order.push_back("colouring");
    });
    const auto chips = SequenceChips::chips(false, SceneState{}, bus->sequenceColouring.get());
    EXPECT_TRUE(submittedBy(chips[6]).empty());
    // The observer writes to the local `order`, so it is removed before that goes out of scope.
    bus->stopObserving(watching);
    EXPECT_EQ(bus->sequenceColouring.get(), SequenceColouring::secondary);
    EXPECT_TRUE(bus->sequenceColouringChosen.get());
    EXPECT_EQ(order, (std::vector<std::string>{"chosen", "colouring"}));
    // A disabled chip does nothing at all.
    EXPECT_TRUE(submittedBy(chips[0]).empty());
}

} // namespace
} // namespace quib::testing
