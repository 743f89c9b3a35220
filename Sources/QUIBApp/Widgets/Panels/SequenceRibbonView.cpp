/*
 * Paints an annotated chain as a stack of track rows, with a strip of the whole chain below them
 * when the window covers just a part, and turns mouse input into gestures. The setters fill
 * input_, which paintRow() copies for each track and hands to TrackRowDrawing for a plan in row
 * coordinates. Painting, hit testing and tooltips share rowRect() and overviewRect(), so a change
 * of layout belongs there. The strip's ground is cached in an image that the setters and a resize
 * mark stale. Clicks, drags and hovers leave through onGesture, scrubbing through onScrub, and the
 * place of the first row goes to the current SessionObserver.
 */
#include "QUIBApp/Widgets/Panels/SequenceRibbonView.hpp"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Widgets/GlassSurface.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

constexpr const char* overviewHelp =
    "The whole chain at once, with the part the panel is showing outlined on it. Helices and sheets as the band, "
    "gaps where the file places no coordinates, ticks for every site, marks for the selection. Click or drag to "
    "move the window.";

// Plans are laid out from their own top left corner; this shifts a box to where the row or strip
// sits.
QRectF qbox(const RibbonBox& box, QPointF origin) {
    return {origin.x() + box.x, origin.y() + box.y, box.width, box.height};
}

// The confidence row is named after the kind of value it holds, the other rows after the track
// itself.
QString trackLabel(RibbonTrack track, ConfidenceKind kind) {
    if (track == RibbonTrack::confidence) return kind == ConfidenceKind::pLDDT ? "pLDDT" : "B-factor";
    return qtext(track.rawValue());
}

} // namespace

SequenceRibbonView::SequenceRibbonView(const Theme& theme, QWidget* parent) : QWidget(parent), theme_(&theme) {
    // Without tracking, Qt sends move events only while a button is down, and hovering over a row
    // would go unreported.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // input_ holds its own copy of the theme pointer, so setTheme() has to update both.
    input_.theme = theme_;
}

void SequenceRibbonView::setRibbon(std::optional<AnnotationRibbon> ribbon) {
    ribbon_ = std::move(ribbon);
    // Points into ribbon_, so it is set again with each assignment and is null when there is no
    // ribbon.
    input_.ribbon = ribbon_ ? &*ribbon_ : nullptr;
    overviewStale_ = true;
    // Rebuilt in the order of allCases(), which fixes the order of the rows from top to bottom. An
    // index into tracks_ is also the row number that rowRect() takes.
    tracks_.clear();
    if (ribbon_)
        for (RibbonTrack track : RibbonTrack::allCases())
            if (ribbon_->availableTracks.contains(track)) tracks_.push_back(track);
    tellRowPlaced();
    update();
}

void SequenceRibbonView::setTheme(const Theme& theme) {
    theme_ = &theme;
    input_.theme = theme_;
    overviewStale_ = true;
    update();
}

void SequenceRibbonView::setColouring(SequenceColouring colouring, std::vector<std::uint8_t> figureColours,
                                      std::vector<Colour> figurePalette) {
    input_.colouring = colouring;
    figureColours_ = std::move(figureColours);
    // input_ refers to the member rather than owning the colours; an empty list is passed on as
    // null.
    input_.figureColours = figureColours_.empty() ? nullptr : &figureColours_;
    input_.figurePalette = std::move(figurePalette);
    update();
}

void SequenceRibbonView::setMarks(std::set<std::int64_t> selected, std::set<std::int64_t> outlined) {
    // Compared before the move below replaces the old set. The cached ground shows the selection
    // but not the outlined columns, so a change of outlines alone leaves it valid.
    if (selected != input_.selected) overviewStale_ = true;
    input_.selected = std::move(selected);
    input_.outlined = std::move(outlined);
    update();
}

void SequenceRibbonView::setWindow(std::optional<SequenceWindow> window) {
    // An unchanged window ends here, without a repaint or another report to the observer.
    if (input_.window == window) return;
    input_.window = window;
    tellRowPlaced();
    update();
}

void SequenceRibbonView::setHeader(QWidget* header) {
    if (header_ == header) return;
    // The view owns its header and discards the old one when another, or null, takes its place.
    // Deletion waits for the event loop, so a header may be replaced from within its own signal.
    if (header_) header_->deleteLater();
    header_ = header;
    if (header_) {
        header_->setParent(this);
        header_->setGeometry(padX, padY, std::max(width() - 2 * padX, 0), headerHeight);
        // setParent() hides a widget, so it has to be shown again.
        header_->show();
    }
    tellRowPlaced();
    update();
}

int SequenceRibbonView::rowsTop() const {
    // isVisibleTo(this) asks whether the header would show if this view did. The rows therefore
    // get the right offset before the view is first shown, and a header hidden on purpose takes up
    // no room.
    return header_ && header_->isVisibleTo(this) ? padY + headerHeight + rowSpacing : padY;
}

void SequenceRibbonView::tellRowPlaced() const {
    if (!ribbon_ || tracks_.empty()) return;
    const QRect row = rowRect(0);
    // The observer gets window coordinates, which is why moving, resizing and showing the view all
    // report again.
    const QPoint at = mapTo(window(), row.topLeft());
    if (auto* observer = SessionObserver::current())
        observer->ribbonRowPlaced(ScreenBox{double(at.x()), double(at.y()), double(row.width()), double(row.height())},
                                  shown());
}

// A true result also means that ribbon_ and input_.window are set, which paintOverview() relies on
// when it dereferences them.
bool SequenceRibbonView::showsOverview() const { return ribbon_ && input_.window && !input_.window->isWholeChain(); }

// Pure arithmetic that does not look into tracks_, so an index one past the last row is valid too.
// The width is held at zero when the view is narrower than its label column.
QRect SequenceRibbonView::rowRect(std::size_t track) const {
    const int x = padX + labelWidth + labelGap;
    const int y = rowsTop() + int(track) * (int(TrackRowDrawing::height) + rowSpacing);
    return {x, y, std::max(width() - x - padX, 0), int(TrackRowDrawing::height)};
}

QRect SequenceRibbonView::overviewRect() const {
    // The strip takes the slot after the last row: with three tracks, at 0 to 2, it starts where
    // row 3 would.
    const QRect last = rowRect(tracks_.size());
    return {last.x(), last.y(), last.width(), int(ChainOverviewDrawing::height)};
}

int SequenceRibbonView::preferredHeight() const {
    const int rows = int(tracks_.size());
    // Spacing lies between rows only: three rows have two gaps, and no rows have none rather than
    // minus one. The overview then adds its own height and one more gap.
    int h = rowsTop() + padY + rows * int(TrackRowDrawing::height) + std::max(rows - 1, 0) * rowSpacing;
    if (showsOverview()) h += rowSpacing + int(ChainOverviewDrawing::height);
    return h;
}

SequenceWindow::ClosedRange SequenceRibbonView::shown() const {
    return ribbon_ ? TrackRowDrawing::shown(*ribbon_, input_.window) : SequenceWindow::ClosedRange{};
}

std::optional<std::size_t> SequenceRibbonView::rowAt(QPointF at) const {
    // The spacing between rows belongs to none of them, so a point there gives no row.
    for (std::size_t k = 0; k < tracks_.size(); ++k)
        if (QRectF(rowRect(k)).contains(at)) return k;
    return std::nullopt;
}

std::optional<std::int64_t> SequenceRibbonView::columnAt(double x) const {
    if (!ribbon_ || tracks_.empty()) return std::nullopt;
    // All rows share the same left edge and width, so the first one serves for any of them. Only x
    // matters, which lets a drag go on while the pointer is above or below the row it began in.
    const QRect row = rowRect(0);
    return SequenceRowGeometry::column(x - row.x(), shown(), ribbon_->columnCount(), row.width());
}

void SequenceRibbonView::report(const RibbonGesture& gesture) {
    if (onGesture) onGesture(gesture);
}

void SequenceRibbonView::dragTo(QPointF at) {
    const auto k = columnAt(at.x());
    if (!k) return;
    // The first column reached is the anchor and stays so until release. Pressing on column 12 and
    // moving to 18 reports the span 12, 18; moving on to 9 reports 12, 9.
    if (!dragStart_) dragStart_ = *k;
    hovered_ = RibbonSpan(*dragStart_, *k);
    report(RibbonGesture::hover(*hovered_));
    update();
}

void SequenceRibbonView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    // A press on the overview starts a scrub and leaves pressedRow_ alone, so one press is either
    // a scrub or a row gesture.
    if (showsOverview() && QRectF(overviewRect()).contains(at)) {
        scrubbing_ = true;
        const QRect strip = overviewRect();
        if (onScrub) onScrub(ChainOverviewDrawing::scrubFraction(at.x() - strip.x(), strip.width()));
        return;
    }
    pressedRow_ = rowAt(at);
    // Run on the press itself, so the span under the pointer is reported and drawn before the
    // mouse has moved.
    if (pressedRow_) dragTo(at);
}

void SequenceRibbonView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->buttons() & Qt::LeftButton) {
        // What the press began decides what a move means, not where the pointer is now: a scrub
        // goes on outside the strip, and a press that hit neither strip nor row does nothing.
        if (scrubbing_) {
            const QRect strip = overviewRect();
            if (onScrub) onScrub(ChainOverviewDrawing::scrubFraction(at.x() - strip.x(), strip.width()));
        } else if (pressedRow_) {
            dragTo(at);
        }
        return;
    }
    const auto row = rowAt(at);
    const auto k = row ? columnAt(at.x()) : std::nullopt;
    if (k) {
        // Remembers that a hover is being reported, so that leaving the rows sends the -1, -1 span
        // once and not on every move over empty ground.
        hoveringRow_ = true;
        report(RibbonGesture::hover(RibbonSpan(*k, *k)));
    } else if (hoveringRow_) {
        hoveringRow_ = false;
        report(RibbonGesture::hover(RibbonSpan(-1, -1)));
    }
}

void SequenceRibbonView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Ends a scrub, which has already been reported move by move, and clears the flag in the same
    // step.
    if (std::exchange(scrubbing_, false)) return;
    if (!pressedRow_) return;
    // The track is that of the row where the button went down, even if it is released over another
    // row.
    const RibbonTrack track = tracks_[*pressedRow_];
    pressedRow_.reset();
    const auto k = columnAt(event->position().x());
    // Cleared ahead of the early return below; a start left behind would become the anchor of the
    // next drag.
    const auto start = std::exchange(dragStart_, std::nullopt);
    if (!k) return;
    const QRect row = rowRect(0);
    if (auto* observer = SessionObserver::current())
        observer->ribbonRowClicked(
            SessionObserver::RowClick{event->position().x() - row.x(), double(row.width()), *k, ribbon_->columnCount()},
            shown());
    // Only the two end columns count. Pressing on 12 and releasing on 18 is a drag of 12, 18,
    // while wandering to 18 and back to 12 is a click on 12. A click carries its track, a drag
    // does not.
    if (!start || *start == *k)
        report(RibbonGesture::click(*k, track));
    else
        report(RibbonGesture::drag(RibbonSpan(*start, *k)));
}

void SequenceRibbonView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (std::exchange(hoveringRow_, false)) report(RibbonGesture::hover(RibbonSpan(-1, -1)));
}

void SequenceRibbonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The header is in no layout, so its width has to follow the view's by hand.
    if (header_) header_->setGeometry(padX, padY, std::max(width() - 2 * padX, 0), headerHeight);
    overviewStale_ = true;
    if (onWidth) onWidth(double(width()));
    tellRowPlaced();
}

void SequenceRibbonView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    tellRowPlaced();
}

void SequenceRibbonView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tellRowPlaced();
}

bool SequenceRibbonView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && ribbon_) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = help->pos();
        for (std::size_t k = 0; k < tracks_.size(); ++k) {
            // Help belongs to the label column left of the row, not to the row's cells.
            const QRect label(padX, rowRect(k).y(), labelWidth, rowRect(k).height());
            if (label.contains(at)) {
                QToolTip::showText(help->globalPos(), qtext(tracks_[k].tooltip(ribbon_->confidenceKind)), this);
                return true;
            }
        }
        if (showsOverview() && QRect(padX, overviewRect().y(), labelWidth, overviewRect().height()).contains(at)) {
            QToolTip::showText(help->globalPos(), QString::fromUtf8(overviewHelp), this);
            return true;
        }
        // Away from the labels, an earlier tip is taken down and the event is ignored, though it
        // still counts as handled here.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void SequenceRibbonView::paintEvent(QPaintEvent*) {
    // The painting methods below dereference ribbon_ without a check of their own.
    if (!ribbon_) return;
    QPainter painter(this);
    // The block's own panel over the figure.
    GlassSurface::paint(painter, *this, QRectF(rect()), *theme_, panelRadius, 1);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t k = 0; k < tracks_.size(); ++k) paintRow(painter, k);
    if (showsOverview()) paintOverview(painter);
}

void SequenceRibbonView::paintRow(QPainter& painter, std::size_t k) const {
    const QRect row = rowRect(k);
    const Theme& theme = *theme_;
    painter.setPen(colour(theme.secondaryText));
    painter.setFont(widgets::font(11));
    // Two units more above and below give the text room while its centre stays that of the row.
    painter.drawText(QRect(padX, row.y() - 2, labelWidth, row.height() + 4), Qt::AlignLeft | Qt::AlignVCenter,
                     trackLabel(tracks_[k], ribbon_->confidenceKind));

    // A copy, since track and hover are set per row while input_ is shared by all of them.
    TrackRowInput input = input_;
    input.track = tracks_[k];
    input.hovered = hovered_;
    const TrackRowDrawing plan = TrackRowDrawing::plan(input, row.width(), row.height());
    const QPointF origin = row.topLeft();
    painter.setPen(Qt::NoPen);
    for (const auto& cell : plan.cells)
        if (cell.fill) painter.fillRect(qbox(cell.box, origin), colour(*cell.fill));
    // Letters are laid out once and placed on their baseline by hand:
    // laying each out in a box every frame costs more than the rest of the
    // row together.
    const QFont regular = widgets::font(11, QFont::Normal, true), semibold = widgets::font(11, QFont::DemiBold, true);
    const QFontMetricsF regularMetrics(regular), semiboldMetrics(semibold);
    // Starts empty, so the first letter sets the font whatever its weight; after that the font
    // changes only where the weight does.
    std::optional<bool> fontIsSemibold;
    for (const auto& letter : plan.letters) {
        if (fontIsSemibold != letter.semibold) {
            painter.setFont(letter.semibold ? semibold : regular);
            fontIsSemibold = letter.semibold;
        }
        const QFontMetricsF& metrics = letter.semibold ? semiboldMetrics : regularMetrics;
        const QStaticText& text = this->letter(letter.text, letter.semibold);
        painter.setPen(colour(letter.colour, letter.opacity));
        // Centres the span from ascent to descent. In a row 20 high with an ascent of 10 and a
        // descent of 3 the baseline lies at 10 + 3.5 = 13.5. drawStaticText() takes the top left
        // corner, so the ascent comes off again and the text starts at 3.5.
        const double baseline = origin.y() + row.height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
        painter.drawStaticText(
            QPointF(origin.x() + letter.centreX - text.size().width() / 2, baseline - metrics.ascent()), text);
    }
    if (!plan.ticks.empty()) {
        painter.setPen(QPen(colour(theme.secondaryText, 0.6), 0.5));
        for (double x : plan.ticks)
            painter.drawLine(QPointF(origin.x() + x, origin.y() + row.height() - 3),
                             QPointF(origin.x() + x, origin.y() + row.height()));
    }
    // Translucent and drawn after the letters, so selected residues stay readable under the tint.
    // Outlines and the hover box follow, to lie on top of it.
    for (const auto& box : plan.selection) painter.fillRect(qbox(box, origin), colour(theme.accent, 0.35));
    painter.setBrush(Qt::NoBrush);
    QPen outline(colour(theme.text), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    for (const auto& box : plan.outlines) painter.drawRect(qbox(box, origin));
    if (plan.hover) {
        painter.setPen(QPen(colour(theme.text), 1.5));
        painter.drawRect(qbox(*plan.hover, origin));
    }
}

void SequenceRibbonView::paintOverview(QPainter& painter) const {
    const QRect strip = overviewRect();
    const Theme& theme = *theme_;
    const QFont caption = widgets::font(11);
    painter.setFont(caption);
    painter.setPen(colour(theme.secondaryText));
    painter.drawText(QRect(padX, strip.y(), labelWidth, strip.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("whole chain"));
    painter.setPen(colour(theme.secondaryText, 0.8));
    painter.drawText(QRect(padX, strip.y() + strip.height() / 2 + 1, labelWidth, strip.height() / 2),
                     Qt::AlignLeft | Qt::AlignTop,
                     QString::number(ribbon_->columnCount()) + QStringLiteral(" residues"));

    // The ground comes from the cache, while the window's outline is drawn over it on each paint,
    // so moving the window need not rebuild the image.
    paintOverviewGround(painter, strip);
    painter.setPen(QPen(colour(theme.text), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(
        qbox(ChainOverviewDrawing::outlineBox(*input_.window, strip.width(), strip.height()), strip.topLeft()), 2, 2);
}

void SequenceRibbonView::paintOverviewGround(QPainter& painter, const QRect& strip) const {
    // Wide enough for the numbers at either end to stand clear of the strip's edges.
    constexpr int margin = 24;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a strip of 400 by 30 at a ratio of 2 needs (400 + 48) * 2 = 896 by
    // 60. A move to a screen with another ratio changes this and forces a rebuild.
    const QSize pixels = (QSizeF(strip.width() + 2 * margin, strip.height()) * ratio).toSize();
    if (overviewStale_ || overviewGround_.size() != pixels || overviewGround_.devicePixelRatio() != ratio) {
        overviewStale_ = false;
        overviewGround_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Lets the painter below work in the widget's logical units.
        overviewGround_.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, and the margins have to stay see-through.
        overviewGround_.fill(Qt::transparent);
        const Theme& theme = *theme_;
        const ChainOverviewDrawing plan = ChainOverviewDrawing::plan(ribbon_->columns, *input_.window, input_.selected,
                                                                     theme, strip.width(), strip.height());
        QPainter ground(&overviewGround_);
        ground.setRenderHint(QPainter::Antialiasing);
        // Plan coordinates start at the strip's edge, which lies one margin inside the image;
        // drawing the image one margin further left brings the two back together.
        const QPointF origin(margin, 0);
        for (const auto& cell : plan.band) ground.fillRect(qbox(cell.box, origin), colour(cell.fill, cell.opacity));
        ground.setPen(QPen(colour(theme.text, 0.75), plan.tickWidth, Qt::SolidLine, Qt::FlatCap));
        for (double x : plan.siteTicks)
            ground.drawLine(QPointF(origin.x() + x, origin.y()),
                            QPointF(origin.x() + x, origin.y() + 0.16 * strip.height()));
        for (const auto& box : plan.marks) ground.fillRect(qbox(box, origin), colour(theme.accent));
        ground.setFont(widgets::font(11, QFont::Normal, true));
        ground.setPen(colour(theme.secondaryText));
        // The box of 80 by 16 serves only to centre the text on its point.
        for (const auto& number : plan.numbers)
            ground.drawText(QRectF(origin.x() + number.centreX - 40, origin.y() + number.centreY - 8, 80, 16),
                            Qt::AlignCenter, qtext(number.text));
    }
    painter.drawImage(QPointF(strip.x() - margin, strip.y()), overviewGround_);
}

// The reference holds until a later call clears the cache, so use it before asking for another
// letter.
const QStaticText& SequenceRibbonView::letter(const std::string& text, bool semibold) const {
    auto& cache = letters_[semibold ? 1 : 0];
    // Letters, digits and a few marks: the cache stays small, but is bounded all the same.
    if (cache.size() > 1024) cache.clear();
    auto [at, added] = cache.try_emplace(text);
    if (added) {
        at->second.setText(qtext(text));
        at->second.setTextFormat(Qt::PlainText);
        at->second.setPerformanceHint(QStaticText::AggressiveCaching);
        // The font has to match the one paintRow() draws with, or the prepared layout and the
        // width used for centring would not fit the text.
        at->second.prepare(QTransform(), widgets::font(11, semibold ? QFont::DemiBold : QFont::Normal, true));
    }
    return at->second;
}

} // namespace quib
