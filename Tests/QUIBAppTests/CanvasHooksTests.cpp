#include "ShellFixture.hpp"

#include "QUIBApp/Harness/InteractionTest.hpp"

namespace quib::testing {
namespace {

using CanvasHooks = ShellTest;

TEST_F(CanvasHooks, CameraSentencesReplaceTheTrailingLineOfTheirVerbWithoutACard) {
    view->submit("show the protein as cartoon");
    const std::size_t cards = view->cards.size();
    const std::int64_t counted = InteractionTest::cameraSentences;
    view->recordCameraSentence("turn the view 20 degrees about y");
    view->recordCameraSentence("turn the view 35 degrees about y");
    view->recordCameraSentence("zoom the view to 40 angstroms");
    view->recordCameraSentence("zoom the view to 30 angstroms");
    // Neither a camera sentence nor a statement: ignored, and not counted.
    view->recordCameraSentence("colour the protein red");
    view->recordCameraSentence("turn the view sideways please");
    const std::vector<std::string> expected{"show the protein as cartoon", "turn the view 35 degrees about y",
                                            "zoom the view to 30 angstroms"};
    EXPECT_EQ(scriptLines(), expected);
    EXPECT_EQ(view->scene.scene().script, expected);
    EXPECT_EQ(view->cards.size(), cards);
    EXPECT_EQ(InteractionTest::cameraSentences, counted + 4);

    // Turning back to the baseline drops the turn from the scene; the script keeps its card.
    view->recordCameraSentence("turn the view 10 degrees about x");
    view->cameraReset();
    EXPECT_EQ(view->scene.scene().script,
              (std::vector<std::string>{"show the protein as cartoon", "zoom the view to 30 angstroms"}));
}

TEST_F(CanvasHooks, ARefusedExportIsACardAndTheOverlayLine) {
    view->exportRefused("the figure is too large to export");
    ASSERT_FALSE(view->cards.empty());
    const CommandLayer::Card& card = view->cards.back();
    EXPECT_EQ(card.title, "Export");
    EXPECT_EQ(card.body, CommandLayer::Card::Body::note("the figure is too large to export"));
    EXPECT_EQ(card.chips, (std::vector<CommandLayer::Chip>{{CommandLayer::Chip::Source::computed, "export"}}));
    EXPECT_EQ(view->liveAnswer, OverlayLine::Answered::said("the figure is too large to export"));
}

TEST_F(CanvasHooks, TheRulerFollowsTheScriptsColouringUntilTheUserPicksOne) {
    bus->sequenceColouring = SequenceColouring::bfactor;
    view->submit("colour the protein by chemistry");
    view->pushRibbonColours({1, 2, 3});
    EXPECT_EQ(view->ribbonColours, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(bus->sequenceColouring.get(), SequenceColouring::chemistry);

    // A colouring the ruler has no mode for leaves it as it is.
    view->submit("colour the protein red");
    bus->sequenceColouring = SequenceColouring::bfactor;
    view->pushRibbonColours({1});
    EXPECT_EQ(bus->sequenceColouring.get(), SequenceColouring::bfactor);

    // Once chosen by the user, script lines no longer move it.
    view->submit("colour the protein by chemistry");
    bus->sequenceColouringChosen = true;
    view->pushRibbonColours({1});
    EXPECT_EQ(bus->sequenceColouring.get(), SequenceColouring::bfactor);
}

} // namespace
} // namespace quib::testing
