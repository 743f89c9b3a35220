/*
 * Draws a gauge as a title, a reading and a bar of coloured cells, and feeds it either from the
 * model's meter or from the frame counter. Both routes turn raw values into a face through
 * MarginMeters and hand it to show, which keeps it and asks for a repaint; paintEvent then works
 * from the kept values. The model route also hides the gauge when there is no face, and readModel
 * needs followModel to have run first, since it dereferences the followed meter.
 */
#include "QUIBApp/Widgets/Margin/MarginMeters.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

// sizeHint and paintEvent both build on these, so a change moves the asked height and the drawing
// together: with a title 14 high the well asks for 2 * 6 + 14 + 3 + 4 = 33.
constexpr int meterPadX = 12, meterPadY = 6, meterRowGap = 3, meterBarHeight = 4;

QFont meterReadingFont() {
    QFont font = widgets::font(11);
    return font;
}

} // namespace

MeterView::MeterView(const Theme& theme, std::string title, QWidget* parent)
    : QWidget(parent), theme_(theme), title_(std::move(title)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title_ == "GPU" ? QStringLiteral("GPU milliseconds per frame")
                                      : QStringLiteral("On-device model activity"));
}

void MeterView::show(std::string reading, double level, Unlit unlit) {
    reading_ = std::move(reading);
    level_ = level;
    unlit_ = unlit;
    setAccessibleDescription(qtext(reading_));
    update();
}

QSize MeterView::sizeHint() const {
    const QFontMetricsF metrics(widgets::font(11, QFont::DemiBold));
    return {200, int(std::ceil(2 * meterPadY + metrics.height() + meterRowGap + meterBarHeight))};
}

std::optional<MarginMeters::Model> MeterView::modelFace(const ModelMeter& meter, bool available) {
    return MarginMeters::model(meter.calls(), meter.activity(), meter.lastDuration(), available);
}

MarginMeters::Gpu MeterView::gpuFace(const FrameCounter& counter) {
    std::optional<double> rate;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) rate = screen->refreshRate();
    const double raster = counter.recentRasterMedian();
    // A raster median of zero or less is passed on as no reading rather than as a frame that took
    // no time.
    return MarginMeters::gpuText(raster > 0 ? std::optional<double>(raster) : std::nullopt, MarginMeters::budget(rate),
                                 counter.recentTracedMedian());
}

void MeterView::followModel(ModelMeter& meter, bool available) {
    available_ = available;
    // Observes only when the meter changes, so repeated calls with the same one refresh the
    // availability without adding another observer.
    if (followed_ != &meter) {
        followed_ = &meter;
        // The meter keeps its observers for good; this one does nothing once the view is gone.
        meter.observe([view = QPointer<MeterView>(this), followed = &meter](ModelMeter::Property) {
            // An observer left on a meter followed earlier fails the pointer test, so changes
            // there no longer touch this view.
            if (view && view->followed_ == followed) view->readModel();
        });
    }
    readModel();
}

void MeterView::readModel() {
    const auto face = modelFace(*followed_, available_);
    // Reported before the face is tested, so a gauge that is about to hide still tells its
    // activity.
    if (auto* observer = SessionObserver::current())
        observer->meterRead(SessionObserver::Meter::model, followed_->activity());
    if (!face) return setVisible(false);
    show(face->reading, face->level, face->unlitInBorder ? Unlit::border : Unlit::ownColour);
    setVisible(true);
}

void MeterView::readGpu(const FrameCounter& counter) {
    const MarginMeters::Gpu gpu = gpuFace(counter);
    if (auto* observer = SessionObserver::current()) observer->meterRead(SessionObserver::Meter::gpu, 0);
    show(gpu.reading, gpu.level, Unlit::ownColour);
}

void MeterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    margin::paintWell(p, QRectF(rect()), theme_);

    const QFont titleFont = widgets::font(11, QFont::DemiBold);
    const QFontMetricsF metrics(titleFont);
    const QRectF row(meterPadX, meterPadY, width() - 2 * meterPadX, metrics.height());
    p.setFont(titleFont);
    p.setPen(colour(theme_.accent));
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, qtext(title_));
    p.setFont(meterReadingFont());
    p.setPen(colour(theme_.secondaryText));
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, qtext(reading_));

    const double top = row.bottom() + meterRowGap;
    const double gap = 1;
    // The gaps lie only between cells, one fewer than the cells: twelve cells in a widget 200 wide
    // share 176 - 11 = 165, so each is 13.75 wide.
    const double cell = (row.width() - gap * (MarginMeters::cellCount - 1)) / MarginMeters::cellCount;
    const auto& heat = MarginMeters::heatmap();
    for (int n = 0; n < MarginMeters::cellCount; ++n) {
        const auto& c = heat[std::size_t(MarginMeters::colourIndex(n))];
        QColor fill = QColor::fromRgbF(float(c.r), float(c.g), float(c.b));
        // An unlit cell is still drawn, faintly, so the bar keeps its full length at any level.
        if (!MarginMeters::lit(level_, n)) {
            if (unlit_ == Unlit::border)
                fill = colour(theme_.border, 0.4);
            else
                fill.setAlphaF(0.22f);
        }
        QPainterPath cellPath;
        cellPath.addRoundedRect(QRectF(row.left() + n * (cell + gap), top, cell, meterBarHeight), 1, 1);
        p.fillPath(cellPath, fill);
    }
}

} // namespace quib
