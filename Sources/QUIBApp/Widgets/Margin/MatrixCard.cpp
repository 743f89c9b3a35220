/*
 * Builds the whole card in the constructor: MatrixFaces picks one face and the matching widgets
 * are stacked in a column, with nothing updated afterwards. The heat map and its scale bar take
 * their colours from one ramp over the same span, so a colour means the same error on both. The
 * painting widgets hold their own data, so the two input pointers are read only during
 * construction, while the theme is kept by reference in the RSRZ plot and must outlive it. A click
 * on a worst-residue row hands its phrase to onOpen.
 */
#include "QUIBApp/Widgets/Margin/MatrixCard.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

// Only the domain is replaced, so the ramp's colours stretch over 0 to span. Both painters must
// come through here with the same span, or the bar stops being a key to the map.
Ramp paeRampSpanning(double span) {
    Ramp ramp = Ramps::PAE();
    ramp.domain = Ramp::Domain{0, float(span)};
    return ramp;
}

// Sampled, never averaged: one cell per block of s residues, its top-left pair's colour.
class PAEHeatMap : public QWidget {
public:
    PAEHeatMap(const PredictedAlignedError& pae, QWidget* parent) : QWidget(parent), pae_(pae) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Asks for a square; paintEvent still takes the shorter side, in case the widget is given
    // another shape.
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const std::int64_t n = pae_.count();
        const double side = std::min(width(), height());
        if (n < 1 || side <= 2) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Ramp ramp = paeRampSpanning(MatrixFaces::span(pae_.maximum()));
        const auto k = std::int64_t(side);
        const std::int64_t q = k < 1 ? 1 : std::min(k, n);
        // The step is chosen so that blocks are about a pixel wide or more. With 1000 residues on
        // a side of 240, q is 240 and s is 4, which gives 250 blocks; with 100 residues s is 1 and
        // each pair has its own cell.
        const std::int64_t s = std::max<std::int64_t>(n / q, 1);
        // Rounding puts block edges on whole units, and neighbours share an edge, so no seam shows
        // between them. The last block may run past n and is cut there: 100 residues on 240 give
        // edges 0, 2, 5 and so on up to 240.
        const auto edge = [&](std::int64_t at) { return std::round(side * double(std::min(at, n)) / double(n)); };
        for (std::int64_t i = 0; i < n; i += s)
            for (std::int64_t j = 0; j < n; j += s) {
                const double x0 = edge(j), x1 = edge(j + s), y0 = edge(i), y1 = edge(i + s);
                // Two edges can round to the same place when blocks outnumber pixels, hence the
                // minimum of 1. A pair without a value is drawn as zero error.
                p.fillRect(QRectF(x0, y0, std::max(x1 - x0, 1.0), std::max(y1 - y0, 1.0)),
                           colour(ramp.colour(pae_.value(i, j).value_or(0))));
            }
    }

private:
    PredictedAlignedError pae_; // its values are shared, not copied
};

class PAEScaleBar : public QWidget {
public:
    PAEScaleBar(double span, QWidget* parent) : QWidget(parent), span_(span) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 2, 2);
        p.setClipPath(clip);
        const Ramp ramp = paeRampSpanning(span_);
        const int w = width();
        // Each strip is 2 wide and the next one covers its second half, which leaves no gaps. With
        // a span of 30 and a width of 240, x = 120 shows the colour of 15.
        for (int x = 0; x < w; ++x)
            p.fillRect(QRectF(x, 0, 2, height()), colour(ramp.colour(float(span_ * x / std::max(w, 1)))));
    }

private:
    double span_;
};

class RSRZPlot : public QWidget {
public:
    RSRZPlot(const Theme& theme, std::vector<ValidationReport::Residue> trace, QWidget* parent)
        : QWidget(parent), theme_(theme), trace_(std::move(trace)) {
        setFixedHeight(110);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double W = width(), H = height();
        if (W <= 2 || H <= 2 || trace_.empty()) return;
        QPainter p(this);
        // The scale covers at least -1 to 2.5 and only widens for values beyond it, so the zero
        // line and the dashed line at 2 are in view for every trace.
        double lo = -1, hi = 2.5;
        for (const auto& r : trace_) {
            lo = std::min(lo, double(r.rsrz.value_or(0)));
            hi = std::max(hi, double(r.rsrz.value_or(0)));
        }
        const double span = std::max(hi - lo, 0.001);
        // Larger values sit higher. At height 110 and the default range, y(2) is about 15.7 and
        // y(0) about 78.6.
        const auto y = [&](double v) { return H * (1 - (v - lo) / span); };
        QPen dashed(colour(theme_.secondaryText, 0.5), 1, Qt::CustomDashLine, Qt::FlatCap);
        dashed.setDashPattern({2, 2});
        p.setPen(dashed);
        p.drawLine(QPointF(0, y(2)), QPointF(W, y(2)));
        const Colour red = OKLab::resolve(0.68f, 0.17f, Palette::angle("red").value_or(25));
        const double n = double(trace_.size());
        for (std::size_t i = 0; i < trace_.size(); ++i) {
            // Bars grow from zero, upwards or downwards. A residue without a value counts as 0 and
            // gets a bar of no height, but still keeps its place along the axis. Exactly 2 is not
            // yet red.
            const double v = trace_[i].rsrz.value_or(0);
            const double top = std::min(y(0), y(v)), bottom = std::max(y(0), y(v));
            p.fillRect(QRectF(W / n * double(i), top, std::max(W / n, 0.8), bottom - top),
                       v > 2 ? colour(red) : colour(theme_.secondaryText, 0.65));
        }
    }

private:
    const Theme& theme_;
    std::vector<ValidationReport::Residue> trace_;
};

} // namespace

MatrixCard::MatrixCard(const Theme& theme, const PredictedAlignedError* pae, const ValidationReport* validation,
                       std::optional<std::string> method, std::function<void(const std::vector<std::string>&)> onOpen,
                       QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->setAlignment(Qt::AlignTop);
    const std::optional<ValidationReport> report = validation ? std::optional(*validation) : std::nullopt;
    // The branches dereference pae and validation unchecked, relying on the face to match the
    // input that is present.
    switch (MatrixFaces::face(pae != nullptr, report)) {
    case MatrixFaces::Face::matrix: {
        const double span = MatrixFaces::span(pae->maximum());
        column->addWidget(new PAEHeatMap(*pae, this));
        column->addWidget(margin::label("Expected position error", 10, theme.secondaryText));
        column->addWidget(new PAEScaleBar(span, this));
        auto* ticks = new QHBoxLayout;
        ticks->setSpacing(0);
        const auto texts = MatrixFaces::ticks(span);
        for (std::size_t k = 0; k < texts.size(); ++k) {
            QLabel* tick = margin::label(texts[k], 9, theme.secondaryText);
            // The outer ticks line up with the ends of the bar, the others are centred in equal
            // shares of the width. A single tick would be leading.
            tick->setAlignment(k == 0                  ? Qt::AlignLeading
                               : k + 1 == texts.size() ? Qt::AlignTrailing
                                                       : Qt::AlignHCenter);
            ticks->addWidget(tick, 1);
        }
        column->addLayout(ticks);
        column->addWidget(
            margin::label(MatrixFaces::paeCaption(pae->count()), 10, theme.secondaryText, QFont::Normal, true));
        break;
    }
    case MatrixFaces::Face::rsrz: {
        column->addWidget(new RSRZPlot(theme, validation->rsrzTrace(), this));
        column->addWidget(
            margin::label(MatrixFaces::rsrzCaption(*validation), 10, theme.secondaryText, QFont::Normal, true));
        for (const MatrixFaces::WorstRow& row : MatrixFaces::worst(*validation)) {
            auto* face = new QWidget;
            QHBoxLayout* across = margin::row(face, 4);
            across->addWidget(
                margin::label(row.name + " " + numbers::integer(row.number) + " " + row.chain, 11, theme.text));
            across->addStretch(1);
            across->addWidget(
                margin::label(numbers::fixed(row.value, 2), 11, theme.secondaryText, QFont::Normal, false, 1));
            auto* button = new margin::PlainButton(face, this);
            button->setToolTip(margin::plainTip("look at " + row.phrase));
            // The row lives only for this pass of the loop, so the click handler keeps its own
            // copy of the phrase.
            const std::string phrase = row.phrase;
            connect(button, &QAbstractButton::clicked, this, [onOpen, phrase] {
                if (onOpen) onOpen({phrase});
            });
            column->addWidget(button);
        }
        break;
    }
    case MatrixFaces::Face::noRSRZ:
        column->addWidget(margin::label(MatrixFaces::noRSRZ(std::int64_t(validation->residues.size()), method), 11,
                                        theme.secondaryText, QFont::Normal, true));
        break;
    case MatrixFaces::Face::none: break;
    }
}

} // namespace quib
