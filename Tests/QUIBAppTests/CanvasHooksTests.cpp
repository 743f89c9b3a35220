#include "ShellFixture.hpp"

#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib::testing {
namespace {

using CanvasHooks = ShellTest;

// A gesture's sentence as the canvas hands it over: read once, where it was written.
void record(ShellView& view, const char* sentence) {
    if (const auto statement = Canon::tryParse(sentence)) view.recordCameraSentence(*statement);
}

TEST_F(CanvasHooks, CameraSentencesReplaceTheTrailingLineOfTheirVerbWithoutACard) {
    const InteractionTest::Recording recording;
    view->submit("show the protein as cartoon");
    const std::size_t cards = view->cards.size();
    const std::int64_t counted = InteractionTest::cameraSentences;
    record(*view, "turn the view 20 degrees about y");
    record(*view, "turn the view 35 degrees about y");
    record(*view, "zoom the view to 40 angstroms");
    record(*view, "zoom the view to 30 angstroms");
    // Not a camera sentence, or not a statement: ignored, and not counted.
    record(*view, "colour the protein red");
    record(*view, "turn the view sideways please");
    const std::vector<std::string> expected{"show the protein as cartoon", "turn the view 35 degrees about y",
                                            "zoom the view to 30 angstroms"};
    EXPECT_EQ(scriptLines(), expected);
    EXPECT_EQ(view->scene.scene().script, expected);
    EXPECT_EQ(view->cards.size(), cards);
    EXPECT_EQ(InteractionTest::cameraSentences, counted + 4);

    // Turning back to the baseline drops the turn from the scene; the script keeps its card.
    record(*view, "turn the view 10 degrees about x");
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
    EXPECT_EQ(view->cards.liveAnswer(), OverlayLine::Answered::said("the figure is too large to export"));
}

TEST_F(CanvasHooks, TheRulerFollowsTheScriptsColouringUntilTheUserPicksOne) {
    bus->sequenceColouring = SequenceColouring::bfactor;
    view->submit("colour the protein by chemistry");
    view->pushRibbonColours({1, 2, 3});
    EXPECT_EQ(view->sequence.ribbonColours(), (std::vector<std::uint8_t>{1, 2, 3}));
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
