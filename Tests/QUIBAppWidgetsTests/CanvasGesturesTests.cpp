/*
 * Sends made-up mouse, wheel, pinch, hover and drop events to a canvas showing crambin, then
 * checks the camera, the session's script and the harness's counters. Events are delivered at
 * once, delayed effects land when the test advances the scheduler, and canvas->tick() draws the
 * frame. The camera is reached through the shared engine and the counters are static, so tests
 * compare against values read just before acting. The fixture skips its tests when there is no GL
 * device; the one test of a whole ShellWindow does not use the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasTitleRow.hpp"
#include "QUIBApp/Widgets/Canvas/ZoomControl.hpp"
#include "QUIBApp/Widgets/Harness/InteractionDriver.hpp"
#include "QUIBApp/Widgets/Panels/HelpPage.hpp"
#include "QUIBApp/Widgets/ShellWindow.hpp"
#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {
namespace {

// A canvas of its own over a session holding crambin's cartoon, on a clock
// the test moves: the debounced sentences and the pointer's rest land only
// when it says. The same checks run under Xvfb at a backing scale of 2.
struct CanvasGestures : ::testing::Test {
    // The harness's tables the checks read, fed while the fixture lives.
    const InteractionTest::Recording recording;
    // The scheduler is built on this clock, and MainActor is given both, so one advance() moves
    // the time they share. The clock must stay declared before the scheduler, as members are
    // initialised in that order.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    // The canvas is built over this session, so the session must outlive it.
    std::unique_ptr<ShellView> shell;
    std::unique_ptr<CanvasSurface> canvas;

    void SetUp() override {
        // Installed before the session and the canvas exist, so that whatever they schedule waits
        // on the test's clock and not on real time.
        MainActor::use(clock, scheduler);
        // The skip returns with both pointers still null, which the resets in TearDown accept.
        if (!CanvasEngine::shared()) GTEST_SKIP() << "no GL device";
        shell = std::make_unique<ShellView>();
        const std::filesystem::path crambin = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif";
        shell->submit("load \"" + crambin.string() + "\"");
        // The structure has to be in the session before the `show` line can draw it.
        shell->awaitFetches(10);
        shell->submit("show the protein as cartoon without shadows");
        canvas = std::make_unique<CanvasSurface>(*shell);
        canvas->setTheme(Theme::dark());
        // No title strip, so a drag may begin anywhere; the title strip test sets a height of its
        // own.
        canvas->titleStripHeight = [] { return 0.0; };
        // The size fixes the numbers used below: the middle is (100, 75), the point where
        // gesture() places its events.
        canvas->resize(200, 150);
        canvas->show();
        canvas->tick();
        // The tick never waits for a read-back: once the GPU has finished the
        // first frame, the next tick shows it.
        glFinish();
        canvas->tick();
    }
    void TearDown() override {
        // The canvas goes first because it works on the session.
        canvas.reset();
        shell.reset();
    }

    // A reference to the live script, so a test that wants to compare with an earlier state must
    // take a copy.
    const std::vector<std::string>& script() const { return shell->scene.scene().script; }
    Camera& camera() { return CanvasEngine::shared()->camera(); }
    // sendEvent calls the handler directly instead of queueing, so its effects can be checked on
    // return.
    void send(QEvent& event) { QApplication::sendEvent(canvas.get(), &event); }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, modifiers);
        send(event);
    }
    // A press, one move by the travel and a release, in the canvas's points.
    void drag(QPointF from, QPointF travel, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // As Qt reports them: a move names no button but lists the left one as held, and a release
        // names the button that is no longer held.
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, from + travel, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, from + travel, Qt::LeftButton, Qt::NoButton, modifiers);
        canvas->tick();
    }
    // A native gesture at the middle of the canvas. For a zoom step, `value` is the magnification
    // added by that step; begin and end pass 0.
    void gesture(Qt::NativeGestureType type, double value) {
        const QPointF at(100, 75);
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, canvas->mapToGlobal(at),
                                  value, QPointF());
        send(event);
    }
    QPointF centre() const { return {canvas->width() / 2.0, canvas->height() / 2.0}; }
};

TEST_F(CanvasGestures, DragsTurnAndPanByTheirPointsAtAnyBackingScaleAndAClickMovesNothing) {
    const double scale = canvas->devicePixelRatioF();
    // When a scale was asked for, this makes sure the run really has it; otherwise whatever scale
    // the platform gives will do.
    if (const char* asked = std::getenv("QT_SCALE_FACTOR")) {
        EXPECT_EQ(scale, std::atof(asked));
    }
    ASSERT_TRUE(canvas->picture());
    // At a backing scale of 2, the 200-point canvas needs a picture 400 pixels wide.
    EXPECT_EQ(canvas->picture()->width(), int(std::lround(canvas->width() * scale)))
        << "the picture is drawn at the backing scale";
    struct Case {
        const char* name;
        QPointF travel;
        Qt::KeyboardModifiers modifiers;
        const char* sentence; // how the last script line begins; none when the script stays
    };
    // 120 points at a quarter degree make the 30 degrees of the first row. The last two rows
    // travel about 8.5 and 9 points, which still counts as a click, while the pan's 40 is a drag.
    const std::vector<Case> cases{
        // A quarter degree a point, whatever the pixels per point.
        {"turn", {120, 0}, Qt::NoModifier, "turn the view 30 degrees about "},
        {"a second turn replaces the first", {0, 60}, Qt::NoModifier, "turn the view "},
        {"pan", {40, 0}, Qt::ShiftModifier, "pan the view to "},
        {"click", {6, 6}, Qt::NoModifier, nullptr},
        {"shift-click", {0, 9}, Qt::ShiftModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because script() refers to lines that the drag is about to change.
        const std::vector<std::string> before = script();
        const Quat orientation = camera().orientation;
        drag(centre(), c.travel, c.modifiers);
        if (!c.sentence) {
            // A click selects (and looks at) what it points at, and turns and pans nothing.
            for (std::size_t k = 0; k < script().size(); ++k) {
                // Lines that stand unchanged in their place are passed over, so just the added or
                // replaced ones are held to the rule.
                if (k < before.size() && script()[k] == before[k]) continue;
                EXPECT_FALSE(script()[k].starts_with("turn ") || script()[k].starts_with("pan ")) << script()[k];
            }
            EXPECT_EQ(camera().orientation, orientation);
            continue;
        }
        ASSERT_FALSE(script().empty());
        EXPECT_TRUE(script().back().starts_with(c.sentence)) << script().back();
    }
    // Two turns leave one turn line, and the pan stands after it.
    const auto turns = std::count_if(script().begin(), script().end(),
                                     [](const std::string& line) { return line.starts_with("turn the view "); });
    // The first two rows each turned the view, and the second rewrote the first one's line.
    EXPECT_EQ(turns, 1);
}

TEST_F(CanvasGestures, TheWheelAndAPinchZoomAndEachBurstWritesOneZoomLine) {
    const float distance = camera().distance;
    for (int step = 0; step < 3; ++step) {
        // An angle delta of 120 is one notch of a common wheel. The pixel delta is left empty, as
        // for a mouse without one.
        QWheelEvent wheel(centre(), canvas->mapToGlobal(centre()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        send(wheel);
        // Short enough to keep the burst open, so the three notches count as one.
        scheduler->advance(0.1);
    }
    // Each notch multiplies the distance by exp(-0.08), so three bring it to about 0.787 of where
    // it was.
    EXPECT_NEAR(camera().distance, distance * std::exp(-3 * 0.08f), 1e-3f) << "away from the user zooms in";
    EXPECT_FALSE(script().back().starts_with("zoom")) << "no line while the burst goes on";
    // Now 0.35 s have passed since the last notch, enough for the burst to end and write its line.
    scheduler->advance(0.25);
    ASSERT_TRUE(script().back().starts_with("zoom the view to ")) << script().back();
    const std::size_t lines = script().size();

    // A pinch zooms by its magnification and writes its line at its end, at once.
    canvas->tick();
    const float before = camera().distance;
    gesture(Qt::BeginNativeGesture, 0);
    // The steps compound: 1.1 × 1.1 = 1.21, not 1.2. The rotation that follows them leaves the
    // distance alone.
    gesture(Qt::ZoomNativeGesture, 0.1);
    gesture(Qt::ZoomNativeGesture, 0.1);
    gesture(Qt::RotateNativeGesture, 30);
    EXPECT_NEAR(camera().distance, before * 1.21f, 1e-3f) << "spreading the fingers moves the camera away";
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_EQ(script().size(), lines) << "the pinch's zoom line replaces the wheel's";
    // Formatted with the same function as the script, so the comparison does not depend on
    // rounding.
    EXPECT_EQ(script().back(), "zoom the view to " + CameraGestures::coordinate(camera().distance) + " angstroms");

    // Steps below a hundredth in all make no pinch and no line.
    canvas->tick();
    const std::string last = script().back();
    const float still = camera().distance;
    gesture(Qt::BeginNativeGesture, 0);
    // 0.004 is under the hundredth a pinch has to reach, so the camera must be exactly where it
    // was, not merely near.
    gesture(Qt::ZoomNativeGesture, 0.004);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_EQ(camera().distance, still);
    EXPECT_EQ(script().back(), last);
}

TEST_F(CanvasGestures, ADragThatBeginsInTheTitleStripTurnsNothing) {
    canvas->titleStripHeight = [] { return 28.0; };
    const std::vector<std::string> before = script();
    // The counter runs on across tests, so the difference is what counts.
    const std::int64_t arrivals = InteractionTest::dragArrivals;
    // 27.5 lies inside the 28-point strip. The second drag starts at exactly 28 and turns the
    // view, so the strip's lower edge is outside it.
    drag({100, 27.5}, {0, 80});
    EXPECT_EQ(script(), before);
    EXPECT_EQ(InteractionTest::dragArrivals, arrivals + 1) << "the change still arrives";
    drag({100, 28}, {0, 80});
    ASSERT_NE(script(), before);
    // 80 points at a quarter degree a point.
    EXPECT_TRUE(script().back().starts_with("turn the view 20 degrees about ")) << script().back();
}

TEST_F(CanvasGestures, TheZoomControlStepsByItsButtonsAndZoomsAsItIsDragged) {
    ZoomControl& zoom = *canvas->zoomControl();
    ASSERT_TRUE(zoom.isVisible()) << "shown once the engine holds a built figure";
    EXPECT_EQ(zoom.accessibleName(), "Zoom");
    // QRect::right() is one less than the left edge plus the width, hence the + 1.
    EXPECT_EQ(zoom.geometry().right() + 1, canvas->width() - 8) << "8 points in from the trailing edge";
    // A press and a release at one spot, in the control's own coordinates and sent straight to the
    // control.
    const auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, zoom.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, zoom.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&zoom, &press);
        QApplication::sendEvent(&zoom, &release);
    };
    float distance = camera().distance;
    click({15, 15});
    // The upper button brings the camera to 0.8 of its distance and the lower one to 1.25; as 0.8
    // × 1.25 = 1, the two undo each other.
    EXPECT_NEAR(camera().distance, distance * 0.8f, 1e-3f);
    distance = camera().distance;
    click({15, 45});
    EXPECT_NEAR(camera().distance, distance * 1.25f, 1e-3f);
    distance = camera().distance;
    click({15, 30}); // the divider
    EXPECT_EQ(camera().distance, distance);
    // The divider changed nothing, so the burst's single line names the distance after the second
    // click.
    scheduler->advance(0.25);
    EXPECT_EQ(script().back(), "zoom the view to " + CameraGestures::coordinate(distance) + " angstroms");

    // Dragging up by 100 points zooms in by 1 / 1.25 at that change; a press that travels is no click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(15, 45), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // From y = 45 to y = -55 is 100 points up. The move ends outside the control, and a drag
    // already under way still counts there.
    QMouseEvent up(QEvent::MouseMove, QPointF(15, -55), QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(15, 45), QPointF(), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&zoom, &press);
    QApplication::sendEvent(&zoom, &up);
    QApplication::sendEvent(&zoom, &release);
    // The release came back to the lower button, where the press began. Had it counted as a click,
    // its 1.25 would have undone the drag and the distance would be back at the start.
    EXPECT_NEAR(camera().distance, distance / 1.25f, 1e-3f);
    EXPECT_EQ(ZoomControl::help(ZoomControl::Button::zoomIn),
              std::string("Zoom in. Dragging this control zooms continuously."));
}

TEST_F(CanvasGestures, ARestingPointerNamesTheResidueUnderItAfterAPause) {
    CanvasEngine& engine = *CanvasEngine::shared();
    const auto centroid = engine.renderer().liveAtomCentroid();
    ASSERT_TRUE(centroid && centroid->count > 0);
    // Turns the canvas's points into the renderer's pixels: the backing scale times the engine's
    // own resolution scale.
    const double scale = canvas->devicePixelRatioF() * engine.host().resolutionScale();
    // The figure's middle may fall in a gap of the cartoon: the nearest point
    // on a whole pixel of the grid of points that shows an atom.
    std::optional<QPointF> onFigure;
    // Starts beyond any distance on the canvas, so the first point that hits an atom is taken.
    double nearest = 1e9;
    for (int y = 0; y < canvas->height(); ++y)
        for (int x = 0; x < canvas->width(); ++x) {
            const double away = std::hypot(x * scale - centroid->x, y * scale - centroid->y);
            // Points no nearer than the best so far, or more than 40 points from the middle, are
            // dropped before the pick, so atoms are looked up just where the answer could improve.
            if (away >= nearest || away > 40 * scale) continue;
            if (engine.renderer().pickLive(int(std::lround(x * scale)), int(std::lround(y * scale)), 0))
                onFigure = QPointF(x, y), nearest = away;
        }
    ASSERT_TRUE(onFigure) << "no atom drawn near the figure's middle";
    const std::int64_t rests = InteractionTest::pointerRests;
    // No button is held, so this is a hover and not part of a drag.
    mouse(QEvent::MouseMove, *onFigure, Qt::NoButton, Qt::NoButton);
    // 0.1 s is too short to count as a rest; the 0.05 s that follow make 0.15 s, and the rest is
    // counted once.
    scheduler->advance(0.1);
    EXPECT_EQ(InteractionTest::pointerRests, rests);
    scheduler->advance(0.05);
    EXPECT_EQ(InteractionTest::pointerRests, rests + 1);
    ASSERT_TRUE(InteractionTest::pointerLastPixel);
    // Rounded in the same way as in the search, so the pixel compared is the one that was picked.
    EXPECT_EQ(InteractionTest::pointerLastPixel->first, int(std::lround(onFigure->x() * scale)));
    EXPECT_EQ(InteractionTest::pointerWhyNot, std::nullopt);
    ASSERT_TRUE(shell->sequence.pointed());
    EXPECT_TRUE(shell->sequence.pointed()->label.ends_with(" of chain A")) << shell->sequence.pointed()->label;
    EXPECT_TRUE(InteractionTest::haloPreview && InteractionTest::haloPreview->starts_with("residue "));

    // Leaving must undo all that the rest set up: the pointed residue, the halo preview and the
    // empty reason for not pointing.
    QEvent leave(QEvent::Leave);
    send(leave);
    EXPECT_EQ(InteractionTest::pointerWhyNot, "the pointer left the canvas");
    EXPECT_FALSE(shell->sequence.pointed());
    EXPECT_EQ(InteractionTest::haloPreview, std::nullopt);
}

TEST_F(CanvasGestures, ADropOpensTheFirstFileOnly) {
    std::vector<std::filesystem::path> opened;
    const std::int64_t watching = shell->requests.observe([&](const FileRequests::Change& change) {
        // Other fields are ignored, and so is a change that leaves toOpen empty.
        if (change.field == FileRequests::Field::toOpen)
            if (const auto path = shell->requests.toOpen.get()) opened.push_back(*path);
    });
    // Sends the enter before the drop, as a real drag does, and returns whether each was accepted.
    // The data lives on the stack, which is enough because both events are handled before the
    // lambda returns.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        send(enter);
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        send(dropped);
        return std::pair{enter.isAccepted(), dropped.isAccepted()};
    };
    // Both files are accepted as one drop, but the final check finds just the first among the
    // requests.
    EXPECT_EQ(drop({QUrl::fromLocalFile("/data/a.cif"), QUrl::fromLocalFile("/data/b.cif")}), std::pair(true, true));
    EXPECT_EQ(drop({}), std::pair(false, false)) << "a drop of nothing is refused";
    EXPECT_EQ(drop({QUrl("https://example.org/c.cif")}), std::pair(true, true)) << "taken, and nothing opens";
    shell->requests.toOpen = std::nullopt;
    // The observer holds a reference to `opened`, so it has to be removed before this test
    // returns.
    shell->requests.stopObserving(watching);
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/data/a.cif"}));
}

TEST_F(CanvasGestures, TheTitleRowGivesWayToTheHelpPageWhichSendsTheChosenSentence) {
    ASSERT_TRUE(canvas->titleRow()->isVisible()) << "a loaded structure has the title row";
    // The page does not exist until help is first asked for.
    EXPECT_EQ(canvas->helpPage(), nullptr);
    ASSERT_TRUE(InteractionTest::resetLinkFrame);
    EXPECT_GT(InteractionTest::resetLinkFrame->width, 0);

    canvas->titleRow()->helpLink()->click();
    ASSERT_TRUE(shell->requests.showingHelp.get());
    ASSERT_NE(canvas->helpPage(), nullptr);
    EXPECT_TRUE(canvas->helpPage()->isVisible());
    EXPECT_FALSE(canvas->titleRow()->isVisible());
    ASSERT_FALSE(canvas->helpPage()->examples().empty());
    QPushButton* example = canvas->helpPage()->examples().front();
    // Read before the click, which closes the page the button stands on.
    const std::string sentence = example->text().toStdString();
    const std::size_t cards = shell->cards.size();
    example->click();
    EXPECT_FALSE(shell->requests.showingHelp.get());
    EXPECT_FALSE(canvas->helpPage()->isVisible());
    EXPECT_TRUE(canvas->titleRow()->isVisible());
    EXPECT_GT(shell->cards.size(), cards) << "the chosen sentence went to the session: " << sentence;

    // The about card comes first; the help page's close only clears the flag.
    shell->requests.showingHelp = true;
    // Both flags are now set and the about card wins. The help flag stays set underneath, so the
    // page comes back as soon as the about flag is cleared.
    shell->requests.showingAbout = true;
    EXPECT_FALSE(canvas->helpPage()->isVisible());
    EXPECT_FALSE(canvas->titleRow()->isVisible());
    shell->requests.showingAbout = false;
    EXPECT_TRUE(canvas->helpPage()->isVisible());
    canvas->helpPage()->closeButton()->click();
    EXPECT_FALSE(shell->requests.showingHelp.get());

    // Reset clears the session, and with no structure the row goes.
    canvas->titleRow()->resetLink()->click();
    EXPECT_FALSE(shell->shown.structure());
    EXPECT_FALSE(canvas->titleRow()->isVisible());
}

TEST_F(CanvasGestures, TheFirstAppearanceBuildsTheFigureUnlessAStressRunReplacesIt) {
    // The fixture's canvas has already appeared, so it is dropped and fresh ones are made whose
    // appearance can be watched.
    canvas.reset();
    // A copy to put back later, because the launch arguments are shared by the whole process.
    const std::vector<std::string> given = LaunchArguments::current();
    std::vector<int> ends;
    // Records the exit status instead of ending the process. The lambda refers to the local
    // `ends`, so it must be cleared before the test returns.
    InteractionTest::endProcess = [&](int status) { ends.push_back(status); };
    // Set before the driver and the canvas are made, so that both start under these arguments.
    LaunchArguments::set({"--stress", "100", "--interactiontest"});
    const auto harness = InteractionDriver::launched(LaunchArguments::current());
    const std::int64_t builds = FrameCounter::sceneBuilds;
    auto stressed = std::make_unique<CanvasSurface>(*shell);
    stressed->resize(200, 150);
    stressed->show();
    stressed->tick();
    EXPECT_EQ(FrameCounter::sceneBuilds, builds) << "the structure is not shown at appearance";

    // The interaction checks look for a visible window 2.5 s after the appearance.
    stressed->hide();
    // Capturing starts before the clock moves, because the message is printed from inside
    // advance().
    testing::internal::CaptureStdout();
    scheduler->advance(2.4);
    EXPECT_TRUE(ends.empty());
    scheduler->advance(0.1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FAIL no visible window to test\n");
    EXPECT_EQ(ends, (std::vector<int>{1}));
    // The given arguments come back before the next canvas, which has to appear without a stress
    // run.
    LaunchArguments::set(given);
    InteractionTest::endProcess = nullptr;
    stressed.reset();

    auto plain = std::make_unique<CanvasSurface>(*shell);
    plain->resize(200, 150);
    plain->show();
    // No tick was needed, as show() alone builds the figure. The count is still taken from before
    // the stressed canvas, so that one is shown to have built none.
    EXPECT_EQ(FrameCounter::sceneBuilds, builds + 1) << "built at once when the canvas comes into view";
}

// A file named so that its load line would break is refused by name, not run.
TEST(ShellWindowOpening, AFileWhoseNameHoldsAQuoteIsRefusedNotLoaded) {
    ShellWindow window;
    // Setting the request is enough, as the window acts on it at once. A quote in the name would
    // end the quoted path of the load line too early.
    window.shell().requests.toOpen = std::filesystem::path("/data/odd\" name.cif");
    // A refused request is emptied all the same, so it does not stay pending.
    EXPECT_FALSE(window.shell().requests.toOpen.get());
    ASSERT_FALSE(window.shell().cards.empty());
    EXPECT_NE(window.shell().cards.back().body.text().find("cannot be opened by name"), std::string::npos)
        << window.shell().cards.back().body.text();
    EXPECT_TRUE(window.shell().scene.scene().script.empty());
}

TEST_F(CanvasGestures, WhatTheCanvasHandsBackGoesThroughTheCallbacksItWasGiven) {
    std::vector<std::string> sentences;
    std::int64_t colourPushes = 0;
    // Starts from the session's usual callbacks and replaces two, leaving the others as they were.
    CanvasCallbacks calls = CanvasCallbacks::of(*shell, nullptr);
    calls.onCameraSentence = [&](const Statement& statement) {
        sentences.push_back(statement.render(ScriptLocale::enGB));
    };
    calls.onRibbonColours = [&](std::vector<std::uint8_t>) { ++colourPushes; };
    canvas->setCallbacks(calls);
    const std::vector<std::string> before = script();
    drag(centre(), {120, 0});
    // One drag hands over one sentence: 120 points, and so 30 degrees.
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_TRUE(sentences[0].starts_with("turn the view 30 degrees about ")) << sentences[0];
    EXPECT_EQ(script(), before) << "the callback given, not the canvas, writes the script";
    shell->submit("colour the protein by chain");
    canvas->tick();
    // The drag before it pushed no colours, so the one push comes from the rebuild after the
    // colour statement.
    EXPECT_EQ(colourPushes, 1) << "a rebuilt figure hands its ribbon colours on";
}

} // namespace
} // namespace quib
