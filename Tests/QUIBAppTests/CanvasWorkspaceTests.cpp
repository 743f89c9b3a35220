/*
 * Checks how drawing words in parsed statements turn into pen passes on an exported image, and
 * what cameras the export uses. Decoration words are gathered into a set, that set decides which
 * passes alter the pixel buffer, and the per-pass pixel counts are then worded as a note. The
 * tests call static functions on small inputs built in place, so no window or renderer is needed.
 */
#include <gtest/gtest.h>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

TEST(CanvasWorkspace, DecorationWordsAndTheirPasses) {
    const std::vector<Statement> said{Canon::parse("show the protein as cartoon with thick outlines"),
                                      Canon::parse("show the ligand as sticks with hatching")};
    const auto words = CanvasWorkspace::decorationWords(said);
    EXPECT_EQ(words, (std::set<std::string>{"thick outlines", "hatching"}));
    struct Case {
        const char* word;
        std::set<std::string> words;
        bool asked;
    };
    // A word is asked for when an entry equals it or ends in it as a separate word. "thick
    // outlines" therefore asks for "outlines", while "outlines thick" has it in the wrong place
    // and "gridoutlines" lacks the word break.
    const Case cases[] = {
        {"outlines", {"outlines"}, true},
        {"outlines", {"thick outlines"}, true},
        {"outlines", {"outlines thick"}, false},
        {"outlines", {"gridoutlines"}, false},
        {"wash", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CanvasWorkspace::asked(c.word, c.words), c.asked) << c.word;
}

TEST(CanvasWorkspace, PenPassesRunOnlyWhenAskedAndTheirNoteCountsThem) {
    // A dark square on white, nearer than the ground.
    const int w = 32, h = 32;
    std::vector<std::uint8_t> square(std::size_t(w * h * 4), 255);
    std::vector<float> depth(std::size_t(w * h), 1.0f);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) {
            const std::size_t at = std::size_t(y * w + x);
            depth[at] = 0.5f;
            for (int c = 0; c < 3; ++c) square[4 * at + std::size_t(c)] = 60;
        }
    // The passes write into the buffer they are given, so `square` stays untouched as the
    // reference for both comparisons below.
    auto pixels = square;
    EXPECT_EQ(CanvasWorkspace::applyPenPasses(pixels, depth, w, h, 300, {}), CanvasWorkspace::PenCounts{});
    EXPECT_EQ(pixels, square);
    EXPECT_EQ(CanvasWorkspace::penPassNote({}), std::nullopt);

    const auto counts = CanvasWorkspace::applyPenPasses(pixels, depth, w, h, 300, {"thick outlines", "hatching"});
    EXPECT_GT(counts[0], 0);
    // Slot 0 counts hatched pixels and slot 4 outlined ones, as the notes below show. The slots
    // between belong to passes that were not asked for and must stay at zero.
    EXPECT_EQ(counts[1] + counts[2] + counts[3], 0);
    EXPECT_GT(counts[4], 0);
    EXPECT_NE(pixels, square);
    EXPECT_EQ(CanvasWorkspace::penPassNote({0, 0, 0, 0, 2300}),
              "Pen passes applied to the exported figure: 2300 outlined pixels. These run at export; the viewport "
              "does not show them.");
    // Passes with a zero count are left out of the sentence, here the third and the fifth.
    EXPECT_EQ(CanvasWorkspace::penPassNote({5, 6, 0, 7, 0}),
              "Pen passes applied to the exported figure: 5 hatched 6 screened 7 softened pixels. These run at "
              "export; the viewport does not show them.");
}

TEST(CanvasWorkspace, TheDefaultExportCameraAndTheStillClearTheShift) {
    const Camera camera = CanvasWorkspace::defaultExportCamera();
    EXPECT_EQ(camera.distance, 50);
    EXPECT_EQ(camera.fieldOfView, 30);
    EXPECT_FALSE(camera.isOrthographic);
    // The shift starts out nonzero so that a still which merely copied the camera would fail,
    // while the distance has to survive the copy.
    Camera shifted = camera;
    shifted.viewportShift = {0.2f, -0.1f};
    const Camera still = CanvasWorkspace::still(shifted, {}, 4.0f / 3, 0.06f);
    EXPECT_EQ(still.viewportShift.x, 0);
    EXPECT_EQ(still.viewportShift.y, 0);
    EXPECT_EQ(still.distance, 50);
}

} // namespace
} // namespace quib
