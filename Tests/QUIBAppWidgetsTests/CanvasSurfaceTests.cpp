#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"
#include "QUIBApp/Widgets/ShellWindow.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {
namespace {

// The canvas's first drawn picture: the tick never waits for a frame's
// read-back, so once the GPU has finished the first frame the next tick shows it.
const QImage* firstPicture(CanvasSurface& canvas) {
    canvas.tick();
    glFinish();
    canvas.tick();
    return canvas.picture() ? &*canvas.picture() : nullptr;
}

// The window shown with crambin's cartoon, without shadows.
void showCrambinCartoon(ShellWindow& window) {
    window.resize(900, 640);
    window.show();
    const std::filesystem::path crambin = std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif";
    window.shell().submit("load \"" + crambin.string() + "\"");
    window.shell().awaitFetches(10);
    window.shell().submit("show the protein as cartoon without shadows");
}

// The window's canvas draws the figure through the process's engine and
// turns a drag into a turn sentence in the script.
TEST(CanvasSurfaceTests, TheCanvasShowsTheFigureAndADragWritesATurn) {
    if (!CanvasEngine::shared()) GTEST_SKIP() << "no GL device";
    ShellWindow window;
    showCrambinCartoon(window);
    CanvasSurface& canvas = *window.canvas();
    ASSERT_TRUE(canvas.isVisible());
    const QImage* shown = firstPicture(canvas);
    ASSERT_TRUE(shown);
    const QImage& picture = *shown;
    const QRgb ground = picture.pixel(0, 0);
    int figure = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) figure += picture.pixel(x, y) != ground;
    EXPECT_GT(figure, 50) << "the cartoon is drawn over the ground";

    // A frame with nothing new builds nothing; another map, even of the same grid, rebuilds.
    const std::filesystem::path density = std::filesystem::path(QUIB_TEST_FIXTURES) / "maps" / "3pqr.ccp4";
    const auto openDensity = [&] {
        window.shell().map.open(MapFile::read(density, MapKind::twoFoFc, 24, 0).map, density, 0);
    };
    const std::int64_t builds = FrameCounter::sceneBuilds;
    canvas.tick();
    EXPECT_EQ(FrameCounter::sceneBuilds, builds);
    openDensity();
    canvas.tick();
    EXPECT_EQ(FrameCounter::sceneBuilds, builds + 1);
    openDensity();
    canvas.tick();
    EXPECT_EQ(FrameCounter::sceneBuilds, builds + 2);

    const QPointF from(canvas.width() / 2.0, canvas.height() / 2.0), to = from + QPointF(120, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, canvas.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, canvas.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, canvas.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
    QApplication::sendEvent(&canvas, &move);
    QApplication::sendEvent(&canvas, &release);
    const std::vector<std::string>& script = window.shell().scene.scene().script;
    ASSERT_FALSE(script.empty());
    // A quarter degree a point about the screen's vertical, in the structure's own frame.
    EXPECT_TRUE(script.back().starts_with("turn the view 30 degrees about ")) << script.back();
}

// A click on the drawn figure selects and looks at the residue under it, the
// window's summary names it, and a click on the ground selects nothing.
TEST(CanvasSurfaceTests, AClickSelectsTheResidueUnderItAndTheGroundSelectsNothing) {
    if (!CanvasEngine::shared()) GTEST_SKIP() << "no GL device";
    ShellWindow window;
    showCrambinCartoon(window);
    CanvasSurface& canvas = *window.canvas();
    const QImage* shown = firstPicture(canvas);
    ASSERT_TRUE(shown);
    const QImage& picture = *shown;
    const QRgb ground = picture.pixel(0, 0);
    double sumX = 0, sumY = 0, drawn = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            if (picture.pixel(x, y) != ground) {
                sumX += x;
                sumY += y;
                drawn += 1;
            }
    ASSERT_GT(drawn, 50) << "the figure is drawn over the ground";
    // The drawn pixel nearest the figure's centroid, in the canvas's points.
    const double scale = picture.devicePixelRatio(), cx = sumX / drawn, cy = sumY / drawn;
    QPointF middle;
    double nearest = -1;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            if (const double d = std::hypot(x - cx, y - cy);
                picture.pixel(x, y) != ground && (nearest < 0 || d < nearest)) {
                nearest = d;
                middle = QPointF(x / scale, y / scale);
            }
    const auto click = [&canvas](QPointF at, Qt::KeyboardModifiers modifiers) {
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QMouseEvent release(QEvent::MouseButtonRelease, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QApplication::sendEvent(&canvas, &press);
        QApplication::sendEvent(&canvas, &release);
    };
    click(middle, Qt::NoModifier);
    const SceneState& scene = window.shell().scene.scene();
    ASSERT_TRUE(scene.selected) << (scene.script.empty() ? "" : scene.script.back());
    EXPECT_TRUE(scene.selected->starts_with("residue ")) << *scene.selected;
    EXPECT_TRUE(scene.script.back().starts_with("look at residue ")) << scene.script.back();
    canvas.tick();
    ASSERT_TRUE(window.shell().panels.selectionName);
    EXPECT_TRUE(window.shell().panels.selectionName->starts_with("Residue ")) << *window.shell().panels.selectionName;
    EXPECT_TRUE(window.shell().panels.selectionDetail && window.shell().panels.selectionDetail->ends_with(" atoms"));

    click(QPointF(4, canvas.height() - 4.0), Qt::NoModifier);
    EXPECT_FALSE(window.shell().scene.scene().selected);
}

// View ▸ Colour Vision reaches the canvas: the figure is drawn as the
// deficiency sees it, and Normal gives its colours back. Pixels that moved
// by more than a sixth of the range count, so the anti-aliasing of edges,
// which goes on refining between frames, does not.
TEST(CanvasSurfaceTests, TheColourVisionOfTheMenuIsSimulatedOverTheFigure) {
    if (!CanvasEngine::shared()) GTEST_SKIP() << "no GL device";
    ShellWindow window;
    showCrambinCartoon(window);
    CanvasSurface& canvas = *window.canvas();
    const QImage* shown = firstPicture(canvas);
    ASSERT_TRUE(shown);
    const QImage normal = shown->copy();
    const auto differing = [&normal](const QImage& picture) {
        int count = 0;
        for (int y = 0; y < normal.height(); y += 2)
            for (int x = 0; x < normal.width(); x += 2) {
                const QRgb a = picture.pixel(x, y), b = normal.pixel(x, y);
                count += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b))}) > 42;
            }
        return count;
    };
    window.shell().requests.colourVision = ColourVision::protanopia;
    shown = firstPicture(canvas);
    ASSERT_TRUE(shown);
    const int simulated = differing(*shown);
    EXPECT_GT(simulated, 200) << "the rainbow cartoon as protanopia sees it";
    window.shell().requests.colourVision = std::nullopt;
    shown = firstPicture(canvas);
    ASSERT_TRUE(shown);
    EXPECT_LT(differing(*shown), simulated / 5);
}

// A newly opened structure fills the part of the canvas no panel covers, at
// the window's own size: framed against a host that had not yet learnt the
// canvas's size, it filled a quarter of it.
TEST(CanvasSurfaceTests, AnOpenedStructureFillsTheUncoveredCanvas) {
    if (!CanvasEngine::shared()) GTEST_SKIP() << "no GL device";
    for (const char* entry : {"1ubq", "4hhb"}) {
        SCOPED_TRACE(entry);
        ShellWindow window;
        window.show();
        const std::filesystem::path file =
            std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / (std::string(entry) + ".cif");
        window.shell().submit("load \"" + file.string() + "\"");
        window.shell().awaitFetches(10);
        window.shell().submit("show the protein as cartoon without shadows");
        // The panels take their places, and the camera its refit to them, before the frame.
        QApplication::processEvents();
        CanvasSurface& canvas = *window.canvas();
        const QImage* shown = firstPicture(canvas);
        ASSERT_TRUE(shown);
        const QImage& picture = *shown;
        const QRgb ground = picture.pixel(0, 0);
        int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != ground) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "nothing is drawn";
        const double scale = picture.devicePixelRatio();
        const double visibleWidth = canvas.width() - ChromeInsets::trailing;
        const double visibleHeight = canvas.height() - ChromeInsets::bottom;
        const double across = (right - left + 1) / scale / visibleWidth;
        const double down = (bottom - top + 1) / scale / visibleHeight;
        // The whole structure, waters too, is framed as a sphere any turn keeps
        // in view, in perspective: about three fifths of the uncovered height.
        EXPECT_GT(std::max(across, down), 0.45) << across << " x " << down;
        EXPECT_LT(down, 1.0);
        EXPECT_LT(across, 1.0);
        // Within the edge's anti-aliasing.
        EXPECT_LE(bottom / scale, visibleHeight + 2) << "the figure runs under the bottom panels";
    }
}

// The harness's export, asked for before the canvas has a size, waits for
// the first sized frame: it was refused as having no picture to take its shape from.
TEST(CanvasSurfaceTests, AHarnessExportAskedOfAnUnsizedCanvasIsWrittenOnceItHasASize) {
    if (!CanvasEngine::shared()) GTEST_SKIP() << "no GL device";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quib-canvas-export-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = folder / "figure.png";
    ShellWindow window;
    showCrambinCartoon(window);
    // Named after the window's start, whose own checks would take it up.
    LaunchArguments::set({"--exportto", out.string()});
    CanvasSurface& canvas = *window.canvas();
    const QSize laidOut = canvas.size();
    canvas.resize(0, 0);
    // A host no frame has sized yet (a backing scale of 0 gives it no pixels).
    CanvasEngine::shared()->host().resize(0, 0, 0);
    ASSERT_EQ(CanvasEngine::shared()->host().drawableSize(), LayerHost::Size{});
    window.shell().requests.exportRequested = true;
    EXPECT_TRUE(window.shell().requests.exportRequested.get()) << "the request waits";
    EXPECT_FALSE(std::filesystem::exists(out));
    canvas.resize(laidOut);
    canvas.tick();
    EXPECT_FALSE(window.shell().requests.exportRequested.get());
    EXPECT_GT(std::filesystem::exists(out) ? std::filesystem::file_size(out) : 0, 0u);
    LaunchArguments::set({});
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace quib
