/*
 * Feeds lines of the scene language to a Scene and checks the resolved result atom by atom. Canon
 * parses each line into a Statement, apply() adds it to the scene as a layer or a name, and
 * resolved() plays the layers out into visibility, style, colour, material and transparency. Order
 * matters throughout, because a later statement builds on or overrides what earlier ones did to
 * the same atoms.
 */
#include <gtest/gtest.h>

#include "QUIBRender/Scene/Scene.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "SceneBuilderSupport.hpp"

namespace quib::test {
namespace {

Scene sceneWith(const std::string& file, std::initializer_list<std::string_view> lines) {
    Scene scene(entry(file));
    for (std::string_view line : lines) scene.apply(Canon::parse(line));
    return scene;
}

TEST(SceneTests, StylesCarryOverOnlyToSelectionsThatShareAtoms) {
    const ResolvedScene alone = sceneWith("1cbs", {"show the ligand"}).resolved();
    // Without this guard an empty scene would pass the next check as 0 == 0.
    ASSERT_GT(alone.visibleCount(), 0);
    EXPECT_EQ(alone.atomsVisible(Style::cartoon).size(), std::size_t(alone.visibleCount()));

    // The ligand has no atom in common with the protein, so it does not inherit sticks and falls
    // back to cartoon. Residue 5 lies inside the protein and takes the sticks over, which leaves
    // no cartoon atom at all.
    const ResolvedScene apart = sceneWith("1cbs", {"show the protein as sticks", "show the ligand"}).resolved();
    const ResolvedScene within = sceneWith("1cbs", {"show the protein as sticks", "show residue 5"}).resolved();
    EXPECT_FALSE(apart.atomsVisible(Style::cartoon).empty());
    EXPECT_TRUE(within.atomsVisible(Style::cartoon).empty());
}

TEST(SceneTests, ColouringNeverShowsAndResetsTheLook) {
    const ResolvedScene hidden = sceneWith("1ubq", {"hide the protein", "colour the protein red"}).resolved();
    EXPECT_EQ(hidden.visibleCount(), 0);

    const ResolvedScene glossy = sceneWith("1ubq", {"show the protein", "colour the protein in glossy red"}).resolved();
    EXPECT_EQ(glossy.material[0], Material::glossy);
    const ResolvedScene reset =
        sceneWith("1ubq", {"show the protein as cartoon 50% transparent", "colour the protein red"}).resolved();
    EXPECT_EQ(reset.material[0], Material::matte);
    EXPECT_EQ(reset.transparency[0], 0.0f);
    // The control for the reset above: without a colour statement the 50% is kept, as 0.5.
    const ResolvedScene see = sceneWith("1ubq", {"show the protein as cartoon 50% transparent"}).resolved();
    EXPECT_FLOAT_EQ(see.transparency[0], 0.5f);
    EXPECT_EQ(reset.colour[0], ColourParser::parse("red"));
}

TEST(SceneTests, RampsColourFromTheirColumnsOrKeepTheColour) {
    const Structure& s = entry("1ubq");
    const ResolvedScene plddt =
        sceneWith("1ubq", {"show the protein", "colour the protein by pLDDT from 50 to 90"}).resolved();
    const Ramp ramp = Ramps::defaultFor("pLDDT")->withDomain(50, 90);
    // The pLDDT ramp reads its values from the bFactor column.
    EXPECT_EQ(plddt.colour[3], ramp.colour(s.atoms.bFactor[3]));
    EXPECT_EQ(plddt.rampsInUse(), std::vector<std::string>{ramp.name});

    // A categorical ramp without stops has nothing to pick: the colour stays.
    Ramp empty = Ramps::categorical();
    empty.stops.clear();
    EXPECT_EQ(Scene::categoricalColour(empty, 3), std::nullopt);
    const Ramp& categorical = Ramps::categorical();
    ASSERT_FALSE(categorical.stops.empty());
    // Indices wrap round the stops: with 10 stops, index 11 picks stop 11 % 10 = 1. Taking 1 %
    // size in the expectation keeps it right for a ramp of one stop too.
    EXPECT_EQ(Scene::categoricalColour(categorical, std::int64_t(categorical.stops.size()) + 1),
              categorical.stops[1 % categorical.stops.size()].colour);
}

TEST(SceneTests, ErrorsLeaveTheSceneAsItWas) {
    Scene scene(entry("1ubq"));
    // Built by hand, so the style check inside apply() is reached whatever the parser accepts.
    Statement unknown(Verb::show);
    unknown.object = Canon::parse("show the protein").object;
    unknown.modifiers.push_back(Modifier(Modifier::Kind::asStyle, "as blobs", {"blobs"}));
    try {
        scene.apply(unknown);
        FAIL() << "an unknown style applied";
    } catch (const SceneError& e) {
        EXPECT_EQ(e.description(), "'blobs' is not one of QUIB's fourteen styles");
    }
    Statement bare(Verb::show);
    EXPECT_THROW(scene.apply(bare), SceneError);
    EXPECT_TRUE(scene.layers().empty());
    // A camera statement is no error here: apply() returns false and adds no layer.
    EXPECT_FALSE(scene.apply(Canon::parse("turn 30 degrees about y")));
    EXPECT_EQ(scene.script(), "");
}

TEST(SceneTests, CallNamesTheLastLayerAndScriptJoinsLayers) {
    Scene scene(entry("1ubq"));
    // With no layer to name, the statement is still accepted but records nothing.
    EXPECT_TRUE(scene.apply(Canon::parse("call that site")));
    EXPECT_TRUE(scene.named().empty());
    // The turn adds no layer, so "that" still means the sticks on residue 5.
    scene.apply(std::string_view("show residue 5 as sticks\nturn 30 degrees about y\ncall that site"));
    ASSERT_EQ(scene.layers().size(), 1u);
    EXPECT_EQ(scene.named().at("site"), scene.layers()[0].selection);
    scene.apply(Canon::parse("hide site"));
    EXPECT_EQ(scene.resolved().visibleCount(), 0);
    EXPECT_EQ(scene.script(), scene.layers()[0].source + "\n" + scene.layers()[1].source);
}

} // namespace
} // namespace quib::test
