#include "QUIBRender/Export/Shell.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(ScaleBar, TakesTheLongestOneTwoOrFiveStepThatFits) {
    // Points per ångström chosen so the raw length 96 / p is the first column.
    const std::pair<double, double> rows[] = {
        {10, 10}, {19.9, 10}, {20, 20}, {49.9, 20}, {50, 50}, {99.9, 50}, {2.4, 2}, {0.7, 0.5}, {0.09, 0.05},
    };
    for (const auto& [raw, angstroms] : rows) {
        const double p = 96 / raw;
        const auto bar = Shell::scaleBar(p, 96);
        EXPECT_NEAR(bar.angstroms, angstroms, 1e-12) << raw;
        EXPECT_NEAR(bar.points, p * angstroms, 1e-9) << raw;
    }
    EXPECT_EQ(Shell::scaleBar(40, 96), (Shell::ScaleBar{2, 80}));
    EXPECT_EQ(Shell::scaleBar(3, 96), (Shell::ScaleBar{20, 60}));
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(Shell::scaleBar(bad, 96), (Shell::ScaleBar{0, 0})) << bad;
}

TEST(ScaleBar, LabelsWholeTenthsOrHundredths) {
    const std::pair<double, const char*> rows[] = {
        {1.6, "2 Å"}, {1, "1 Å"}, {2.5, "3 Å"}, {20, "20 Å"}, {0.5, "0.5 Å"}, {0.1, "0.1 Å"}, {0.05, "0.05 Å"},
    };
    for (const auto& [angstroms, label] : rows) EXPECT_EQ(Shell::scaleBarLabel(angstroms), label) << angstroms;
}

} // namespace
} // namespace quib

TEST(RefinementSteps, ShownAtSixteenAtEachPowerOfTwoWhenSettledAndAfterAMove) {
    struct Case {
        long long from, to;
        bool viewChanged, shown;
    };
    const std::vector<Case> cases{{15, 16, false, true},   {16, 17, false, false}, {31, 32, false, true},
                                  {100, 256, false, true}, {5, 10, false, false},  {5, 10, true, true},
                                  {10, 10, true, false},   {0, 1, true, true},     {64, 100, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(quib::RefinementSteps::shows(c.from, c.to, quib::RefinementSteps::settled, c.viewChanged), c.shown)
            << c.from << " to " << c.to;
}
