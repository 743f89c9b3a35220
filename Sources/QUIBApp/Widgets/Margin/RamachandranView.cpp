/*
 * Draws the Ramachandran plot with its caption and lists of points outside the favoured region,
 * and turns clicks into statements. RamaTab works out a plot side and the spare height for the
 * lists, and passes them to the overlay through setFit; the overlay rebuilds its lists, places its
 * parts and reports the caption's height back, which can start another fit. Plot clicks and list
 * rows both end in report, whose statement the tab hands to its callbacks. The structure is held
 * by pointer and the caption height by reference, so both must outlive the tab.
 */
#include "QUIBApp/Widgets/Margin/RamachandranView.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

// Takes plot to be square: its width scales both axes. The painter's pen and brush are left
// changed.
void paintRamachandranPlot(QPainter& p, const QRectF& plot, const Theme& theme,
                           const std::vector<RamachandranPlot::Placed>& placed, const std::set<std::int64_t>& selected) {
    const double side = plot.width();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour(theme.secondaryText, 0.5), 1));
    p.drawRect(plot.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(colour(theme.secondaryText, 0.25), 1));
    p.drawLine(QPointF(plot.center().x(), plot.top()), QPointF(plot.center().x(), plot.bottom()));
    p.drawLine(QPointF(plot.left(), plot.center().y()), QPointF(plot.right(), plot.center().y()));
    const QColor allowed = colour(ViewportOverlays::amber(theme.secondaryText));
    const QColor outlier = colour(ViewportOverlays::red(theme.text));
    // In order: later points cover earlier ones.
    for (const RamachandranPlot::Placed& point : placed) {
        // Points carry fractions of the side, with y counted upwards, so y is flipped. On a plot
        // at (26, 0) with side 182, the point (0.25, 0.75) lands at (71.5, 45.5).
        const QPointF at(plot.left() + point.x * side, plot.top() + (1 - point.y) * side);
        // A selected residue gets a larger dot and a ring in the text colour instead of its
        // region's colour. It keeps its turn in the order, so a later point can still cover it.
        if (selected.count(point.residueIndex)) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour(theme.text));
            p.drawEllipse(at, 4, 4);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour(theme.text), 1.5));
            p.drawEllipse(at, 6, 6);
            continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(point.region == RamachandranRegion::favoured  ? colour(theme.secondaryText)
                   : point.region == RamachandranRegion::allowed ? allowed
                                                                 : outlier);
        p.drawEllipse(at, 2.5, 2.5);
    }
}


using widgets::colour;
using widgets::qtext;

namespace {

// The ψ column and the gap beside it; the φ row sits 2 points under the plot.
constexpr double psiColumn = 22, psiGap = 4, axisGap = 2, stackGap = 4;
// The margin's column less its insets and the feature panel's.
constexpr int tabWidth = 304 - 32 - 24;

QFont axisFont(bool greek) { return widgets::font(9, greek ? QFont::DemiBold : QFont::Normal); }
double axisRowHeight() { return std::ceil(QFontMetricsF(axisFont(true)).height()); }

} // namespace

// The plot square with its ψ column to the left and φ row below.
class RamachandranOverlay::Plot : public QWidget {
public:
    Plot(const Theme& theme, RamachandranOverlay& owner) : QWidget(&owner), theme_(theme), owner_(owner) {
        setCursor(Qt::PointingHandCursor);
    }
    double side = 182;
    // In this widget's own coordinates: the ψ column and gap shift the square 26 to the right.
    // Painting and hit testing both start from this rectangle, so they agree.
    QRectF square() const { return {psiColumn + psiGap, 0, side, side}; }
    QSize wanted() const { return {int(std::ceil(side + psiColumn + psiGap)), int(std::ceil(side + axisGap + axisRowHeight()))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plot = square();
        axes(p, plot);
        paintRamachandranPlot(p, plot, theme_, owner_.in_.placed, owner_.in_.selected);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The whole square takes the press; it is acted on where it is released.
        if (square().contains(event->position()))
            event->accept();
        else
            event->ignore();
    }
    // clickAt works in the overlay's coordinates, hence the mapping. It tests the square again, so
    // a press inside that is released outside does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override { owner_.clickAt(mapTo(&owner_, event->position())); }

private:
    void axes(QPainter& p, const QRectF& plot) {
        p.setPen(colour(theme_.secondaryText));
        const QString low = QString::fromUtf8("\u2212180"), high = QStringLiteral("180");
        const QRectF column(0, plot.top(), psiColumn, side);
        p.setFont(axisFont(false));
        p.drawText(column, Qt::AlignRight | Qt::AlignTop, high);
        p.drawText(column, Qt::AlignRight | Qt::AlignBottom, low);
        p.setFont(axisFont(true));
        p.drawText(column, Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8("\u03c8"));
        const QRectF row(plot.left(), plot.bottom() + axisGap, side, axisRowHeight());
        p.setFont(axisFont(false));
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, low);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, high);
        p.setFont(axisFont(true));
        p.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromUtf8("\u03c6"));
    }
    const Theme& theme_;
    RamachandranOverlay& owner_;
};

// Makes the parts but does not place them; that waits for the first resize or setFit. The
// caption's text is set once here, as later calls change only the side and the spare height.
RamachandranOverlay::RamachandranOverlay(const Theme& theme, Inputs inputs,
                                         std::function<void(const std::string&)> onStatement, QWidget* parent)
    : QWidget(parent), theme_(theme), in_(std::move(inputs)), onStatement_(std::move(onStatement)) {
    plot_ = new Plot(theme_, *this);
    caption_ = margin::label(RamachandranPlot::caption(in_.placed, in_.models), 11, theme_.secondaryText,
                             QFont::Normal, true);
    caption_->setParent(this);
    plot_->side = RamachandranPanel::side(in_.sideOverride);
    rebuildList();
}

// The new values must be stored before rebuildList, which reads the spare height from in_. The
// rows are made again only when that height changes, but the parts are placed each time, because a
// new side moves everything below the plot.
void RamachandranOverlay::setFit(std::optional<double> sideOverride, double spare) {
    const double side = RamachandranPanel::side(sideOverride);
    const bool listMoves = spare != in_.spare;
    in_.sideOverride = sideOverride;
    in_.spare = spare;
    if (side != plot_->side) {
        plot_->side = side;
        plot_->update();
    }
    if (listMoves) rebuildList();
    place();
}

QRectF RamachandranOverlay::plotRect() const { return plot_->square().translated(plot_->pos()); }

// Expects a point in the overlay's coordinates and passes the hit test an offset from the square's
// top left corner, with y still counted downwards. A miss does nothing.
void RamachandranOverlay::clickAt(QPointF at) {
    const QRectF plot = plotRect();
    if (!plot.contains(at) || !in_.structure) return;
    const QPointF local = at - plot.topLeft();
    if (const auto hit = RamachandranPanel::hit(local.x(), local.y(), plot.width(), in_.placed))
        report(*hit, *in_.structure);
}

void RamachandranOverlay::report(const RamachandranPlot::Placed& point, const Structure& in) {
    if (const auto statement = RamachandranPlot::statement(point, in))
        if (onStatement_) onStatement_(*statement);
}

// Drops the old rows and makes those that fit the spare height. It does not position the new ones,
// so place has to follow. Without a structure to name the residues, or without a list, there are
// no rows at all.
void RamachandranOverlay::rebuildList() {
    // A row may be the sender of the click that brought us here.
    if (lists_) margin::retire(lists_);
    lists_ = nullptr;
    rows_.clear();
    list_ = in_.outlierStructure ? RamachandranPanel::list(in_.placed, in_.spare, measuredRow_) : std::nullopt;
    if (!list_) return;
    lists_ = new QWidget(this);
    QVBoxLayout* column = margin::stack(lists_, 1);
    const Structure& names = *in_.outlierStructure;
    const auto section = [&](const std::optional<std::string>& heading,
                             const std::vector<RamachandranPlot::Placed>& points) {
        if (!heading) return;
        column->addWidget(margin::label(*heading, 11, theme_.secondaryText, QFont::DemiBold));
        for (const RamachandranPlot::Placed& point : points) {
            auto* face = new QWidget;
            QHBoxLayout* across = margin::row(face, 6);
            QLabel* residue = margin::label(RamachandranPanel::rowLabel(point, names), 11, theme_.text);
            residue->setFont(widgets::font(11, QFont::Normal, true));
            across->addWidget(residue, 0, Qt::AlignVCenter);
            across->addWidget(margin::label(RamachandranPanel::rowAngles(point), 11, theme_.secondaryText), 0,
                              Qt::AlignVCenter);
            across->addStretch(1);
            auto* row = new margin::PlainButton(face, lists_);
            // The point is captured by value because list_ is replaced at the next rebuild.
            QObject::connect(row, &QAbstractButton::clicked, row, [this, point] {
                if (in_.outlierStructure) report(point, *in_.outlierStructure);
            });
            column->addWidget(row);
            rows_.push_back(row);
        }
    };
    section(list_->outliersHeading, list_->outliers);
    section(list_->allowedHeading, list_->allowed);
    // The rows are measured as soon as they are made; a height other than
    // the one the budget assumed makes the budget again.
    const double measured = double(rows_.front()->sizeHint().height()) + 1;
    // The height is stored before the call, so the second pass finds it equal and stops. If 20 was
    // assumed and a row measures 17, plus 1 for the gap, the list is made again for 18. That pass
    // may also return no list. Reading the first row relies on a list having at least one row
    // under a heading.
    if (measured != measuredRow_) {
        measuredRow_ = measured;
        rebuildList();
        return;
    }
    // A child made after its parent is on screen stays hidden until it is shown.
    lists_->show();
}

// Stacks plot, caption and lists downwards. With a side of 182 and an axis row of 12 the plot
// takes 196, the caption starts at 200, and a caption 30 high puts the lists at 234.
void RamachandranOverlay::place() {
    const QSize plot = plot_->wanted();
    plot_->setGeometry(0, 0, plot.width(), plot.height());
    const int captionTop = plot.height() + int(stackGap);
    const int captionHeight = caption_->heightForWidth(width());
    caption_->setGeometry(0, captionTop, width(), captionHeight);
    if (lists_) {
        const int listTop = captionTop + captionHeight + int(stackGap);
        lists_->setGeometry(0, listTop, width(), lists_->sizeHint().height());
    }
    // The height is noted before the callback, which can lead back here through setFit; the inner
    // call then finds nothing new to report and the chain ends.
    if (reportedCaption_ != double(captionHeight)) {
        reportedCaption_ = captionHeight;
        if (onCaptionHeight) onCaptionHeight(captionHeight);
    }
}

// Adds up the same parts and gaps as place, so the two must change together.
int RamachandranOverlay::neededHeight() const {
    int h = plot_->wanted().height() + int(stackGap) + caption_->heightForWidth(std::max(width(), 1));
    if (lists_) h += int(stackGap) + lists_->sizeHint().height();
    return h;
}

void RamachandranOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// MARK: the tab

RamaTab::RamaTab(const Theme& theme, const Structure& structure, std::vector<RamachandranPlot::Placed> points,
                 std::set<std::int64_t> selected, std::int64_t models, double& captionHeight, MarginCallbacks calls,
                 QWidget* parent)
    : QWidget(parent), captionHeight_(captionHeight), calls_(std::move(calls)) {
    // Counted before the points are moved into the overlay's inputs; sizeHint needs the number
    // later.
    for (const RamachandranPlot::Placed& p : points)
        if (p.region != RamachandranRegion::favoured) ++listed_;
    RamachandranOverlay::Inputs in;
    in.structure = &structure;
    in.placed = std::move(points);
    in.selected = std::move(selected);
    in.models = models;
    in.outlierStructure = &structure;
    overlay_ = new RamachandranOverlay(
        theme, std::move(in),
        [this](const std::string& statement) {
            const MarginScript::Rewrite rewrite = MarginScript::ramaRewrite(statement);
            // Something to open takes precedence: the statement is passed on only when the rewrite
            // has nothing to open, even if onOpen is unset.
            if (!rewrite.open.empty()) {
                if (calls_.onOpen) calls_.onOpen(rewrite.open);
            } else if (rewrite.statement && calls_.onStatement) {
                calls_.onStatement(*rewrite.statement);
            }
        },
        this);
    // Set after the overlay is built without missing a report, since its constructor places
    // nothing. The height goes into the caller's variable, so it can outlast this tab.
    overlay_->onCaptionHeight = [this](double height) {
        if (height == captionHeight_) return;
        captionHeight_ = height;
        // The next layout sizes the plot and the lists for the measured caption.
        fit();
    };
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void RamaTab::fit() {
    const MarginScript::RamaFit fit = MarginScript::ramaFit(width(), height(), captionHeight_);
    overlay_->setGeometry(0, 0, width(), height());
    overlay_->setFit(fit.side, fit.spare);
}

void RamaTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

QSize RamaTab::sizeHint() const {
    // As wide as the margin gives it, with room for the lists' rows, ten at most.
    // Before its first layout a widget's width is no measure of the tab's.
    const int width = this->width() > 0 && this->width() < tabWidth ? this->width() : tabWidth;
    // Up to ten rows, plus two for the headings. With 3 points listed, rows of 18 and a caption of
    // 30, the spare height is 5 * 18 + 1 = 91, and at width 248 the hint is 91 + 222 + 60 + 12 =
    // 385. With nothing listed it is 294.
    const double rows = double(std::min<std::int64_t>(listed_, 10) + (listed_ > 0 ? 2 : 0));
    const double spare = rows > 0 ? rows * overlay_->measuredRow() + 1 : 0;
    const double height = spare + width - 26 + 2 * captionHeight_ + 12;
    return {width, int(std::ceil(height))};
}

// The lists are not counted here. With an axis row of 12 and a caption of 30 this gives 60 + 2 +
// 12 + 4 + 30 = 108.
QSize RamaTab::minimumSizeHint() const {
    // The smallest plot with its axes and the caption under it.
    return {80, int(std::ceil(60 + axisGap + axisRowHeight() + stackGap + captionHeight_))};
}

} // namespace quib
