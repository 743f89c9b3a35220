/*
 * Checks the Ramachandran plot's geometry and wording: angles map to a unit square, a position
 * picks the nearest point, a point becomes a selection statement, and a set of points becomes a
 * caption. Hand-made points cover the edge cases. The last test places the points of a real
 * ensemble and compares them with the analysis they come from.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Placed = RamachandranPlot::Placed;

// Makes a point with only the fields these tests look at. The two trailing zeros do not match x
// and y.
Placed at(std::int64_t residue, double x, double y, RamachandranRegion region = RamachandranRegion::favoured) {
    return {residue, x, y, region, ResidueCategory::general, 0, 0};
}

TEST(RamachandranPlot, UnitMapping) {
    struct Case {
        float degrees;
        double unit;
    };
    // unit is (degrees + 180) / 360, clamped to 0...1: 90 gives 270 / 360 = 0.75, and 250 ends at
    // 1.
    for (const auto& c : std::vector<Case>{{-180, 0}, {0, 0.5}, {180, 1}, {250, 1}, {-200, 0}, {90, 0.75}})
        EXPECT_EQ(RamachandranPlot::unit(c.degrees), c.unit) << c.degrees;
    struct Back {
        double unit;
        float degrees;
    };
    // The way back clamps too, so 1.5 gives 180 and not 360.
    for (const auto& c : std::vector<Back>{{0, -180}, {0.5, 0}, {1, 180}, {1.5, 180}, {-0.5, -180}, {0.25, -90}})
        EXPECT_EQ(RamachandranPlot::degrees(c.unit), c.degrees) << c.unit;
}

TEST(RamachandranPlot, HitsAndSelections) {
    // Eighths are exact in binary, so ties and distances come out exact: (0.5, 0.5) lies 0.125
    // from both of the first two points.
    const std::vector<Placed> points{at(4, 0.375, 0.5), at(7, 0.625, 0.5), at(9, 0.875, 0.875)};
    EXPECT_EQ(RamachandranPlot::hit(0.5, 0.5, {}, 0.035), std::nullopt);
    // value_or turns a miss into a default point, so the check compares an index instead of
    // reading an empty optional.
    EXPECT_EQ(RamachandranPlot::hit(0.5, 0.5, points, 0.2).value_or(Placed{}).residueIndex,
              4); // a tie: the earlier point
    EXPECT_EQ(RamachandranPlot::hit(0.63, 0.52, points, 0.035).value_or(Placed{}).residueIndex, 7);
    EXPECT_EQ(RamachandranPlot::hit(0.5, 0.5, points, 0.05), std::nullopt);
    // The distance is 0.875 - 0.625 = 0.25, so the radius is inclusive, and 0.2499 just misses.
    EXPECT_EQ(RamachandranPlot::hit(0.875, 0.625, points, 0.25).value_or(Placed{}).residueIndex,
              9); // exactly at the radius
    EXPECT_EQ(RamachandranPlot::hit(0.875, 0.625, points, 0.2499), std::nullopt);
    EXPECT_TRUE(RamachandranPlot::selected(points, {}).empty());
    // The result follows the order of the points, not the order in which the indices are written.
    EXPECT_EQ(RamachandranPlot::selected(points, {9, 4}), (std::vector<Placed>{points[0], points[2]}));
}

TEST(RamachandranPlot, StatementsAndCaptions) {
    // Residue indices count from 0 across chains: ALA is 0, GLY 1 and UNK 2. The statement uses
    // the number 42 and the chain, not the index. UNK is given no number here, so it yields no
    // statement, like the indices 3 and -1 that match no residue.
    const Structure s = StructureBuilder()
                            .chain("A")
                            .residue("ALA", 1)
                            .atom("CA", "C", 0, 0, 0)
                            .chain("B")
                            .residue("GLY", 42)
                            .atom("CA", "C", 0, 0, 0)
                            .residue("UNK")
                            .atom("CA", "C", 0, 0, 0)
                            .build();
    EXPECT_EQ(RamachandranPlot::statement(at(1, 0, 0), s), "select residue 42 of chain B");
    EXPECT_EQ(RamachandranPlot::statement(at(2, 0, 0), s), std::nullopt);
    EXPECT_EQ(RamachandranPlot::statement(at(3, 0, 0), s), std::nullopt);
    EXPECT_EQ(RamachandranPlot::statement(at(-1, 0, 0), s), std::nullopt);

    // Marks favoured points from the front and outliers from the back, the rest staying allowed.
    // The two counts must not add up to more than n, or outliers would overwrite favoured points.
    auto points = [](std::size_t n, std::size_t favoured, std::size_t outliers) {
        std::vector<Placed> out(n, at(0, 0, 0, RamachandranRegion::allowed));
        for (std::size_t k = 0; k < favoured; ++k) out[k].region = RamachandranRegion::favoured;
        for (std::size_t k = 0; k < outliers; ++k) out[n - 1 - k].region = RamachandranRegion::outlier;
        return out;
    };
    // The wording switches to points and models only above one model, so 0 models reads like 1.
    // "outlier" is singular only for a count of 1.
    EXPECT_EQ(RamachandranPlot::caption(points(120, 110, 1), 1), "120 residues · 110 favoured · 1 outlier");
    EXPECT_EQ(RamachandranPlot::caption(points(1200, 1000, 2), 10),
              "1200 points from 10 models · 1000 favoured · 2 outliers");
    EXPECT_EQ(RamachandranPlot::caption(points(1, 1, 0), 0), "1 residues · 1 favoured · 0 outliers");
}

TEST(RamachandranPlot, TrpCageEnsemble) {
    const Structure s = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1l2y.cif");
    const auto placed = RamachandranPlot::place(s);
    // The first model's points: every model repeats the same residues.
    auto analysed = Ramachandran::analyse(s);
    // The analysis covers all models, so it is cut to the length of the placed points before
    // comparing by index.
    analysed.resize(placed.size());
    ASSERT_EQ(placed.size(), 18u);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        EXPECT_EQ(placed[k].residueIndex, analysed[k].residueIndex);
        EXPECT_EQ(placed[k].x, RamachandranPlot::unit(analysed[k].phi));
        EXPECT_EQ(placed[k].psi, analysed[k].psi);
    }
    const std::string caption = RamachandranPlot::caption(placed, std::int64_t(s.modelNumbers.size()));
    EXPECT_TRUE(caption.starts_with("18 points from 38 models · ")) << caption;
}

} // namespace
} // namespace quib
