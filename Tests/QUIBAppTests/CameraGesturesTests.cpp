#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CameraGestures.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

namespace quib {
namespace {

// Parses and applies the lines in order, so later lines see what earlier ones did; an empty list
// gives the state of a fresh journal.
SceneState sceneOf(const std::vector<std::string>& lines) {
    JournalledScene scene;
    for (const std::string& line : lines) scene.apply(Canon::parse(line));
    return scene.scene();
}

// The engine as the gestures see it: a camera, counters of its tier changes.
struct FakeHost final : CameraHost {
    // The distance starts at 50, the value the wheel test later compares against.
    Camera live{Vec3{0, 0, 0}, 50, Quat::identity(), 30, 1, 1000, false};
    std::optional<Quat> homeOrientation;
    int interactions = 0, settles = 0, fits = 0;

    Camera& camera() override { return live; }
    std::optional<Quat> home() const override { return homeOrientation; }
    void beginInteraction() override { ++interactions; }
    void settle() override { ++settles; }
    // Counts the call and also really frames the live camera, with the same 1.5 and 1.1 that
    // visibleFrame reports, so a test can compare whole cameras after a fit.
    void fitVisible(const std::vector<Vec4>& spheres) override {
        ++fits;
        live.frame(spheres, 1.5f, 1.1f, 0, Camera::Fit::sphereAboutPivot);
    }
    VisibleFrame visibleFrame() const override { return {1.5f, 1.1f}; }
};

// The callbacks capture this fixture and write to sentences and resets. Both are declared before
// gestures, and so is the host, so they outlive it when the members are destroyed in reverse
// order.
struct Gestures : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    std::vector<std::string> sentences;
    int resets = 0;
    FakeHost host;
    std::unique_ptr<CameraGestures> gestures;
    Structure structure;

    void SetUp() override {
        MainActor::use(clock, scheduler);
        gestures = std::make_unique<CameraGestures>(CameraGestures::Callbacks{
            [this](const Statement& statement) { sentences.push_back(statement.render(ScriptLocale::enGB)); },
            [this] { ++resets; }});
        structure = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif");
    }
    // Turns the camera by dragging `points` across, then releases.
    void drag(float dx, float dy) {
        // The start point, at y 200 with a strip of 0, lies outside any title strip, so the drag
        // counts.
        gestures->turnChanged(&host, {dx, dy}, {100, 200}, 0);
        gestures->turnEnded(&host);
    }
};

TEST(CameraSentenceNumbers, WholeValuesAsDigitsCoordinatesToATenth) {
    const std::vector<std::pair<float, std::string>> degrees{{90, "90"}, {-30, "-30"}, {12.5f, "12.5"}};
    for (const auto& [value, text] : degrees) EXPECT_EQ(CameraGestures::degrees(value), text);
    // Ties go away from zero: -0.25 is exact in binary and gives -0.3. A value that rounds to
    // nothing loses its sign, so -0.04 is written 0 and not -0.
    const std::vector<std::pair<float, std::string>> coordinates{{50.0f, "50"},    {37.46f, "37.5"}, {12.34f, "12.3"},
                                                                 {-5.06f, "-5.1"}, {0.04f, "0"},     {-0.04f, "0"},
                                                                 {0.05f, "0.1"},   {-0.25f, "-0.3"}};
    for (const auto& [value, text] : coordinates) EXPECT_EQ(CameraGestures::coordinate(value), text) << value;
}

TEST_F(Gestures, ZoomAndPanSentencesSayWhereTheCameraEnded) {
    host.live.distance = 37.46f;
    gestures->pinchEnded(&host);
    host.live.target = {12.34f, -5.06f, 0.04f};
    gestures->panEnded(&host);
    EXPECT_EQ(sentences, (std::vector<std::string>{"zoom the view to 37.5 angstroms", "pan the view to 12.3 -5.1 0"}));
    EXPECT_EQ(host.settles, 2);

    // A camera value with no sentence form sends none, and the engine still settles.
    sentences.clear();
    // NaN in one coordinate is enough to hold back the whole sentence.
    host.live.target.x = std::nanf("");
    gestures->panEnded(&host);
    EXPECT_TRUE(sentences.empty());
    EXPECT_EQ(host.settles, 3);
}

TEST_F(Gestures, AQuarterTurnIsWrittenAboutThePositiveAxisAndTurningBackWithdrawsIt) {
    gestures->applyCamera(&host, &structure, sceneOf({"show the protein as cartoon"}), false);
    ASSERT_TRUE(gestures->cameraBaseline());
    // The length of a drag, in points, that turns 90 degrees; deriving it from radiansPerPoint
    // keeps the test true if that rate changes.
    const float quarter = float(std::numbers::pi / 2 / Camera::radiansPerPoint);
    drag(quarter, 0);
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0], "turn the view 90 degrees about y");
    EXPECT_EQ(gestures->dragSentenceAngle(), 90.0f);

    // The other way round is 270 about the same positive axis.
    sentences.clear();
    // Takes the view, already turned by 90, as the new baseline. Without this the drag back would
    // end at 0 degrees and not at -90, which is written as 270.
    gestures->applyCamera(&host, &structure, sceneOf({"show the protein as cartoon"}), false);
    drag(-quarter, 0);
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0], "turn the view 270 degrees about y");

    // Back to the baseline: no zero-degree sentence, the turn is withdrawn.
    sentences.clear();
    // From -90 a further +90 ends on the baseline, so the reset callback runs in place of the
    // sentence callback.
    drag(quarter, 0);
    EXPECT_TRUE(sentences.empty());
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(gestures->dragSentenceLine());
}

TEST_F(Gestures, ATurnIsWrittenOnceAfterAPauseAndAgainOnlyWhenItChanges) {
    const InteractionTest::Recording recording;
    gestures->applyCamera(&host, &structure, SceneState(), false);
    // The counter is static and may hold counts from earlier tests, so the test compares against
    // its value here.
    const std::int64_t before = InteractionTest::dragSentences;
    gestures->turnChanged(&host, {40, 0}, {100, 200}, 0);
    gestures->turnChanged(&host, {80, 0}, {100, 200}, 0);
    // Both changes fall at the same clock time. Nothing is written after 0.2 s and one sentence
    // after 0.3 s, so the pause lies between the two.
    scheduler->advance(0.2);
    EXPECT_TRUE(sentences.empty());
    scheduler->advance(0.1);
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0], "turn the view 20 degrees about y");
    // Released where it paused: the same sentence is not sent twice.
    gestures->turnEnded(&host);
    EXPECT_EQ(sentences.size(), 1u);
    EXPECT_EQ(InteractionTest::dragSentences, before + 1);

    // A drag begun in the title strip moves nothing.
    const Quat held = host.live.orientation;
    // The drag starts at y 10, inside a strip 28 high.
    gestures->turnChanged(&host, {80, 0}, {100, 10}, 28);
    EXPECT_EQ(host.live.orientation, held);

    // Below a tenth of a degree from the baseline nothing is written.
    gestures->applyCamera(&host, &structure, SceneState(), false);
    sentences.clear();
    drag(0.2f, 0);
    EXPECT_TRUE(sentences.empty());
}

TEST_F(Gestures, AWheelBurstWritesOneZoomSentenceAndSettlesOnlyThen) {
    for (int k = 0; k < 3; ++k) {
        gestures->wheel(&host, CameraGestures::wheelFactor(10, false));
        scheduler->advance(0.1);
    }
    EXPECT_TRUE(sentences.empty());
    EXPECT_EQ(host.settles, 0);
    // The wheel events came at 0, 0.1 and 0.2 s. At 0.3 s nothing was written; this moves the
    // clock to 0.55 s, 0.35 s after the last event.
    scheduler->advance(0.25);
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0], "zoom the view to " + CameraGestures::coordinate(host.live.distance) + " angstroms");
    EXPECT_EQ(host.settles, 1);
    EXPECT_LT(host.live.distance, 50.0f) << "a wheel turned away from the user zooms in";

    const float at = host.live.distance;
    // The steps are reciprocal, 0.8 * 1.25 = 1, so zooming in and then out returns to the distance
    // before.
    gestures->zoomIn(&host);
    EXPECT_FLOAT_EQ(host.live.distance, at * 0.8f);
    gestures->zoomOut(&host);
    EXPECT_FLOAT_EQ(host.live.distance, at * 0.8f * 1.25f);
}

TEST_F(Gestures, TheScriptsTrailingCameraLinesGiveTheBaselineAndTheTurnLine) {
    // Without a structure nothing changes and no turn can be written.
    gestures->applyCamera(&host, nullptr, sceneOf({"turn the view 30 degrees about x"}), false);
    EXPECT_FALSE(gestures->cameraBaseline());

    const std::vector<std::string> script{"show the protein as cartoon", "zoom the view to 40 angstroms",
                                          "turn the view 30 degrees about x"};
    // With the last argument true the view is fitted first and the trailing lines are replayed
    // over it; the stated 40 therefore wins over the fitted distance.
    gestures->applyCamera(&host, &structure, sceneOf(script), true);
    EXPECT_EQ(host.fits, 1);
    EXPECT_EQ(gestures->dragSentenceAngle(), 30.0f);
    EXPECT_EQ(gestures->dragSentenceLine(), "turn the view 30 degrees about x");
    EXPECT_FLOAT_EQ(host.live.distance, 40.0f);
    // The baseline lies before both trailing lines: the live camera is 30° from it.
    const auto turn = Camera::rotation(*gestures->cameraBaseline(), host.live.orientation);
    ASSERT_TRUE(turn);
    EXPECT_FLOAT_EQ(turn->degrees, 30.0f);

    // A further drag writes the whole rotation from that baseline.
    drag(float(10 * std::numbers::pi / 180 / Camera::radiansPerPoint), 0);
    ASSERT_EQ(sentences.size(), 1u);
    // A turn of 30 about x followed by 10 about another axis has an oblique axis, so the test
    // checks how the sentence starts and that it changed, not its exact text.
    EXPECT_TRUE(sentences[0].starts_with("turn the view ")) << sentences[0];
    EXPECT_NE(sentences[0], "turn the view 30 degrees about x");

    // A script with no trailing camera line clears the record.
    gestures->applyCamera(&host, &structure, sceneOf({"zoom the view to 40 angstroms", "show the water"}), false);
    // The zoom is followed by a show line, so it no longer belongs to a trailing run.
    EXPECT_FALSE(gestures->dragSentenceLine());
    EXPECT_FALSE(gestures->dragSentenceAngle());
}

// The window's camera replays a look at the selection on what was selected
// when it was said, before a trailing camera run or not.
TEST_F(Gestures, ALookAtTheSelectionFramesWhatWasSelectedWhenItWasSaid) {
    struct Case {
        std::vector<std::string> said, written;
    };
    // In the last case "it" means residue 30, the one shown last, though residue 15 is still
    // selected.
    const std::vector<Case> cases = {
        {{"select residue 15", "look at the selection", "select residue 30"}, {"look at residue 15"}},
        {{"select residue 15", "look at my selection", "turn the view 30 degrees about x"},
         {"look at residue 15", "turn the view 30 degrees about x"}},
        {{"select residue 15", "show residue 30", "look at it"}, {"look at residue 30"}},
    };
    const auto cameraOf = [&](const std::vector<std::string>& lines) {
        // Each replay starts from the same fresh camera; otherwise the pose left by the previous
        // script could leak into the comparison.
        host.live = FakeHost().live;
        gestures->applyCamera(&host, &structure, sceneOf(lines), true);
        return host.live;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said[1]);
        EXPECT_EQ(cameraOf(c.said), cameraOf(c.written));
        // Guards the equality above: if looks were ignored on both sides, both cameras would match
        // this plain one too.
        EXPECT_NE(cameraOf(c.said), cameraOf({"show the protein as cartoon"}));
    }
}

} // namespace
} // namespace quib
