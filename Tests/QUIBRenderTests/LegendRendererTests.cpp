/*
 * Pins down the geometry, line breaking and drawing of a figure's legend chip, and of labels
 * placed at points in space. Sizes follow the font size in pixels, which is points times dpi over
 * 72, so 7 points at 72 dpi are 7 pixels. An empty layout means no legend, and drawing must then
 * leave the pixels alone. Drawing is checked call by call on a recording canvas given a finished
 * layout, and as bytes in an RGBA buffer. Layout coordinates run up from the bottom edge, while
 * pixel rows run down from the top.
 */
#include "QUIBRender/Export/LegendRenderer.hpp"

#include <gtest/gtest.h>

#include "QUIBStyle/Colour/OKLab.hpp"
#include "RecordingCanvas.hpp"

namespace quib {
namespace {

using Placement = LegendRenderer::Placement;
using testing::RecordingCanvas;

// All entries share one label and one red, so the column width depends on that label and the title
// alone. Zero entries still give a legend with a title.
Legend legendOf(int entries, std::string label = "chain") {
    Legend legend;
    legend.title = "Chains";
    for (int k = 0; k < entries; ++k) legend.entries.push_back({label, OKLab::fromSRGB(1, 0, 0)});
    return legend;
}

// Entries take the fewest columns that fit and are then evened out. At height 100 five rows are
// left for entries, so 12 entries need 3 columns and get 4 in each, not 5, 5 and 2. At height 40
// the chip may use 32 pixels, (32 - 7.7) / 10.675 leaves 2 rows, and 3 entries stand side by side.
TEST(LegendRenderer, ColumnsFollowTheRowsThatFit) {
    // 72 dpi, 7-point type: rows of 10.675 pixels; (80 - 7.7) / 10.675 leaves 6
    // rows, one of them the title's.
    const std::tuple<int, int, int, int> rows[] = {// height, entries, per column, columns
                                                   {100, 12, 4, 3},
                                                   {100, 5, 5, 1},
                                                   {100, 6, 3, 2},
                                                   {1000, 40, 40, 1},
                                                   {40, 3, 1, 3}};
    for (const auto& [height, entries, perColumn, columns] : rows) {
        SCOPED_TRACE(std::to_string(height) + " high, " + std::to_string(entries) + " entries");
        const auto l = LegendRenderer::layout(legendOf(entries, "e"), 1000, height, Placement::bottomLeft, 7, 72);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->perColumn, perColumn);
        // At a font size of 7 pixels the gap is 0.55 of it, a row 1.525 and a swatch 1.25. The 7.7
        // in the chip's size is the gap used as padding on both sides.
        EXPECT_DOUBLE_EQ(l->gap, 3.85);
        EXPECT_DOUBLE_EQ(l->rowHeight, 10.675);
        EXPECT_DOUBLE_EQ(l->swatch, 8.75);
        // The title is measured in its own font and can set the column width, as it does here
        // against the one-letter label.
        const double text = std::max(l->font.measure("e"), l->titleFont.measure("Chains"));
        EXPECT_DOUBLE_EQ(l->columnWidth, 8.75 + 3.85 + text);
        EXPECT_DOUBLE_EQ(l->chipWidth, 7.7 + l->columnWidth * columns + 3.85 * (columns - 1));
        // The added row is the title's. For 12 entries that makes 7.7 + 10.675 * 5 = 61.075,
        // within the 80 allowed.
        EXPECT_DOUBLE_EQ(l->chipHeight, 7.7 + 10.675 * (perColumn + 1));
    }
}

TEST(LegendRenderer, CornersSitOnePointOneFontSizesFromTheEdges) {
    const Legend legend = legendOf(2);
    // At 300 dpi 7 points are about 29.17 pixels, which puts the margin at about 32.08.
    const double f = 7 * 300 / 72.0, m = 1.1 * f;
    const auto bl = LegendRenderer::layout(legend, 2000, 1500, Placement::bottomLeft, 7, 300);
    ASSERT_TRUE(bl);
    // The chip's size does not depend on the corner, so the one measured at the bottom left serves
    // for all rows. The y value is the chip's lower edge, which is why the top corners subtract
    // its height as well as the margin.
    const std::tuple<Placement, double, double> rows[] = {
        {Placement::bottomLeft, m, m},
        {Placement::bottomRight, 2000 - bl->chipWidth - m, m},
        {Placement::topLeft, m, 1500 - bl->chipHeight - m},
        {Placement::topRight, 2000 - bl->chipWidth - m, 1500 - bl->chipHeight - m},
    };
    for (const auto& [placement, x, y] : rows) {
        const auto l = LegendRenderer::layout(legend, 2000, 1500, placement, 7, 300);
        ASSERT_TRUE(l);
        EXPECT_DOUBLE_EQ(l->x, x);
        EXPECT_DOUBLE_EQ(l->y, y);
    }
}

TEST(LegendRenderer, ALegendThatWouldCoverTooMuchOrHasNoEntriesIsLeftOut) {
    // A title and a note do not make a legend by themselves; without entries there is no layout.
    Legend empty = legendOf(0);
    empty.note = "a note";
    const std::tuple<const char*, Legend, int, int> rows[] = {
        {"no entries", empty, 400, 400},
        {"as wide as half the figure", legendOf(1, std::string(60, 'm')), 400, 400},
        // However many columns, a chip holds the title row and one more: 29.05 high.
        {"80 % of the height", legendOf(2, "e"), 400, 36},
    };
    for (const auto& [name, legend, width, height] : rows) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LegendRenderer::layout(legend, width, height, Placement::bottomLeft, 7, 72));
        // Draw has to reach the same decision as layout. With 40 in every byte, a stray stroke and
        // a cleared buffer would both show.
        const std::vector<std::uint8_t> ground(std::size_t(width * height * 4), 40);
        std::vector<std::uint8_t> pixels = ground;
        LegendRenderer::draw(legend, pixels, width, height, Placement::bottomLeft, 7, 72, false);
        EXPECT_EQ(pixels, ground);
    }
    // One pixel more and 0.8 * 37 = 29.6 covers the smallest chip of 29.05, where 0.8 * 36 = 28.8
    // did not.
    EXPECT_TRUE(LegendRenderer::layout(legendOf(2, "e"), 400, 37, Placement::bottomLeft, 7, 72));
}

TEST(LegendRenderer, DrawsChipTitleSwatchesLabelsAndNote) {
    Legend legend = legendOf(4, "helix");
    // Only entry 1 is blue, so the order of the swatches can be read from their colours.
    legend.entries[1].colour = OKLab::fromSRGB(0, 0, 1);
    legend.note = "coloured by secondary structure";
    // Of 64 pixels the chip may use 51.2, and (51.2 - 7.7) / 10.675 is just over 4 rows. The title
    // and the note take two, so four entries need two columns of two.
    const auto l = LegendRenderer::layout(legend, 1000, 64, Placement::topRight, 7, 72);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->perColumn, 2); // four rows fit: the title's, three, and the note needs one
    // The note widens the chip past the columns, so it stays one line.
    EXPECT_DOUBLE_EQ(l->chipWidth, 7.7 + l->font.measure(*legend.note));
    EXPECT_DOUBLE_EQ(l->chipHeight, 7.7 + 10.675 * 4);

    RecordingCanvas canvas;
    LegendRenderer::draw(legend, canvas, *l, true);
    // The chip is filled first and the four swatches follow in entry order, so entry k is fill k +
    // 1.
    ASSERT_EQ(canvas.fills.size(), 5u);
    EXPECT_DOUBLE_EQ(canvas.fills[0].rect.width, l->chipWidth);
    EXPECT_EQ(canvas.fills[0].red, 0.08);
    EXPECT_EQ(canvas.fills[0].alpha, 0.82);
    // Rows are counted down from the chip's top: b0 is the lower edge of the title's row, below
    // one padding and one row height, and b is the lower edge of the first row of entries.
    const double tx = l->x + 3.85, b0 = l->y + l->chipHeight - 3.85 - 10.675;
    // Entry 2 starts the second column, in the first row.
    const double b = b0 - 10.675, cx = tx + l->columnWidth + 3.85;
    EXPECT_DOUBLE_EQ(canvas.fills[3].rect.x, cx);
    // The swatch is centred in its row, here 0.9625 above the row's lower edge.
    EXPECT_DOUBLE_EQ(canvas.fills[3].rect.y, b + (10.675 - 8.75) / 2);
    EXPECT_EQ(canvas.fills[2].blue, 1);
    // The title comes first, then the four labels, then the note, so entry k has text k + 1.
    ASSERT_EQ(canvas.texts.size(), 6u);
    EXPECT_EQ(canvas.texts[0].font, l->titleFont);
    // Baselines lie 3 pixels above the lower edge of their row.
    EXPECT_EQ(canvas.texts[0].point, (FigurePoint{tx, b0 + 3}));
    EXPECT_EQ(canvas.texts[3].point, (FigurePoint{cx + 8.75 + 3.85, b + 3}));
    EXPECT_EQ(canvas.texts[5].string, *legend.note);
    EXPECT_EQ(canvas.texts[5].point, (FigurePoint{tx, l->y + 3.85 + 3}));
    EXPECT_EQ(canvas.texts[5].grey, 0.92);

    const std::vector<std::uint8_t> ground(1000 * 64 * 4, 0);
    std::vector<std::uint8_t> pixels = ground;
    LegendRenderer::draw(legend, pixels, 1000, 64, Placement::topRight, 7, 72, true);
    EXPECT_NE(pixels, ground);
    // The bottom-left corner stays untouched; the chip's own corner is inked.
    EXPECT_EQ(pixels[std::size_t((63 * 1000 + 2) * 4 + 3)], 0);
    // The top margin of 1.1 * 7 is cut to 7 whole rows. Two pixels further in is still inside the
    // chip's 3.85 padding, where neither text nor a swatch covers its fill.
    const std::size_t inChip = (std::size_t(1.1 * 7) + 2) * 1000 + std::size_t(l->x) + 2;
    EXPECT_EQ(pixels[inChip * 4 + 3], 209); // alpha 0.82
}

// Text that fits, even exactly, comes back whole. Otherwise the longest beginning that fits
// together with the ellipsis is kept, and if not even one letter fits beside it the result is
// empty, not a bare ellipsis.
TEST(LegendRenderer, FitCutsWithAnEllipsis) {
    const FigureFont font = FigureFont::helvetica(10);
    const double twoAndEllipsis = font.measure("ab…");
    const std::tuple<const char*, double, const char*> rows[] = {
        {"abcdef", font.measure("abcdef"), "abcdef"},
        {"abcdef", twoAndEllipsis, "ab…"},
        {"abcdef", twoAndEllipsis + 0.01, "ab…"},
        {"abcdef", font.measure("a…") - 0.01, ""},
        {"abcdef", 0, ""},
        {"", 10, ""},
    };
    for (const auto& [text, width, expected] : rows) EXPECT_EQ(LegendRenderer::fit(text, width, font), expected);
}

// Words fill a line for as long as the width allows. When the limit on lines is reached with words
// left over, the last line ends in an ellipsis and still has to fit.
TEST(LegendRenderer, LinesWrapAtSpacesUpToTheLimit) {
    const FigureFont font = FigureFont::helvetica(10);
    const double width = font.measure("alpha beta");
    const auto five = LegendRenderer::lines("alpha beta gamma delta epsilon zeta eta theta iota kappa", width, font, 3);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(five[0], "alpha beta");
    EXPECT_TRUE(five[2].ends_with("…"));
    EXPECT_LE(font.measure(five[2]), width);

    // A word wider than the line has no space to break at, so on its own it is shortened.
    const std::string wide = "extraordinarily";
    const auto alone = LegendRenderer::lines(wide, width, font, 3);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone[0].ends_with("…"));
    EXPECT_EQ(LegendRenderer::lines("alpha " + wide, width, font, 3), (std::vector<std::string>{"alpha", wide}));
    // A run of spaces counts as one gap, so no empty word ends up in a line.
    EXPECT_EQ(LegendRenderer::lines("alpha  beta", width, font, 3), (std::vector<std::string>{"alpha beta"}));
    EXPECT_TRUE(LegendRenderer::lines("", width, font, 3).empty());
    EXPECT_TRUE(LegendRenderer::lines("alpha", 0, font, 3).empty());
}

// A unit stays on the line of its number, wherever the width would break them.
TEST(LegendRenderer, AUnitStaysWithItsNumber) {
    const FigureFont font = FigureFont::helvetica(10);
    // The text must end in exactly the bytes of breakBefore, since the width is measured without
    // them. In the first row the width alone would push only the unit down, so the break has to
    // move to before the number.
    struct Row {
        std::string text, breakBefore;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"range 8.98\u2013100 \u00c5\u00b2", " \u00c5\u00b2", {"range", "8.98\u2013100 \u00c5\u00b2"}},
        {"charge -0.5 e", " e", {"charge", "-0.5 e"}},
        // A word after a number that is no unit may still start a line.
        {"within 5 residues", " residues", {"within 5", "residues"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Wide enough for all but the last word: the width would break before it.
        const double width = font.measure(row.text.substr(0, row.text.size() - row.breakBefore.size())) + 0.5;
        EXPECT_EQ(LegendRenderer::lines(row.text, width, font, 3), row.expected);
    }
}

TEST(LabelRenderer, PlacesOnlyAnchorsInViewAndInFront) {
    // w = -z: the eye looks down −z from the origin.
    Mat4 m;
    m.columns[2] = {0, 0, 1, -1};
    m.columns[3] = {0, 0, 0, 0};
    EXPECT_EQ(LabelRenderer::place("c", {0, 0, -5}, m, 200, 100), (LabelRenderer::Placed{"c", {100, 50}, 5}));
    EXPECT_EQ(LabelRenderer::place("r", {5, -5, -5}, m, 200, 100), (LabelRenderer::Placed{"r", {200, 0}, 5}));
    // Here w is -1 and x and y divide to 0, the middle of the figure, so only the sign of w can
    // rule the anchor out.
    EXPECT_FALSE(LabelRenderer::place("behind", {0, 0, 1}, m, 200, 100));
    EXPECT_FALSE(LabelRenderer::place("beside", {5.1f, 0, -5}, m, 200, 100));
}

TEST(LabelRenderer, DrawsHaloedLabelsOrNothing) {
    const std::vector<std::uint8_t> ground(200 * 100 * 4, 0);
    const std::vector<LabelRenderer::Placed> labels = {{"LYS48/A", {100, 50}, 5}};
    std::vector<std::uint8_t> pixels = ground;
    LabelRenderer::draw({}, pixels, 200, 100, 7, 300, true);
    EXPECT_EQ(pixels, ground);
    // A buffer one byte short of 200 * 100 * 4 is refused as a whole: not a single byte may
    // change.
    std::vector<std::uint8_t> shortList(ground.begin(), ground.end() - 1);
    LabelRenderer::draw(labels, shortList, 200, 100, 7, 300, true);
    EXPECT_EQ(std::count(shortList.begin(), shortList.end(), 0), std::ptrdiff_t(shortList.size()));
    LabelRenderer::draw(labels, pixels, 200, 100, 7, 300, true);
    // Light glyphs and a dark halo, both above the anchor.
    int light = 0, dark = 0;
    // Only opaque pixels are counted, which keeps half-covered glyph edges out of both sums.
    for (std::size_t k = 0; k < pixels.size(); k += 4)
        if (pixels[k + 3] == 255) {
            if (pixels[k] > 200)
                ++light;
            else if (pixels[k] < 30)
                ++dark;
        }
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, 20);
    // Row 50 is the anchor's, so every row under it has to stay clear.
    for (std::size_t row = 51; row < 100; ++row)
        for (std::size_t x = 0; x < 200; ++x) ASSERT_EQ(pixels[(row * 200 + x) * 4 + 3], 0) << row << "," << x;
}

} // namespace
} // namespace quib
