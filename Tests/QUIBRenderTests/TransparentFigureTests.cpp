#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/Scene/CPUDevice.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBRender/Figure/TransparentFigure.hpp"
#include "Scene/SceneBuilderSupport.hpp"

namespace quib::test {
namespace {

using Layer = TransparentFigure::Layer;
using Outcome = TransparentFigure::Layer::Outcome;

// ---- The CPU composition ----

// A frame of one colour byte value (all four channels), one id and one depth.
Frame flat(int width, int height, std::uint8_t value, std::uint32_t id, float depth) {
    Frame f;
    f.width = width;
    f.height = height;
    f.colour.assign(std::size_t(width * height * 4), value);
    f.ids.assign(std::size_t(width * height), id);
    f.depth.assign(std::size_t(width * height), depth);
    return f;
}

TEST(TransparentFigureTests, OneLayerIsFrameBlended) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> depth(0.0f, 1.0f);
    for (float alpha : {0.0f, 0.3f, 0.5f, 0.6f, 1.0f}) {
        Frame rest = flat(9, 7, 0, 1, 1), layer = flat(9, 7, 0, 2, 1);
        for (auto& c : rest.colour) c = std::uint8_t(byte(random));
        for (auto& c : layer.colour) c = std::uint8_t(byte(random));
        for (std::size_t p = 0; p < rest.depth.size(); ++p) {
            rest.depth[p] = p % 5 == 0 ? 1.0f : depth(random);
            layer.depth[p] = p % 7 == 0 ? 1.0f : depth(random);
            rest.ids[p] = std::uint32_t(p);
            layer.ids[p] = std::uint32_t(1000 + p);
        }
        const auto expected = Frame::blended(rest, layer, alpha);
        const auto got = TransparentFigure::layered(rest, {{&layer, alpha}});
        EXPECT_EQ(got.frame.colour, expected.frame.colour) << alpha;
        EXPECT_EQ(got.frame.ids, expected.frame.ids) << alpha;
        EXPECT_EQ(got.frame.depth, expected.frame.depth) << alpha;
        ASSERT_EQ(got.pixels.size(), 1u);
        EXPECT_EQ(got.pixels[0], expected.pixels) << alpha;
    }
}

// Two layers in front of the rest at one pixel are blended far to near,
// whichever the statement order: both show.
TEST(TransparentFigureTests, OverlappingLayersBlendFarToNearInEitherOrder) {
    const Frame rest = flat(1, 1, 0, 1, 0.9f);
    const Frame near = flat(1, 1, 200, 2, 0.3f);
    const Frame far = flat(1, 1, 100, 3, 0.5f);
    // far first: 0.5·100 + 0.5·0 = 50; then near: 0.5·200 + 0.5·50 = 125.
    for (const auto& order : {std::vector<TransparentFigure::LayerFrame>{{&near, 0.5f}, {&far, 0.5f}},
                              std::vector<TransparentFigure::LayerFrame>{{&far, 0.5f}, {&near, 0.5f}}}) {
        const auto got = TransparentFigure::layered(rest, order);
        EXPECT_EQ(got.frame.colour, std::vector<std::uint8_t>(4, 125));
        EXPECT_EQ(got.pixels, (std::vector<int>{1, 1}));
        EXPECT_EQ(got.frame.ids[0], 1u);
        EXPECT_EQ(got.frame.depth[0], 0.9f);
    }
    // At alpha above 0.5 the nearest such layer gives the ID and depth.
    const auto opaqueish = TransparentFigure::layered(rest, {{&near, 0.6f}, {&far, 0.8f}});
    EXPECT_EQ(opaqueish.frame.ids[0], 2u);
    EXPECT_EQ(opaqueish.frame.depth[0], 0.3f);
    // 0.8·100 = 80; 0.6·200 + 0.4·80 = 152.
    EXPECT_EQ(opaqueish.frame.colour[0], 152);
}

TEST(TransparentFigureTests, LayersBehindTheRestOrOfAnotherSizeBlendNothing) {
    const Frame rest = flat(2, 1, 10, 1, 0.4f);
    const Frame behind = flat(2, 1, 250, 2, 0.6f);
    const Frame level = flat(2, 1, 250, 2, 0.4f);
    const Frame wrong = flat(1, 2, 250, 2, 0.1f);
    const auto got = TransparentFigure::layered(rest, {{&behind, 0.5f}, {&level, 0.5f}, {&wrong, 0.5f}});
    EXPECT_EQ(got.frame.colour, rest.colour);
    EXPECT_EQ(got.pixels, (std::vector<int>{0, 0, 0}));
}

// The same atom in two layers: the later statement's layer alone is blended there.
TEST(TransparentFigureTests, AtEqualDepthTheLaterLayerWins) {
    const Frame rest = flat(1, 1, 0, 1, 1);
    const Frame first = flat(1, 1, 200, 2, 0.5f);
    const Frame later = flat(1, 1, 100, 2, 0.5f);
    const auto got = TransparentFigure::layered(rest, {{&first, 0.5f}, {&later, 0.5f}});
    EXPECT_EQ(got.frame.colour[0], 50);
    EXPECT_EQ(got.pixels, (std::vector<int>{0, 1}));
}

// ---- Subjects and notes ----

TEST(TransparentFigureTests, SubjectsComeInStatementOrderAboveZero) {
    const SceneState scene =
        sceneOf({"show the protein as cartoon", "show the water, 0% transparent",
                 "show residues 40-50 as sticks, 30% transparent", "show the protein as surface, 40% transparent"});
    const auto kept = TransparentFigure::subjects(scene);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].first, "the protein");
    EXPECT_FLOAT_EQ(kept[0].second, 0.4f);
    EXPECT_EQ(kept[1].first, "residues from 40 to 50");
    EXPECT_FLOAT_EQ(kept[1].second, 0.3f);
    using Draws = TransparentFigure::Draws;
    EXPECT_EQ(TransparentFigure::draws(scene, "the protein"), Draws::surface);
    EXPECT_EQ(TransparentFigure::draws(scene, "residues from 40 to 50"), Draws::atoms);
    const SceneState more =
        sceneOf({"show the protein as cartoon, 50% transparent", "show the water, 30% transparent"});
    EXPECT_EQ(TransparentFigure::draws(more, "the protein"), Draws::ribbon);
    EXPECT_EQ(TransparentFigure::draws(more, "the water"), Draws::everything);
}

TEST(TransparentFigureTests, NotesForEachOutcome) {
    struct Row {
        Layer layer;
        std::optional<std::string> note;
    };
    const std::vector<Row> table = {
        {{"the ligand", 0.4f, Outcome::selectsNothing(), false},
         "`the ligand` at 40% transparent selects nothing, so nothing was blended."},
        {{"residues 40-50", 0.3f, Outcome::blended(0), false},
         "`residues 40-50` at 30% transparent selects nothing, so nothing was blended."},
        {{"the protein", 0.4f, Outcome::blended(1520), false}, std::nullopt},
        // The Part's rule would add the order-independence note here; the
        // layers are blended far to near, so nothing is said.
        {{"the protein", 0.4f, Outcome::blended(1520), true}, std::nullopt},
        {{"the ligand", 0.5f, Outcome::couldNotRender("the GPU reported an error: out of memory"), false},
         "`the ligand` at 50% transparent could not be rendered apart from the rest of the figure, so nothing was "
         "blended: the GPU reported an error: out of memory."},
        {{"the ligand", 0.125f, Outcome::couldNotRender("could not allocate 64 bytes of page-aligned memory."), false},
         "`the ligand` at 12% transparent could not be rendered apart from the rest of the figure, so nothing was "
         "blended: could not allocate 64 bytes of page-aligned memory."},
        {{"the water", 1.0f, Outcome::couldNotRender(""), false},
         "`the water` at 100% transparent could not be rendered apart from the rest of the figure, so nothing was "
         "blended: no reason was given."},
    };
    std::vector<Layer> layers;
    std::vector<std::string> expected;
    for (const Row& row : table) {
        EXPECT_EQ(TransparentFigure::note(row.layer), row.note) << row.layer.selection;
        layers.push_back(row.layer);
        if (row.note) expected.push_back(*row.note);
    }
    EXPECT_EQ(TransparentFigure::notes(layers), expected);
    EXPECT_EQ(Layer({"x", 0.5f, Outcome::blended(3), false}).blendedPixels(), 3);
    EXPECT_EQ(Layer({"x", 0.5f, Outcome::selectsNothing(), false}).blendedPixels(), std::nullopt);
}

// ---- The scene builder's restriction, which the partial figures rely on ----

// Atom styles shown again over a cartoon never show an atom the build keeps out.
TEST(SceneBuilderRestrictionTests, SticksOverACartoonHonourExclusionAndRestriction) {
    const Structure& s = entry("1ubq");
    const SceneState scene = sceneOf({"show the protein as cartoon", "show residues 1-20 as sticks"});
    const auto sticks = TransparentFigure::resolve(scene, s, "residues from 1 to 20", std::nullopt, std::nullopt);
    ASSERT_TRUE(sticks);
    const std::int64_t one = sticks->atomIndices().front();
    EXPECT_TRUE(buildOn(scene, s).state.geometry->isVisible(one));

    SceneRenderer::Options excluding;
    excluding.excluding = *sticks;
    const Built without = buildOn(scene, s, excluding);
    for (std::int64_t i : sticks->atomIndices()) EXPECT_FALSE(without.state.geometry->isVisible(i)) << i;
    EXPECT_TRUE(without.state.ribbonBuffers);

    SceneRenderer::Options restricted;
    restricted.restrictTo = Selection(s.atomCount(), {0});
    const Built only = buildOn(scene, s, restricted);
    for (std::int64_t i = 1; i < s.atomCount(); ++i) ASSERT_FALSE(only.state.geometry->isVisible(i)) << i;
}

// Nor an atom the script hid after giving it a style.
TEST(SceneBuilderRestrictionTests, AtomsHiddenAfterTheirStyleStayHiddenOverACartoon) {
    const Structure& s = entry("1ubq");
    const auto count = [&s](const SceneState& scene) {
        const Built built = buildOn(scene, s);
        std::int64_t visible = 0;
        for (std::int64_t i = 0; i < s.atomCount(); ++i) visible += built.state.geometry->isVisible(i);
        return visible;
    };
    const std::int64_t shown = count(sceneOf({"show the protein as cartoon", "show the water as spheres"}));
    EXPECT_GE(shown, 58);
    EXPECT_EQ(count(sceneOf({"show the protein as cartoon", "show the water as spheres", "hide the water"})),
              shown - 58);
    EXPECT_EQ(count(sceneOf(
                  {"show the protein as cartoon", "show the water as spheres", "hide the water", "show the water"})),
              shown);
}

// ---- Composed on llvmpipe ----

constexpr int kSize = 128;
constexpr ImpostorRenderer::ClearColour white{1, 1, 1, 1};

ImpostorRenderer& renderer() {
    static ImpostorRenderer made(test::device());
    return made;
}

struct Figure {
    SceneState scene;
    Camera camera{{0, 0, 0}, 10, Quat::identity(), 30, 1, 1000, false};
    Frame base;
};

// The scene, a camera framed on it (or the one given) and its opaque export
// frame (a transparent surface drawn by the renderer's own pass, as an export does).
Figure figureOf(SceneState scene, const std::string& structure, int size = kSize,
                const std::optional<Camera>& camera = std::nullopt) {
    Figure f;
    f.scene = std::move(scene);
    const Built built = buildOn(f.scene, entry(structure), {}, test::device());
    if (camera) {
        f.camera = *camera;
    } else {
        std::vector<Vec4> points;
        for (const auto& p : built.state.framingPoints) points.push_back({p[0], p[1], p[2], p[3]});
        f.camera.frame(points, 1.0f, 0.0f, Camera::lookAtMinimumExtent, Camera::Fit::sphereAboutPivot);
    }
    std::optional<ImpostorRenderer::Transparent> transparent;
    if (built.state.transparentSurfaceBuffers)
        transparent =
            ImpostorRenderer::Transparent{built.state.transparentSurfaceBuffers.get(), built.state.surfaceAlpha};
    renderer().useScale(built.state.scale);
    f.base = renderer().render(*built.state.geometry, built.state.bonds.get(), built.state.ribbonBuffers.get(),
                               built.state.instances.get(), f.camera, size, size, white, 1, Material::matte,
                               Lighting::threePoint, transparent);
    return f;
}

Figure figureOf(std::initializer_list<std::string_view> lines, const std::string& structure, int size = kSize,
                const std::optional<Camera>& camera = std::nullopt) {
    return figureOf(sceneOf(lines), structure, size, camera);
}

TransparentFigure::Composed composed(const Figure& f, const std::string& structure, int size = kSize,
                                     std::shared_ptr<GPUDevice> device = nullptr) {
    return TransparentFigure::compose(f.base, f.scene, entry(structure), std::move(device), renderer(), f.camera, size,
                                      size, white, 1, Material::matte, Lighting::threePoint,
                                      SceneRenderer::SurfaceMode::mesh, std::nullopt, std::nullopt);
}

TEST(TransparentFigureGLTests, NoTransparencyLeavesTheBaseAndNoLayers) {
    const Figure f = figureOf({"show the protein as cartoon", "show the water, 0% transparent"}, "1ubq");
    const auto out = composed(f, "1ubq");
    EXPECT_TRUE(out.layers.empty());
    EXPECT_EQ(out.frame.colour, f.base.colour);
    EXPECT_EQ(out.frame.depth, f.base.depth);
}

TEST(TransparentFigureGLTests, ASubjectThatSelectsNothingLeavesTheBase) {
    // Ubiquitin has no ligand.
    const Figure f = figureOf({"show the protein as cartoon", "show the ligand as sticks, 40% transparent"}, "1ubq");
    const auto out = composed(f, "1ubq");
    ASSERT_EQ(out.layers.size(), 1u);
    EXPECT_EQ(out.layers[0], (Layer{"the ligand", 0.4f, Outcome::selectsNothing(), false}));
    EXPECT_EQ(out.frame.colour, f.base.colour);
    EXPECT_EQ(out.frame.ids, f.base.ids);
    EXPECT_EQ(out.frame.depth, f.base.depth);
    EXPECT_EQ(TransparentFigure::notes(out.layers),
              std::vector<std::string>{"`the ligand` at 40% transparent selects nothing, so nothing was blended."});
}

// A subject text that no longer parses selects nothing too; one whose style
// draws nothing (waters have no cartoon) blends into no pixel.
TEST(TransparentFigureGLTests, UnparsedAndUndrawnSubjectsBlendNothing) {
    Figure f = figureOf({"show the protein as cartoon", "show the water as cartoon, 50% transparent"}, "1ubq");
    f.scene.transparency["frobnicate the"] = 0.25f;
    const auto out = composed(f, "1ubq");
    ASSERT_EQ(out.layers.size(), 2u);
    EXPECT_EQ(out.layers[0], (Layer{"the water", 0.5f, Outcome::blended(0), false}));
    EXPECT_EQ(out.layers[1], (Layer{"frobnicate the", 0.25f, Outcome::selectsNothing(), false}));
    EXPECT_EQ(out.frame.colour, f.base.colour);
    EXPECT_EQ(
        TransparentFigure::notes(out.layers),
        (std::vector<std::string>{"`the water` at 50% transparent selects nothing, so nothing was blended.",
                                  "`frobnicate the` at 25% transparent selects nothing, so nothing was blended."}));
}

// The pixels where the opaque figure shows one of these atoms in front of
// the cartoon (whose own pixels carry its residues' atom IDs too), and how
// many of them the composed figure changes by more than 2 in a colour byte.
struct Changed {
    int front = 0, changed = 0;
};
Changed changedWhereInFront(const Frame& base, const Frame& cartoon, const Frame& composedFrame,
                            const Selection& atoms) {
    Changed out;
    for (std::size_t p = 0; p < base.depth.size(); ++p) {
        const auto atom = Frame::marking(base.ids[p]);
        if (!atom || !atoms.contains(*atom) || !(base.depth[p] < cartoon.depth[p])) continue;
        ++out.front;
        for (std::size_t k = 0; k < 3; ++k)
            if (std::abs(int(composedFrame.colour[4 * p + k]) - int(base.colour[4 * p + k])) > 2) {
                ++out.changed;
                break;
            }
    }
    return out;
}

Selection atomsOf(const Figure& f, std::string_view subject) {
    const auto atoms = TransparentFigure::resolve(f.scene, entry("1ubq"), subject, std::nullopt, std::nullopt);
    EXPECT_TRUE(atoms) << subject;
    return atoms.value_or(Selection(0));
}

const std::initializer_list<std::string_view> twoSticks = {
    "show the protein as cartoon", "colour the protein in grey",
    "show residues 1-20 as sticks with yellow carbons, 50% transparent",
    "show residues 40-60 as sticks with magenta carbons, 30% transparent", "hide the water"};

// Two transparent subjects: both are blended, the earlier one too (the Part
// drew it opaque), their cartoon stays opaque, and no layer claims to need
// order-independent blending.
TEST(TransparentFigureGLTests, TwoTransparentSubjectsAreBothBlended) {
    const Figure f = figureOf(twoSticks, "1ubq");
    const auto out = composed(f, "1ubq");
    ASSERT_EQ(out.layers.size(), 2u);
    EXPECT_EQ(out.layers[0].selection, "residues from 1 to 20");
    EXPECT_FLOAT_EQ(out.layers[0].fraction, 0.5f);
    EXPECT_EQ(out.layers[1].selection, "residues from 40 to 60");
    EXPECT_FLOAT_EQ(out.layers[1].fraction, 0.3f);
    for (const Layer& layer : out.layers) {
        ASSERT_EQ(layer.outcome.kind, Outcome::Kind::blended) << layer.selection << ": " << layer.outcome.reason;
        EXPECT_GT(layer.outcome.pixels, 100) << layer.selection;
        EXPECT_FALSE(layer.needsOIT);
    }
    EXPECT_TRUE(TransparentFigure::notes(out.layers).empty());
    // Where each subject's sticks are in front in the opaque figure, the
    // composed figure shows them blended.
    const Figure cartoon = figureOf({"show the protein as cartoon", "colour the protein in grey", "hide the water"},
                                    "1ubq", kSize, f.camera);
    for (const char* subject : {"residues from 1 to 20", "residues from 40 to 60"}) {
        const Changed c = changedWhereInFront(f.base, cartoon.base, out.frame, atomsOf(f, subject));
        EXPECT_GT(c.front, 50) << subject;
        EXPECT_GT(c.changed, c.front * 3 / 4) << subject << ": " << c.changed << " of " << c.front;
    }
    // The cartoon is no layer: where it is in front of everything, it is as
    // the opaque figure drew it.
    int cartoonFront = 0, kept = 0;
    for (std::size_t p = 0; p < f.base.depth.size(); ++p) {
        if (cartoon.base.depth[p] >= 1 || !(cartoon.base.depth[p] <= f.base.depth[p])) continue;
        ++cartoonFront;
        if (out.frame.colour[4 * p] == cartoon.base.colour[4 * p]) ++kept;
    }
    EXPECT_GT(cartoonFront, 500);
    EXPECT_GT(kept, cartoonFront * 95 / 100);
}

// With several samples each partial figure is the mean of jittered renders,
// and both layers still blend.
TEST(TransparentFigureGLTests, SampledPartialFiguresBlendToo) {
    const Figure f = figureOf(twoSticks, "1ubq", 64);
    const auto out = TransparentFigure::compose(f.base, f.scene, entry("1ubq"), nullptr, renderer(), f.camera, 64, 64,
                                                white, 4, Material::matte, Lighting::threePoint,
                                                SceneRenderer::SurfaceMode::mesh, std::nullopt, std::nullopt);
    ASSERT_EQ(out.layers.size(), 2u);
    for (const Layer& layer : out.layers) {
        ASSERT_EQ(layer.outcome.kind, Outcome::Kind::blended) << layer.outcome.reason;
        EXPECT_GT(layer.outcome.pixels, 10);
    }
    EXPECT_NE(out.frame.colour, f.base.colour);
}

// The same figure with the subjects in the other statement order composes alike.
TEST(TransparentFigureGLTests, TheStatementOrderOfTwoLayersDoesNotChangeThePicture) {
    const Figure f = figureOf(twoSticks, "1ubq");
    const Figure swapped =
        figureOf({"show the protein as cartoon", "colour the protein in grey",
                  "show residues 40-60 as sticks with magenta carbons, 30% transparent",
                  "show residues 1-20 as sticks with yellow carbons, 50% transparent", "hide the water"},
                 "1ubq");
    const auto a = composed(f, "1ubq");
    const auto b = composed(swapped, "1ubq");
    ASSERT_EQ(b.layers.size(), 2u);
    EXPECT_EQ(b.layers[0].selection, "residues from 40 to 60");
    EXPECT_EQ(a.frame.colour, b.frame.colour);
    EXPECT_EQ(a.layers[0].outcome, b.layers[1].outcome);
    EXPECT_EQ(a.layers[1].outcome, b.layers[0].outcome);
}

// A transparent surface over the cartoon: the surface is the layer and the
// cartoon stays opaque under it, so inside the outline the picture is
// neither the bare cartoon nor the bare surface.
TEST(TransparentFigureGLTests, ATransparentSurfaceShowsTheCartoonThrough) {
    for (float fraction : {0.4f, 0.7f}) {
        const std::string percent = std::to_string(int(fraction * 100 + 0.5f));
        const std::string surfaceLine = "show the protein as surface, " + percent + "% transparent";
        const Figure f = figureOf(
            {"show the protein as cartoon", "colour the protein by secondary structure", surfaceLine, "hide the water"},
            "1ubq");
        const auto out = composed(f, "1ubq");
        ASSERT_EQ(out.layers.size(), 1u);
        ASSERT_EQ(out.layers[0].outcome.kind, Outcome::Kind::blended) << out.layers[0].outcome.reason;
        EXPECT_FLOAT_EQ(out.layers[0].fraction, fraction);
        const Figure cartoon =
            figureOf({"show the protein as cartoon", "colour the protein by secondary structure", "hide the water"},
                     "1ubq", kSize, f.camera);
        const Figure surface =
            figureOf({"colour the protein by secondary structure", "show the protein as surface", "hide the water"},
                     "1ubq", kSize, f.camera);
        int surfacePixels = 0, cartoonPixels = 0, mixed = 0, cartoonIDs = 0;
        for (std::size_t p = 0; p < out.frame.depth.size(); ++p) {
            if (surface.base.depth[p] < 1) ++surfacePixels;
            if (cartoon.base.depth[p] >= 1) continue;
            ++cartoonPixels;
            bool unlikeBoth = false;
            for (std::size_t k = 0; k < 3; ++k)
                unlikeBoth = unlikeBoth ||
                             (std::abs(int(out.frame.colour[4 * p + k]) - int(cartoon.base.colour[4 * p + k])) > 2 &&
                              std::abs(int(out.frame.colour[4 * p + k]) - int(surface.base.colour[4 * p + k])) > 2);
            mixed += unlikeBoth;
            cartoonIDs += out.frame.ids[p] == cartoon.base.ids[p];
        }
        EXPECT_GT(cartoonPixels, 500);
        // The layer covers the surface's outline, over the cartoon or not.
        EXPECT_NEAR(out.layers[0].outcome.pixels, surfacePixels, surfacePixels / 50) << percent;
        EXPECT_GT(mixed, cartoonPixels / 2) << percent << ": " << mixed << " of " << cartoonPixels;
        // Above 50% opacity the surface takes the pixels' IDs; below, the cartoon keeps them.
        if (fraction < 0.5f)
            EXPECT_LT(cartoonIDs, cartoonPixels / 20) << percent;
        else
            EXPECT_GT(cartoonIDs, cartoonPixels * 9 / 10) << percent;
    }
}

TEST(TransparentFigureGLTests, ABuildThatFailsIsReportedWithItsReason) {
    const Figure f = figureOf({"show the protein as cartoon", "show residues 1-20 as sticks, 50% transparent"}, "1ubq");
    // A device that refuses every buffer: no partial scene can be built.
    auto refusing = CPUDevice::make();
    refusing->faults().refuseBuffer = true;
    const auto out = composed(f, "1ubq", kSize, refusing);
    ASSERT_EQ(out.layers.size(), 1u);
    EXPECT_EQ(out.layers[0].outcome, Outcome::couldNotRender("the scene builder could not make the per-atom geometry"));
    EXPECT_EQ(out.frame.colour, f.base.colour);
    EXPECT_EQ(
        TransparentFigure::notes(out.layers),
        std::vector<std::string>{"`residues from 1 to 20` at 50% transparent could not be rendered apart from the rest "
                                 "of the figure, so nothing was blended: the scene builder could not make the "
                                 "per-atom geometry."});
}

// The GL device, refusing the first buffer asked of it: compose builds the
// first layer's scene first, and a build's first buffer is its per-atom geometry.
class RefusingFirstBuffer final : public GPUDevice {
public:
    explicit RefusingFirstBuffer(std::shared_ptr<GLDevice> gl) : gl_(std::move(gl)) { caps_ = gl_->caps(); }
    GLBuffer makeBuffer(std::int64_t bytes, const void* data = nullptr) override {
        if (asked_++ == 0) throw GPUError::allocationFailed(bytes);
        return gl_->makeBuffer(bytes, data);
    }

private:
    std::shared_ptr<GLDevice> gl_;
    int asked_ = 0;
};

// A layer that cannot be drawn fails alone: the other is blended, and the
// failed subject stays in the rest of the figure, opaque.
TEST(TransparentFigureGLTests, OneLayerFailingLeavesTheOtherBlended) {
    const Figure f = figureOf(twoSticks, "1ubq");
    const auto out = composed(f, "1ubq", kSize, std::make_shared<RefusingFirstBuffer>(test::device()));
    ASSERT_EQ(out.layers.size(), 2u);
    EXPECT_EQ(out.layers[0].outcome, Outcome::couldNotRender("the scene builder could not make the per-atom geometry"));
    ASSERT_EQ(out.layers[1].outcome.kind, Outcome::Kind::blended);
    EXPECT_GT(out.layers[1].outcome.pixels, 50);
    // Residues 1-20 are drawn opaque, as in the opaque figure; 40-60 blended.
    const Figure cartoon = figureOf({"show the protein as cartoon", "colour the protein in grey", "hide the water"},
                                    "1ubq", kSize, f.camera);
    const Changed first = changedWhereInFront(f.base, cartoon.base, out.frame, atomsOf(f, "residues from 1 to 20"));
    EXPECT_GT(first.front, 50);
    EXPECT_LT(first.changed, first.front / 10) << first.changed << " of " << first.front;
    const Changed second = changedWhereInFront(f.base, cartoon.base, out.frame, atomsOf(f, "residues from 40 to 60"));
    EXPECT_GT(second.changed, second.front * 3 / 4) << second.changed << " of " << second.front;
}

// With QUIB_TRANSPARENT_PNG set, writes the composed 256 × 256 figure there
// (and the opaque export frame beside it, ".base.png") for a look: by default
// 1ubq with a 40% transparent surface over its cartoon; QUIB_TRANSPARENT_SCRIPT
// gives other statements, separated by ";", and QUIB_TRANSPARENT_ENTRY another
// fixture entry.
TEST(TransparentFigureGLTests, DumpsAComposedFigureWhenAsked) {
    const char* path = std::getenv("QUIB_TRANSPARENT_PNG");
    if (!path) GTEST_SKIP() << "set QUIB_TRANSPARENT_PNG to a .png path";
    const char* entryName = std::getenv("QUIB_TRANSPARENT_ENTRY");
    const std::string structure = entryName ? entryName : "1ubq";
    const char* script = std::getenv("QUIB_TRANSPARENT_SCRIPT");
    const std::string text =
        script ? script : "show the protein as cartoon; show the protein as surface, 40% transparent; hide the water";
    SceneState scene;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        std::string line = text.substr(at, end - at);
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (!line.empty()) scene.apply(Canon::parse(line));
        at = end + 1;
    }
    const Figure shown = figureOf(std::move(scene), structure, 256);
    const auto out = composed(shown, structure, 256);
    for (const Layer& layer : out.layers)
        std::cout << layer.selection << " at " << layer.fraction << ": outcome " << int(layer.outcome.kind) << ", "
                  << layer.outcome.pixels << " pixels " << layer.outcome.reason << "\n";
    for (const auto& note : TransparentFigure::notes(out.layers)) std::cout << note << "\n";
    RasterExport::writePNG(RasterExport::FramePixels{out.frame.width, out.frame.height, out.frame.colour}, 72, path);
    RasterExport::writePNG(RasterExport::FramePixels{shown.base.width, shown.base.height, shown.base.colour}, 72,
                           std::string(path) + ".base.png");
}

} // namespace
} // namespace quib::test
