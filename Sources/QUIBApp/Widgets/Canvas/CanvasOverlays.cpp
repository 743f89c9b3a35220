// The 2-D ink painted over the canvas picture each frame: labels, the Ramachandran panel, measurements, callouts, site marks, the scale bar, the legend and the lasso.

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/ViewportOverlays.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasSurface.hpp"
#include "QUIBApp/Widgets/Canvas/CanvasTitleRow.hpp"
#include "QUIBApp/Widgets/Margin/RamachandranView.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;

namespace {

// A chip of text centred on a point: the text inset by `dx`, `dy`, on a rounded or capsule ground.
void overlayChip(QPainter& p, const QString& text, QPointF centre, const QFont& font, const QColor& ink,
                 const QColor& ground, double dx, double dy, bool capsule) {
    // The box grows outward from the text: a text 20 wide and 13 high with insets 4 and 2 gives a
    // box of 28 by 17. A capsule then has a radius of 8.5, half the height, and any other chip has
    // 2.
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * dx, metrics.height() + 2 * dy);
    const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    const double radius = capsule ? size.height() / 2 : 2;
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(box, radius, radius);
    p.setPen(ink);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

// Paints in stacking order, so each numbered step covers the ones before it. Placed labels, lines
// and callouts come as fractions of the widget and are multiplied by its width and height, while
// site marks are already in points. Besides painting, it records marks_ and ramaPlot_, which the
// pointer handlers test against until the next paint.
void CanvasSurface::paintOverlays(QPainter& p) {
    const Theme& look = theme ? *theme : Theme::dark();
    CanvasEngine* engine = CanvasEngine::existing();
    const Structure* structure = shell_.shown.get();
    const double w = width(), h = height();
    // Pens, fonts and brushes change throughout, so the painter's state is saved here and restored
    // at the end. An early return added in between would have to restore it too.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Emptied first on every paint, so discs and a plot that are no longer drawn stop taking the
    // pointer.
    marks_.clear();
    ramaPlot_ = QRectF();
    // Everything in this block needs both the engine's camera and a structure; the scale bar and
    // the legend below have conditions of their own.
    if (engine && structure) {
        const Camera camera = engine->camera();
        const SceneState& scene = shell_.scene.scene();
        ViewportOverlays::Inputs inputs;
        // The inputs borrow the structure, measurements and assertions, which is enough because
        // place() is called within this same block.
        inputs.structure = structure;
        inputs.labelled = CanvasWorkspace::labelledResidues(scene, structure);
        inputs.measurements = &shell_.measurements.all();
        inputs.assertions = &shell_.annotations.assertions();
        const ViewportOverlays::Frame frame = ViewportOverlays::place(inputs, camera, w, h);
        const QFont caption = widgets::font(11, QFont::Medium, true);

        // 1: residue labels.
        for (const ViewportLabels::Placed& label : frame.labels)
            overlayChip(p, widgets::qtext(label.text), QPointF(label.x * w, label.y * h), caption, colour(look.text),
                        colour(look.chromeGround, 0.85), 4, 2, false);

        // 2: the Ramachandran panel in the top-trailing corner.
        if (scene.ramachandranShown) {
            // Must run before the caption is made, since the caption, the plot and later hit tests
            // all read ramaPoints_.
            refreshRamachandran();
            const double s = RamachandranPanel::side(std::nullopt);
            const QFont title = widgets::font(11, QFont::DemiBold);
            const QFont axis = widgets::font(9);
            const QString captionText = widgets::qtext(RamachandranPlot::caption(ramaPoints_, 1));
            const QFontMetricsF titleMetrics(title), captionMetrics(widgets::font(11));
            // Measures the caption wrapped to the plot's width, so that the panel's height can be
            // fixed before anything is drawn.
            const QRectF captionBox = captionMetrics.boundingRect(QRectF(0, 0, s, 1000), Qt::TextWordWrap, captionText);
            const double axisRow = QFontMetricsF(axis).height();
            // The 26 is the 22 point column of the vertical axis labels plus a gap of 4. The
            // height adds up the rows in the order they are drawn, so a row changed below has to
            // be changed here too.
            const double innerW = s + 26,
                         innerH = titleMetrics.height() + 4 + s + 2 + axisRow + 4 + captionBox.height();
            // Below the title row's links when they are shown, so they stay in reach.
            const double below = title_ && title_->isVisible() ? title_->geometry().bottom() + 1 : 0;
            // Adds 8 points of padding on each side and keeps 16 from the right edge. With w =
            // 1000 and s = 200, innerW is 226, the panel is 242 wide and spans 742 to 984.
            const QRectF panel(w - 16 - (innerW + 16), below + 16, innerW + 16, innerH + 16);
            QPainterPath clip;
            clip.addRoundedRect(panel, 4, 4);
            p.fillPath(clip, colour(look.chromeGround, 0.92));
            const double left = panel.left() + 8;
            double top = panel.top() + 8;
            p.setFont(title);
            p.setPen(colour(look.text));
            p.drawText(QRectF(left, top, innerW, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Ramachandran"));
            top += titleMetrics.height() + 4;
            const QRectF plot(left + 26, top, s, s);
            // Only the plot square is recorded for the pointer; the title, axis labels and caption
            // around it do not take clicks.
            ramaPlot_ = plot;
            p.setFont(axis);
            p.setPen(colour(look.secondaryText));
            const QString minus = QStringLiteral("\u2212180");
            // The vertical axis runs from 180 at the top to -180 at the bottom, and the horizontal
            // one from -180 at the left to 180 at the right. The three labels of each axis share
            // one rectangle and differ only in alignment.
            p.drawText(QRectF(left, top, 22, s), Qt::AlignRight | Qt::AlignTop, QStringLiteral("180"));
            p.drawText(QRectF(left, top, 22, s), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u03c8"));
            p.drawText(QRectF(left, top, 22, s), Qt::AlignRight | Qt::AlignBottom, minus);
            const QRectF phiRow(left + 26, top + s + 2, s, axisRow);
            p.drawText(phiRow, Qt::AlignLeft | Qt::AlignVCenter, minus);
            p.drawText(phiRow, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("\u03c6"));
            p.drawText(phiRow, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("180"));
            paintRamachandranPlot(p, plot, look, ramaPoints_, ramaSelected_);
            p.setFont(widgets::font(11));
            p.setPen(colour(look.secondaryText));
            p.drawText(QRectF(left, phiRow.bottom() + 4, s, captionBox.height()), Qt::TextWordWrap | Qt::AlignLeft,
                       captionText);
        }

        // 3: measurement lines, then their chips above every line.
        if (!frame.lines.empty()) {
            QPen dashed(colour(look.text), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            // Qt counts dash lengths in pen widths, so dividing by the 1.5 point width gives
            // dashes of 4 points and gaps of 3. A new pen width needs new divisors.
            dashed.setDashPattern({4 / 1.5, 3 / 1.5});
            dashed.setMiterLimit(10);
            p.setPen(dashed);
            for (const MeasurementLines::Placed& line : frame.lines)
                p.drawLine(QPointF(line.ax * w, line.ay * h), QPointF(line.bx * w, line.by * h));
            for (const MeasurementLines::Placed& line : frame.lines)
                overlayChip(p, widgets::qtext(line.text), QPointF(line.midX() * w, line.midY() * h), caption,
                            colour(look.chromeGround), colour(look.text), 4, 0, true);
        }

        // 4: annotation callouts, in amber, 12 points above their anchor.
        if (!frame.callouts.empty()) {
            const QColor amber = colour(ViewportOverlays::amber(look.text));
            const QFont bold = widgets::font(11, QFont::DemiBold);
            // Has to equal the height overlayChip() works out for itself: the font's height plus
            // twice the vertical inset of 2 passed below.
            const double chipHeight = QFontMetricsF(bold).height() + 4;
            for (const ViewportLabels::Placed& callout : frame.callouts) {
                const QPointF centre(callout.x * w, callout.y * h - 12);
                // The stack is the chip, a gap of 2 and a dot 4 across, centred on the raised
                // point. With an anchor at y = 100 and a font 14 high, the centre is 88, the chip
                // 18 and the stack 24. The chip then spans 76 to 94 and the dot 96 to 100, so it
                // touches the anchor.
                const double stack = chipHeight + 2 + 4;
                const double top = centre.y() - stack / 2;
                overlayChip(p, widgets::qtext(callout.text), QPointF(centre.x(), top + chipHeight / 2), bold,
                            colour(look.chromeGround), amber, 4, 2, true);
                // overlayChip() leaves its text pen set, which would outline the dot.
                p.setPen(Qt::NoPen);
                p.setBrush(amber);
                p.drawEllipse(QPointF(centre.x(), top + chipHeight + 2 + 2), 2, 2);
            }
        }

        // 5: the derived-site marks; only their discs take the pointer.
        if (!shell_.annotations.derivedSites().empty() && shell_.requests.siteMarkersVisible.get()) {
            // The overlay gets this frame's structure, sites and camera before marks() uses them.
            sites_.structure = structure;
            sites_.sites = shell_.annotations.derivedSites();
            sites_.camera = [engine] { return engine->camera(); };
            // Kept in the member so that presses, releases and hovering test the same discs that
            // are painted here.
            marks_ = sites_.marks(w, h);
            const QColor accent = colour(ViewportSiteOverlay::accent(look));
            const QFont glyph = widgets::font(11, QFont::Bold, true);
            for (const ViewportSiteOverlay::Mark& mark : marks_) {
                // A mark carries an index into the list of sites assigned just above, so the two
                // must come from the same frame.
                const DerivedAnnotation& site = sites_.sites[std::size_t(mark.site)];
                const bool hovered = sites_.hovered == mark.site;
                const QPointF centre(mark.x, mark.y);
                // Hovering swaps the colours: an accent disc with a glyph in the ground colour,
                // instead of a ground disc with an accent outline and glyph.
                p.setBrush(hovered ? accent : colour(look.chromeGround, 0.72));
                p.setPen(hovered ? QPen(Qt::NoPen) : QPen(accent, 1));
                p.drawEllipse(centre, ViewportSiteOverlay::radius, ViewportSiteOverlay::radius);
                p.setFont(glyph);
                p.setPen(hovered ? colour(look.chromeGround) : accent);
                const double r = ViewportSiteOverlay::radius;
                p.drawText(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                           QString(QChar(ViewportSiteOverlay::glyph(site.kind))));
                // Only the hovered site goes on to get its label bubble.
                if (!hovered) continue;
                const QFont labelFont = widgets::font(11, QFont::DemiBold);
                const QString label = widgets::qtext(site.label);
                // The label wraps within 400 points, and the bubble fits the wrapped text with 4
                // points at each side and 2 above and below.
                const QRectF text =
                    QFontMetricsF(labelFont).boundingRect(QRectF(0, 0, 400, 100), Qt::TextWordWrap, label);
                const QSizeF bubble(text.width() + 8, text.height() + 4);
                // The bubble is centred over the disc, its lower edge 2 points above the disc's
                // top.
                const QRectF box(centre.x() - bubble.width() / 2, centre.y() - r - 2 - bubble.height(), bubble.width(),
                                 bubble.height());
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
                p.drawRoundedRect(box, bubble.height() / 2, bubble.height() / 2);
                p.setFont(labelFont);
                p.setPen(colour(look.chromeGround));
                p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, label);
            }
        }
    }

    // 6: the scale bar, bottom trailing, inside the panels' insets.
    const bool figureShown = structure || Snapshot::snapshotFigure.has_value();
    // A snapshot figure gets a scale bar even without a loaded structure; the help view hides the
    // bar.
    if (!shell_.requests.showingHelp.get() && figureShown) {
        // A rendered snapshot reserves no room for the trailing panel, and a negative inset counts
        // as none.
        const double trailing = Snapshot::isRenderingSnapshot ? 0 : std::max(0.0, ChromeInsets::trailing);
        const double bottom = ViewportOverlays::furnitureInset(ChromeInsets::bottom, shell_.panels.bottomStrip);
        // Without an engine the default camera stands in, so the bar can still be worked out.
        const Camera camera = engine ? engine->camera() : CanvasEngine::defaultCamera();
        // The scale is taken over the height left above the bottom inset, so a taller strip
        // changes the bar as well as its position.
        const double perAngstrom = ViewportOverlays::pointsPerAngstrom(camera, h - bottom);
        const Shell::ScaleBar bar = ViewportOverlays::scaleBar(perAngstrom);
        // A bar of no length draws nothing, not even its label.
        if (bar.points > 0) {
            const QFont digits = widgets::font(11);
            const QString label = widgets::qtext(Shell::scaleBarLabel(bar.angstroms));
            const QFontMetricsF metrics(digits);
            const double labelWidth = metrics.horizontalAdvance(label), rowHeight = metrics.height();
            // Laid out from the right: the label, a gap of 4, then the bar. With w = 1000, a
            // trailing inset of 304, a label 30 wide and a bar of 100, right is 680, labelLeft 650
            // and barLeft 546.
            const double right = w - trailing - 16, baseline = h - bottom - 16;
            const double labelLeft = right - labelWidth, barLeft = labelLeft - 4 - bar.points;
            const double middle = baseline - rowHeight / 2;
            // A filled strip 1.6 points thick, centred on the middle of the label's row.
            p.fillRect(QRectF(barLeft, middle - 0.8, bar.points, 1.6), colour(look.secondaryText));
            p.setFont(digits);
            p.setPen(colour(look.secondaryText));
            p.drawText(QRectF(labelLeft, baseline - rowHeight, labelWidth + 1, rowHeight), Qt::AlignVCenter, label);
        }
    }

    // 7: the legend, bottom leading, in columns of ten.
    if (engine && ViewportOverlays::showsLegend(engine->legend())) {
        // The legend is dereferenced only after showsLegend() has agreed to it.
        const Legend& legend = *engine->legend();
        const double bottom = ViewportOverlays::furnitureInset(ChromeInsets::bottom, shell_.panels.bottomStrip);
        const QFont title = widgets::font(12, QFont::DemiBold), entryFont = widgets::font(12, QFont::Normal, true),
                    noteFont = widgets::font(12);
        const QFontMetricsF titleMetrics(title), entryMetrics(entryFont), noteMetrics(noteFont);
        const auto columns = ViewportOverlays::legendColumns(legend);
        // A row is never lower than the 8 point swatch, however small the font.
        const double row = std::max(8.0, entryMetrics.height());
        std::vector<double> widths;
        double columnsWidth = 0, tallest = 0;
        for (const auto& column : columns) {
            // An entry needs 12 points for its swatch, 4 for the gap and then its label; the
            // widest entry sets the column's width.
            double widest = 0;
            for (const Legend::Entry& entry : column)
                widest = std::max(widest, 12 + 4 + entryMetrics.horizontalAdvance(widgets::qtext(entry.label)));
            widths.push_back(widest);
            // The column's own width is already in the list, so the 16 point gutter is added from
            // the second column on. Widths of 50 and 70 give 136.
            columnsWidth += widest + (widths.size() > 1 ? 16 : 0);
            // Gaps lie only between rows: ten rows of 15 points take 150 plus nine gaps of 4,
            // which makes 186.
            tallest = std::max(tallest, double(column.size()) * row + double(column.size() - 1) * 4);
        }
        const QString noteText = legend.note ? widgets::qtext(*legend.note) : QString();
        // The note wraps within 360 points, never squeezed to the columns' width.
        const double noteWidth = 360;
        const QRectF noteBox =
            legend.note ? noteMetrics.boundingRect(QRectF(0, 0, noteWidth, 10000), Qt::TextWordWrap, noteText)
                        : QRectF();
        // The panel is as wide as the widest of its columns together, its title and its wrapped
        // note.
        const double contentW =
            std::max({columnsWidth, titleMetrics.horizontalAdvance(widgets::qtext(legend.title)), noteBox.width()});
        const double contentH = titleMetrics.height() + 4 + tallest + (legend.note ? 4 + noteBox.height() : 0);
        // The panel is anchored by its lower edge, 12 points above the bottom inset, and grows
        // upward. With h = 800, an inset of 100 and contentH = 184, it is 200 high and spans 488
        // to 688.
        const QRectF panel(12, h - bottom - 12 - (contentH + 16), contentW + 16, contentH + 16);
        QPainterPath ground;
        ground.addRoundedRect(panel, 4, 4);
        p.fillPath(ground, colour(look.chromeGround, 0.9));
        double x = panel.left() + 8, y = panel.top() + 8;
        p.setFont(title);
        p.setPen(colour(look.text));
        p.drawText(QRectF(x, y, contentW, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   widgets::qtext(legend.title));
        y += titleMetrics.height() + 4;
        p.setFont(entryFont);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Each column starts again at the same height; y itself stays put because the note is
            // placed from it later.
            double rowTop = y;
            for (const Legend::Entry& entry : columns[c]) {
                p.setPen(Qt::NoPen);
                p.setBrush(colour(entry.colour));
                // Centres the 8 point swatch in its row: a row of 14 puts it 3 points down.
                p.drawRoundedRect(QRectF(x, rowTop + (row - 8) / 2, 12, 8), 2, 2);
                p.setPen(colour(look.text));
                // The rectangle has the whole column's width although it starts after the swatch,
                // so it is 16 points wider than the longest label needs.
                p.drawText(QRectF(x + 16, rowTop, widths[c], row), Qt::AlignLeft | Qt::AlignVCenter,
                           widgets::qtext(entry.label));
                rowTop += row + 4;
            }
            x += widths[c] + 16;
        }
        if (legend.note) {
            p.setFont(noteFont);
            p.setPen(colour(look.secondaryText));
            // Placed below the tallest column, so a short last column does not pull the note up
            // into the others.
            p.drawText(QRectF(panel.left() + 8, y + tallest + 4, noteBox.width() + 1, noteBox.height()),
                       Qt::TextWordWrap | Qt::AlignLeft, noteText);
        }
    }

    // The lasso being drawn, dashed in the accent.
    if (pointing_ && shell_.panels.toolMode == Shell::Tool::lasso && pointing_->lasso().size() >= 2) {
        // The points are used as they are, in widget coordinates, and the path needs at least two
        // of them. Closing it draws the straight edge from the last point back to the first, so
        // the outline is shown closed while it is still being drawn.
        QPainterPath path;
        const auto& points = pointing_->lasso();
        path.moveTo(points.front().x, points.front().y);
        for (std::size_t k = 1; k < points.size(); ++k) path.lineTo(points[k].x, points[k].y);
        path.closeSubpath();
        // Reports the number of points on every paint that shows the lasso, not once per lasso.
        if (auto* observer = SessionObserver::current()) observer->lassoDrawn(std::int64_t(points.size()));
        QPen pen(colour(look.accent), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
        // Also in pen widths: dashes of 5 points and gaps of 4.
        pen.setDashPattern({5 / 1.5, 4 / 1.5});
        pen.setMiterLimit(10);
        p.setPen(pen);
        // A brush left from the legend's swatches or the site marks would otherwise fill the
        // lasso.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

} // namespace quib
