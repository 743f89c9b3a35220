/*
 * Tests the geometry and colours planned for the sequence ribbon's track rows and for the chain
 * overview strip, without drawing anything. A helper builds a chain and its ribbon, another wraps
 * the ribbon and a track into the row input, and plan() returns boxes, letters and ticks in
 * points. Nearly every expected number follows from the cell width, which is the drawing width
 * divided by the columns in view. Rows keep pointers to the ribbon, theme and figure colours, so
 * these have to outlive the calls.
 */
#include <gtest/gtest.h>

#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Panels/RibbonDrawing.hpp"

namespace quib {
namespace {

// A ribbon of n observed columns numbered from 1, letters cycling.
AnnotationRibbon chainOf(std::int64_t n) {
    // Residue indices count from 0 and author numbers from 1, so in a chain of 60 the last residue
    // has index 59 and number 60. Every entry is observed and has confidence 40.
    ChainSequence chain{"A", {}};
    for (std::int64_t k = 0; k < n; ++k) {
        ChainSequence::Entry e;
        e.residueIndex = k;
        // The remainder keeps the index inside the 20 letters: k = 19 gives Y and k = 20 starts
        // again at A.
        e.oneLetter = "ACDEFGHIKLMNPQRSTVWY"[k % 20];
        e.isObserved = true;
        e.authorNumber = k + 1;
        e.confidence = 40;
        chain.residues.push_back(e);
    }
    return AnnotationRibbon::build(chain, {}, ConfidenceKind::bFactor);
}

TrackRowInput rowOf(const AnnotationRibbon& ribbon, RibbonTrack track) {
    TrackRowInput input;
    // The address is kept, not a copy, so the ribbon must live as long as the input is used.
    input.ribbon = &ribbon;
    input.track = track;
    input.theme = &Theme::dark();
    return input;
}

TEST(TrackRowDrawing, CellWidthDecidesLettersRulerStepAndTicks) {
    const AnnotationRibbon ribbon = chainOf(60);
    struct Case {
        double width;
        double cw;
        int step;
        std::size_t labels, ticks, letters;
    };
    // 60 columns: at cw 5 every tenth is labelled and the fives between ticked;
    // at cw 2 the step is 100, so nothing is labelled and no ticks are drawn.
    for (const Case& c : std::vector<Case>{{300, 5, 10, 6, 6, 0}, {120, 2, 100, 0, 0, 0}, {600, 10, 10, 6, 6, 60}}) {
        // Dividing by 60 columns gives cells of 5, 2 and 10 points. With step 10 the labels fall
        // on 10, 20 ... 60 and the ticks on 5, 15 ... 55, six of each.
        const auto ruler = TrackRowDrawing::plan(rowOf(ribbon, RibbonTrack::ruler), c.width);
        EXPECT_DOUBLE_EQ(ruler.cellWidth, c.cw);
        EXPECT_EQ(ruler.labelStep, c.step) << c.width;
        EXPECT_EQ(ruler.letters.size(), c.labels) << c.width;
        EXPECT_EQ(ruler.ticks.size(), c.ticks) << c.width;
        const auto sequence = TrackRowDrawing::plan(rowOf(ribbon, RibbonTrack::sequence), c.width);
        EXPECT_EQ(sequence.letters.size(), c.letters) << "letters only from a 6-point cell";
    }
    const auto wide = TrackRowDrawing::plan(rowOf(ribbon, RibbonTrack::ruler), 300);
    EXPECT_EQ(wide.letters.front().text, "10");
    // Column number 10 has index 9, so its centre is 5 * 9 plus half a cell, 47.5. The first tick
    // belongs to number 5, index 4, at 22.5.
    EXPECT_DOUBLE_EQ(wide.letters.front().centreX, 5 * 9 + 2.5);
    EXPECT_DOUBLE_EQ(wide.ticks.front(), 5 * 4 + 2.5);
    // The temporary ribbon lives until the end of this full expression, long enough for plan() to
    // read it through the pointer. A ribbon without columns must give no cells rather than divide
    // the width by zero.
    EXPECT_TRUE(TrackRowDrawing::plan(rowOf(AnnotationRibbon{}, RibbonTrack::sequence), 300).cells.empty());
}

TEST(TrackRowDrawing, SequenceInkFollowsTheLightnessOfItsCell) {
    // The grey bracketing a lightness: just below it and at or just above it.
    auto greysAround = [](float lightness) {
        // Halving the interval 60 times leaves two neighbouring grey values. A midpoint exactly at
        // the wanted lightness moves lo, so lo may equal it and hi stays above it.
        float lo = 0, hi = 1;
        for (int k = 0; k < 60; ++k) {
            const float mid = (lo + hi) / 2;
            (OKLab::lightness(mid, mid, mid) <= lightness ? lo : hi) = mid;
        }
        return std::pair(Colour{lo, lo, lo}, Colour{hi, hi, hi});
    };
    EXPECT_EQ(TrackRowDrawing::letterColour(greysAround(0.63f).second), Palette::black());
    // The limit itself belongs to the white side: the grey at or just under 0.62 takes white ink,
    // and the next one above takes black.
    const auto [atMost, above] = greysAround(0.62f);
    EXPECT_EQ(TrackRowDrawing::letterColour(atMost), Palette::white()) << "0.62 itself is not light enough";
    EXPECT_EQ(TrackRowDrawing::letterColour(above), Palette::black());
    EXPECT_EQ(TrackRowDrawing::letterColour(std::nullopt), Palette::white()) << "a clear cell reads as black";
}

TEST(TrackRowDrawing, UnobservedColumnsAndTheColourRules) {
    ChainSequence chain{"A", {}};
    ChainSequence::Entry seen;
    seen.residueIndex = 0, seen.oneLetter = 'K', seen.isObserved = true, seen.authorNumber = 1, seen.secondary = 'C';
    ChainSequence::Entry unseen;
    unseen.oneLetter = 'G', unseen.authorNumber = 2, unseen.site = 'S';
    // This copy is taken before seen is given its confidence below, which is what leaves the third
    // residue observed but without a value. Setting the confidence earlier would spoil the case.
    ChainSequence::Entry noConfidence = seen;
    noConfidence.residueIndex = 2, noConfidence.authorNumber = 3, noConfidence.secondary = 'H';
    seen.confidence = 30;
    chain.residues = {seen, unseen, noConfidence};
    const AnnotationRibbon ribbon = AnnotationRibbon::build(chain, {}, ConfidenceKind::bFactor);
    const Theme& theme = Theme::dark();
    using T = RibbonTrack;
    const RibbonColumn& gap = ribbon.columns[1];
    EXPECT_EQ(TrackRowDrawing::cellColour(rowOf(ribbon, T::ruler), gap), std::nullopt);
    // On the sites track the colour depends on the column having a site: the second residue has
    // one and gets the chip colour although unobserved, while the first has none and stays clear.
    EXPECT_EQ(TrackRowDrawing::cellColour(rowOf(ribbon, T::sites), gap), theme.chip);
    EXPECT_EQ(TrackRowDrawing::cellColour(rowOf(ribbon, T::sites), ribbon.columns[0]), std::nullopt);
    for (T t : {T::sequence, T::secondary, T::confidence, T::asserted})
        EXPECT_EQ(TrackRowDrawing::cellColour(rowOf(ribbon, t), gap), theme.chip) << t.rawValue();
    // bfactor with no figure: the confidence ramp, chip without a value.
    EXPECT_EQ(TrackRowDrawing::cellColour(rowOf(ribbon, T::sequence), ribbon.columns[0]),
              ConfidenceKind(ConfidenceKind::bFactor).ramp().colour(30));
    EXPECT_EQ(TrackRowDrawing::cellColour(rowOf(ribbon, T::sequence), ribbon.columns[2]), theme.chip);

    // Three columns in 30 points make 10-point cells, wide enough for letters. The unobserved
    // residue keeps its letter, but at reduced opacity.
    const auto row = TrackRowDrawing::plan(rowOf(ribbon, T::sequence), 30);
    ASSERT_EQ(row.letters.size(), 3u);
    EXPECT_DOUBLE_EQ(row.letters[1].opacity, 0.45);
    EXPECT_DOUBLE_EQ(row.letters[0].opacity, 1);
    // A loop code gets the loop hue and no letter.
    const auto secondary = TrackRowDrawing::plan(rowOf(ribbon, T::secondary), 30);
    // The first residue is a loop and the second has no secondary code, so H is the one letter
    // left.
    ASSERT_EQ(secondary.letters.size(), 1u);
    EXPECT_EQ(secondary.letters[0].text, "H");
    EXPECT_EQ(secondary.cells[0].fill, OKLab::resolve(0.68f, 0.17f, *Palette::angle("teal")));

    // The figure's own colour wins when the residue has an entry in range.
    TrackRowInput figure = rowOf(ribbon, T::sequence);
    figure.colouring = SequenceColouring::figure;
    // The first entry picks palette colour 1, which is black. The third is 7 while the palette
    // holds two colours, so that column falls back to the chemistry colour of K.
    const std::vector<std::uint8_t> indices{1, 0, 7};
    figure.figureColours = &indices;
    figure.figurePalette = {Palette::white(), Palette::black()};
    EXPECT_EQ(TrackRowDrawing::cellColour(figure, ribbon.columns[0]), Palette::black());
    EXPECT_EQ(TrackRowDrawing::cellColour(figure, ribbon.columns[2]),
              ResidueColouring::colour(ResidueColouring::chemistry('K')))
        << "an index past the palette falls back to chemistry";
}

TEST(TrackRowDrawing, MarksHoverAndSearchRunsStayInsideTheWindow) {
    const AnnotationRibbon ribbon = chainOf(100);
    TrackRowInput input = rowOf(ribbon, RibbonTrack::sequence);
    input.window = SequenceWindow{20, 10, 100}; // columns 10...29, cw 10 in 200 points
    input.selected = {5, 10, 29, 30};
    input.outlined = {6, 7, 8, 9, 10, 11, 40, 41};
    input.hovered = RibbonSpan(4, 12);
    const auto row = TrackRowDrawing::plan(input, 200);
    // Columns 5 and 30 lie just outside 10...29. Column 10 starts at x = 0 and column 29 at (29 -
    // 10) * 10 = 190.
    ASSERT_EQ(row.selection.size(), 2u) << "columns outside the window are not marked";
    EXPECT_EQ(row.selection[0], (RibbonBox{0, 0.5, 10, 11}));
    EXPECT_EQ(row.selection[1], (RibbonBox{190, 0.5, 10, 11}));
    // The run 6...11 crosses the left edge: clipped to 10...11, as the hover frame is.
    ASSERT_EQ(row.outlines.size(), 1u);
    EXPECT_EQ(row.outlines[0], (RibbonBox{0, 1, 20, 10}));
    ASSERT_TRUE(row.hover);
    // The span 4...12 is cut to 10...12, three cells of 10 points.
    EXPECT_EQ(*row.hover, (RibbonBox{0, 0.5, 30, 11}));

    input.hovered = RibbonSpan(2, 8);
    EXPECT_FALSE(TrackRowDrawing::plan(input, 200).hover) << "a span left of the window draws no frame";
    // Without a window the whole ribbon is laid out, so 100 columns in 200 points give 2-point
    // cells. Positions 100 and 101 do not exist, which leaves 98...99 as a box from 196 with width
    // 4.
    input.window.reset();
    input.outlined = {98, 99, 100, 101};
    const auto whole = TrackRowDrawing::plan(input, 200);
    ASSERT_EQ(whole.outlines.size(), 1u);
    EXPECT_EQ(whole.outlines[0], (RibbonBox{196, 1, 4, 10})) << "nor past the last column";
}

TEST(ChainOverviewDrawing, ThinCellsKeepTheirMinimumsAndTheNumberStepGrows) {
    AnnotationRibbon ribbon = chainOf(2000);
    ribbon.columns[10].site = 'S';
    const SequenceWindow window{60, 0, 2000}; // 3 % of the chain
    // 2000 columns in 400 points would be 0.2 points each, too thin to see, so band cells, ticks
    // and marks are widened to 0.5, 1.2 and 1.5. Positions count from 0, so 1999 is the last
    // column and 2000 is dropped.
    const auto strip = ChainOverviewDrawing::plan(ribbon.columns, window, {5, 1999, 2000}, Theme::dark(), 400);
    EXPECT_DOUBLE_EQ(strip.band.front().box.width, 0.5);
    EXPECT_DOUBLE_EQ(strip.tickWidth, 1.2);
    ASSERT_EQ(strip.marks.size(), 2u) << "a position past the chain is not marked";
    EXPECT_DOUBLE_EQ(strip.marks[0].width, 1.5);
    // A number every 200 columns gives ten numbers over 2000 columns.
    EXPECT_EQ(strip.labelStep, 200);
    EXPECT_EQ(strip.numbers.size(), 10u);
    // The window's share is 60 / 2000 of 400 points, or 12. In the next case 20 / 2000 of 100
    // points would be 1, and the outline is held at its minimum of 3.
    EXPECT_DOUBLE_EQ(strip.outline.width, 12);
    EXPECT_DOUBLE_EQ(ChainOverviewDrawing::plan(ribbon.columns, {20, 0, 2000}, {}, Theme::dark(), 100).outline.width,
                     3);
}

TEST(ChainOverviewDrawing, ScrubFractionsAndTheWindowTheyMove) {
    struct Case {
        double x, width, fraction;
    };
    // The fraction is x over the width, held between 0 and 1: -5 gives 0, 450 of 400 gives 1 and
    // 100 of 400 gives 0.25.
    for (const Case& c : std::vector<Case>{{-5, 400, 0}, {450, 400, 1}, {100, 400, 0.25}, {0.4, 1, 0.4}, {25, 1, 1}})
        EXPECT_DOUBLE_EQ(ChainOverviewDrawing::scrubFraction(c.x, c.width), c.fraction) << c.x;
    const SequenceWindow window{40, 0, 200};
    // Halfway puts 80 columns on either side of the 40-column window. At the far end the first
    // column stops at 160, because 160 + 40 already reaches the end of the 200.
    EXPECT_EQ(ChainOverviewDrawing::scrubbed(window, 0.5).first, 80);
    EXPECT_EQ(ChainOverviewDrawing::scrubbed(window, 0).first, 0);
    EXPECT_EQ(ChainOverviewDrawing::scrubbed(window, 1).first, 160);
}

} // namespace
} // namespace quib
