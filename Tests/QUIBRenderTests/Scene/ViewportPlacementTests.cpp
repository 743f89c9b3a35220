/*
 * Checks where residue labels, annotations and measurement lines land in the view, and in which
 * order they come. A small built structure is projected through a fixed camera, so fractions of
 * the view and depths can be worked out by hand. Things that cannot be placed are dropped without
 * an error, and the rest are sorted farthest first so that nearer text is drawn over farther text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;

// Eye 50 Å in front of the origin, looking down −z.
Camera camera(bool orthographic = false) { return Camera({0, 0, 0}, 50, Quat::identity(), 45, 10, 100, orthographic); }

// World x at depth 0 that lands at the given fraction of the view's width.
float worldX(double fraction) {
    // At depth 0 the clip w equals the eye distance 50, so the view coordinate is m00 · x / 50.
    // Setting that to fraction · 2 − 1 and solving for x gives the line below: fraction 0.5 gives
    // 0 and fraction 1 gives the right edge, 50 / m00.
    const float m00 = camera().projectionMatrix(1, {0, 0}).columns[0].x;
    return float((fraction * 2 - 1) * 50 / m00);
}

// 0 LYS48/A (CA at the origin), 1 GLY/A (no CA: mean of two atoms),
// 2 SER3/A (unobserved), 3 ALA7/B (behind the eye), 4 TRP9/B (far back);
// atoms 0 to 5 in that order.
Structure structure() {
    return StructureBuilder()
        .chain("A")
        .residue("LYS", 48)
        .atom("N", "N", 1, 0, 0)
        .atom("CA", "C", 0, 0, 0)
        .residue("GLY")
        .atom("N", "N", 2, 2, 0)
        .atom("C", "C", 4, 2, 0)
        .residue("SER", 3)
        .chain("B")
        .residue("ALA", 7)
        .atom("CA", "C", 0, 0, 70)
        .residue("TRP", 9)
        .atom("CA", "C", 1, 1, -20)
        .build();
}

TEST(ViewportLabels, LabelsAnchorsAndTheirTexts) {
    const Structure s = structure();
    EXPECT_EQ(ViewportLabels::label(0, s), "LYS48/A");
    EXPECT_EQ(ViewportLabels::label(1, s), "GLY/A");
    EXPECT_EQ(ViewportLabels::anchor(0, s, 1), (Vec3{0, 0, 0}));
    // No CA in this residue, so the anchor is the mean of (2, 2, 0) and (4, 2, 0).
    EXPECT_EQ(ViewportLabels::anchor(1, s, 1), (Vec3{3, 2, 0}));
    // With nullopt no atom is preferred, and even a residue with a CA takes the mean: (1 + 0) / 2
    // = 0.5.
    EXPECT_EQ(ViewportLabels::anchor(0, s, std::nullopt), (Vec3{0.5f, 0, 0}));
    EXPECT_EQ(ViewportLabels::anchor(2, s, 1), std::nullopt);
}

TEST(ViewportLabels, ResidueLabelsSkipWhatCannotBePlacedAndSortFarthestFirst) {
    const Structure s = structure();
    // Of the seven indices, 5 and −1 are out of range, 2 has no atoms and 3 is behind the eye.
    // That leaves 0, 1 and 4.
    const auto placed = ViewportLabels::place({0, 5, -1, 2, 3, 1, 4}, s, camera(), 1);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].text, "TRP9/B");
    // The eye is at z = 50 and the CA at z = −20, so the depth is 50 + 20 = 70.
    EXPECT_EQ(placed[0].depth, 70);
    // Equal depths keep the order given.
    EXPECT_EQ(placed[1], (ViewportLabels::Placed{"LYS48/A", 0.5, 0.5, 50, 0}));
    EXPECT_EQ(placed[2].residue, 1);
    const auto expected = camera().screenFraction({3, 2, 0}, 1);
    EXPECT_NEAR(placed[2].x, expected->x, 1e-6);
    EXPECT_NEAR(placed[2].y, expected->y, 1e-6);
    EXPECT_LT(placed[2].y, 0.5); // up in the world is up the view
    EXPECT_TRUE(ViewportLabels::place({}, s, camera(), 1).empty());
    // Orthographic: every w is 1, so the order given stands.
    const auto flat = ViewportLabels::place({1, 4, 0}, s, camera(true), 1);
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0].residue, 1);
    EXPECT_EQ(flat[1].residue, 4);
}

TEST(ViewportLabels, ResidueLabelsKeepOnlyAnchorsBetweenTheNearAndFarPlanes) {
    // The eye is at z = 50 with planes 10 and 100 Å away; a residue cut away
    // by either plane has no label, one beside the view keeps its own.
    struct Row {
        float x, z;
        bool kept;
    };
    // The distance from the eye is 50 − z: 5 and 9 fall short of the near plane, 11 and 99 are
    // kept, 101 is past the far plane and −20 is behind the eye. The last row is far to the side
    // at depth 50 and is kept.
    const std::vector<Row> rows{{0, 45, false}, {0, 41, false}, {0, 39, true},  {0, -49, true},
                                {0, -51, false}, {0, 70, false}, {100, 0, true}};
    // Both projections have to agree. In the orthographic one w is 1 for every point, so a test on
    // w alone would cut nothing.
    for (const bool orthographic : {false, true}) {
        StructureBuilder builder;
        for (const Row& row : rows) builder.residue("ALA").atom("CA", "C", row.x, 0, row.z);
        const Structure s = builder.build();
        std::vector<std::int64_t> residues;
        for (std::size_t k = 0; k < rows.size(); ++k) residues.push_back(std::int64_t(k));
        std::vector<std::int64_t> kept;
        for (const auto& placed : ViewportLabels::place(residues, s, camera(orthographic), 1))
            kept.push_back(placed.residue);
        // place() returns the labels by depth, so they are put back in index order before
        // comparing.
        std::sort(kept.begin(), kept.end());
        std::vector<std::int64_t> expected;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k].kept) expected.push_back(std::int64_t(k));
        EXPECT_EQ(kept, expected) << (orthographic ? "orthographic" : "perspective");
    }
}

TEST(ViewportLabels, AnnotationsSitOnTheAnchorNearestTheirCentreAndStayNearTheView) {
    const Structure s = StructureBuilder()
                            .residue("ALA", 1)
                            .atom("CA", "C", worldX(1.03), 0, 0)
                            .residue("ALA", 2)
                            .atom("CA", "C", worldX(1.01), 0, 0)
                            .residue("ALA", 3)
                            .atom("CA", "C", -4, 0, 0)
                            .residue("ALA", 4)
                            .atom("CA", "C", 0, 0, 0)
                            .residue("ALA", 5)
                            .atom("CA", "C", 4, 0, -10)
                            .residue("ALA", 6)
                            .build();
    // "off" at 1.03 of the width is dropped while "edge" at 1.01 is kept, so the margin beyond the
    // view ends between the two. Index 9 is out of range and is skipped within "site". "ghost" has
    // only a residue without atoms and an index out of range, so nothing is left to anchor it.
    const auto placed = ViewportLabels::placeAnnotations(
        {{"off", {0}}, {"edge", {1}}, {"site", {2, 3, 4, 9}}, {"ghost", {5, -2}}, {"far", {4}}}, s, camera(), 1);
    ASSERT_EQ(placed.size(), 3u);
    // "site": the centroid is (0, 0, −3.33), nearest the residue at the origin.
    EXPECT_EQ(placed[0].text, "far");
    EXPECT_EQ(placed[1].text, "edge");
    EXPECT_EQ(placed[2].text, "site");
    EXPECT_EQ(placed[2].residue, 3);
    EXPECT_GT(placed[0].depth, placed[2].depth);
    // Annotation depths stay below 1, unlike the residue labels above, whose depths are distances
    // such as 70.
    EXPECT_LT(placed[0].depth, 1);
}

TEST(MeasurementLines, ResultsGiveOneLinePerPairOrTheirTwoEndpoints) {
    const Structure s = structure();
    MeasureResult distances;
    // The pair with atom 99 is dropped because the structure has six atoms, and the other three
    // stay.
    distances.pairs = {{0, 1, 1.0f}, {1, 2, 2.5f}, {0, 99, 9}, {2, 5, 3.4249f}};
    MeasureResult ends;
    ends.value = 12.0f;
    ends.endpoints = {{0, 0, -20}, {0, 0, -40}};
    MeasureResult angle;
    angle.kind = MeasureKind::angle;
    angle.value = 109.47f;
    angle.endpoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    MeasureResult noValue;
    // Two endpoints but no value: there is no text to show, so no line is placed.
    noValue.endpoints = {{0, 0, 0}, {1, 0, 0}};
    MeasureResult behind;
    behind.pairs = {{0, 4, 1}}; // atom 4 is behind the eye

    const auto placed = MeasurementLines::place({distances, ends, angle, noValue, behind}, s, camera(), 1);
    std::vector<std::string> texts;
    for (const auto& line : placed) texts.push_back(line.text);
    // Farthest first by the mean depth of the two ends: (70 + 90) / 2 = 80, then (50 + 70) / 2 =
    // 60, then two lines at 50 in the order given. The angle with three endpoints gives no line.
    EXPECT_EQ(texts, (std::vector<std::string>{"12.00 Å", "3.42 Å", "1.00 Å", "2.50 Å"}));
    EXPECT_EQ(placed[0].depth, 80);
    EXPECT_EQ(placed[2].bx, 0.5);
    EXPECT_EQ(placed[2].midX(), (placed[2].ax + placed[2].bx) / 2);

    MeasureResult angles;
    angles.kind = MeasureKind::angle;
    angles.pairs = {{0, 1, 109.47f}};
    EXPECT_EQ(MeasurementLines::place({angles}, s, camera(), 1).at(0).text, "109.5°");
    // Bare pairs carry no kind, so the caller names the unit and it is printed as given.
    EXPECT_EQ(MeasurementLines::place(std::vector<MeasuredPair>{{0, 1, 2}}, s, camera(), 1, "nm").at(0).text,
              "2.00 nm");
    EXPECT_TRUE(MeasurementLines::place(std::vector<MeasuredPair>{}, s, camera(), 1, "Å").empty());
}

TEST(MeasurementLines, ValuesAreFormattedByUnit) {
    // Degrees get one decimal and other units two, so 109.47 becomes 109.5° and 3.4249 becomes
    // 3.42 Å.
    const std::tuple<float, const char*, const char*> rows[] = {
        {109.47f, "°", "109.5°"}, {3.4249f, "Å", "3.42 Å"}, {-0.5f, "°", "-0.5°"}, {10, "Å", "10.00 Å"}};
    for (const auto& [value, unit, text] : rows) EXPECT_EQ(MeasurementLines::format(value, unit), text);
}

} // namespace
} // namespace quib
