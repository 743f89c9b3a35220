/*
 * Checks the rules that decide what the shell offers and draws: workspaces, tools, overlay cards,
 * figure clearance, scale bars and which refinement steps are shown. Most tests walk a table of
 * inputs beside expected results, and stream the input into the failure message so that a broken
 * row can be found. The functions are called with plain values and share no fixture, so the tests
 * can run in any order. Where two functions answer the same question, both are checked against one
 * row to keep them in agreement.
 */
#include "QUIBRender/Export/Shell.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quib {
namespace {

using W = Workspace;

// Contents named by field, in the struct's order.
SessionContents contents(std::int64_t statements, std::int64_t frames, std::int64_t rows, bool structure = true) {
    // The parameters run statements, frames, rows, which is not the order of the fields. All three
    // are the same integer type, so a swapped pair at a call would compile silently, while the
    // designated initializers have to stay in declaration order.
    return SessionContents{.hasStructure = structure,
                           .frameCount = frames,
                           .scriptStatementCount = statements,
                           .tableRowCount = rows};
}

TEST(ShellWorkspaces, AreOfferedOnceTheSessionHasSomethingForThem) {
    struct Case {
        SessionContents contents;
        std::vector<Workspace> offered;
    };
    // Each row isolates a threshold: script needs one statement, timeline needs a second frame and
    // sheet needs one table row, while canvas is there even for empty contents. The row with four
    // table rows and nothing else shows that sheet does not depend on script or timeline.
    const std::vector<Case> cases{
        {SessionContents{}, {W::canvas}},
        {contents(0, 1, 0), {W::canvas}},
        {contents(1, 1, 0), {W::canvas, W::script}},
        {contents(1, 2, 0), {W::canvas, W::script, W::timeline}},
        {contents(1, 2, 1), {W::canvas, W::script, W::timeline, W::sheet}},
        {contents(3, 2, 1), {W::canvas, W::script, W::timeline, W::sheet}},
        {contents(0, 0, 4, false), {W::canvas, W::sheet}},
        // Whether a structure is loaded is not asked.
        {contents(1, 2, 1, false), {W::canvas, W::script, W::timeline, W::sheet}},
        {contents(0, 0, 0, true), {W::canvas}},
    };
    for (const Case& c : cases) {
        const auto& k = c.contents;
        const std::string named = std::to_string(k.scriptStatementCount) + " statements, " +
                                  std::to_string(k.frameCount) + " frames, " + std::to_string(k.tableRowCount) +
                                  " rows";
        EXPECT_EQ(Shell::availableWorkspaces(k), c.offered) << named;
        // Entry has to match the offered list exactly, so every workspace is tried, including
        // those that should be refused.
        for (const W w : {W::canvas, W::script, W::timeline, W::sheet})
            EXPECT_EQ(Shell::canEnter(w, k), std::find(c.offered.begin(), c.offered.end(), w) != c.offered.end())
                << named << ", workspace " << int(w);
        EXPECT_TRUE(Shell::everyWorkspaceHasAVisibleRoute(k)) << named;
    }
    EXPECT_FALSE(Shell::canEnter(W::timeline, contents(1, 1, 0))) << "one model alone has no timeline";
}

// The menu's titles and Ctrl digits, in case order; only the four raw values read.
TEST(ShellWorkspaces, AreTitledAndNumberedInTheirOrder) {
    const std::vector<std::pair<std::string_view, int>> named = {{"Canvas", 1}, {"Script", 2}, {"Timeline", 3}, {"Sheet", 4}};
    // Fatal on purpose: the loop indexes allCases() by the table's length, and a shorter list
    // would be read past its end.
    ASSERT_EQ(Workspace::allCases().size(), named.size());
    for (std::size_t k = 0; k < named.size(); ++k) {
        const Workspace w = Workspace::allCases()[k];
        EXPECT_EQ(w.title(), named[k].first);
        EXPECT_EQ(w.shortcutIndex(), named[k].second);
        EXPECT_EQ(Workspace::fromRawValue(w.rawValue()), w);
    }
    // Lookup is by exact raw value: a title, a trailing space and an empty string all give no
    // workspace, with no trimming or case folding.
    for (const char* other : {"Canvas", "canvas ", "", "map"}) EXPECT_FALSE(Workspace::fromRawValue(other)) << other;
    EXPECT_EQ(SessionContents::empty(), contents(0, 0, 0, false));
    EXPECT_EQ(Shell::availableWorkspaces(SessionContents::empty()), std::vector<Workspace>{W::canvas});
}

TEST(ShellTools, StyleToolsTypeASentenceAndTheModesArmTheCanvas) {
    struct Case {
        Shell::Tool tool;
        int group;
        std::optional<std::string> sentence;
    };
    using T = Shell::Tool;
    const std::vector<Case> cases{{T::select, 0, std::nullopt},
                                  {T::lasso, 0, std::nullopt},
                                  {T::measure, 0, std::nullopt},
                                  {T::cartoon, 1, "show the nucleic acid as cartoon"},
                                  {T::sticks, 1, "show the nucleic acid as sticks"},
                                  {T::surface, 1, "show the nucleic acid as surface"},
                                  {T::map, 2, "show the map"}};
    ASSERT_EQ(cases.size(), T::allCases().size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(T::allCases()[k], c.tool) << "listed in this order";
        EXPECT_EQ(c.tool.statement("the nucleic acid"), c.sentence) << c.tool.rawValue();
        EXPECT_EQ(c.tool.group(), c.group) << c.tool.rawValue();
        // A tool is a mode exactly when it has no sentence to type, so one column of the table
        // settles both answers.
        EXPECT_EQ(c.tool.isMode(), !c.sentence) << c.tool.rawValue();
        EXPECT_EQ(T::fromRawValue(c.tool.rawValue()), c.tool);
    }
    EXPECT_EQ(T(T::cartoon).statement("the protein"), "show the protein as cartoon");
    EXPECT_EQ(T(T::map).statement("anything at all"), "show the map") << "the map takes no subject";
    EXPECT_FALSE(T::fromRawValue("Select")) << "raw values are exact";
    EXPECT_FALSE(T::fromRawValue("ribbon"));
}

TEST(ShellOverlayCards, KeepTheNewestResultsBeforeTheNewestNotices) {
    // A card is its name; those beginning "notice" are notices.
    const auto isNotice = [](const std::string& card) { return card.rfind("notice", 0) == 0; };
    using Cards = std::vector<std::string>;
    struct Case {
        Cards cards;
        int limit;
        Cards stay;
    };
    // Later in the list means newer, and the survivors keep their original order. With limit 3,
    // two results out of four cards leave one place, which goes to notice 2, and notice 1 is
    // dropped. A negative limit acts like zero.
    const std::vector<Case> cases{
        {{"notice 1", "result 1"}, 0, {}},
        {{"notice 1", "result 1"}, -2, {}},
        {{}, 3, {}},
        {{"result 1", "notice 1", "result 2"}, 3, {"result 1", "notice 1", "result 2"}},
        {{"notice 1", "result 1", "notice 2", "result 2"}, 3, {"result 1", "notice 2", "result 2"}},
        // Results alone fill the room, newest first, and the notices lose it.
        {{"result 1", "notice 1", "result 2", "result 3", "notice 2"}, 2, {"result 2", "result 3"}},
        // Room left after every result goes to the newest notices.
        {{"notice 1", "notice 2", "result 1", "notice 3", "notice 4"}, 3, {"result 1", "notice 3", "notice 4"}},
        {{"notice 1", "notice 2", "notice 3"}, 1, {"notice 3"}},
        {{"result 1", "result 2", "result 3"}, 1, {"result 3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shell::overlayCards(c.cards, c.limit, isNotice), c.stay)
            << c.cards.size() << " cards, limit " << c.limit;
}

TEST(ShellFigureFurniture, ClearsTheStripWhenRaisedAtLeastItsHeight) {
    struct Case {
        double inset, strip;
        bool clears;
    };
    // Equality counts as clear, and nothing is rounded: 89.5 over 90 fails. A strip of zero height
    // is cleared even by a zero inset.
    for (const Case& c : std::vector<Case>{
             {90, 90, true}, {106, 90, true}, {89.5, 90, false}, {0, 0, true}, {0, 40, false}, {12, 0, true}})
        EXPECT_EQ(Shell::figureFurnitureClears(c.inset, c.strip), c.clears) << c.inset << " over " << c.strip;
}

TEST(ScaleBar, TakesTheLongestOneTwoOrFiveStepThatFits) {
    // Points per ångström chosen so the raw length 96 / p is the first column.
    const std::pair<double, double> rows[] = {
        {10, 10}, {19.9, 10}, {20, 20}, {49.9, 20}, {50, 50}, {99.9, 50}, {2.4, 2}, {0.7, 0.5}, {0.09, 0.05},
    };
    for (const auto& [raw, angstroms] : rows) {
        // Raw 49.9 gives p of about 1.924, so the bar is 20 Å and about 38.5 points long, since 50
        // would not fit. Rows 10, 20 and 50 sit right on a step, where a rounding error downwards
        // would pick the step below.
        const double p = 96 / raw;
        const auto bar = Shell::scaleBar(p, 96);
        EXPECT_NEAR(bar.angstroms, angstroms, 1e-12) << raw;
        EXPECT_NEAR(bar.points, p * angstroms, 1e-9) << raw;
    }
    // 96 / 40 is 2.4, so the step is 2 Å and the bar 2 * 40 = 80 points; 96 / 3 is 32, giving 20 Å
    // and 60 points.
    EXPECT_EQ(Shell::scaleBar(40, 96), (Shell::ScaleBar{2, 80}));
    EXPECT_EQ(Shell::scaleBar(3, 96), (Shell::ScaleBar{20, 60}));
    // A scale that is zero, negative or not finite has no usable length, and yields a zero bar
    // instead of a NaN or endless one.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(Shell::scaleBar(bad, 96), (Shell::ScaleBar{0, 0})) << bad;
}

TEST(ScaleBar, LabelsWholeTenthsOrHundredths) {
    // From 1 Å up the label is a whole number with halves rounded up, so 2.5 reads 3, not the 2
    // that rounding to even would give. Below 1 it keeps just the decimals it needs, as in 0.5 and
    // 0.05.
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
    // Passing 8 on the way from 5 to 10 shows nothing, because powers of two count only from 16.
    // The same step is shown once the view has changed, but 10 to 10 is not, since no progress was
    // made. Starting on a power does not count either: 64 to 100 stays hidden.
    const std::vector<Case> cases{{15, 16, false, true},   {16, 17, false, false}, {31, 32, false, true},
                                  {100, 256, false, true}, {5, 10, false, false},  {5, 10, true, true},
                                  {10, 10, true, false},   {0, 1, true, true},     {64, 100, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(quib::RefinementSteps::shows(c.from, c.to, quib::RefinementSteps::settled, c.viewChanged), c.shown)
            << c.from << " to " << c.to;
}
