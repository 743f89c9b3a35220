/*
 * Checks the text and small calculations behind the workspace panels without drawing them. Most
 * calls take plain values; the header test builds a real ScriptWorkspace first.
 */
#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Panels/WorkspaceViews.hpp"

namespace quib {
namespace {

TEST(ScriptCardList, HeaderCountsEveryCardAndTheFrozenOnes) {
    ScriptWorkspace workspace;
    EXPECT_EQ(ScriptCardList::headerText(workspace), "0 lines \u00b7 0 frozen");
    for (const char* line :
         {"show the protein", "colour the protein in red", "show the water", "show the ligand", "hide the water"})
        workspace.append(Canon::parse(line));
    // Cards are frozen by id, which is looked up from a position counted from zero, so this is the
    // second line.
    workspace.freeze(workspace.cards()[1].id, {FreezeBinding("the protein", "chain A")});
    workspace.freeze(workspace.cards()[3].id, {FreezeBinding("the ligand", "residue 201")});
    // The disabled card must still count, hence five lines in the header.
    workspace.setEnabled(workspace.cards()[2].id, false);
    EXPECT_EQ(ScriptCardList::headerText(workspace), "5 lines \u00b7 2 frozen");
}

TEST(ScriptCardList, MoveOffsetsBecomeTheCardsNewPosition) {
    struct Case {
        std::int64_t source, destination;
        std::optional<std::int64_t> target;
    };
    // The destination is a gap counted before the card is taken out. Moving 1 to 4 therefore ends
    // at 3, because removing the card shifts the later ones down, while 4 to 1 stays 1. Source 5
    // lies outside five cards and gives nothing.
    for (const Case& c : std::vector<Case>{{1, 4, 3}, {4, 1, 1}, {0, 5, 4}, {2, 2, 2}, {5, 0, std::nullopt}})
        EXPECT_EQ(ScriptCardList::moveTarget(c.source, c.destination, 5), c.target)
            << c.source << " -> " << c.destination;
}

TEST(SheetRows, ValueAndMethodCells) {
    MeasureResult distance;
    distance.value = 3.138f; // rounds to two decimals
    distance.criteria = "between atom centres";
    distance.frozen = "stamp";
    EXPECT_EQ(SheetRows::valueText(distance), "3.14");
    EXPECT_EQ(SheetRows::methodText(distance), "between atom centres");
    MeasureResult bonds;
    bonds.pairs.resize(3);
    bonds.frozen = "3 hydrogen bonds \u00b7 2.5 to 3.5 \u00c5";
    EXPECT_EQ(SheetRows::valueText(bonds), "3") << "no value: the number of pairs";
    EXPECT_EQ(SheetRows::methodText(bonds), bonds.frozen) << "no criteria: the frozen text";
    EXPECT_TRUE(SheetRows::isStriped(0));
    EXPECT_FALSE(SheetRows::isStriped(1));
}

TEST(TimelineStrip, ButtonsStatementsAndThePlaceholder) {
    // An empty timeline still has one button, although its count text says 0 models.
    EXPECT_EQ(TimelineStrip::buttonCount(0), 1);
    EXPECT_EQ(TimelineStrip::buttonCount(4), 4);
    EXPECT_EQ(TimelineStrip::countText(0), "0 models");
    EXPECT_EQ(TimelineStrip::modelStatement(3), "show model 3 as cartoon");
    EXPECT_EQ(WorkspacePlaceholder::text(Workspace::timeline), "Timeline \u2014 v1.1");
    EXPECT_EQ(WorkspacePlaceholder::text(Workspace::sheet), "Sheet \u2014 v1.1");
}

} // namespace
} // namespace quib
