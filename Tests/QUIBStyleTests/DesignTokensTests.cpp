/*
 * Checks the fixed values and small rules of the interface's look: themes, type sizes, icon grid
 * and title strip. Colours are compared with OKLab::resolve on the same coordinates, so exact
 * equality holds, while computed contrast and depth tints get a tolerance.
 */
#include "QUIBStyle/Panels/DesignTokens.hpp"

#include <gtest/gtest.h>

#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {
namespace {

using Appearance = Theme::Appearance;

// A stated preference beats the system's setting, which counts when the preference is empty. Raw
// names are case-sensitive: "Dark" is not recognised.
TEST(Theme, ChosenByPreferenceThenSystem) {
    EXPECT_EQ(Theme::of(std::nullopt, Appearance::dark), Theme::dark());
    EXPECT_EQ(Theme::of(Appearance::light, Appearance::dark), Theme::light());
    EXPECT_EQ(Theme::of(Appearance::dark).appearance, Appearance::dark);
    EXPECT_EQ(Theme::light().appearance, Appearance::light);
    EXPECT_EQ(Appearance::fromRawValue("Dark"), std::nullopt);
}

TEST(Theme, ColoursAreTheResolvedCoordinates) {
    EXPECT_EQ(Theme::dark().viewportGround, OKLab::resolve(0.08f, 0, 0));
    EXPECT_EQ(Theme::dark().accent, OKLab::resolve(0.72f, 0.14f, 248));
    EXPECT_EQ(Theme::light().text, OKLab::resolve(0.16f, 0, 0));
    EXPECT_EQ(Theme::light().warning, OKLab::resolve(0.48f, 0.14f, 70));
    EXPECT_EQ(Theme::light().depthNear, OKLab::resolve(0.32f, 0.095f, 248));
}

TEST(Theme, ContrastFollowsWCAG) {
    const Colour black = OKLab::fromSRGB(0, 0, 0), white = OKLab::fromSRGB(1, 1, 1);
    // The order of the two colours does not matter. Black on white is (1 + 0.05) / (0 + 0.05) =
    // 21, the largest ratio, and a colour against itself gives 1.
    EXPECT_NEAR(Theme::contrast(black, white), 21.0f, 1e-4);
    EXPECT_NEAR(Theme::contrast(white, black), 21.0f, 1e-4);
    EXPECT_EQ(Theme::contrast(Theme::dark().accent, Theme::dark().accent), 1.0f);
    // Mid grey #777777 against white is the familiar 4.48.
    EXPECT_NEAR(Theme::contrast(OKLab::fromSRGB(0x77 / 255.0f, 0x77 / 255.0f, 0x77 / 255.0f), white), 4.48f, 0.01f);
}

// Depth outside 0 to 1 is clamped, and halfway the lightness is the mean of near and far. Both
// themes gain chroma toward the viewer, but near things grow lighter on dark and darker on light.
TEST(Theme, DepthTintClampsAndLeansAsEachThemeSays) {
    for (const Theme* theme : {&Theme::dark(), &Theme::light()}) {
        EXPECT_EQ(theme->depthColour(-0.5f), theme->depthColour(0));
        EXPECT_EQ(theme->depthColour(3), theme->depthColour(1));
        EXPECT_NEAR(theme->depthColour(0.5f).L, (theme->depthNear.L + theme->depthFar.L) / 2, 1e-6);
        EXPECT_TRUE(theme->depthGainsChromaTowardViewer());
    }
    EXPECT_TRUE(Theme::dark().depthLightensTowardViewer());
    EXPECT_FALSE(Theme::light().depthLightensTowardViewer());
}

// Body and emphasis share size 13 and differ by weight alone.
TEST(TypeScale, RolesHaveTheirSizesAndWeights) {
    const std::pair<TypeScale::Role, std::pair<float, int>> rows[] = {
        {TypeScale::Role::caption, {11, 500}}, {TypeScale::Role::secondary, {12, 400}},
        {TypeScale::Role::body, {13, 400}},    {TypeScale::Role::emphasis, {13, 600}},
        {TypeScale::Role::title, {16, 600}},   {TypeScale::Role::display, {19, 700}},
    };
    for (const auto& [role, expected] : rows) {
        EXPECT_EQ(TypeScale::size(role), expected.first) << role.rawValue();
        EXPECT_EQ(TypeScale::weight(role), expected.second) << role.rawValue();
    }
    EXPECT_EQ(TypeScale::Role::fromRawValue("emphasis"), TypeScale::Role(TypeScale::Role::emphasis));
}

TEST(IconMetrics, SnapsToTheEightPointGrid) {
    // Halves round away from zero: 12 / 8 = 1.5 goes to 2, giving 16, and -4 / 8 = -0.5 goes to
    // -1, giving -8.
    const std::pair<float, float> snaps[] = {{11.9f, 8}, {12, 16}, {-4, -8}, {-3.9f, 0}, {0, 0}};
    for (const auto& [x, expected] : snaps) EXPECT_EQ(IconMetrics::snap(x), expected) << x;
    // The grid test forgives a tiny error: 0.0005 passes, 0.002 does not.
    EXPECT_TRUE(IconMetrics::isOnGrid(16.0005f));
    EXPECT_FALSE(IconMetrics::isOnGrid(16.002f));
}

TEST(WindowChrome, TitleStripOwnsOnlyItsOwnRows) {
    // The strip owns rows from 0 up to, but not including, its height, so row 28 of 28 is outside
    // and a strip of height 0 owns nothing.
    const std::tuple<double, double, bool> rows[] = {
        {0, 0, false}, {0, 28, true}, {27.9, 28, true}, {28, 28, false}, {-1, 28, false}};
    for (const auto& [y, h, owns] : rows) EXPECT_EQ(WindowChrome::titleStripOwns(y, h), owns) << y << " in " << h;
}

} // namespace
} // namespace quib
