/*
 * Checks which of several competing sources OverlayLine::resolve puts on the single overlay line,
 * and with what texts and controls. Tests fill an Input with optional sources, resolve it, and
 * compare the returned Line, or expect no line when nothing is set. The rest covers the two
 * helpers around it: the splitting of a sentence into value and criteria, and the rule for which
 * user acts clear the line.
 */
#include <gtest/gtest.h>

#include "QUIBStyle/Panels/OverlayLine.hpp"

namespace quib {
namespace {

using Line = OverlayLine::Line;
using Level = OverlayLine::Level;
using Kind = OverlayLine::Controls::Kind;

// Sets all six sources at once, so that the precedence test can take them away one at a time.
OverlayLine::Input everything() {
    OverlayLine::Input input;
    input.problem = "no residue 900 in chain A";
    input.problemHead = "Not understood";
    input.tool = OverlayLine::ArmedTool{"measure", std::nullopt};
    input.pointer = OverlayLine::Pointed{"K33 of chain A", "helix"};
    input.result = OverlayLine::Answered{"12 residues", "in 1 chain", false};
    input.selection = OverlayLine::Selected{"the ligand", "1 residue", std::nullopt};
    input.structure = OverlayLine::Loaded{"1UBQ", "X-ray · 1.80 Å", 0, false};
    return input;
}

TEST(OverlayLine, PrecedenceIsProblemToolPointerResultSelectionStructure) {
    // Remove the winner each time: the next source in order takes the line.
    OverlayLine::Input input = everything();
    std::vector<Level> winners;
    // The loop ends only when `resolve` returns nothing, so each pass has to clear the source that
    // just won. A new level needs its own case here; without one its source would keep winning and
    // the test would never finish.
    for (;;) {
        const auto line = OverlayLine::resolve(input);
        if (!line) break;
        winners.push_back(line->level);
        switch (line->level) {
        case Level::problem: input.problem.reset(); break;
        case Level::tool: input.tool.reset(); break;
        case Level::pointer: input.pointer.reset(); break;
        case Level::result: input.result.reset(); break;
        case Level::selection: input.selection.reset(); break;
        case Level::structure: input.structure.reset(); break;
        }
    }
    EXPECT_EQ(winners, (std::vector<Level>{Level::problem, Level::tool, Level::pointer, Level::result, Level::selection,
                                           Level::structure}));
    // The enumerators run from lowest to highest precedence, the reverse of the order in which
    // winners were collected. Six levels take the raw values 0 to 5, and the numbers just outside,
    // 6 and -1, must give no level.
    EXPECT_LT(Level::structure, Level::problem);
    EXPECT_EQ(OverlayLine::levelFromRawValue(5), Level::problem);
    EXPECT_FALSE(OverlayLine::levelFromRawValue(6));
    EXPECT_FALSE(OverlayLine::levelFromRawValue(-1));
}

TEST(OverlayLine, EachSourceGivesItsTextsAndControls) {
    using Input = OverlayLine::Input;
    // Starts from an empty Input and applies the setter, so each case spells out only the sources
    // it depends on.
    auto with = [](auto set) {
        Input input;
        set(input);
        return input;
    };
    struct Case {
        const char* name;
        Input input;
        std::optional<Line> line;
    };
    // Text that is present but empty counts as missing: an empty problem gives no line, and an
    // empty head falls back to "Not run" just as an absent one does.
    const std::vector<Case> cases{
        {"nothing", Input{}, std::nullopt},
        {"empty problem counts as absent", with([](Input& i) { i.problem = ""; }), std::nullopt},
        {"problem without head", with([](Input& i) { i.problem = "bad"; }),
         Line{Level::problem, "Not run", "bad", {Kind::dismiss}}},
        {"problem with empty head", with([](Input& i) {
             i.problem = "bad";
             i.problemHead = "";
         }),
         Line{Level::problem, "Not run", "bad", {Kind::dismiss}}},
        {"problem with head", with([](Input& i) {
             i.problem = "bad";
             i.problemHead = "Not saved";
         }),
         Line{Level::problem, "Not saved", "bad", {Kind::dismiss}}},
        {"lasso opening", with([](Input& i) {
             i.tool = OverlayLine::ArmedTool{"lasso", {}};
         }),
         Line{Level::tool, "Lasso", "drag a loop round the residues you want", {Kind::cancel}}},
        {"unknown tool opening", with([](Input& i) {
             i.tool = OverlayLine::ArmedTool{"map", {}};
         }),
         Line{Level::tool, "Map", "click the first residue", {Kind::cancel}}},
        {"two-word tool name", with([](Input& i) {
             // Each word gets a capital first letter and the rest in lower case, so "sELECT area"
             // becomes "Select Area".
             i.tool = OverlayLine::ArmedTool{"sELECT area", {}};
         }),
         Line{Level::tool, "Select Area", "click the first residue", {Kind::cancel}}},
        {"measure from first pick", with([](Input& i) {
             // A first pick moves the tool to its second step: the pick joins the title and the
             // hint asks for the second residue.
             i.tool = OverlayLine::ArmedTool{"measure", "K33/A"};
         }),
         Line{Level::tool, "Measure from K33/A", "click the second residue", {Kind::cancel}}},
        {"measure towards pointer", with([](Input& i) {
             i.tool = OverlayLine::ArmedTool{"measure", "K33/A"};
             // A pointer does not take the line from an armed tool. Its text is added after the
             // arrow, its evidence "strand" is not shown, and the level stays `tool`.
             i.pointer = OverlayLine::Pointed{"E34 of chain A", "strand"};
         }),
         Line{Level::tool, "Measure from K33/A → E34 of chain A", "click to measure", {Kind::cancel}}},
        {"pointer without evidence", with([](Input& i) {
             i.pointer = OverlayLine::Pointed{"HEM", {}};
         }),
         Line{Level::pointer, "HEM", "", {Kind::none}}},
        {"frozen result", with([](Input& i) {
             // This case and the next differ only in the last flag: a frozen result offers
             // provenance, a live one no control.
             i.result = OverlayLine::Answered{"3.2 Å", "CA to CA", true};
         }),
         Line{Level::result, "3.2 Å", "CA to CA", {Kind::provenance}}},
        {"live result", with([](Input& i) {
             i.result = OverlayLine::Answered{"3.2 Å", "CA to CA", false};
         }),
         Line{Level::result, "3.2 Å", "CA to CA", {Kind::none}}},
        {"resolved selection", with([](Input& i) {
             // The resolved text is what gets displayed, while the verbs still name the phrase
             // "the pocket".
             i.selection = OverlayLine::Selected{"the pocket", "9 residues", "residues 10 to 18"};
         }),
         Line{Level::selection, "residues 10 to 18", "9 residues", OverlayLine::Controls::verbsNaming("the pocket")}},
        {"bare structure", with([](Input& i) {
             i.structure = OverlayLine::Loaded{"1UBQ", "X-ray", 0, false};
         }),
         Line{Level::structure, "1UBQ", "X-ray", {Kind::none}}},
        {"structure with map", with([](Input& i) {
             // Either a map or at least one site is enough to bring up the structure menu; the
             // bare structure above has neither and gets no control.
             i.structure = OverlayLine::Loaded{"1UBQ", "X-ray", 0, true};
         }),
         Line{Level::structure, "1UBQ", "X-ray", OverlayLine::Controls::structureMenu(0, true)}},
        {"structure with sites", with([](Input& i) {
             i.structure = OverlayLine::Loaded{"1CBS", "X-ray", 2, false};
         }),
         Line{Level::structure, "1CBS", "X-ray", OverlayLine::Controls::structureMenu(2, false)}},
    };
    for (const auto& c : cases) {
        const auto line = OverlayLine::resolve(c.input);
        EXPECT_EQ(line, c.line) << c.name;
        // The first two cases expect no line, and reading through an empty optional would be
        // undefined.
        if (line) {
            EXPECT_EQ(line->isProblem(), line->level == Level::problem) << c.name;
        }
    }
}

TEST(OverlayLine, SaidCutsAtTheEarliestSeparatorWithinSeventyCharacters) {
    std::string seventy, seventyOne;
    // Combining accents: 70 user-perceived characters are 140 code points.
    for (int k = 0; k < 70; ++k) seventy += "e\u0301";
    // One character over the limit, so the separator after it comes too late and the sentence is
    // left uncut.
    seventyOne = seventy + "e\u0301";
    struct Case {
        std::string sentence;
        std::string value;
        std::string criteria;
    };
    // The earliest separator wins whichever kind it is: "Aligned. RMSD 0.4 Å: over 70 pairs" is
    // cut at the full stop, and the later colon stays in the criteria. A colon or point inside a
    // number, as in 1:2 or 3.5, has no space after it and does not cut.
    const std::vector<Case> cases{
        {"3 residues: in chain A", "3 residues", "in chain A"},
        {"Aligned. RMSD 0.4 Å: over 70 pairs", "Aligned", "RMSD 0.4 Å: over 70 pairs"},
        {"no separator here", "no separator here", ""},
        {"ratio 1:2 and 3.5", "ratio 1:2 and 3.5", ""},
        {seventy + ": rest", seventy, "rest"},
        {seventyOne + ": rest", seventyOne + ": rest", ""},
    };
    for (const auto& c : cases) {
        const auto answered = OverlayLine::Answered::said(c.sentence);
        // Comparing the whole value also checks that a said answer is not frozen.
        EXPECT_EQ(answered, (OverlayLine::Answered{c.value, c.criteria, false})) << c.sentence;
    }
}

TEST(OverlayLine, OnlyPointerMovesLeaveTheLine) {
    using Act = OverlayLine::Act;
    // Each act that clears is listed by name, so a new Act is not covered until it is added here.
    for (const Act act : {Act::statement, Act::edit, Act::escape, Act::click}) EXPECT_TRUE(OverlayLine::clears(act));
    EXPECT_FALSE(OverlayLine::clears(Act::pointerMove));
}

} // namespace
} // namespace quib
