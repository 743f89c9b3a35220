/*
 * Checks the decisions between a scene and its traced picture: whether tracing is asked for and
 * under which lighting, what stands in its way, how a refusal is worded, and what the render then
 * does. Most tests walk a table of cases and name the current row with SCOPED_TRACE. The render
 * tests share the small scene of tracedScene and pass in a pick callback in place of the raster
 * pass, which lets them see the camera it is given and notice a call that comes before a refusal.
 * The last test instead fills real GL buffers and gathers its scene from them.
 */
#include "QUIBRender/Figure/TracedFigure.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "GLTestSupport.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "Traced/TracedScenes.hpp"

namespace quib {
namespace {

using Refusal = TracedFigure::Refusal;
using Verdict = TracedFigure::Verdict;
using GPUScene = TracedFigure::GPUScene;

// Starts with a comma because it follows straight after the last obstacle in the sentence. The
// text is spelled out here, so a change of wording in the class shows up as a failure.
const std::string fixedCannotTraceEnding =
    ", which tier C does not draw. Traced, the figure would be missing it under a script that asks for it. Export "
    "without shadows for this figure.";

// Each set goes under a subject of its own ("subject 0", "subject 1"), so a case with two sets
// describes two separately decorated subjects. An empty list leaves the scene without decorations.
SceneState decorated(std::vector<std::set<std::string, std::less<>>> sets) {
    SceneState scene;
    for (std::size_t i = 0; i < sets.size(); ++i) scene.decorations["subject " + std::to_string(i)] = sets[i];
    return scene;
}

// Decorations count by their exact name and across all subjects. "no shadows" and "ambient
// occlusion lighting" contain the words but ask for nothing, and an unknown lighting such as
// "candle lighting" leaves three-point. Flat lighting on the second subject still sets the whole
// figure's lighting, and ambient occlusion wins over both the rim and the dramatic lighting beside
// it.
TEST(TracedFigure, WantedAndLightingFollowTheDecorations) {
    struct Case {
        std::vector<std::set<std::string, std::less<>>> sets;
        bool wanted;
        Lighting lighting;
    };
    const Case cases[] = {
        {{{"dramatic lighting"}}, false, Lighting::dramatic},
        {{{"rim lighting"}}, false, Lighting::rim},
        {{{"candle lighting"}}, false, Lighting::threePoint},
        {{{"shadows"}}, true, Lighting::threePoint},
        {{{"shadows"}, {"flat lighting"}}, true, Lighting::flat},
        {{{"ambient occlusion", "rim lighting"}, {"dramatic lighting"}}, true, Lighting::ambientOnly},
        {{{"ambient occlusion lighting"}}, false, Lighting::threePoint},
        {{{"no shadows"}}, false, Lighting::threePoint},
        {{}, false, Lighting::threePoint},
    };
    for (const Case& c : cases) {
        const SceneState scene = decorated(c.sets);
        // A set is ordered, so the label is its alphabetically first name. The empty case needs
        // the guard, since it has no sets[0] to read.
        SCOPED_TRACE(c.sets.empty() ? "none" : *c.sets[0].begin());
        EXPECT_EQ(TracedFigure::wanted(scene), c.wanted);
        EXPECT_EQ(TracedFigure::lighting(scene), c.lighting);
    }
}

// A surface or mesh can be traced when it is opaque and its triangles are in the ribbon mesh;
// other styles are not listed at all. The reason is checked in every row, also where no name comes
// back: it is the unmeshed text unless a surface itself is transparent. The transparent sticks of
// the last row therefore do not change it.
TEST(TracedFigure, UntraceableStylesAndTheirReason) {
    struct Case {
        const char* name;
        std::map<std::string, std::string, std::less<>> styles;
        std::map<std::string, float, std::less<>> transparency;
        std::optional<bool> surfaceInRibbon; // none: no GPU scene
        std::vector<std::string> names;
        std::string reason;
    };
    const std::string transparent = "which is transparent here, and tier C traces opaque triangles";
    const std::string unmeshed = "which has no triangle mesh in this figure for it to trace";
    const Case cases[] = {
        {"no surface", {{"the protein", "cartoon"}}, {}, false, {}, unmeshed},
        {"opaque, meshed", {{"the protein", "surface"}}, {}, true, {}, unmeshed},
        {"opaque, not meshed", {{"the protein", "surface"}}, {}, false, {"surface"}, unmeshed},
        {"opaque, no GPU scene", {{"the protein", "mesh"}}, {}, std::nullopt, {"mesh"}, unmeshed},
        {"transparent, meshed", {{"the protein", "surface"}}, {{"the protein", 0.5f}}, true, {"surface"}, transparent},
        {"two surfaces name it once",
         {{"the protein", "surface"}, {"the ligand", "surface"}},
         {},
         false,
         {"surface"},
         unmeshed},
        {"surface and mesh",
         {{"a", "surface"}, {"b", "mesh"}, {"c", "sticks"}},
         {{"c", 0.4f}},
         false,
         {"mesh", "surface"},
         unmeshed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneState scene;
        scene.styles = c.styles;
        scene.transparency = c.transparency;
        GPUScene gpu;
        gpu.surfaceInRibbon = c.surfaceInRibbon.value_or(false);
        // A null scene is a case of its own: with nothing built there is no mesh to trace, so an
        // opaque mesh style is listed just as if the scene had said it was not meshed.
        const GPUScene* state = c.surfaceInRibbon ? &gpu : nullptr;
        auto names = TracedFigure::untraceable(scene, state);
        // The order in which untraceable returns its names is left open here; sorting makes the
        // comparison depend on the names and their number alone, so a style listed twice still
        // fails.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(TracedFigure::untraceableReason(scene, state), c.reason);
    }
}

// statedObstacles sees the statements only, while obstacles adds what the GPU scene shows, after
// the stated ones. Glass on two subjects and glossy on a third come out as one phrase, and matte
// and plastic are no obstacle. A surface field counts as a density map unless the surface is
// already in the ribbon mesh, and instances count from more than one copy.
TEST(TracedFigure, ObstaclesFromStatementsAndTheGPUScene) {
    struct Case {
        const char* name;
        std::map<std::string, float, std::less<>> transparency;
        std::map<std::string, std::string, std::less<>> materials;
        std::function<void(GPUScene&)> gpu; // empty: no GPU scene
        // The list in all is read just for rows with a GPU callback. Without one, obstacles gets a
        // null scene and has to agree with stated, so those rows do not depend on all.
        std::vector<std::string> stated, all;
    };
    const Case cases[] = {
        {"nothing", {}, {}, [](GPUScene&) {}, {}, {}},
        {"transparent 0 is opaque", {{"a", 0.0f}}, {}, nullptr, {}, {}},
        {"materials",
         {},
         {{"a", "glossy"}, {"b", "matte"}, {"c", "glass"}, {"d", "glass"}},
         nullptr,
         {"the glass and glossy material"},
         {"the glass and glossy material"}},
        {"only matte", {}, {{"a", "matte"}, {"b", "plastic"}}, nullptr, {}, {}},
        {"assembly",
         {},
         {},
         [](GPUScene& g) { g.instances = 60; },
         {},
         {"60 copies of the structure (an assembly or symmetry mates)"}},
        {"one instance", {}, {}, [](GPUScene& g) { g.instances = 1; }, {}, {}},
        {"transparent and a map",
         {{"a", 0.3f}},
         {},
         [](GPUScene& g) { g.mapMesh = true; },
         {"a transparent selection"},
         {"a transparent selection", "a density map"}},
        {"slice", {}, {}, [](GPUScene& g) { g.sliceMesh = true; }, {}, {"a density map"}},
        {"raymarched field", {}, {}, [](GPUScene& g) { g.surfaceField = true; }, {}, {"a density map"}},
        {"field in the mesh", {}, {}, [](GPUScene& g) { g.surfaceField = g.surfaceInRibbon = true; }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneState scene;
        scene.transparency = c.transparency;
        scene.materials = c.materials;
        GPUScene gpu;
        // Calling an empty std::function throws, hence the test. The "nothing" row passes a
        // callback that does nothing, which is different: it goes through a default GPU scene
        // instead of a null one.
        if (c.gpu) c.gpu(gpu);
        EXPECT_EQ(TracedFigure::statedObstacles(scene), c.stated);
        EXPECT_EQ(TracedFigure::obstacles(scene, c.gpu ? &gpu : nullptr), c.gpu ? c.all : c.stated);
    }
}

// The whole sentences are compared, because they are what tells a user why no picture came and
// what to do instead. Two obstacles are joined with ", and".
TEST(TracedFigure, RefusalsSayWhy) {
    const std::pair<Refusal, std::string> cases[] = {
        {Refusal::untraceableStyles({"surface"}),
         "surface cannot be traced here — tier C traces a surface from its triangle mesh, opaque, and this one is "
         "transparent or was not meshed. Tracing the atoms underneath it would hand back a space-filling model under "
         "the name of a surface. Export without shadows for those."},
        {Refusal::cannotTrace({"a transparent selection", "a density map"}),
         "this figure has a transparent selection, and a density map" + fixedCannotTraceEnding},
        {Refusal::deviceCannotTrace(), "this device cannot ray trace, so `with shadows` cannot be drawn"},
        {Refusal::nothingVisible(),
         "nothing visible to trace — the script hides everything, or asks only for a representation tier C cannot "
         "draw"},
        {Refusal::ribbonNotBuilt(),
         "the figure asks for a cartoon and no ribbon mesh was built, so there is nothing to trace but the atoms "
         "underneath it — which would be a different figure under the same name"},
    };
    for (const auto& [refusal, text] : cases) EXPECT_EQ(refusal.description(), text);
    // The sentence sorts the styles while items() keeps the order they were given in. The 14
    // characters are "mesh, surface" and the space after it, so the check covers the order and the
    // separator without repeating the text.
    EXPECT_EQ(Refusal::untraceableStyles({"surface", "mesh"}).description().substr(0, 14), "mesh, surface ");
    EXPECT_EQ(Refusal::untraceableStyles({"surface", "mesh"}).items(), (std::vector<std::string>{"surface", "mesh"}));
}

// Applies the lines one after another to a single scene, so later lines act on the state that
// earlier ones left. Their order is what the verdict cases are about.
SceneState scripted(const std::vector<std::string>& lines) {
    SceneState scene;
    for (const std::string& line : lines) {
        scene.apply(Canon::parse(line));
    }
    return scene;
}

// What matters is the state at the line that asked for shadows. An obstacle already there is
// refused, while one that a later line brings in sends the figure to the raster path instead. A
// script that never asks for shadows but has an obstacle is refused too.
TEST(TracedFigure, VerdictReplaysWhenShadowsWereAskedFor) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Verdict::Kind kind;
    };
    const Case cases[] = {
        {"nothing in the way", {"show the protein with shadows"}, Verdict::Kind::trace},
        {"obstacles, no shadows asked", {"show the protein as surface, 50% transparent"}, Verdict::Kind::refuse},
        {"transparent before shadows",
         {"show the ligand, 30% transparent", "show the protein with shadows"},
         Verdict::Kind::refuse},
        {"transparent surface before shadows",
         {"show the protein as surface, 50% transparent", "show the ligand with shadows"},
         Verdict::Kind::refuse},
        {"transparent after shadows",
         {"show the protein with shadows", "show the ligand, 30% transparent"},
         Verdict::Kind::raster},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneState scene = scripted(c.lines);
        // The verdict replays scene.script, so apply must have recorded each line; otherwise the
        // rows would test an incomplete script.
        ASSERT_EQ(scene.script.size(), c.lines.size());
        // Pushed straight onto the script, since scripted would have to parse it. The replay has
        // to get past such a line and still reach the same verdict.
        scene.script.push_back("this line does not parse ((");
        // With no GPU scene the verdict rests on the statements alone.
        const Verdict verdict = TracedFigure::verdict(scene, nullptr);
        EXPECT_EQ(verdict.kind, c.kind);
        // A raster verdict carries its reasons as a refusal does; a plain trace has none.
        EXPECT_EQ(verdict.reasons.empty(), c.kind == Verdict::Kind::trace);
    }
}

// Two visible spheres, one bond and two triangles, which are the counts the render tests expect.
// The visible list needs one flag per sphere. Framing points are left empty, so a render of this
// scene has nothing to move the camera for.
GPUScene tracedScene() {
    const auto arrays = test::mixedScene();
    GPUScene gpu;
    gpu.positionRadius = arrays.spheres;
    gpu.colourIndices = arrays.colours;
    gpu.visible = {true, true};
    gpu.bonds = arrays.bonds;
    gpu.bondColourIndices = arrays.bondColours;
    gpu.palette = arrays.palette;
    gpu.ribbon = arrays.ribbon;
    return gpu;
}

// One sample at 16 by 12 is enough here, as the tests look at counts, sizes and the camera and not
// at the quality of the picture.
TracedStill::Request still() { return {.camera = test::frontCamera(), .width = 16, .height = 12, .samples = 1}; }

// Turns the thrown refusal into a value the tables can compare. Failures are recorded with
// ADD_FAILURE because the ASSERT macros return without a value and cannot be used in a function
// that returns one.
Refusal refusalOf(const SceneState& scene, const GPUScene& gpu, const DeviceCaps& caps) {
    // A refusal comes before any picture: the pick render is never asked.
    const auto unasked = [](const GPUScene&, const Camera&, int, int) -> TracedStill::Frame {
        ADD_FAILURE() << "the pick render was asked before the refusal";
        return {};
    };
    try {
        TracedFigure::render(scene, gpu, caps, test::frontCamera(), false, still(), unasked);
    } catch (const Refusal& refusal) {
        return refusal;
    }
    ADD_FAILURE() << "rendered without a refusal";
    // Reached after the failure is recorded, just to return something. A case that expects
    // nothingVisible would match this value, so it is the recorded failure that makes the test
    // fail.
    return Refusal::nothingVisible();
}

// Where several reasons hold at once, the table fixes which is given. The first row has an
// untraceable style and nothing visible as well, yet the device is named; a cartoon without its
// ribbon is named before an empty scene.
TEST(TracedFigure, RenderRefusesBeforeMakingAPicture) {
    DeviceCaps cannot;
    cannot.supportsRayTracing = false;
    SceneState surface;
    surface.styles["the protein"] = "surface";
    SceneState cartoon;
    cartoon.styles["the protein"] = "cartoon";
    SceneState glass;
    glass.materials["the protein"] = "glass";
    GPUScene hidden = tracedScene();
    hidden.visible = {false, false};
    // With w at 0 the bond is no longer drawn. Together with both atoms hidden and no ribbon, this
    // leaves nothing in the scene to trace.
    hidden.bonds[0].w = 0;
    hidden.ribbon = nullptr;
    GPUScene noRibbon = tracedScene();
    // A ribbon that exists but holds no triangles has to count as not built, just like the null
    // one in hidden. The atoms stay visible here, so the refusal cannot come from an empty scene.
    noRibbon.ribbon = std::make_shared<RibbonMesh>();

    struct Case {
        const char* name;
        const SceneState* scene;
        const GPUScene* gpu;
        bool canTrace;
        Refusal::Kind kind;
    };
    const GPUScene whole = tracedScene();
    const Case cases[] = {
        {"device first", &surface, &hidden, false, Refusal::Kind::deviceCannotTrace},
        {"untraceable style", &surface, &whole, true, Refusal::Kind::untraceableStyles},
        {"obstacle", &glass, &whole, true, Refusal::Kind::cannotTrace},
        {"cartoon without ribbon", &cartoon, &noRibbon, true, Refusal::Kind::ribbonNotBuilt},
        {"cartoon asked, nothing built", &cartoon, &hidden, true, Refusal::Kind::ribbonNotBuilt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default DeviceCaps passes as able to trace, which is why the other rows get beyond the
        // device check.
        EXPECT_EQ(refusalOf(*c.scene, *c.gpu, c.canTrace ? DeviceCaps{} : cannot).kind(), c.kind);
    }
    // No style asks for a cartoon here, so the missing ribbon is no failure and the same hidden
    // scene is refused for being empty.
    EXPECT_EQ(refusalOf(SceneState{}, hidden, DeviceCaps{}).kind(), Refusal::Kind::nothingVisible);

    // A cartoon whose residues are all hidden is no cartoon that failed: the
    // atoms drawn are traced, and with none drawn the reason is that.
    GPUScene cartoonHidden = tracedScene();
    cartoonHidden.ribbon = nullptr;
    cartoonHidden.ribbonHidden = true;
    // An empty raster picture: ID 0 and depth 1 in every pixel, in the size asked for. The two
    // atoms counted below must then come from the traced scene and not from the IDs.
    const auto pick = [](const GPUScene&, const Camera&, int width, int height) {
        TracedStill::Frame frame;
        frame.ids.assign(std::size_t(width * height), 0);
        frame.depth.assign(std::size_t(width * height), 1.0f);
        return frame;
    };
    EXPECT_EQ(TracedFigure::render(cartoon, cartoonHidden, DeviceCaps{}, test::frontCamera(), false, still(), pick).atoms,
              2);
    // The table refused this scene and style as ribbonNotBuilt; setting this flag alone changes
    // the reason.
    hidden.ribbonHidden = true;
    EXPECT_EQ(refusalOf(cartoon, hidden, DeviceCaps{}).kind(), Refusal::Kind::nothingVisible);
}

TEST(TracedFigure, RenderTracesInPerspectiveAndTakesIDsFromTheRaster) {
    Camera orthographic = test::frontCamera();
    orthographic.isOrthographic = true;
    // Empty until the pick render runs, so a value proves that it was called. It is reset before
    // the later renders that are checked, or a camera left from an earlier one could satisfy them.
    std::optional<Camera> used;
    const auto pick = [&](const GPUScene&, const Camera& camera, int width, int height) {
        used = camera;
        TracedStill::Frame frame;
        // The same 7 in every pixel makes it visible below that the IDs are passed on as the
        // raster gave them.
        frame.ids.assign(std::size_t(width * height), 7);
        frame.depth.assign(std::size_t(width * height), 0.5f);
        return frame;
    };
    const auto rendered =
        TracedFigure::render(SceneState{}, tracedScene(), DeviceCaps{}, orthographic, false, still(), pick);
    ASSERT_TRUE(used);
    EXPECT_FALSE(used->isOrthographic);
    // No framing points: the camera stays as it was given, but for the projection.
    EXPECT_EQ(used->distance, 50.0f);
    EXPECT_EQ(used->nearPlane, 1.0f);
    EXPECT_EQ(used->farPlane, 200.0f);
    EXPECT_EQ(rendered.atoms, 2);
    EXPECT_EQ(rendered.bonds, 1);
    EXPECT_EQ(rendered.triangles, 2);
    EXPECT_EQ(rendered.frame.width, 16);
    // Four bytes per pixel, 768 in all, against one ID per pixel, 192 in all.
    EXPECT_EQ(rendered.frame.colour.size(), 16u * 12u * 4u);
    EXPECT_EQ(rendered.frame.ids, std::vector<std::uint32_t>(16 * 12, 7));

    // Every point in front of the near plane: the figure's camera is kept
    // whole, so the traced picture is framed as the raster one is.
    GPUScene framed = tracedScene();
    framed.visiblePoints = {{0, 0, 0, 1}};
    // This sphere ends 10 + 2 = 12 ahead of the target, while the near plane lies 50 - 1 = 49
    // ahead, so it is not cut and the camera can stay.
    framed.framingPoints = {{0, 0, 10, 2}};
    used.reset();
    TracedFigure::render(SceneState{}, framed, DeviceCaps{}, test::frontCamera(), false, still(), pick);
    EXPECT_EQ(used, test::frontCamera());

    // A point reaching the near plane (45 + 4 ahead of the target, the near
    // plane 49 ahead): the eye backs away by that reach, near and far hug
    // the points.
    framed.framingPoints = {{0, 0, 10, 2}, {0, 0, 45, 4}};
    used.reset();
    TracedFigure::render(SceneState{}, framed, DeviceCaps{}, test::frontCamera(), false, still(), pick);
    // The old distance of 50 plus the reach of 45 + 4 = 49. The front of that sphere now lies 99 -
    // 49 = 50 from the eye, well behind the near plane at 1.
    EXPECT_EQ(used->distance, 99.0f);
    EXPECT_EQ(used->nearPlane, 1.0f);
    EXPECT_EQ(used->farPlane, 295.0f);
    // The eye moves back along its own line of sight, so the view direction and the point looked
    // at stay the same.
    EXPECT_EQ(used->target, test::frontCamera().target);
    EXPECT_EQ(used->orientation, test::frontCamera().orientation);

    // An error of the pick render reaches the caller as it was thrown.
    const auto failing = [](const GPUScene&, const Camera&, int, int) -> TracedStill::Frame {
        throw std::runtime_error("no offscreen frame");
    };
    EXPECT_THROW(TracedFigure::render(SceneState{}, tracedScene(), DeviceCaps{}, test::frontCamera(), false, still(),
                                      failing),
                 std::runtime_error);
}

// Three atoms with the middle one hidden, and two bonds that both end at it. The round with radius
// 0 shows that a bond is left out for its radius, not for a hidden end.
TEST(TracedFigure, GathersVisibleAtomsAndDrawnBondsFromTheGPUBuffers) {
    auto device = test::device();
    const Structure s =
        testing::StructureBuilder().atom("C", "C", 0, 0, 0).atom("N", "N", 1.3f, 0, 0).atom("O", "O", 2, 1, 0).build();
    const BondTable table({Bond(0, 1, false), Bond(1, 2, false)}, 3);
    for (const float radius : {0.25f, 0.0f}) {
        SCOPED_TRACE(radius);
        GPUGeometry geometry(device, 3);
        geometry.write(s, 1.0f, Transform::identity);
        const std::vector<std::uint8_t> colours = {4, 5, 6};
        geometry.write(colours);
        geometry.writeVisible({true, false, true});
        BondGeometry bonds(device, 2);
        bonds.write(s, table, radius, std::span<const std::uint8_t>(colours), Transform::identity);

        const GPUScene gpu = TracedFigure::arrays(geometry, &bonds, std::nullopt, nullptr);
        // Hidden atoms keep their place in the arrays, so indices still match the structure; build
        // is what leaves them out.
        EXPECT_EQ(gpu.positionRadius.size(), 3u);
        // One index for each end of a bond: atoms 0 and 1 give 4, 5 and atoms 1 and 2 give 5, 6.
        // The hidden atom's colour is still needed for its ends.
        EXPECT_EQ(gpu.bondColourIndices, (std::vector<std::uint8_t>{4, 5, 5, 6}));
        EXPECT_EQ(gpu.palette.size(), PaletteTexture::indices(std::nullopt).size());
        RayTracedTierC tier{DeviceCaps{}};
        const auto counts = TracedFigure::build(tier, gpu);
        // Two of the three atoms are visible and there is no ribbon, hence 2 and 0. Both bonds
        // count at radius 0.25 and neither at 0.
        EXPECT_EQ(counts, (RayTracedTierC::Counts{2, 0, radius > 0 ? 2 : 0}));
    }
}

} // namespace
} // namespace quib
