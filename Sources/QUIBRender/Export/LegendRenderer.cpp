/*
 * Sizes, places and paints a figure's key, and projects and paints its haloed labels. For the key,
 * layout turns type size and resolution into a chip rectangle and grid, or declines, and draw then
 * paints from that Layout alone. Both wrap the note through lines with the same width, font and
 * limit, and these must stay equal or the note will not match the rows reserved for it. The pixel
 * versions of draw wrap the buffer in a BitmapContext and hand over to the canvas versions, so
 * every canvas gets the same drawing code.
 */
#include "QUIBRender/Export/LegendRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {
constexpr std::string_view ellipsis = "\u2026";
// Text sits this many pixels above its row's bottom at every resolution.
constexpr double textLift = 3;
} // namespace

// Text that already fits comes back unchanged. Otherwise whole graphemes are dropped from the end,
// so a character of several bytes is not split, and the ellipsis is measured with each candidate.
std::string LegendRenderer::fit(std::string_view text, double width, const FigureFont& font) {
    if (!(width > 0)) return "";
    if (font.measure(text) <= width) return std::string(text);
    std::vector<std::string> characters = text::graphemes(text);
    while (!characters.empty()) {
        std::string candidate;
        for (const auto& c : characters) candidate += c;
        candidate += ellipsis;
        if (font.measure(candidate) <= width) return candidate;
        characters.pop_back();
    }
    return "";
}

namespace {

// Whether a word is a unit that stays with the number before it: short, and
// not itself a number ("Å²" after "100", "e" after "-0.5").
bool unitAfter(std::string_view before, std::string_view word) {
    // Tests single bytes, so only ASCII digits count. A unit ending in a symbol such as "Å²"
    // therefore does not draw the next word to itself as well.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return !before.empty() && digit(before.back()) && !word.empty() && !digit(word.front()) && word.front() != '-' &&
           text::graphemes(word).size() <= 3;
}

// The text's words, each unit joined to its number by the space between them.
std::vector<std::string> unbreakableWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    // The bound includes the end of the text, where the last word is cut; at then moves past the
    // size and the loop stops. Runs of spaces give empty words, which are skipped.
    while (at <= text.size()) {
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, space - at);
        at = space + 1;
        if (word.empty()) continue;
        if (!words.empty() && unitAfter(words.back(), word))
            words.back() += " " + std::string(word);
        else
            words.emplace_back(word);
    }
    return words;
}

} // namespace

// Fills lines greedily: a word joins the current line while the whole still fits, otherwise that
// line is finished and the word begins the next. Empty text or a width that is not positive gives
// no lines.
std::vector<std::string> LegendRenderer::lines(std::string_view text, double width, const FigureFont& font, int limit) {
    std::vector<std::string> finished;
    if (!(width > 0) || text.empty()) return finished;
    std::string current;
    for (const std::string& word : unbreakableWords(text)) {
        const std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
        if (font.measure(candidate) <= width) {
            current = candidate;
        } else if (!current.empty()) {
            finished.push_back(std::move(current));
            current = std::string(word);
        } else {
            finished.push_back(fit(word, width, font));
        }
    }
    if (!current.empty()) finished.push_back(std::move(current));
    const std::size_t keep = std::size_t(std::max(limit, 1));
    if (finished.size() > keep) {
        finished.resize(keep);
        // Marks that text was dropped. The ellipsis is added even when the last kept line fits by
        // itself, and fit then shortens the line if the addition made it too wide.
        finished.back() = fit(finished.back() + std::string(ellipsis), width, font);
    }
    return finished;
}

// Works in figure pixels with every length a multiple of the type size f, so the key scales with
// resolution. At 9 points and 300 dpi f is 37.5.
std::optional<LegendRenderer::Layout> LegendRenderer::layout(const Legend& legend, int width, int height,
                                                             Placement placement, double points, int dpi) {
    if (legend.entries.empty()) return std::nullopt;
    const double W = width, H = height;
    const double f = points * (dpi / 72.0);
    Layout l;
    l.font = FigureFont::helvetica(f);
    l.titleFont = FigureFont::helveticaBold(f);
    l.swatch = 1.25 * f;
    l.gap = 0.55 * f;
    l.rowHeight = l.gap / 2 + std::max(1.2 * f, l.swatch);

    double textWidth = l.titleFont.measure(legend.title);
    // All columns share the width of the widest label or the title, whichever is larger.
    for (const auto& entry : legend.entries) textWidth = std::max(textWidth, l.font.measure(entry.label));

    const double count = double(legend.entries.size());
    // Rows that fit in 80 % of the height; one goes to the title, hence rows - 1 below, kept at 1
    // or more to avoid dividing by zero. With f = 10 and H = 200, (160 - 11) / 15.25 gives 9 rows,
    // so 12 entries need two columns of 6. Note lines enter only in the final height check.
    const double rows = std::trunc((0.8 * H - 2 * l.gap) / l.rowHeight);
    const double c = std::ceil(count / std::max(rows - 1, 1.0));
    const double columns = c >= 2 ? c : 1;
    l.perColumn = int(std::ceil(count / columns));
    l.columnWidth = l.swatch + l.gap + textWidth;
    l.chipWidth = 2 * l.gap + l.columnWidth * columns + l.gap * (columns >= 2 ? columns - 1 : 0);

    const double noteWidth = legend.note ? l.font.measure(*legend.note) : 0;
    // A long note may widen the chip, but only to one pixel short of half the figure, so the note
    // itself cannot fail the strict width test below. What does not fit is wrapped.
    l.chipWidth = std::max(l.chipWidth, std::min(W / 2 - 1, 2 * l.gap + noteWidth));
    const double noteLines = legend.note ? double(lines(*legend.note, l.chipWidth - 2 * l.gap, l.font, 3).size()) : 0;
    // The extra 1 is the title's row.
    l.chipHeight = 2 * l.gap + l.rowHeight * (noteLines + l.perColumn + 1);
    if (!(W / 2 > l.chipWidth) || !(0.8 * H > l.chipHeight)) return std::nullopt;

    const double margin = 1.1 * f;
    const bool right = placement == Placement::bottomRight || placement == Placement::topRight;
    const bool top = placement == Placement::topLeft || placement == Placement::topRight;
    // The origin is at the bottom-left, so the top placements subtract the chip's height as well
    // as the margin.
    l.x = right ? W - l.chipWidth - margin : margin;
    l.y = top ? H - l.chipHeight - margin : margin;
    return l;
}

// Paints the chip first so that the swatches and text lie over it. The layout must come from the
// same legend: it supplies a perColumn above zero, which the division below relies on.
void LegendRenderer::draw(const Legend& legend, FigureCanvas& canvas, const Layout& l, bool dark) {
    const double g = dark ? 0.92 : 0.12, k = dark ? 0.08 : 1.0;
    canvas.fill({l.x, l.y, l.chipWidth, l.chipHeight}, k, k, k, 0.82);
    const double tx = l.x + l.gap;
    // The bottom of the title's row; entry rows are counted down from it.
    const double b0 = l.y + l.chipHeight - l.gap - l.rowHeight;
    canvas.text(legend.title, {tx, b0 + textLift}, l.titleFont, g);
    for (std::size_t i = 0; i < legend.entries.size(); ++i) {
        const auto& entry = legend.entries[i];
        // Fills down each column before moving right: with 6 per column, index 7 lands in row 1 of
        // column 1, both counted from 0.
        const int row = int(i) % l.perColumn, column = int(i) / l.perColumn;
        const double b = b0 - l.rowHeight * (row + 1);
        const double cx = tx + (l.columnWidth + l.gap) * column;
        canvas.fill({cx, b + (l.rowHeight - l.swatch) / 2, l.swatch, l.swatch}, entry.colour.r, entry.colour.g,
                    entry.colour.b, 1);
        canvas.text(entry.label, {cx + l.swatch + l.gap, b + textLift}, l.font, g);
    }
    if (legend.note && !legend.note->empty()) {
        // Repeats the wrapping done in layout. Lines are stacked up from the chip's bottom, the
        // last one lowest, so j counts down the chip while y is measured up.
        const auto noteLines = lines(*legend.note, l.chipWidth - 2 * l.gap, l.font, 3);
        const std::size_t m = noteLines.size();
        for (std::size_t j = 0; j < m; ++j)
            canvas.text(noteLines[j], {tx, l.y + l.gap + l.rowHeight * double(m - 1 - j) + textLift}, l.font, g);
    }
}

void LegendRenderer::draw(const Legend& legend, std::span<std::uint8_t> pixels, int width, int height,
                          Placement placement, double points, int dpi, bool dark) {
    // Width is tested first because it is a divisor. Dividing the buffer size avoids forming a
    // width by height product.
    if (width < 1 || height < 1 || pixels.size() / 4 / std::size_t(width) < std::size_t(height)) return;
    const auto l = layout(legend, width, height, placement, points, dpi);
    if (!l) return;
    // The context draws straight into the caller's pixels, so nothing is copied back.
    BitmapContext context(pixels, width, height);
    if (!context.valid()) return;
    draw(legend, context.canvas(), *l, dark);
}

std::optional<LabelRenderer::Placed> LabelRenderer::place(std::string text, Vec3 point, const Mat4& viewProjection,
                                                          int width, int height) {
    const Vec4 clip = viewProjection * Vec4{point.x, point.y, point.z, 1};
    // Must come before the division: an anchor behind the eye would otherwise be mirrored into
    // view.
    if (!(clip.w > 0)) return std::nullopt;
    const float x = clip.x / clip.w, y = clip.y / clip.w;
    // Edges count as inside, and a NaN fails the test. Clip z is not looked at, so near and far
    // planes do not reject an anchor.
    if (!(x >= -1 && x <= 1 && y >= -1 && y <= 1)) return std::nullopt;
    // Maps -1 to 1 onto 0 to the figure's size: x = 0.5 in a width of 800 gives 600. y is not
    // flipped, as both spaces run upwards.
    return Placed{std::move(text), {(x * 0.5f + 0.5f) * float(width), (y * 0.5f + 0.5f) * float(height)}, clip.w};
}

void LabelRenderer::draw(const std::vector<Placed>& labels, std::span<std::uint8_t> pixels, int width, int height,
                         double points, int dpi, bool dark) {
    if (labels.empty()) return;
    BitmapContext context(pixels, width, height);
    if (!context.valid()) return;
    draw(labels, context.canvas(), points * dpi / 72.0, dark);
}

// Centres each label on its anchor and sets the baseline 0.6 of the type size above it. Labels are
// painted in list order, so later ones cover earlier ones where they overlap; the stored depth is
// not used here.
void LabelRenderer::draw(const std::vector<Placed>& labels, FigureCanvas& canvas, double size, bool dark) {
    const FigureFont font = FigureFont::helveticaBold(size);
    const double stroke = dark ? 0.05 : 1.0, fill = dark ? 0.95 : 0.08;
    for (const auto& label : labels) {
        const double w = font.measure(label.text);
        // A stroke 6 % of the font size wide, centred on the outline.
        canvas.haloText(label.text, {label.at.x - w / 2, label.at.y + 0.6 * font.size}, font, fill, stroke,
                        0.06 * font.size);
    }
}

} // namespace quib
