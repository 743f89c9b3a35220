/*
 * Turns ribbon columns, a window and a selection into boxes, letters and ticks with their
 * positions and colours already settled. Both plan functions keep no state and spread the columns
 * over the given width as equal cells. Column numbers count along the chain, so a windowed row
 * subtracts its first shown column before multiplying by the cell width, whereas the overview
 * starts at column 0. Residue indices serve only to look up figure colours. The scrub functions
 * run the other way, from a pointer position to a fraction and then to a moved window.
 */
#include "QUIBStyle/Panels/RibbonDrawing.hpp"

#include <algorithm>

#include "QUIBCore/Numbers.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Panels/SequenceSearch.hpp"

namespace quib {

namespace {

// A hue name that the palette has no angle for falls back to the theme's text colour.
Colour ribbonHue(std::string_view hue, const Theme& theme) {
    const auto angle = Palette::angle(hue);
    return angle ? OKLab::resolve(0.68f, 0.17f, *angle) : theme.text;
}

// Two lookups in a row: residue index to palette entry, then entry to colour. Either may be out of
// range, and the empty result lets the caller fall back to its own colouring.
std::optional<Colour> figureColourOf(const TrackRowInput& input, const RibbonColumn& column) {
    if (!column.residueIndex || !input.figureColours) return std::nullopt;
    const std::int64_t r = *column.residueIndex;
    if (r < 0 || r >= std::int64_t(input.figureColours->size())) return std::nullopt;
    const std::size_t entry = (*input.figureColours)[std::size_t(r)];
    if (entry >= input.figurePalette.size()) return std::nullopt;
    return input.figurePalette[entry];
}

Colour chemistryColourOf(char letter) { return ResidueColouring::colour(ResidueColouring::chemistry(letter)); }

// A residue without a value gets the neutral chip colour rather than the low end of the ramp,
// which would read as a measurement. Values outside 0 to 100 take the colour of the nearer end.
std::optional<Colour> confidenceColourOf(const TrackRowInput& input, const RibbonColumn& column) {
    if (!column.confidence) return input.theme->chip;
    return input.ribbon->confidenceKind.ramp().colour(std::clamp(*column.confidence, 0.0f, 100.0f));
}

} // namespace

// Both ends are inclusive. An empty ribbon without a window gives 0 to 0 instead of an upper end
// of -1.
SequenceWindow::ClosedRange TrackRowDrawing::shown(const AnnotationRibbon& ribbon,
                                                   const std::optional<SequenceWindow>& window) {
    if (window) return window->range();
    return {0, std::max<std::int64_t>(ribbon.columnCount() - 1, 0)};
}

Colour TrackRowDrawing::secondaryColour(std::optional<char> code, const Theme& theme) {
    const std::string_view hue = code == 'H'   ? ColourScheme::helixHue
                                 : code == 'E' ? ColourScheme::strandHue
                                               : ColourScheme::loopHue;
    return ribbonHue(hue, theme);
}

Colour TrackRowDrawing::letterColour(const std::optional<Colour>& cell) {
    const Colour c = cell.value_or(Colour{});
    return OKLab::lightness(c.r, c.g, c.b) > inkLightness ? Palette::black() : Palette::white();
}

// Takes the smallest of 10 and 100 that keeps labels at least 26 points apart, else 1000. At a
// cell width of 12 the step is 10; at 1, ten cells span only 10 points, so it is 100.
int TrackRowDrawing::rulerStep(double cw) { return cw * 10 >= 26 ? 10 : cw * 100 >= 26 ? 100 : 1000; }

std::optional<Colour> TrackRowDrawing::cellColour(const TrackRowInput& input, const RibbonColumn& column) {
    const Theme& theme = *input.theme;
    switch (RibbonTrack::Value(input.track)) {
    case RibbonTrack::ruler: return std::nullopt;
    // Decided before the observed test below, so a residue that was not placed still shows its
    // site, and a column without a site stays clear.
    case RibbonTrack::sites: return column.site ? std::optional(theme.chip) : std::nullopt;
    default: break;
    }
    if (!column.isObserved) return theme.chip;
    switch (RibbonTrack::Value(input.track)) {
    case RibbonTrack::sequence:
        switch (SequenceColouring::Value(input.colouring)) {
        case SequenceColouring::bfactor: {
            // Figure colours take precedence here and under the figure colouring; the two differ
            // only in the fallback, confidence here and chemistry there.
            if (auto figure = figureColourOf(input, column)) return figure;
            return confidenceColourOf(input, column);
        }
        case SequenceColouring::domain: return column.domainColour.value_or(theme.secondaryText);
        case SequenceColouring::motif: return column.motifColour.value_or(theme.secondaryText);
        case SequenceColouring::chemistry: return chemistryColourOf(column.oneLetter);
        case SequenceColouring::secondary: return secondaryColour(column.secondary, theme);
        case SequenceColouring::figure: {
            if (auto figure = figureColourOf(input, column)) return figure;
            return chemistryColourOf(column.oneLetter);
        }
        }
        return theme.accent;
    case RibbonTrack::secondary: return secondaryColour(column.secondary, theme);
    case RibbonTrack::confidence: return confidenceColourOf(input, column);
    case RibbonTrack::asserted: return column.assertedAs ? theme.accent : theme.chip;
    default: return theme.accent;
    }
}

// Without a ribbon, a theme or columns the result stays empty, with a cell width of 0. Otherwise
// the cells are laid first, then ruler labels, selection, outlines and hover, all measured from
// the first shown column.
TrackRowDrawing TrackRowDrawing::plan(const TrackRowInput& input, double w, double h) {
    TrackRowDrawing out;
    if (!input.ribbon || !input.theme || input.ribbon->columns.empty()) return out;
    const AnnotationRibbon& ribbon = *input.ribbon;
    const Theme& theme = *input.theme;
    const auto [lo, hi] = shown(ribbon, input.window);
    const std::int64_t count = ribbon.columnCount();
    const double cw = w / double(std::max<std::int64_t>(hi - lo + 1, 1));
    out.cellWidth = cw;
    // The window carries its own total, so its upper end is also held to the columns this ribbon
    // has before they are indexed.
    const std::int64_t last = std::min(hi, count - 1);
    const RibbonTrack::Value track = RibbonTrack::Value(input.track);

    for (std::int64_t k = std::max<std::int64_t>(lo, 0); k <= last; ++k) {
        const RibbonColumn& column = ribbon.columns[std::size_t(k)];
        const double x = cw * double(k - lo);
        // Cells narrower than half a point are widened to that and overlap their neighbours, so a
        // long chain leaves no gaps. The position still uses the true width.
        out.cells.push_back({{x, 0, std::max(cw, 0.5), h}, cellColour(input, column)});
        if (cw < letterCellWidth) continue;
        const double centre = x + cw / 2;
        if (track == RibbonTrack::sites && column.site) {
            out.letters.push_back({centre, std::string(1, *column.site), theme.text, 1, true});
        } else if (track == RibbonTrack::secondary && column.secondary && *column.secondary != 'C' &&
                   *column.secondary != '-') {
            out.letters.push_back({centre, std::string(1, *column.secondary), theme.text, 1, true});
        } else if (track == RibbonTrack::sequence) {
            // The ink is chosen from the fill just pushed, so the cell must be added before its
            // letter.
            out.letters.push_back({centre, std::string(1, column.oneLetter), letterColour(out.cells.back().fill),
                                   column.isObserved ? 1.0 : 0.45, false});
        }
    }

    if (track == RibbonTrack::ruler) {
        out.labelStep = rulerStep(cw);
        // Half the label step: with a step of 10, residue 170 gets a label and 175 a tick. Ticks
        // need cells of at least 4 points, where the step is 10, so they fall on fives.
        const int tick = out.labelStep / 2;
        for (std::int64_t k = std::max<std::int64_t>(lo, 0); k <= last; ++k) {
            const auto& number = ribbon.columns[std::size_t(k)].authorNumber;
            if (!number) continue;
            const double centre = cw * double(k - lo) + cw / 2;
            if (*number % out.labelStep == 0)
                out.letters.push_back({centre, numbers::integer(*number), theme.secondaryText, 1, false});
            else if (*number % tick == 0 && cw >= 4)
                out.ticks.push_back(centre);
        }
    }

    const std::int64_t base = input.window ? lo : 0;
    for (std::int64_t m : input.selected) {
        // Selected entries are column numbers. Those outside the shown part are dropped, since
        // their boxes would lie beyond the row.
        if (input.window ? (m < lo || m > hi) : (m < 0 || m >= count)) continue;
        out.selection.push_back({cw * double(m - base), 0.5, std::max(cw, 1.0), h - 1});
    }
    // A run is clipped to what the row shows, as the hover frame is, so it
    // never reaches past the row's edges.
    const std::int64_t lastShown = input.window ? hi : count - 1;
    for (const auto& run : SequenceSearch::runs(input.outlined)) {
        if (run.upper < base || run.lower > lastShown) continue;
        // With columns 100 to 199 shown, a run from 95 to 104 becomes 100 to 104: five cells
        // starting at x 0.
        const std::int64_t a = std::max(run.lower, base), b = std::min(run.upper, lastShown);
        out.outlines.push_back({cw * double(a - base), 1, std::max(cw * double(b - a + 1), 1.0), h - 2});
    }
    // A reversed span, or one wholly outside the shown columns, leaves no hover box; a partial
    // overlap is cut to the visible part.
    if (const auto& span = input.hovered; span && span->from <= span->to && span->to >= lo && span->from <= hi) {
        const std::int64_t a = std::max(span->from, lo), b = std::min(span->to, hi);
        out.hover = RibbonBox{cw * double(a - lo), 0.5, std::max(cw * double(b - a + 1), 1.0), h - 1};
    }
    return out;
}

// Doubles from 50 until labels are at least 34 points apart: at a cell width of 0.2, 50 gives 10
// points, 100 gives 20 and 200 gives 40, so the step is 200. The upper bound ends the loop when
// the width is 0, at 102400.
int ChainOverviewDrawing::numberStep(double cw) {
    int step = 50;
    while (step <= 99999 && cw * step < 34) step *= 2;
    return step;
}

ChainOverviewDrawing ChainOverviewDrawing::plan(const std::vector<RibbonColumn>& columns, const SequenceWindow& window,
                                                const std::set<std::int64_t>& selected, const Theme& theme, double W,
                                                double H) {
    ChainOverviewDrawing out;
    const std::int64_t n = std::int64_t(columns.size());
    const double cw = W / double(std::max<std::int64_t>(n, 1));
    for (std::int64_t i = 0; i < n; ++i) {
        const RibbonColumn& c = columns[std::size_t(i)];
        const RibbonBox box{cw * double(i), 0.2 * H, std::max(cw, 0.5), 0.3 * H};
        if (!c.isObserved)
            out.band.push_back({box, theme.chip, 1});
        else if (c.secondary == 'H')
            out.band.push_back({box, ribbonHue("magenta", theme), 1});
        else if (c.secondary == 'E')
            out.band.push_back({box, ribbonHue("yellow", theme), 1});
        else
            out.band.push_back({box, theme.secondaryText, 0.45});
    }
    out.tickWidth = std::max(cw, 1.2);
    for (std::int64_t i = 0; i < n; ++i)
        if (columns[std::size_t(i)].site) out.siteTicks.push_back(cw * double(i) + std::max(cw, 1.0) / 2);
    for (std::int64_t u : selected)
        if (u >= 0 && u < std::max<std::int64_t>(n, 1))
            out.marks.push_back({cw * double(u), 0.54 * H, std::max(cw, 1.5), 0.12 * H});
    out.labelStep = numberStep(cw);
    for (std::int64_t i = 0; i < n; ++i) {
        const auto& number = columns[std::size_t(i)].authorNumber;
        if (number && *number % out.labelStep == 0)
            out.numbers.push_back({cw * double(i) + cw / 2, 0.84 * H, numbers::integer(*number)});
    }
    out.outline = outlineBox(window, W, H);
    return out;
}

RibbonBox ChainOverviewDrawing::outlineBox(const SequenceWindow& window, double W, double H) {
    const auto [start, width] = window.mapFraction();
    return {W * start, 0.5, std::max(W * width, minimumOutlineWidth), H - 1};
}

// The negated comparison also catches a width that is not a number. A pointer dragged past either
// end holds at 0 or 1.
double ChainOverviewDrawing::scrubFraction(double x, double mapWidth) {
    if (!(mapWidth > 0)) return 0;
    return std::clamp(x / mapWidth, 0.0, 1.0);
}

SequenceWindow ChainOverviewDrawing::scrubbed(const SequenceWindow& window, double fraction) {
    SequenceWindow moved = window;
    const std::int64_t centre = window.column(fraction);
    // The lower limit is applied last, so a span longer than the chain starts at 0. With a total
    // of 400 and a span of 100, fraction 0.5 gives first 150, and fraction 1 gives column 399,
    // whose 349 is held to 300.
    moved.first = std::max<std::int64_t>(std::min(centre - window.span / 2, window.total - window.span), 0);
    return moved;
}

} // namespace quib
