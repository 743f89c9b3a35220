#include <gtest/gtest.h>

#include "QUIBApp/Core/CanvasWorkspace.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

SceneState sceneOf(const std::vector<std::string>& lines) {
    SceneState scene;
    for (const std::string& line : lines) scene.apply(Canon::parse(line), ScriptLocale::enGB, std::nullopt);
    return scene;
}

TEST(CanvasWorkspace, TheFiguresMaterialIsTheOneSaidLastInSubjectOrder) {
    EXPECT_EQ(CanvasWorkspace::figureMaterial(SceneState()), Material::matte);
    EXPECT_EQ(CanvasWorkspace::figureMaterial(sceneOf({"colour the protein in glass red", "colour the ligand in clay blue"})),
              Material::clay);
    // The subject named first keeps its place when it is coloured again.
    EXPECT_EQ(CanvasWorkspace::figureMaterial(sceneOf({"colour the protein in glass red", "colour the ligand in clay blue",
                                                       "colour the protein in metallic red"})),
              Material::clay);
    SceneState unknown = sceneOf({"colour the protein in glass red"});
    unknown.materials["water"] = "shiny";
    EXPECT_EQ(CanvasWorkspace::figureMaterial(unknown), Material::matte);
}

TEST(CanvasWorkspace, DecorationWordsAndTheirPasses) {
    const auto words = CanvasWorkspace::decorationWords(
        {"show the protein as cartoon with thick outlines", "not a statement at all", "show the ligand as sticks with hatching"});
    EXPECT_EQ(words, (std::set<std::string>{"thick outlines", "hatching"}));
    struct Case {
        const char* word;
        std::set<std::string> words;
        bool asked;
    };
    const Case cases[] = {
        {"outlines", {"outlines"}, true},
        {"outlines", {"thick outlines"}, true},
        {"outlines", {"outlines thick"}, false},
        {"outlines", {"gridoutlines"}, false},
        {"wash", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CanvasWorkspace::asked(c.word, c.words), c.asked) << c.word;
}

TEST(CanvasWorkspace, TheDefaultExportCameraAndTheStillClearTheShift) {
    const Camera camera = CanvasWorkspace::defaultExportCamera();
    EXPECT_EQ(camera.distance, 50);
    EXPECT_EQ(camera.fieldOfView, 30);
    EXPECT_FALSE(camera.isOrthographic);
    Camera shifted = camera;
    shifted.viewportShift = {0.2f, -0.1f};
    const Camera still = CanvasWorkspace::still(shifted, {}, 4.0f / 3, 0.06f);
    EXPECT_EQ(still.viewportShift.x, 0);
    EXPECT_EQ(still.viewportShift.y, 0);
    EXPECT_EQ(still.distance, 50);
}

} // namespace
} // namespace quib
