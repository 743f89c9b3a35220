/*
 * Checks the small calculations behind what is drawn over the molecular canvas: scale bar, inset,
 * legend, Ramachandran panel and selection summary. Most tests pass plain numbers or hand-built
 * points to static functions and compare the returned values, so no window is opened. The scale
 * bar is a chain, from camera to points per ångström to a bar length and its label. The
 * Ramachandran tests build on one another: a row budget is checked first, then the lists cut to
 * that budget, using point sets spelled as strings of letters. Two tests read the 1ubq fixture
 * because their labels come from a real structure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/CanvasSelection.hpp"
#include "QUIBApp/Canvas/ViewportOverlays.hpp"
#include "QUIBData/Files/StructureFile.hpp"

namespace quib {
namespace {

// Starts from the engine's default camera, so cases differ just in the two camera values that the
// scale is computed from.
Camera overlayCamera(float distance, float fieldOfView) {
    Camera camera = CanvasEngine::defaultCamera();
    camera.distance = distance;
    camera.fieldOfView = fieldOfView;
    return camera;
}

// The zero and negative cases matter because distance and field of view end up in a divisor: a
// zero distance, angle or height, or a negative distance, must come out as the empty bar {0, 0},
// never as an infinite or negative length.
TEST(ViewportOverlays, TheScaleBarComesFromTheCameraAndTheViewHeight) {
    // The visible height at distance 50 with a 30 degree field is 2 × 50 × tan 15° = 26.79 Å, and
    // 600 points / 26.79 Å gives 22.39.
    const double p = ViewportOverlays::pointsPerAngstrom(overlayCamera(50, 30), 600);
    EXPECT_NEAR(p, 22.39, 0.01);
    // The bar stands for a round number of ångströms and its length follows from the scale: 2 ×
    // 22.39 = 44.78 points.
    const Shell::ScaleBar bar = ViewportOverlays::scaleBar(p);
    EXPECT_EQ(bar.angstroms, 2);
    EXPECT_NEAR(bar.points, 44.78, 0.01);
    EXPECT_EQ(Shell::scaleBarLabel(bar.angstroms), "2 \u00c5");
    // No scale, no bar.
    for (const auto& [distance, fieldOfView, height] :
         std::vector<std::tuple<float, float, double>>{{0, 30, 600}, {50, 0, 600}, {50, 30, 0}, {-5, 30, 600}})
        EXPECT_EQ(ViewportOverlays::scaleBar(
                      ViewportOverlays::pointsPerAngstrom(overlayCamera(distance, fieldOfView), height)),
                  (Shell::ScaleBar{0, 0}))
            << distance << " " << fieldOfView << " " << height;
}

TEST(ViewportOverlays, TheFurnitureIsRaisedClearOfTheWindowsOwnStrip) {
    struct Case {
        double inset, strip, raised;
    };
    // The result is the larger of inset and strip: 0 over a strip of 90 is raised to 90, 120 stays
    // 120, and -4 over no strip becomes 0.
    for (const Case& c : std::vector<Case>{{90, 90, 90}, {120, 90, 120}, {0, 90, 90}, {-4, 0, 0}, {40, 0, 40}}) {
        const double raised = ViewportOverlays::furnitureInset(c.inset, c.strip);
        EXPECT_EQ(raised, c.raised) << c.inset << " over " << c.strip;
        EXPECT_TRUE(Shell::figureFurnitureClears(raised, c.strip)) << c.inset << " over " << c.strip;
    }
}

TEST(ViewportOverlays, TheLegendStandsInColumnsOfTenAndOnlyWhenItExplainsSomething) {
    Legend legend{"Chains", {}, std::nullopt, false};
    EXPECT_TRUE(ViewportOverlays::legendColumns(legend).empty());
    EXPECT_FALSE(ViewportOverlays::showsLegend(legend));
    // Entries fill a column to ten before the next begins, so 23 split into 10, 10 and 3 with no
    // balancing between columns.
    for (const auto& [entries, sizes] :
         std::vector<std::pair<int, std::vector<std::size_t>>>{{10, {10}}, {11, {10, 1}}, {23, {10, 10, 3}}}) {
        legend.entries.clear();
        for (int k = 0; k < entries; ++k) legend.entries.push_back({"entry " + std::to_string(k), Colour{}});
        const auto columns = ViewportOverlays::legendColumns(legend);
        std::vector<std::size_t> got;
        for (const auto& column : columns) got.push_back(column.size());
        EXPECT_EQ(got, sizes) << entries;
        // The last label proves that order is kept and no entry is dropped at a column break.
        // Calling back() twice is valid here because the cases hold at least ten entries.
        EXPECT_EQ(columns.back().back().label, "entry " + std::to_string(entries - 1));
    }
    // The legend still holds the 23 entries of the last case, so the flag set next is the sole
    // reason for it to disappear.
    EXPECT_TRUE(ViewportOverlays::showsLegend(legend));
    legend.isSelfEvident = true;
    EXPECT_FALSE(ViewportOverlays::showsLegend(legend));
}

TEST(RamachandranPanel, AClickReachesAPointWithinTheHitRadius) {
    const double s = RamachandranPanel::side(std::nullopt);
    EXPECT_EQ(s, 182);
    // 100 gives 74, which is 26 less. Taking 26 from 50 would leave 24, but the side does not
    // shrink that far and 60 is returned.
    EXPECT_EQ(RamachandranPanel::side(100), 74);
    EXPECT_EQ(RamachandranPanel::side(50), 60);
    // Placed coordinates are fractions of the side, while a click is in points, so this point lies
    // at 91, 91 on a side of 182.
    RamachandranPlot::Placed point;
    point.residueIndex = 7;
    point.x = 0.5;
    point.y = 0.5;
    const std::vector<RamachandranPlot::Placed> placed{point};
    // ψ grows upward: the plot's y runs down from its top.
    EXPECT_EQ(RamachandranPanel::hit(0.53 * s, 0.5 * s, s, placed), point);
    // An offset of 0.03 is 5.46 points and hits; 0.04 is 7.28 points and misses. The radius must
    // stay between the two.
    EXPECT_EQ(RamachandranPanel::hit(0.5 * s, 0.47 * s, s, placed), point);
    EXPECT_EQ(RamachandranPanel::hit(0.54 * s, 0.5 * s, s, placed), std::nullopt);
}

TEST(RamachandranPanel, TheListBudgetFitsTheSpareHeight) {
    using Budget = RamachandranPanel::Budget;
    struct Case {
        double spare, row;
        std::int64_t outliers, allowed;
        std::optional<Budget> budget;
    };
    // Two rows' height comes off the spare space before rows are counted: (100 - 30) / 15 gives 4.
    // Outliers are served first and allowed points get the remainder, so 1 outlier leaves 3. Above
    // a spare height of 40 at least one row is granted, even where the division yields none, as
    // with 41 and rows of 15. With nothing to list there is no budget.
    const std::vector<Case> cases = {
        {40, 15, 3, 3, std::nullopt},   {41, 15, 3, 0, Budget{1, 0}}, {100, 15, 5, 2, Budget{4, 0}},
        {100, 15, 1, 10, Budget{1, 3}}, {50, 30, 2, 2, Budget{1, 0}}, {100, 15, 0, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RamachandranPanel::budget(c.spare, c.row, c.outliers, c.allowed), c.budget)
            << c.spare << " " << c.row << " " << c.outliers << " " << c.allowed;
}

// Points of the given regions, in order, residue index k for the k-th.
std::vector<RamachandranPlot::Placed> regions(const std::string& kinds) {
    std::vector<RamachandranPlot::Placed> placed;
    for (const char kind : kinds) {
        RamachandranPlot::Placed point;
        // Taken before the push, so the index equals the letter's position in the string and
        // expected lists can be read off it.
        point.residueIndex = std::int64_t(placed.size());
        point.region = kind == 'o' ? RamachandranRegion::outlier
                       : kind == 'a' ? RamachandranRegion::allowed
                                     : RamachandranRegion::favoured;
        placed.push_back(point);
    }
    return placed;
}

std::vector<std::int64_t> indices(const std::vector<RamachandranPlot::Placed>& points) {
    std::vector<std::int64_t> out;
    for (const auto& p : points) out.push_back(p.residueIndex);
    return out;
}

TEST(RamachandranPanel, TheListsShowTheRowsTheBudgetLetsInUnderHeadingsThatCountThemAll) {
    struct Case {
        std::string kinds;
        double spare, row;
        std::optional<std::string> outliersHeading, allowedHeading;
        std::vector<std::int64_t> outliers, allowed;
    };
    // A heading carries the full count of its kind, not the number of rows shown, and it is absent
    // when its section gets no row. In the first case the outlier at index 8 is the fifth, so it
    // is counted but cut.
    const std::vector<Case> cases = {
        // 5 outliers and 2 allowed: 100 - 15 - 15 leaves four rows, all outliers.
        {"ooaoffoao", 100, 15, "outliers · 5", std::nullopt, {0, 1, 3, 6}, {}},
        // 1 outlier and 10 allowed: one outlier row, then three allowed ones.
        {"faoaaaaaaaaa", 100, 15, "outliers · 1", "allowed, not favoured · 10", {2}, {1, 3, 4}},
        // Rows of 30 leave no room at all, yet one row is shown.
        {"aoao", 50, 30, "outliers · 2", std::nullopt, {1}, {}},
        // Only allowed points: no outliers section.
        {"fafa", 100, 15, std::nullopt, "allowed, not favoured · 2", {}, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        const auto list = RamachandranPanel::list(regions(c.kinds), c.spare, c.row);
        // Stops the test on an empty result, since the lines below dereference it.
        ASSERT_TRUE(list);
        EXPECT_EQ(list->outliersHeading, c.outliersHeading);
        EXPECT_EQ(list->allowedHeading, c.allowedHeading);
        EXPECT_EQ(indices(list->outliers), c.outliers);
        EXPECT_EQ(indices(list->allowed), c.allowed);
    }
    EXPECT_EQ(RamachandranPanel::list(regions("oa"), 40, 15), std::nullopt) << "40 is not room enough";
    EXPECT_TRUE(RamachandranPanel::list(regions("oa"), 41, 15));
    EXPECT_EQ(RamachandranPanel::list(regions("fff"), 100, 15), std::nullopt) << "nothing to list";
    EXPECT_EQ(RamachandranPanel::list({}, 0, RamachandranPanel::unmeasuredRow), std::nullopt)
        << "the canvas's panel, with no spare height, never lists";
}

TEST(RamachandranPanel, ARowNamesItsResidueAndItsWholeDegrees) {
    const Structure ubiquitin = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
    RamachandranPlot::Placed point;
    point.residueIndex = 41; // ARG 42 of chain A
    point.phi = -62.5f;
    point.psi = 140.4f;
    EXPECT_EQ(RamachandranPanel::rowLabel(point, ubiquitin), "ARG42/A");
    EXPECT_EQ(RamachandranPanel::rowAngles(point), "φ -63° ψ 140°") << "halves away from zero, a hyphen-minus";
    // 62.5 becoming 63 rules out rounding halves to even, which would give 62. -0.4 must print as
    // 0, without the sign a rounded negative zero would keep.
    point.phi = 62.5f;
    point.psi = -0.4f;
    EXPECT_EQ(RamachandranPanel::rowAngles(point), "φ 63° ψ 0°");
    // One past the last valid index: the label falls back to a plain word instead of reading
    // outside the structure.
    point.residueIndex = ubiquitin.residueCount();
    EXPECT_EQ(RamachandranPanel::rowLabel(point, ubiquitin), "residue");
}

TEST(ViewportOverlays, AllowedPointsAndCalloutsAreAmberNotTheFallback) {
    const Theme& theme = Theme::dark();
    // The argument is the colour to fall back on, so getting it back unchanged would mean that
    // amber was not resolved.
    const Colour amber = ViewportOverlays::amber(theme.secondaryText);
    EXPECT_NE(amber, theme.secondaryText);
    EXPECT_GT(amber.r, amber.b);
    EXPECT_GT(amber.g, amber.b);
}

TEST(CanvasSelection, TheSummaryNamesOneResidueOrCountsSeveral) {
    const Structure ubiquitin = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
    SceneState scene;
    // Neither a preview nor a selection gives no value at all, which differs from a selection that
    // matches no atoms.
    EXPECT_EQ(CanvasSelection::atoms(std::nullopt, scene, ubiquitin), std::nullopt);

    scene.selected = "residue 48 of chain A";
    const auto one = CanvasSelection::atoms(std::nullopt, scene, ubiquitin);
    ASSERT_TRUE(one);
    EXPECT_EQ(CanvasSelection::summary(*one, ubiquitin),
              (CanvasSelection::Summary{"Residue LYS 48 of chain A", std::to_string(one->size()) + " atoms"}));

    // A name resolves through the scene's names; a preview stands before the selection.
    scene.names["the hinge"] = "residues 1 to 12 of chain A";
    scene.selected = "the hinge";
    const auto several = CanvasSelection::atoms(std::nullopt, scene, ubiquitin);
    ASSERT_TRUE(several);
    EXPECT_EQ(CanvasSelection::summary(*several, ubiquitin).detail,
              "12 residues \u00b7 " + std::to_string(several->size()) + " atoms");
    // The scene still selects the hinge here, so equality with the atoms of residue 48 shows that
    // the preview took precedence.
    EXPECT_EQ(CanvasSelection::atoms(std::string("residue 48 of chain A"), scene, ubiquitin), one);

    scene.selected = "residue 9999 of chain Q";
    // Either no value or an empty list is accepted for a residue that does not exist; both must
    // lead to the blank summary.
    const auto none = CanvasSelection::atoms(std::nullopt, scene, ubiquitin);
    EXPECT_EQ(CanvasSelection::summary(none.value_or(std::vector<std::int64_t>{}), ubiquitin),
              CanvasSelection::Summary{});
    EXPECT_EQ(CanvasSelection::apply(nullptr, scene, &ubiquitin), std::nullopt);
}

} // namespace
} // namespace quib
