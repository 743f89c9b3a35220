#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QUIBApp/Core/CanvasEngine.hpp"
#include "QUIBApp/Core/FileRequests.hpp"
#include "QUIBApp/Core/FrameCounter.hpp"
#include "QUIBApp/Core/InteractionTest.hpp"
#include "QUIBApp/Core/MainActor.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

namespace quib {
namespace {

using Engine = CanvasWorkspace::Engine;

Structure crambin() {
    static const Structure s = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif");
    return s;
}

SceneState sceneOf(const std::vector<std::string>& lines) {
    JournalledScene scene;
    for (const std::string& line : lines) scene.apply(Canon::parse(line));
    return scene.scene();
}

struct CanvasEngineTest : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    std::unique_ptr<Engine> engine;
    void SetUp() override {
        MainActor::use(clock, scheduler);
        engine = Engine::make();
        if (!engine) GTEST_SKIP() << "no GL device";
    }
};

TEST(CanvasEngineLines, TheFigureLinesLeaveOutOnlyTheTrailingCameraMoves) {
    struct Case {
        std::vector<std::string> script, figure;
    };
    const std::vector<Case> cases{
        {{"show the protein as cartoon", "turn the view 30 degrees about y", "zoom the view to 40 angstroms"},
         {"show the protein as cartoon"}},
        {{"turn the view 30 degrees about y", "colour the protein red"},
         {"turn the view 30 degrees about y", "colour the protein red"}},
        {{"zoom the view to 40 angstroms", "not a sentence at all"},
         {"zoom the view to 40 angstroms", "not a sentence at all"}},
        {{"turn the view 30 degrees about y"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Engine::figureLines(c.script), c.figure) << c.script.back();
}

TEST_F(CanvasEngineTest, ACameraSentenceAtTheEndIsNoFigureChangeAndOneRevisionGetsOneAnswer) {
    SceneState scene = sceneOf({"show the protein as cartoon"});
    EXPECT_TRUE(engine->figureChanged(scene));
    EXPECT_TRUE(engine->figureChanged(scene)) << "the same revision gets the same answer";
    JournalledScene journalled;
    journalled.apply(Canon::parse("show the protein as cartoon"));
    journalled.replaceTrailingCamera(Canon::parse("turn the view 20 degrees about y"));
    EXPECT_FALSE(engine->figureChanged(journalled.scene()));
    journalled.apply(Canon::parse("colour the protein red"));
    EXPECT_TRUE(engine->figureChanged(journalled.scene()));
}

TEST_F(CanvasEngineTest, ABuildFramesOnNewLoadsKeepsTheOutlineAndAFailedOneKeepsTheFigure) {
    const Structure structure = crambin();
    const std::int64_t builds = FrameCounter::sceneBuilds;
    engine->apply(sceneOf({"load 1crn", "show the protein as spheres"}), structure);
    ASSERT_TRUE(engine->scene());
    EXPECT_EQ(FrameCounter::sceneBuilds, builds + 1);
    EXPECT_EQ(Engine::current(), engine.get());
    EXPECT_FALSE(engine->notices.empty());
    const Camera framed = engine->camera();

    // A style change is not framed anew; the outline survives the same atom count.
    engine->camera().distance = 123;
    engine->geometry()->writeSelectedIndices(std::vector<std::int64_t>{3, 4});
    engine->apply(sceneOf({"load 1crn", "show the protein as sticks"}), structure);
    EXPECT_EQ(engine->camera().distance, 123.0f);
    EXPECT_EQ(engine->geometry()->selectedAtomIndices(), (std::vector<std::int64_t>{3, 4}));

    // A script that states a view is never reframed, even for a new load.
    engine->apply(sceneOf({"load 1crn", "load 1crn as second", "zoom the view to 60 angstroms"}), structure);
    EXPECT_EQ(engine->camera().distance, 123.0f);
    engine->apply(sceneOf({"load 1crn", "load 1crn as second"}), structure);
    EXPECT_EQ(engine->camera().distance, framed.distance);

    // A build that fails leaves the figure on screen and says so.
    const auto* before = engine->scene()->geometry.get();
    engine->apply(sceneOf({"show the protein as cartoon"}), Structure{});
    ASSERT_TRUE(engine->scene());
    EXPECT_EQ(engine->scene()->geometry.get(), before);
    ASSERT_FALSE(engine->notices.empty());
    EXPECT_TRUE(engine->notices.back().starts_with("figure    not rebuilt: ")) << engine->notices.back();
}

TEST_F(CanvasEngineTest, AHoveredKeyOutlinesItsAtomsAndLeavingReturnsToTheSelection) {
    const Structure structure = crambin();
    SceneState scene = sceneOf({"show the protein as spheres", "select residue 3"});
    engine->apply(scene, structure);
    engine->previewHover(std::string("residue 10"));
    EXPECT_EQ(InteractionTest::haloPreview, std::optional<std::string>("residue 10"));
    const std::int64_t residue10 = InteractionTest::haloAtoms;
    EXPECT_GT(residue10, 0);
    EXPECT_EQ(std::int64_t(engine->geometry()->selectedAtomIndices().size()), residue10);
    engine->previewHover(std::nullopt);
    if (scene.selected) EXPECT_GT(InteractionTest::haloAtoms, 0);
    engine->previewHover(std::string("residue 9999"));
    EXPECT_EQ(InteractionTest::haloAtoms, 0);
    EXPECT_TRUE(engine->geometry()->selectedAtomIndices().empty());
}

TEST_F(CanvasEngineTest, TheVisibleFrameIsThePartThePanelsLeaveFree) {
    engine->host().resize(800, 600, 1);
    struct Case {
        double trailing, bottom;
        float aspect, padding;
    };
    const std::vector<Case> cases{{0, 0, 800.0f / 600.0f, 0.06f},
                                  {400, 0, 400.0f / 600.0f, 0.06f},
                                  {700, 0, 200.0f / 600.0f, 0.06f}, // never below a quarter
                                  {0, 300, 800.0f / 300.0f, 1.12f}};
    for (const Case& c : cases) {
        engine->chromeTrailing = c.trailing;
        engine->chromeBottom = c.bottom;
        const CameraHost::VisibleFrame frame = engine->visibleFrame();
        EXPECT_NEAR(frame.aspect, c.aspect, 1e-5) << c.trailing << " " << c.bottom;
        EXPECT_NEAR(frame.padding, c.padding, 1e-5) << c.trailing << " " << c.bottom;
    }

    auto bus = FileRequests::make({}, nullptr);
    const std::int64_t changed = FileRequests::shared().chromeInsetsChanged.get();
    engine->chromeTrailing = 0;
    engine->chromeBottom = 0;
    ChromeInsets::trailing = 200;
    ChromeInsets::bottom = 150;
    ChromeInsets::apply(*engine);
    EXPECT_EQ(engine->camera().viewportShift, (Vec2{-0.25f, 0.25f}));
    EXPECT_EQ(FileRequests::shared().chromeInsetsChanged.get(), changed + 1);
    ChromeInsets::apply(*engine);
    EXPECT_EQ(FileRequests::shared().chromeInsetsChanged.get(), changed + 1);
    ChromeInsets::trailing = ChromeInsets::bottom = 0;
}

TEST_F(CanvasEngineTest, ShowTurnsHomeReorientRespectsATurnAndForgetStartsOver) {
    const Structure structure = crambin();
    engine->show(structure);
    ASSERT_TRUE(engine->home());
    EXPECT_EQ(engine->geometry()->atomCount(), structure.atomCount());
    EXPECT_EQ(engine->camera().orientation, *engine->home());

    // Turned by the user: reorient leaves the view alone.
    engine->camera().turn(15, Vec3{0, 1, 0});
    const Quat turned = engine->camera().orientation;
    engine->reorient(structure);
    EXPECT_EQ(engine->camera().orientation, turned);

    engine->forget();
    EXPECT_FALSE(engine->home());
    EXPECT_FALSE(engine->scene());
    EXPECT_EQ(engine->geometry()->atomCount(), 0);
    EXPECT_EQ(engine->camera(), Engine::defaultCamera());
}

} // namespace
} // namespace quib

namespace quib {
namespace {

TEST(CanvasFrameRules, TheTracedBatchGrowsAsTheViewRests) {
    struct Case {
        int limit;
        double seconds, cost;
        int batch;
    };
    const std::vector<Case> cases{{8, 0.1, 0, 1},  {8, 1.0, 0, 2},  {8, 2.5, 0, 8},  {1, 1.0, 0, 1},   {8, 1.0, 40, 1},
                                  {8, 3.0, 40, 1}, {8, 3.0, 10, 6}, {8, 1.0, 10, 2}, {8, 3.0, 0.05, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(Engine::traceBatch(c.limit, c.seconds, c.cost), c.batch) << c.seconds << " s at " << c.cost << " ms";
}

TEST(CanvasFrameRules, TheGroundIsTheStatedOneElseTheThemesOrTheFiguresBackground) {
    const Structure structure = crambin();
    Engine::FrameInputs inputs;
    inputs.viewportGround = Colour{0.2f, 0.3f, 0.4f, 1};
    EXPECT_EQ(Engine::groundOf(inputs), inputs.viewportGround) << "no structure";
    inputs.structure = &structure;
    inputs.appearance.background = "white";
    EXPECT_EQ(Engine::groundOf(inputs), OKLab::resolve(1, 0, 0));
    inputs.appearance.background = "black";
    EXPECT_EQ(Engine::groundOf(inputs), OKLab::resolve(0.05f, 0, 0));
    inputs.darkAppearance = true;
    EXPECT_EQ(Engine::groundOf(inputs), inputs.viewportGround);
    Engine::stated = Colour{1, 0, 0, 1};
    EXPECT_EQ(Engine::groundOf(inputs), (Colour{1, 0, 0, 1}));
    Engine::stated.reset();
}

// Frames of a small drawable: rastered until a traced batch for the view has
// come back from the producer's thread, which the tick never waits for.
TEST_F(CanvasEngineTest, ShadowedFiguresShowTracedBatchesOnceTheyArriveAndRasterUntilThen) {
    const Structure structure = crambin();
    FrameCounter& counter = FrameCounter::shared();
    Drawable drawable(engine->renderer().device() ? *engine->renderer().device() : *GLDevice::shared(), 96, 72);
    const SceneState plain = sceneOf({"show the protein as cartoon"});
    engine->host().resize(96, 72, 1);
    engine->apply(plain, structure);
    Engine::FrameInputs inputs;
    inputs.structure = &structure;
    inputs.scene = &plain;
    const std::int64_t raster = counter.rasterFrames, traced = counter.tracedFrames;
    engine->drawFrame(drawable, inputs);
    EXPECT_EQ(counter.rasterFrames, raster + 1);
    EXPECT_FALSE(counter.wantsTracing);
    const auto ground = readDrawableBGRA(drawable.texture());
    ASSERT_TRUE(ground);
    EXPECT_NE(std::count(ground->begin(), ground->end(), std::uint8_t(255)), std::ptrdiff_t(ground->size()))
        << "the cartoon is drawn over the white ground";

    const SceneState shadowed = sceneOf({"show the protein as cartoon with shadows"});
    engine->apply(shadowed, structure);
    inputs.scene = &shadowed;
    engine->drawFrame(drawable, inputs);
    if (!counter.wantsTracing) GTEST_SKIP() << "this device traces nothing";
    EXPECT_EQ(counter.rasterFrames, raster + 2) << "no batch back yet: a raster frame";
    for (int k = 0; k < 50 && counter.tracedFrames == traced; ++k) {
        scheduler->waitForPosted(5);
        scheduler->runReady();
        engine->drawFrame(drawable, inputs);
    }
    EXPECT_GT(counter.tracedFrames, traced);
    EXPECT_GT(engine->tracedSamples(), 0);

    // A turn starts the view's refinement again.
    engine->camera().turn(20, Vec3{0, 1, 0});
    engine->drawFrame(drawable, inputs);
    EXPECT_EQ(engine->tracedSamples(), 0);
}

} // namespace
} // namespace quib
