/*
 * Runs the canvas engine on real structures and small drawables and checks its scenes, camera,
 * pixels and counters. A script becomes a scene state, apply builds geometry from it, and
 * drawFrame draws that geometry with the inputs of the tick, whose pointers must stay valid
 * meanwhile. Traced batches come back through the scheduler, so tests that want them alternate
 * between waiting, running posted work and drawing again. Frame counters, panel insets and the GPU
 * time sink are static or shared: tests compare against values read beforehand, or put the old
 * value back. Tests that need an engine skip where no graphics device exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Harness/HarnessReports.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/GL/SyntheticAssembly.hpp"
#include "QUIBRender/Scene/MaterialTable.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"
#include "ShellFixture.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

namespace quib {
namespace {


Structure crambin() {
    // The file is read and parsed once per run; each caller gets its own copy and may keep it as
    // long as it likes.
    static const Structure s = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif");
    return s;
}

// Replays the lines through a journal, so pronouns and trailing camera runs are resolved as they
// are for a script typed line by line.
SceneState sceneOf(const std::vector<std::string>& lines) {
    JournalledScene scene;
    for (const std::string& line : lines) scene.apply(Canon::parse(line));
    return scene.scene();
}

// Base fixture for the tests that draw. The engine is declared last and so is destroyed first,
// while the fixture still holds the clock and scheduler.
struct CanvasEngineTest : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    std::unique_ptr<CanvasEngine> engine;
    void SetUp() override {
        MainActor::use(clock, scheduler);
        engine = CanvasEngine::make();
        // A skip here also keeps the test body from running, so the bodies may use the engine
        // without a null check. It does not stop a derived SetUp, which has to look for itself.
        if (!engine) GTEST_SKIP() << "no GL device";
    }
};

TEST(CanvasEngineLines, TheFigureLinesLeaveOutOnlyTheTrailingCameraMoves) {
    struct Case {
        std::vector<std::string> script, figure;
    };
    // A camera line counts as trailing when no other kind of line follows it. In the second case
    // the turn stays because a colour line comes after it; that line also comes back in its
    // canonical wording, with "in". A script of camera lines alone leaves an empty figure.
    const std::vector<Case> cases{
        {{"show the protein as cartoon", "turn the view 30 degrees about y", "zoom the view to 40 angstroms"},
         {"show the protein as cartoon"}},
        {{"turn the view 30 degrees about y", "colour the protein red"},
         {"turn the view 30 degrees about y", "colour the protein in red"}},
        {{"zoom the view to 40 angstroms", "show the water"}, {"zoom the view to 40 angstroms", "show the water"}},
        {{"turn the view 30 degrees about y"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CanvasEngine::figureLines(sceneOf(c.script)), c.figure) << c.script.back();
}

TEST_F(CanvasEngineTest, ACameraSentenceAtTheEndIsNoFigureChangeAndOneRevisionGetsOneAnswer) {
    SceneState scene = sceneOf({"show the protein as cartoon"});
    EXPECT_TRUE(engine->figureChanged(scene));
    // The first call has already taken note of this figure. Were the answer not kept per revision,
    // a second caller in the same tick would be told that nothing changed.
    EXPECT_TRUE(engine->figureChanged(scene)) << "the same revision gets the same answer";
    JournalledScene journalled;
    journalled.apply(Canon::parse("show the protein as cartoon"));
    // The journal is kept here, rather than built through sceneOf, because this call edits it. The
    // scene has a new revision, but its figure lines are the same as before.
    journalled.replaceTrailingCamera(Canon::parse("turn the view 20 degrees about y"));
    EXPECT_FALSE(engine->figureChanged(journalled.scene()));
    // The turn now stands before a figure line, so it joins the figure lines together with the new
    // colour.
    journalled.apply(Canon::parse("colour the protein red"));
    EXPECT_TRUE(engine->figureChanged(journalled.scene()));
}

TEST_F(CanvasEngineTest, ABuildFramesOnNewLoadsKeepsTheOutlineAndAFailedOneKeepsTheFigure) {
    const Structure structure = crambin();
    const std::int64_t builds = FrameCounter::sceneBuilds;
    engine->apply(sceneOf({"load 1crn", "show the protein as spheres"}), structure);
    ASSERT_TRUE(engine->scene());
    EXPECT_EQ(FrameCounter::sceneBuilds, builds + 1);
    EXPECT_EQ(CanvasEngine::current(), engine.get());
    EXPECT_FALSE(engine->notices.empty());
    const Camera framed = engine->camera();

    // A style change is not framed anew; the outline survives the same atom count.
    engine->camera().distance = 123;
    // Marks two atoms straight in the geometry, with no selection in the script. The next build
    // makes new geometry, so finding them there shows they were carried across.
    engine->geometry()->writeSelectedIndices(std::vector<std::int64_t>{3, 4});
    engine->apply(sceneOf({"load 1crn", "show the protein as sticks"}), structure);
    EXPECT_EQ(engine->camera().distance, 123.0f);
    EXPECT_EQ(engine->geometry()->selectedAtomIndices(), (std::vector<std::int64_t>{3, 4}));

    // A script that states a view is never reframed, even for a new load.
    engine->apply(sceneOf({"load 1crn", "load 1crn as second", "zoom the view to 60 angstroms"}), structure);
    // The distance is neither fitted nor set to the 60 of the script: apply leaves the stated view
    // to whoever replays the camera lines.
    EXPECT_EQ(engine->camera().distance, 123.0f);
    // The loads are the same as in the build just before, yet this one is framed. The build that
    // held back for the stated view did not use up the framing owed to the new load.
    engine->apply(sceneOf({"load 1crn", "load 1crn as second"}), structure);
    EXPECT_EQ(engine->camera().distance, framed.distance);

    // A build that fails leaves the figure on screen and says so.
    const auto* before = engine->scene()->geometry.get();
    // An empty structure makes the build fail. The engine must keep the old scene whole, which the
    // unchanged geometry pointer shows, and add its notice after any others.
    engine->apply(sceneOf({"show the protein as cartoon"}), Structure{});
    ASSERT_TRUE(engine->scene());
    EXPECT_EQ(engine->scene()->geometry.get(), before);
    ASSERT_FALSE(engine->notices.empty());
    EXPECT_TRUE(engine->notices.back().starts_with("figure    not rebuilt: ")) << engine->notices.back();
}

TEST_F(CanvasEngineTest, AHoveredKeyOutlinesItsAtomsAndLeavingReturnsToTheSelection) {
    const InteractionTest::Recording recording;
    const Structure structure = crambin();
    SceneState scene = sceneOf({"show the protein as spheres", "select residue 3"});
    engine->apply(scene, structure);
    // The key is resolved against the structure on screen, and the outline replaces that of the
    // selected residue 3 while the hover lasts.
    engine->previewHover(std::string("residue 10"));
    EXPECT_EQ(InteractionTest::haloPreview, std::optional<std::string>("residue 10"));
    const std::int64_t residue10 = InteractionTest::haloAtoms;
    EXPECT_GT(residue10, 0);
    EXPECT_EQ(std::int64_t(engine->geometry()->selectedAtomIndices().size()), residue10);
    engine->previewHover(std::nullopt);
    if (scene.selected) {
        EXPECT_GT(InteractionTest::haloAtoms, 0);
    }
    // A key that matches no atom clears the outline. It does not fall back to the selection as the
    // end of a hover does, so a stale outline cannot pass for the hovered item.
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
    // The aspect is the free width over the free height: 800 - 400 over 600 in the second case. At
    // 700 just 100 would be left, so the width is held at a quarter of 800, which is 200. With 300
    // taken from the bottom the padding is (1 + 0.06) * 600 / 300 - 1 = 1.12.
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

    // Held to the end of the test so that the shared request bus read below stays alive.
    auto bus = FileRequests::make({}, nullptr);
    const std::int64_t changed = FileRequests::shared().chromeInsetsChanged.get();
    engine->chromeTrailing = 0;
    engine->chromeBottom = 0;
    ChromeInsets::trailing = 200;
    ChromeInsets::bottom = 150;
    ChromeInsets::apply(*engine);
    // The shift is the covered share of each side: 200 of 800 moves the view left by 0.25, and 150
    // of 600 moves it up by 0.25.
    EXPECT_EQ(engine->camera().viewportShift, (Vec2{-0.25f, 0.25f}));
    EXPECT_EQ(FileRequests::shared().chromeInsetsChanged.get(), changed + 1);
    // Applying the same insets again announces nothing, so listeners are not woken on every tick.
    ChromeInsets::apply(*engine);
    EXPECT_EQ(FileRequests::shared().chromeInsetsChanged.get(), changed + 1);
    // The insets are static and would otherwise shift the view in tests that run later.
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

    // Forgetting drops the home as well as the figure; a home kept from the old structure would
    // give the next one the wrong starting pose.
    engine->forget();
    EXPECT_FALSE(engine->home());
    EXPECT_FALSE(engine->scene());
    EXPECT_EQ(engine->geometry()->atomCount(), 0);
    EXPECT_EQ(engine->camera(), CanvasEngine::defaultCamera());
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
    // Three things bound the batch: the limit, the time at rest and the cost. With no cost known,
    // a limit of 8 gives 1, 2 and 8 samples at 0.1, 1 and 2.5 s. At 3 s a cost of 10 ms holds it
    // to 6, and 40 ms to 1. A tiny cost of 0.05 ms does not lift it over the limit.
    const std::vector<Case> cases{{8, 0.1, 0, 1},  {8, 1.0, 0, 2},  {8, 2.5, 0, 8},  {1, 1.0, 0, 1},   {8, 1.0, 40, 1},
                                  {8, 3.0, 40, 1}, {8, 3.0, 10, 6}, {8, 1.0, 10, 2}, {8, 3.0, 0.05, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(CanvasEngine::traceBatch(c.limit, c.seconds, c.cost), c.batch) << c.seconds << " s at " << c.cost << " ms";
}

// The ground a script states reaches the engine through the road's publish.
using CanvasFrameGround = testing::SessionTest<ScriptSession>;

TEST_F(CanvasFrameGround, TheGroundIsTheStatedOneElseTheThemesOrTheFiguresBackground) {
    const Structure structure = crambin();
    CanvasEngine::FrameInputs inputs;
    inputs.viewportGround = Colour{0.2f, 0.3f, 0.4f, 1};
    EXPECT_EQ(CanvasEngine::groundOf(inputs), inputs.viewportGround) << "no structure";
    inputs.structure = &structure;
    inputs.appearance.background = "white";
    EXPECT_EQ(CanvasEngine::groundOf(inputs), OKLab::resolve(1, 0, 0));
    inputs.appearance.background = "black";
    // A black background is drawn at lightness 0.05, not at 0, so a test for pure black pixels
    // would fail.
    EXPECT_EQ(CanvasEngine::groundOf(inputs), OKLab::resolve(0.05f, 0, 0));
    // In the dark theme the viewport's ground replaces the background of the figure, although the
    // appearance still says black.
    inputs.darkAppearance = true;
    EXPECT_EQ(CanvasEngine::groundOf(inputs), inputs.viewportGround);
    // A ground stated in the script comes before both the theme and the figure's background. It is
    // held statically and not in the inputs, which is why the same inputs give another answer from
    // here on.
    view->submit("colour the background in red");
    ASSERT_EQ(CanvasEngine::stated(), ColourParser::parse("red"));
    EXPECT_EQ(CanvasEngine::groundOf(inputs), ColourParser::parse("red"));
    // Undoing withdraws the stated ground, and the choice falls back to the theme's. It also
    // clears the static value for whatever runs next.
    view->undoLastStatement();
    EXPECT_FALSE(CanvasEngine::stated());
    EXPECT_EQ(CanvasEngine::groundOf(inputs), inputs.viewportGround);
}

// Frames of a small drawable: rastered until a traced batch for the view has
// come back from the producer's thread, which the tick never waits for.
TEST_F(CanvasEngineTest, ShadowedFiguresShowTracedBatchesOnceTheyArriveAndRasterUntilThen) {
    const Structure structure = crambin();
    FrameCounter& counter = FrameCounter::shared();
    // The drawable has to belong to the device the renderer draws with; the shared one serves when
    // the renderer names none.
    Drawable drawable(engine->renderer().device() ? *engine->renderer().device() : *GLDevice::shared(), 96, 72);
    const SceneState plain = sceneOf({"show the protein as cartoon"});
    // The host takes the same size as the drawable, so the view and the picture agree in shape.
    engine->host().resize(96, 72, 1);
    engine->apply(plain, structure);
    CanvasEngine::FrameInputs inputs;
    inputs.structure = &structure;
    inputs.scene = &plain;
    const std::int64_t raster = counter.rasterFrames, traced = counter.tracedFrames;
    engine->drawFrame(drawable, inputs);
    EXPECT_EQ(counter.rasterFrames, raster + 1);
    EXPECT_FALSE(counter.wantsTracing);
    const auto ground = readDrawableBGRA(drawable.texture());
    ASSERT_TRUE(ground);
    // Looks for at least one byte that is not 255 among all channels, which is enough to tell a
    // drawn figure from a bare white ground.
    EXPECT_NE(std::count(ground->begin(), ground->end(), std::uint8_t(255)), std::ptrdiff_t(ground->size()))
        << "the cartoon is drawn over the white ground";

    const SceneState shadowed = sceneOf({"show the protein as cartoon with shadows"});
    engine->apply(shadowed, structure);
    inputs.scene = &shadowed;
    engine->drawFrame(drawable, inputs);
    if (!counter.wantsTracing) GTEST_SKIP() << "this device traces nothing";
    EXPECT_EQ(counter.rasterFrames, raster + 2) << "no batch back yet: a raster frame";
    // Each round waits for the producer, runs what it posted on this thread, then draws, since a
    // batch shows up in the counters when a frame presents it. The bound of 50 ends the loop if no
    // batch comes, and the check after it then fails.
    for (int k = 0; k < 50 && counter.tracedFrames == traced; ++k) {
        scheduler->waitForPosted(5);
        scheduler->runReady();
        engine->drawFrame(drawable, inputs);
    }
    EXPECT_GT(counter.tracedFrames, traced);
    EXPECT_GT(engine->tracedSamples(), 0);
    // What settled is what the traced picture on screen holds, which the
    // raster accumulation, stopped while the tracer draws, never reaches.
    for (int k = 0; k < 400 && engine->tracedSamples() < 64; ++k) {
        scheduler->waitForPosted(5);
        scheduler->runReady();
        engine->drawFrame(drawable, inputs);
    }
    ASSERT_GE(engine->tracedSamples(), 64);
    // The raster accumulation ends at rasterTarget, so a higher count must come from the tracer.
    // It may not exceed what the tracer has gathered either.
    EXPECT_GT(counter.settledSamples, CanvasEngine::rasterTarget);
    EXPECT_LE(counter.settledSamples, engine->tracedSamples());

    // A turn starts the view's refinement again.
    engine->camera().turn(20, Vec3{0, 1, 0});
    engine->drawFrame(drawable, inputs);
    // Samples taken from the old direction cannot be blended with the new view, so the count is
    // back at 0 on the very first frame after the turn.
    EXPECT_EQ(engine->tracedSamples(), 0);
}

// A material said for a subject is that subject's alone in the live frame.
// Each script is drawn three ways: as said, with no material, and with the
// material said for every subject. The protein's pixels (cartoon, sticks and
// an opaque surface, which picks no atom) are those of the figure wholly in
// its material, the ligand's those of the figure without one.
TEST_F(CanvasEngineTest, EachSubjectIsDrawnLiveInTheMaterialSaidForIt) {
    static const Structure structure =
        StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif");
    constexpr int width = 192, height = 144;
    Drawable drawable(*GLDevice::shared(), width, height);
    engine->host().resize(width, height, 1);
    engine->show(structure);
    // Colours and atom IDs of one frame, both indexed by pixel: pixel p has its blue, green and
    // red at 4 * p and its ID at p.
    struct Drawn {
        std::vector<std::uint8_t> bgra;
        std::vector<std::uint32_t> ids;
    };
    const auto draw = [&](const std::vector<std::string>& lines) {
        const SceneState scene = sceneOf(lines);
        engine->apply(scene, structure);
        CanvasEngine::FrameInputs inputs;
        inputs.structure = &structure;
        inputs.scene = &scene;
        inputs.appearance.background = "white";
        engine->drawFrame(drawable, inputs);
        // A failed readback becomes an empty picture, which the size check in the loop below
        // catches before any pixel is compared. The IDs start at 0 and stay so if the renderer has
        // no ID image.
        Drawn drawn{readDrawableBGRA(drawable.texture()).value_or(std::vector<std::uint8_t>()),
                    std::vector<std::uint32_t>(std::size_t(width * height))};
        const GLTexture* ids = engine->renderer().liveIDTexture();
        if (ids)
            glGetTextureImage(ids->name(), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, GLsizei(drawn.ids.size() * 4),
                              drawn.ids.data());
        return drawn;
    };
    // An empty scene is enough to resolve these two names, as they depend on the structure and not
    // on anything said before.
    const SceneState named = sceneOf({});
    const Selection protein = *CanvasEngine::resolveKey("the protein", named, structure);
    const Selection ligand = *CanvasEngine::resolveKey("the ligand", named, structure);
    struct Case {
        const char* name;
        std::vector<std::string> said, none, whole;
        Material protein, ligand;
        // Whether the ligand shows enough of itself for its material to tell.
        bool ligandTells;
    };
    // In each case "none" drops the material word from the protein's line, and "whole" adds the
    // same material to the ligand. Everything else, colours included, must match "said", or pixels
    // would differ for reasons other than the material.
    const std::vector<Case> cases{
        {"a glass protein under its see-through surface, the ligand's balls matte",
         {"show the protein as cartoon", "show the protein as surface, 50% transparent",
          "colour the protein in glass pale cyan", "show the ligand as ball and stick",
          "show the ligand with yellow carbons"},
         {"show the protein as cartoon", "show the protein as surface, 50% transparent",
          "colour the protein in pale cyan", "show the ligand as ball and stick",
          "show the ligand with yellow carbons"},
         {"show the protein as cartoon", "show the protein as surface, 50% transparent",
          "colour the protein in glass pale cyan", "show the ligand as ball and stick", "colour the ligand in glass",
          "show the ligand with yellow carbons"},
         Material::glass,
         Material::matte,
         false},
        {"a metallic cartoon beside matte ligand spheres",
         {"show the protein as cartoon", "colour the protein in metallic light blue", "show the ligand as spheres",
          "colour the ligand in orange"},
         {"show the protein as cartoon", "colour the protein in light blue", "show the ligand as spheres",
          "colour the ligand in orange"},
         {"show the protein as cartoon", "colour the protein in metallic light blue", "show the ligand as spheres",
          "colour the ligand in metallic orange"},
         Material::metallic,
         Material::matte,
         true},
        {"an opaque toon surface takes its atoms' material",
         {"show the protein as surface", "colour the protein in toon light blue", "show the ligand as sticks"},
         {"show the protein as surface", "colour the protein in light blue", "show the ligand as sticks"},
         {"show the protein as surface", "colour the protein in toon light blue", "show the ligand as sticks",
          "colour the ligand in toon"},
         Material::toon,
         Material::matte,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn said = draw(c.said);
        ASSERT_TRUE(engine->geometry());
        // The first atom stands for its subject. These checks come before the other two scripts
        // are drawn, because each draw applies a new scene and replaces the codes.
        EXPECT_EQ(engine->geometry()->materialCode(protein.atomIndices().front()), MaterialTable::code(c.protein));
        EXPECT_EQ(engine->geometry()->materialCode(ligand.atomIndices().front()), MaterialTable::code(c.ligand));
        const Drawn none = draw(c.none), whole = draw(c.whole);
        ASSERT_EQ(said.bgra.size(), std::size_t(4 * width * height));
        // Protein, then ligand: pixels, pixels unlike their own figure's, pixels unlike the other's.
        std::array<int, 2> pixels{}, unlikeOwn{}, unlikeOther{};
        for (std::size_t p = 0; p < said.ids.size(); ++p) {
            const std::uint32_t id = said.ids[p];
            const bool ground = said.bgra[4 * p] == 255 && said.bgra[4 * p + 1] == 255 && said.bgra[4 * p + 2] == 255;
            const auto atom = Frame::marking(id);
            int subject = -1;
            if (atom && protein.contains(*atom)) subject = 0;
            if (atom && ligand.contains(*atom)) subject = 1;
            // A surface marks no atom, so its pixels have ID 0 like the ground. What tells them
            // apart is the colour: a pixel with ID 0 that is not pure white is counted as the
            // protein's.
            if (id == 0 && !ground) subject = 0; // the surface
            if (subject < 0) continue;
            // A ligand pixel, for example, must equal the same pixel of "none", where nothing has
            // a material, while a protein pixel must equal that of "whole".
            const auto& own = subject == 0 ? whole : none;
            const auto& other = subject == 0 ? none : whole;
            const auto at = [p](const Drawn& d) {
                // Takes three bytes, blue, green and red; the alpha is left out of the comparison.
                return std::vector<std::uint8_t>(&d.bgra[4 * p], &d.bgra[4 * p + 3]);
            };
            ++pixels[std::size_t(subject)];
            if (at(said) != at(own)) ++unlikeOwn[std::size_t(subject)];
            if (at(said) != at(other)) ++unlikeOther[std::size_t(subject)];
        }
        EXPECT_GT(pixels[0], 500);
        EXPECT_EQ(unlikeOwn[0], 0) << "protein pixels drawn in another material";
        // Without this, a material that changed nothing would satisfy the equality check above.
        // More than a quarter of the protein's pixels must differ from the plain figure.
        EXPECT_GT(unlikeOther[0], pixels[0] / 4) << "the protein's material shows";
        EXPECT_EQ(unlikeOwn[1], 0) << "ligand pixels drawn in another material";
        if (c.ligandTells) {
            EXPECT_GT(pixels[1], 100);
            EXPECT_GT(unlikeOther[1], 0) << "the ligand's balls would show the protein's material";
        }
    }
}

// With every atom hidden there is nothing to draw but the ground, and a new
// ground still reaches the drawable: the appearance switch repaints an empty canvas.
TEST_F(CanvasEngineTest, AnEmptyFigureStillRepaintsItsGround) {
    const Structure structure = crambin();
    Drawable drawable(engine->renderer().device() ? *engine->renderer().device() : *GLDevice::shared(), 96, 72);
    engine->host().resize(96, 72, 1);
    CanvasEngine::FrameInputs inputs;
    inputs.structure = &structure;
    inputs.appearance.background = "white";
    inputs.viewportGround = Colour{0.2f, 0.4f, 0.6f, 1};
    // Returns an empty string when the whole picture has the colour, and otherwise names the first
    // pixel that does not, so a failure prints where and what. The picture is stored blue first:
    // for red, c = 0, the byte read is p + 2.
    auto everyPixel = [&drawable](std::array<int, 3> rgb) {
        const auto image = readDrawableBGRA(drawable.texture());
        if (!image) return std::string("no image");
        for (std::size_t p = 0; p + 3 < image->size(); p += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int((*image)[p + 2 - std::size_t(c)]) - rgb[std::size_t(c)]) > 2)
                    return harnessFormat("pixel %zu is (%d, %d, %d)", p / 4, (*image)[p + 2], (*image)[p + 1],
                                         (*image)[p]);
        return std::string();
    };
    // First a traced picture of the whole figure, as the canvas shows before the lasso hides it.
    const SceneState shadowed = sceneOf({"show the protein as cartoon with shadows"});
    engine->apply(shadowed, structure);
    inputs.scene = &shadowed;
    FrameCounter& counter = FrameCounter::shared();
    const std::int64_t traced = counter.tracedFrames;
    // Stops at the first traced frame or after 100 rounds, so a device that cannot trace still
    // goes on to the ground checks.
    for (int k = 0; k < 100 && counter.tracedFrames == traced; ++k) {
        engine->drawFrame(drawable, inputs);
        scheduler->waitForPosted(5);
        scheduler->runReady();
    }
    const bool tracing = counter.tracedFrames > traced;
    // Runs once plain and once with shadows, because the raster and the traced path each have
    // their own way of keeping an old picture on screen.
    for (const char* decoration : {"", " with shadows"}) {
        const SceneState hidden = sceneOf({std::string("show the protein as cartoon") + decoration, "hide everything"});
        engine->apply(hidden, structure);
        inputs.scene = &hidden;
        // A few ticks, as the canvas draws them.
        auto frames = [&] {
            for (int k = 0; k < 3; ++k) engine->drawFrame(drawable, inputs);
        };
        inputs.darkAppearance = false;
        frames();
        EXPECT_EQ(everyPixel({255, 255, 255}), "") << "light" << decoration;
        // Only the theme changes here; apply is not called again. The frames alone must notice the
        // new ground, 0.2, 0.4 and 0.6 of 255, which is 51, 102 and 153.
        inputs.darkAppearance = true;
        frames();
        EXPECT_EQ(everyPixel({51, 102, 153}), "") << "dark" << decoration;
        // The ground the harness reads is the picture's now on screen, not a traced one from before.
        const auto ground = engine->shownGround();
        ASSERT_TRUE(ground) << decoration;
        EXPECT_NEAR(ground->r, 0.2, 0.01) << decoration;
        EXPECT_NEAR(ground->b, 0.6, 0.01) << decoration;
    }
    // The skip comes last so that the ground checks have run even on a device without tracing; it
    // reports that the harder half was not exercised.
    if (!tracing) GTEST_SKIP() << "this device traces nothing, so no traced picture came before";
}

// The tick never waits for the GPU: a frame's GPU time reaches the sink at
// the first tick after the GPU has finished it, and the frames it finished
// leave the renderer's queue, however many the canvas draws.
TEST_F(CanvasEngineTest, AFinishedFramesGPUTimeReachesTheSinkAtTheNextTick) {
    const Structure structure = crambin();
    Drawable drawable(engine->renderer().device() ? *engine->renderer().device() : *GLDevice::shared(), 96, 72);
    engine->host().resize(96, 72, 1);
    const SceneState plain = sceneOf({"show the protein as cartoon"});
    engine->apply(plain, structure);
    CanvasEngine::FrameInputs inputs;
    inputs.structure = &structure;
    inputs.scene = &plain;
    // The sink is static and the one set below refers to a local vector, so the old one must be
    // back before this test returns.
    const auto held = ImpostorRenderer::gpuTimeSink;
    std::vector<double> heard;
    ImpostorRenderer::gpuTimeSink = [&heard](double seconds, int samples) {
        EXPECT_EQ(samples, 0) << "a raster frame carries no traced sample";
        heard.push_back(seconds);
    };
    engine->drawFrame(drawable, inputs);
    CommandQueue& queue = engine->renderer().queue();
    // The number of frames waiting after a single draw. It serves as the ceiling for the loop: a
    // queue that kept finished frames would climb past it.
    const int drawn = queue.pending();
    EXPECT_TRUE(heard.empty()) << "the frame's own tick hears nothing of it";
    for (int k = 0; k < 20; ++k) {
        glFinish(); // the GPU has finished every frame drawn so far
        engine->drawFrame(drawable, inputs);
        // Tick k hears the frame drawn one tick earlier. At k = 0 that is the frame drawn before
        // the loop, so one time has been heard; the frame drawn in this tick follows at the next.
        EXPECT_EQ(heard.size(), std::size_t(k + 1));
        EXPECT_LE(queue.pending(), drawn) << "at tick " << k;
    }
    for (double seconds : heard) EXPECT_GT(seconds, 0);
    ImpostorRenderer::gpuTimeSink = held;
}

// An engine that goes while its batch traces stops the batch before the tier
// it reads is freed (a sanitized build reports the use otherwise).
TEST_F(CanvasEngineTest, AnEngineDestroyedWithABatchInFlightStopsItFirst) {
    const Structure structure = crambin();
    Drawable drawable(*GLDevice::shared(), 256, 192);
    const SceneState shadowed = sceneOf({"show the protein as cartoon with shadows"});
    engine->host().resize(256, 192, 1);
    engine->apply(shadowed, structure);
    CanvasEngine::FrameInputs inputs;
    inputs.structure = &structure;
    inputs.scene = &shadowed;
    // Three rounds give the destruction several chances to fall in the middle of a batch, as the
    // moment depends on the producer's thread.
    for (int k = 0; k < 3; ++k) {
        engine->drawFrame(drawable, inputs);
        if (!FrameCounter::shared().wantsTracing) GTEST_SKIP() << "this device traces nothing";
        // The new engine is made before the assignment destroys the old one, so for a moment both
        // exist, the old one possibly with its batch still running.
        engine = CanvasEngine::make();
        engine->host().resize(256, 192, 1);
        engine->apply(shadowed, structure);
    }
    engine.reset();
    // Runs whatever the batches had posted before they were stopped. With the engine gone, such
    // work must not reach into it.
    scheduler->runReady();
    SUCCEED();
}

// A small drawable and the atom pixels each frame of the engine leaves in its ID image.
struct CanvasComposeTest : CanvasEngineTest {
    static constexpr int side = 64;
    std::unique_ptr<Drawable> drawable;
    Structure structure = crambin();
    SceneState scene = sceneOf({"show the protein as spheres"});
    CanvasEngine::FrameInputs inputs;
    void SetUp() override {
        CanvasEngineTest::SetUp();
        // The base SetUp may have skipped without making an engine, and its skip does not end this
        // function.
        if (IsSkipped()) return;
        drawable = std::make_unique<Drawable>(*GLDevice::shared(), side, side);
        engine->host().resize(side, side, 1);
        inputs.structure = &structure;
        inputs.scene = &scene;
        // Show comes first to give the structure its home view; apply then builds the spheres,
        // which these tests count, in that view.
        engine->show(structure);
        engine->apply(scene, structure);
    }
    // Of an unjittered frame: the first sample of the view.
    int atomPixels() {
        // Starting the accumulation over gives every count the same first sample, which is what
        // lets two counts of the same view be compared exactly.
        if (engine->accumulation()) engine->accumulation()->reset();
        engine->drawFrame(*drawable, inputs);
        const auto centroid = engine->renderer().liveAtomCentroid();
        // No centroid means that no atom was drawn, which counts as 0 pixels.
        return centroid ? centroid->count : 0;
    }
    // An alignment that moves a structure sideways across the view, well out of it.
    Alignment shifted(float across, std::string reference) {
        // The direction is read from the camera at the time of the call, so the shift runs across
        // the screen whatever way the structure was turned.
        const Vec3 by = engine->camera().right() * across;
        Alignment alignment;
        alignment.referenceID = std::move(reference);
        alignment.transform = Transform({1, 0, 0, 0, 1, 0, 0, 0, 1}, {by.x, by.y, by.z});
        return alignment;
    }
};

// The alignment's transforms begin with the identity: drawn with them, the
// structure would also stay where its file puts it.
TEST_F(CanvasComposeTest, AnAlignedStructureIsDrawnOnlyWhereItsAlignmentMovesIt) {
    const int inPlace = atomPixels();
    ASSERT_GT(inPlace, 0);
    const Vec3 home = engine->camera().target;

    const Vec3 moved = home + engine->camera().right() * 500;
    // The last argument is written in capitals while the order and the alignment use small
    // letters: the names must match regardless of case.
    engine->composePeers(scene, {"1crn"}, {{"1crn", shifted(500, "4hhb")}}, "1CRN");
    ASSERT_TRUE(engine->selfInstances());
    // Two transforms are held, the identity and the alignment's, though one of them is drawn. The
    // atoms are not copied, so their count stays that of the file.
    EXPECT_EQ(engine->selfInstances()->count(), 2);
    EXPECT_EQ(engine->selfInstances()->provenance().back(), "alignment onto 4hhb");
    EXPECT_EQ(engine->geometry()->atomCount(), structure.atomCount()) << "one copy of the atoms";
    EXPECT_EQ(atomPixels(), 0) << "nothing is left where the file puts the atoms";
    EXPECT_EQ(FrameCounter::shared().composedAligned, 1);
    engine->camera().target = moved;
    // The moved copy is seen from a camera moved by the same 500, so nearly the same pixels are
    // covered; a twentieth is left for rounding at sphere edges.
    EXPECT_NEAR(atomPixels(), inPlace, inPlace / 20) << "the moved copy";

    // A later build of the figure keeps it moved; withdrawing the alignment puts it back.
    engine->apply(scene, structure);
    EXPECT_NEAR(atomPixels(), inPlace, inPlace / 20);
    engine->composePeers(scene, {"1crn"}, {}, "1crn");
    EXPECT_FALSE(engine->selfInstances());
    // The camera still looks at the moved place, so an empty picture shows that the copy there has
    // gone.
    EXPECT_EQ(atomPixels(), 0);
    engine->camera().target = home;
    EXPECT_EQ(atomPixels(), inPlace);
    EXPECT_EQ(FrameCounter::shared().composedAligned, 0);
}

// A build framed on a figure its alignment no longer moves is framed again where the figure stands.
TEST_F(CanvasComposeTest, AFigureFramedForANewLoadIsFramedWhereItsAlignmentLeavesIt) {
    // Read afresh at each call, since composing peers moves the centre of the scene.
    const auto centre = [this] {
        const auto& c = engine->scene()->centre;
        return Vec3{c[0], c[1], c[2]};
    };
    engine->composePeers(scene, {"1crn"}, {{"1crn", shifted(500, "4hhb")}}, "1crn");
    // The load line is what makes this build frame the figure; the alignment was composed
    // beforehand and is already in force.
    const SceneState loaded = sceneOf({"load 1crn", "show the protein as spheres"});
    engine->apply(loaded, structure);
    EXPECT_EQ(engine->camera().target, centre()) << "framed on the moved figure";
    const Vec3 moved = centre();
    engine->composePeers(loaded, {"1crn"}, {}, "1crn");
    EXPECT_NE(centre(), moved);
    // The camera follows the figure back. Left where it was, it would look at the place 500 away,
    // where nothing is drawn any more.
    EXPECT_EQ(engine->camera().target, centre());
}

TEST_F(CanvasComposeTest, PeersAreBuiltBesideTheFigureAndAnAlignedPeerIsDrawnMovedOnly) {
    StructureSet set;
    // The set holds the figure's own structure as well, under the name passed as self below, so
    // composing has to leave it out of the peers.
    set.add(structure, "1crn");
    set.add(structure, "second");
    engine->peers = set;
    const int selfOnly = atomPixels();
    ASSERT_GT(selfOnly, 0);
    const std::string atoms = std::to_string(structure.atomCount());

    struct Case {
        std::vector<std::string> order;
        bool aligned;
        std::optional<std::string> notice;
    };
    // The checks after the loop use the state left by the last case, so the aligned one has to
    // stay last.
    const std::vector<Case> cases{
        {{"1crn"}, false, std::nullopt},           // the self structure alone
        {{"1crn", "absent"}, false, std::nullopt}, // a name the set does not hold: no notice
        {{"1CRN", "second", "absent"}, false, "compose   second \u00b7 " + atoms + " atoms"},
        {{"second", "1crn"}, true, "compose   second \u00b7 " + atoms + " atoms (aligned)"},
    };
    for (const Case& c : cases) {
        CanvasEngine::Alignments alignments;
        if (c.aligned) alignments.emplace("second", shifted(400, "1crn"));
        // Emptied so that the notice checked below is known to come from this call.
        engine->notices.clear();
        engine->composePeers(scene, c.order, alignments, "1crn");
        const std::string label = c.order.back();
        if (!c.notice) {
            EXPECT_TRUE(engine->composed().empty()) << label;
            EXPECT_TRUE(engine->notices.empty()) << label;
            continue;
        }
        ASSERT_EQ(engine->composed().size(), 1u) << label;
        EXPECT_EQ(engine->composed().front().name, "second");
        EXPECT_EQ(engine->composed().front().aligned, c.aligned);
        ASSERT_FALSE(engine->notices.empty());
        // The summary of the peer comes last; whatever the build had to say about it stands
        // before, each line headed by the peer's name.
        EXPECT_EQ(engine->notices.back(), *c.notice);
        for (std::size_t k = 0; k + 1 < engine->notices.size(); ++k)
            EXPECT_TRUE(engine->notices[k].starts_with("second: ")) << engine->notices[k];
    }

    // The aligned peer: nothing of it where its file puts it, all of it moved.
    const Vec3 home = engine->camera().target;
    EXPECT_EQ(atomPixels(), selfOnly);
    const FrameCounter& counter = FrameCounter::shared();
    EXPECT_EQ(counter.composedPeers, 1);
    EXPECT_EQ(counter.composedAtoms, structure.atomCount());
    EXPECT_EQ(counter.composedAligned, 1);
    // Aims at the place the alignment moves the peer to, 400 to the right, out of sight of the
    // figure itself.
    engine->camera().target = home + engine->camera().right() * 400;
    EXPECT_NEAR(atomPixels(), selfOnly, selfOnly / 20);
    const auto hit = engine->renderer().pickLive(side / 2, side / 2, 24);
    ASSERT_TRUE(hit);
    // With n atoms in the figure the peer's run from n upward, so a picked index below n would
    // mean an atom of the figure.
    EXPECT_GE(*hit, structure.atomCount()) << "the atom is the peer's, numbered after the figure's";
}

TEST_F(CanvasEngineTest, StressReplacesTheFigureWithASyntheticAssemblyFramedAboutTheOrigin) {
    engine->stress(0);
    EXPECT_EQ(engine->geometry()->atomCount(), 0) << "no atoms asked, nothing done";
    engine->stress(1000);
    ASSERT_EQ(engine->geometry()->atomCount(), 1000);
    // The generator is called a second time with the same count and must give the same atoms,
    // which is what allows an exact comparison with the geometry.
    const auto atoms = RenderBenchmark::syntheticAssembly(1000);
    const auto positions = engine->geometry()->positions();
    // The radius of the framing is the distance of the furthest atom centre from the origin, but
    // at least 1, so a tiny assembly would not pull the camera in to nothing.
    float furthest = 1;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto& [p, radius] = atoms[i];
        EXPECT_EQ(positions[i], (std::array<float, 4>{p.x, p.y, p.z, radius})) << i;
        furthest = std::max(furthest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    Camera framed = CanvasEngine::defaultCamera();
    framed.frame(Vec3{0, 0, 0}, furthest, 0.1f);
    EXPECT_EQ(engine->camera().target, (Vec3{0, 0, 0}));
    EXPECT_EQ(engine->camera().distance, framed.distance);
    // The assembly is loose spheres, so bonds and ribbon of an earlier figure must not be left
    // beside it.
    EXPECT_FALSE(engine->bonds());
    EXPECT_FALSE(engine->ribbon());
}

struct CanvasNoticesTest : testing::ShellTest {};

TEST_F(CanvasNoticesTest, AFigureThatCouldNotBeRebuiltSaysSoInTheWindow) {
    const std::unique_ptr<CanvasEngine> engine = CanvasEngine::make();
    if (!engine) GTEST_SKIP() << "no GL device";
    const Structure structure = crambin();
    engine->apply(sceneOf({"show the protein as spheres"}), structure);
    ASSERT_TRUE(engine->scene());
    // Clears away what the successful build had to say, and the cards are reset as well, so that
    // one notice alone remains to be found below.
    engine->handOnNotices(view->cards);
    EXPECT_TRUE(engine->notices.empty());
    view->cards.reset();

    engine->apply(sceneOf({"show the protein as cartoon"}), Structure{});
    engine->handOnNotices(view->cards);
    EXPECT_TRUE(engine->notices.empty()) << "handed on once";
    std::vector<std::string> shown;
    // The cards keep notices grouped by script line; the lists are joined because the test asks
    // how many there are in all, not where they stand.
    for (const auto& [line, notes] : view->cards.rendererNotices())
        shown.insert(shown.end(), notes.begin(), notes.end());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown.front().starts_with("figure    not rebuilt: ")) << shown.front();
}

} // namespace
} // namespace quib
