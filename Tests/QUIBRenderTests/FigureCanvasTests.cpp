/*
 * Checks how scale bars, measurement lines and their labels are drawn: as SVG elements, as calls
 * on a recording canvas and as pixels in a byte buffer. The recording canvas keeps the arguments
 * of the calls, so positions can be compared exactly without rasterising, while the pixel
 * overloads are sampled at a few points or compared with an untouched buffer. Canvas positions
 * count y upwards from the bottom, whereas SVG output and pixel rows count downwards from the top,
 * so expected values there are a height minus y. The ground colour handed to a renderer decides
 * between light and dark ink.
 */
#include "QUIBRender/Export/FigureCanvas.hpp"

#include <gtest/gtest.h>

#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "RecordingCanvas.hpp"

namespace quib {
namespace {

using testing::RecordingCanvas;

const Colour white = OKLab::fromSRGB(1, 1, 1);
const Colour black = OKLab::fromSRGB(0, 0, 0);

TEST(SVGCanvas, NumbersAndColoursAreWrittenLocaleFree) {
    const std::pair<double, const char*> numbers[] = {
        {12.5, "12.5"},  {3.0, "3"},       {100, "100"},   {0.123456, "0.1235"},
        {-0.00001, "0"}, {1e-5, "0"},      {-2.5, "-2.5"}, {1234.5678, "1234.5678"},
        {40, "40"},      {-7.25, "-7.25"},
    };
    for (const auto& [value, text] : numbers) EXPECT_EQ(SVGCanvas::number(value), text) << value;
    EXPECT_EQ(SVGCanvas::colour(0.12, 0.92, 1.5), "#1febff");
    EXPECT_EQ(SVGCanvas::colour(-1, 0.5, 1), "#0080ff");
}

// Nine calls leave six elements: the rectangle of zero width, the empty segment list and the empty
// string add nothing.
TEST(SVGCanvas, EachCallAppendsOneElementOrNothing) {
    SVGCanvas svg(100);
    svg.fill({1, 10, 0, 20}, 1, 0, 0, 1);
    // On a canvas 100 high the rectangle's bottom edge at 10 and height of 20 put its SVG top edge
    // at 100 - (10 + 20) = 70. An opacity of 1 is left out of the element.
    svg.fill({1, 10, 5, 20}, 1, 0, 0, 1);
    svg.fill({1, 10, 5, 20}, 0.12, 0.12, 0.12, 0.5);
    svg.dashed({}, 1, 2, 0.12, std::nullopt);
    svg.dashed({{{0, 0}, {10, 20}}, {{1.5, 2}, {3, 4}}}, 1.25, 2.5, 0.92, std::nullopt);
    // A tint takes the place of the grey: the stroke comes out as #ff8000, not #1f1f1f.
    svg.dashed({{{0, 0}, {1, 1}}}, 1, 2.5, 0.12, OKLab::fromSRGB(1, 0.5, 0));
    svg.text("", {1, 2}, FigureFont::helvetica(7), 0.12);
    // The five characters with a meaning in XML must be written as entities, or the label would
    // break the document.
    svg.text("a < b & \"c\" 'd'", {5, 10}, FigureFont::helvetica(7), 0.12);
    svg.text("Title", {5, 10}, FigureFont::helveticaBold(7.5), 0.92);
    const std::vector<std::string> expected = {
        R"(<rect x="1" y="70" width="5" height="20" fill="#ff0000"/>)",
        R"(<rect x="1" y="70" width="5" height="20" fill="#1f1f1f" fill-opacity="0.5"/>)",
        R"(<path d="M 0 100 L 10 80 M 1.5 98 L 3 96" fill="none" stroke="#ebebeb" stroke-width="1.25" stroke-dasharray="2.5 2.5"/>)",
        R"(<path d="M 0 100 L 1 99" fill="none" stroke="#ff8000" stroke-width="1" stroke-dasharray="2.5 2.5"/>)",
        R"(<text x="5" y="90" font-family="Helvetica" font-size="7" fill="#1f1f1f" xml:space="preserve">a &lt; b &amp; &quot;c&quot; &apos;d&apos;</text>)",
        R"(<text x="5" y="90" font-family="Helvetica" font-size="7.5" font-weight="bold" fill="#ebebeb" xml:space="preserve">Title</text>)",
    };
    EXPECT_EQ(svg.elements, expected);
}

// The ink is picked from the ground's OKLab lightness: 0.49 counts as dark and gets grey 0.92,
// 0.51 counts as light and gets 0.12.
TEST(FigureInk, LightInkOnlyBelowHalfLightness) {
    const std::tuple<Colour, bool> rows[] = {
        {OKLab::resolve(0.49f, 0, 0), true}, {OKLab::resolve(0.51f, 0, 0), false}, {black, true}, {white, false}};
    for (const auto& [ground, dark] : rows) {
        EXPECT_EQ(FigureInk::isDark(ground), dark) << ground.hex();
        EXPECT_EQ(FigureInk::grey(ground), dark ? 0.92 : 0.12) << ground.hex();
    }
}

TEST(FigureFont, WidthsAreHelveticaMetrics) {
    // Advance widths of Helvetica and Helvetica-Bold in thousandths of an em.
    const std::tuple<FigureFont, const char*, double> rows[] = {
        {FigureFont::helvetica(10), "a", 5.56},
        {FigureFont::helvetica(10), "2024 Å", (4 * 556 + 278 + 667) / 100.0},
        {FigureFont::helvetica(20), "il", (222 + 222) / 50.0},
        {FigureFont::helveticaBold(10), "Hello", (722 + 556 + 278 + 278 + 611) / 100.0},
        {FigureFont::helvetica(10), "", 0},
    };
    for (const auto& [font, text, width] : rows) EXPECT_NEAR(font.measure(text), width, 0.011) << text;
}

TEST(ScaleBarRenderer, SitsAtTheBottomRightAndIsLeftOutWhenTooLong) {
    // 40 points per ångström: a 2 Å bar 80 points long.
    RecordingCanvas canvas;
    // The scale of 2 doubles the point sizes: the bar is 2 Å * 40 * 2 = 160 wide and 1.6 * 2 = 3.2
    // thick, and the font size is 7 * 2 = 14.
    ScaleBarRenderer::draw(canvas, 400, 300, 2, 40, 7, black);
    ASSERT_EQ(canvas.fills.size(), 1u);
    ASSERT_EQ(canvas.texts.size(), 1u);
    const auto& bar = canvas.fills[0];
    const auto& label = canvas.texts[0];
    const double f = 14, m = 1.6 * f, labelWidth = FigureFont::helvetica(f).measure("2 Å");
    EXPECT_EQ(label.string, "2 Å");
    EXPECT_EQ(label.font, FigureFont::helvetica(f));
    EXPECT_DOUBLE_EQ(bar.rect.width, 160);
    EXPECT_DOUBLE_EQ(bar.rect.height, 3.2);
    EXPECT_DOUBLE_EQ(bar.rect.y, m);
    // Read from left to right: bar, gap of half the font size, label, right margin m. The sum must
    // reach the full width of 400, so a longer label pushes the bar to the left.
    EXPECT_DOUBLE_EQ(bar.rect.x + 160 + 0.5 * f + labelWidth + m, 400);
    EXPECT_DOUBLE_EQ(label.point.x, bar.rect.x + 160 + 0.5 * f);
    // The baseline lies 0.3 of the font size below the bar's bottom edge: 22.4 - 4.2 = 18.2.
    EXPECT_DOUBLE_EQ(label.point.y, m - 0.3 * f);
    EXPECT_EQ(bar.red, 0.92);
    EXPECT_EQ(label.grey, 0.92);

    // The bar must be shorter than 45 % of the width: 160 is not below 0.45 x 355.56.
    const std::tuple<double, double, bool> bounds[] = {
        {160 / 0.45, 40, false}, {160 / 0.45 + 0.01, 40, true}, {1000, 0, false}, {1000, -3, false}};
    for (const auto& [width, ppa, drawn] : bounds) {
        RecordingCanvas c;
        ScaleBarRenderer::draw(c, width, 300, 2, ppa, 7, white);
        EXPECT_EQ(!c.empty(), drawn) << width << " " << ppa;
    }
}

TEST(ScaleBarRenderer, DrawsIntoThePixelsInPlace) {
    const int w = 1000, h = 200;
    std::vector<std::uint8_t> pixels(std::size_t(w * h * 4), 0);
    // 300 dpi: scale 300/72, a 2 Å bar of 80 points, 1.6 points thick, its
    // bottom 1.6 x 7 points up.
    ScaleBarRenderer::draw(pixels, w, h, 40, 7, 300, white);
    const double s = 300.0 / 72, f = 7 * s;
    const double x = w - (0.5 * f + 80 * s + FigureFont::helvetica(f).measure("2 Å")) - 1.6 * f;
    // The sample point is the middle of the bar: 40 of its 80 points along, and half its thickness
    // of 1.6 points above its bottom edge, turned into a row counted from the top.
    const int column = int(x + 40 * s), row = int(h - 1.6 * f - 0.8 * s);
    const std::uint8_t* p = &pixels[std::size_t(row * w + column) * 4];
    // Grey 0.12 is 30.6 of 255; cairo keeps 16 bits a channel and drops the rest.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], 31, 1) << k;
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(pixels[std::size_t((10 * w + column) * 4 + 3)], 0); // above the bar

    // One byte too few for the given size, so the buffer must be left as it was.
    std::vector<std::uint8_t> shortList(std::size_t(w * h * 4 - 1), 0);
    ScaleBarRenderer::draw(shortList, w, h, 40, 7, 300, white);
    EXPECT_EQ(std::count(shortList.begin(), shortList.end(), 0), std::ptrdiff_t(shortList.size()));
}

TEST(MeasurementRenderer, DashesAllLinesAtOnceAndCentresEachValue) {
    const std::vector<MeasurementLines::Placed> lines = {{0.1, 0.2, 0.3, 0.4, "3.42 Å", 5},
                                                         {0.5, 0.5, 0.9, 0.1, "109.5°", 4}};
    const double s = 300.0 / 72;
    RecordingCanvas canvas;
    // Placed coordinates are fractions of the picture with y counted downwards: 0.2 of 500 becomes
    // 500 * (1 - 0.2) = 400 on the canvas.
    MeasurementRenderer::draw(lines, canvas, 1000, 500, s, 7, white);
    ASSERT_EQ(canvas.dashes.size(), 1u);
    const auto& d = canvas.dashes[0];
    EXPECT_EQ(d.width, s);
    EXPECT_EQ(d.dash, 2.5 * s);
    EXPECT_EQ(d.grey, 0.12);
    EXPECT_EQ(d.tint, OKLab::resolve(0.68f, 0.17f, *Palette::angle("yellow")));
    ASSERT_EQ(d.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(d.segments[0].first.x, 100);
    EXPECT_DOUBLE_EQ(d.segments[0].first.y, 400);
    EXPECT_DOUBLE_EQ(d.segments[1].second.y, 450);
    ASSERT_EQ(canvas.texts.size(), 2u);
    const FigureFont font = FigureFont::helvetica(7 * s);
    EXPECT_EQ(canvas.texts[1].font, font);
    // The line's midpoint is at 0.7 of the width and 0.3 of the height, which is (700, 350). Half
    // the label's width is taken off x to centre it, and the baseline is raised by 0.3 of the font
    // size.
    EXPECT_DOUBLE_EQ(canvas.texts[1].point.x, 700 - font.measure("109.5°") / 2);
    EXPECT_DOUBLE_EQ(canvas.texts[1].point.y, 350 + 0.3 * font.size);

    RecordingCanvas none;
    MeasurementRenderer::draw({}, none, 1000, 500, s, 7, white);
    EXPECT_TRUE(none.empty());
}

TEST(MeasurementRenderer, PixelsChangeOnlyWhenThereAreLinesAndRoom) {
    const int w = 200, h = 100;
    const std::vector<std::uint8_t> blank(std::size_t(w * h * 4), 0);
    const std::vector<MeasurementLines::Placed> lines = {{0.1, 0.5, 0.9, 0.5, "3.42 Å", 5}};
    std::vector<std::uint8_t> pixels = blank;
    MeasurementRenderer::draw({}, pixels, w, h, 7, 300, white);
    EXPECT_EQ(pixels, blank);
    // A buffer one pixel short is refused as a whole, even though there is a line to draw.
    std::vector<std::uint8_t> shortList(blank.begin(), blank.end() - 4);
    MeasurementRenderer::draw(lines, shortList, w, h, 7, 300, white);
    EXPECT_EQ(shortList, std::vector<std::uint8_t>(blank.begin(), blank.end() - 4));
    MeasurementRenderer::draw(lines, pixels, w, h, 7, 300, white);
    EXPECT_NE(pixels, blank);
}

} // namespace
} // namespace quib
