/*
 * Lays out a Ramachandran tab offscreen from one real structure and checks its geometry, its texts
 * and what clicks on it open. The fixture reads the structure, places its residues as plot points
 * and swaps the margin's callbacks for recorders, so a click leaves a phrase to compare. Each tab
 * is sized, shown and given a turn of the event loop before anything is measured, because the
 * expected fit is computed from the caption height that layout writes back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Widgets/Margin/RamachandranView.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBData/Files/StructureFile.hpp"

namespace quib {
namespace {

// The search is recursive but leaves out the root itself, so a root that is a label contributes no
// text.
std::vector<std::string> labelTexts(const QWidget* root) {
    std::vector<std::string> out;
    for (const QLabel* label : root->findChildren<QLabel*>()) out.push_back(widgets::utf8(label->text()));
    return out;
}

// The plot's point farthest from any other, so a click on it can only mean it.
RamachandranPlot::Placed loneliest(const std::vector<RamachandranPlot::Placed>& points) {
    RamachandranPlot::Placed best;
    double farthest = -1;
    for (const auto& p : points) {
        // Larger than any distance on the plot, so a lone point keeps it and wins. An empty list
        // returns a default point.
        double nearest = 1e9;
        for (const auto& q : points)
            if (&p != &q) nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
        if (nearest > farthest) {
            farthest = nearest;
            best = p;
        }
    }
    return best;
}

// The framework builds a new fixture for each test, so the caption height starts unmeasured and
// both records start empty.
class RamachandranViewTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Both recorders capture the fixture, which outlives the tabs because those are locals of
        // the test bodies.
        calls.onOpen = [this](const std::vector<std::string>& phrases) { opened.push_back(phrases); };
        calls.onStatement = [this](const std::string& statement) { ran.push_back(statement); };
    }
    const Structure ubiquitin =
        StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
    // Must stay declared after the structure, since members are initialised in declaration order.
    const std::vector<RamachandranPlot::Placed> points = RamachandranPlot::place(ubiquitin);
    double captionHeight = MarginScript::unmeasuredCaption;
    MarginCallbacks calls;
    std::vector<std::vector<std::string>> opened;
    std::vector<std::string> ran;
};

TEST_F(RamachandranViewTests, TheTabFitsThePlotToItsSizeAndListsWhatLiesOutsideTheFavouredRegions) {
    RamaTab tab(Theme::dark(), ubiquitin, points, {}, 1, captionHeight, calls);
    tab.resize(248, 600);
    tab.show();
    QApplication::processEvents();
    const RamachandranOverlay& overlay = *tab.overlay();

    // The caption's measured height is the margin's, and the layout follows it.
    EXPECT_EQ(captionHeight, overlay.caption()->height());
    EXPECT_EQ(widgets::utf8(overlay.caption()->text()), "74 residues · 67 favoured · 0 outliers");
    const MarginScript::RamaFit fit = MarginScript::ramaFit(248, 600, captionHeight);
    EXPECT_EQ(fit.side, 248) << "as wide as the tab";
    const QRectF plot = overlay.plotRect();
    // Here 248 - 26 leaves a plot 222 wide.
    EXPECT_EQ(plot.width(), fit.side - 26) << "less the psi column beside it";
    EXPECT_EQ(plot.height(), plot.width());
    EXPECT_GT(overlay.caption()->y(), plot.bottom() + 8) << "the phi labels sit between plot and caption";

    // No outliers in ubiquitin: its seven allowed residues, each a row under the caption.
    ASSERT_TRUE(overlay.list());
    EXPECT_EQ(overlay.list()->outliersHeading, std::nullopt);
    EXPECT_EQ(overlay.list()->allowedHeading, "allowed, not favoured · 7");
    ASSERT_EQ(overlay.rows().size(), 7u);
    EXPECT_EQ(labelTexts(overlay.rows()[0]), (std::vector<std::string>{"LEU8/A", "φ -73° ψ -7°"}));
    EXPECT_EQ(overlay.measuredRow(), overlay.rows()[0]->height() + 1) << "the budget uses the row as measured";
    const QWidget* last = overlay.rows().back();
    EXPECT_GE(last->mapTo(&tab, QPoint()).y(), overlay.caption()->geometry().bottom());
    EXPECT_LE(last->mapTo(&tab, QPoint(0, last->height())).y(), tab.height()) << "the rows fit the tab";

    // A row and a point open their residue, through the same rewrite; empty ground does nothing.
    QTest::mouseClick(overlay.rows()[0], Qt::LeftButton);
    const RamachandranPlot::Placed lone = loneliest(points);
    // Point coordinates are fractions of the plot with y counted upwards, while widget y grows
    // downwards. At y 0.25 on a plot 222 high, the click lands 166.5 below its top.
    const QPointF at = plot.topLeft() + QPointF(lone.x * plot.width(), (1 - lone.y) * plot.height());
    QWidget* square = overlay.childAt(at.toPoint());
    ASSERT_TRUE(square);
    // The click needs the child's own coordinates, but the point was worked out in the overlay's.
    QTest::mouseClick(square, Qt::LeftButton, {}, square->mapFrom(&overlay, at.toPoint()));
    // Across, 0.97 * 360 - 180 is about 169 degrees; 0.03 down from the top is the same angle on
    // the upward axis.
    const QPointF ground = plot.topLeft() + QPointF(0.97 * plot.width(), 0.03 * plot.height()); // φ 170°, ψ 170°
    QTest::mouseClick(square, Qt::LeftButton, {}, square->mapFrom(&overlay, ground.toPoint()));
    const Residue& residue = ubiquitin.residues[std::size_t(lone.residueIndex)];
    // Comparing the whole record checks the order of the two clicks and also that the third, on
    // empty ground, added nothing.
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{
                          {"residue 8 of chain A"}, {"residue " + std::to_string(*residue.authSeqID) + " of chain A"}}));
    EXPECT_TRUE(ran.empty());
}

TEST_F(RamachandranViewTests, AShortTabKeepsTheSmallestPlotAndLeavesTheListsOut) {
    RamaTab tab(Theme::light(), ubiquitin, points, {}, 1, captionHeight, calls);
    tab.resize(248, 150);
    tab.show();
    QApplication::processEvents();
    const MarginScript::RamaFit fit = MarginScript::ramaFit(248, 150, captionHeight);
    EXPECT_LE(fit.spare, 40) << "not room enough for a list";
    EXPECT_EQ(tab.overlay()->plotRect().width(), RamachandranPanel::side(fit.side));
    EXPECT_FALSE(tab.overlay()->list());
    EXPECT_TRUE(tab.overlay()->rows().empty());
    EXPECT_LE(tab.overlay()->caption()->geometry().bottom(), tab.height()) << "the caption still shows under the plot";

    // The canvas's panel: no structure to name rows, so never a list however tall.
    RamachandranOverlay::Inputs in;
    in.structure = &ubiquitin;
    in.placed = points;
    // Well above the 40 that bounds the short tab, so want of room cannot be what keeps the list
    // away.
    in.spare = 400;
    RamachandranOverlay panel(Theme::dark(), in, nullptr);
    EXPECT_FALSE(panel.list());
}

} // namespace
} // namespace quib
