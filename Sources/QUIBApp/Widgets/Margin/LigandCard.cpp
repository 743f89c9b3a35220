/*
 * Draws a ligand's two-dimensional depiction with contact halos and, beneath it, a line of
 * computed numbers and a caption of caveats. The depiction is laid out once in the constructor;
 * painting, picking and publishing take the same drawingRect and inset to ask it for a placement,
 * so clicks land on the atoms as drawn. A resize records the width, from which the drawing's
 * height and then the card's fixed height follow. When the depiction is refused, drawingRect is
 * empty, a text label takes its place, and painting, picking and publishing stop early.
 */
#include "QUIBApp/Widgets/Margin/LigandCard.hpp"

#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>
#include <map>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Chemistry/ChemicalFormula.hpp"
#include "QUIBData/Chemistry/CrippenLogP.hpp"
#include "QUIBData/Chemistry/PolarSurfaceArea.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

constexpr double ligandNumbersGap = 3;

QColor haloColour(double opacity) {
    const float angle = Palette::angle("cyan").value_or(200);
    const Colour c = OKLab::resolve(0.68f, 0.17f, angle);
    return colour(c, opacity);
}

std::string joinedLigandText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? std::string(separator) : "") + parts[k];
    return out;
}

// Placement points are relative to the drawing's top left corner, so the origin picks the space of
// the result: the card's own in painting and hit tests, the window's in publishPoints.
QPointF viewPoint(const LigandDepiction::Placement& at, const LigandDepiction::Placed& atom, QPointF origin) {
    const auto p = at.point(atom.x, atom.y);
    return {origin.x() + p.x, origin.y() + p.y};
}

} // namespace

LigandCard::LigandCard(const Theme& theme, const ChemComponent& component, std::vector<LigandContacts::Halo> halos,
                       double maxHeight, QWidget* parent)
    : QWidget(parent), theme_(theme), component_(component), halos_(std::move(halos)), maxHeight_(maxHeight),
      layout_(LigandDepiction::place(component)) {
    if (layout_.refusal) {
        refusal_ = margin::label(*layout_.refusal, 11, theme.secondaryText, QFont::Normal, true);
        refusal_->setParent(this);
    }
    numbers_ = margin::label(numbers(component_), 11, theme.text, QFont::Normal, false, 1);
    numbers_->setParent(this);
    caption_ = margin::label(caption(component_), 10, theme.secondaryText, QFont::Normal, true, 0.8);
    caption_->setParent(this);
    setMouseTracking(!halos_.empty());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    relayout();
}

// The larger margin starts at the same height of 200 from which paintEvent writes halo labels,
// which need room outside the atoms.
double LigandCard::inset(bool hasHalos, double maxHeight) {
    if (!hasHalos) return 16;
    return maxHeight >= 200 ? 42 : 20;
}

// A width of 240 and an aspect of 2 give 240 / 2 + 32 = 152. The result is at least 120, but
// maxHeight is applied last and wins even when it is smaller. Before a real width is known, 150
// stands in, under the same cap.
double LigandCard::drawingHeight(double widthSeen, double contentAspect, double maxHeight) {
    if (widthSeen > 1) return std::min(std::max(widthSeen / contentAspect + 32, 120.0), maxHeight);
    return std::min(150.0, maxHeight);
}

// MW appears only if a formula is present, parses and yields a weight, and cLogP only if it has a
// value; TPSA is always given.
std::string LigandCard::numbers(const ChemComponent& component) {
    std::vector<std::string> parts;
    if (component.formula)
        if (const auto formula = ChemicalFormula::parse(*component.formula))
            if (const auto weight = formula->molecularWeight()) parts.push_back("MW " + numbers::fixed(*weight, 1));
    const CrippenLogP::Result logP = CrippenLogP::of(component);
    if (logP.value) parts.push_back("cLogP " + numbers::fixed(*logP.value, 2));
    parts.push_back("TPSA " + numbers::fixed(PolarSurfaceArea::of(component).value, 1));
    return joinedLigandText(parts, "      ");
}

// Each note appears only under its own condition, so the string is empty when none applies, and
// relayout then gives the caption no height.
std::string LigandCard::caption(const ChemComponent& component) {
    std::vector<std::string> parts;
    const PolarSurfaceArea::Result tpsa = PolarSurfaceArea::of(component);
    const CrippenLogP::Result logP = CrippenLogP::of(component);
    if (tpsa.includingSulfurAndPhosphorus != tpsa.value)
        parts.push_back("TPSA " + numbers::fixed(tpsa.includingSulfurAndPhosphorus, 1) + " with S and P");
    if (!logP.value && !logP.untyped.empty())
        parts.push_back("no cLogP: " + numbers::integer(std::int64_t(logP.untyped.size())) +
                        " atoms this implementation cannot type");
    if (!tpsa.unmatched.empty())
        parts.push_back(numbers::integer(std::int64_t(tpsa.unmatched.size())) + " atoms outside Ertl's table");
    return joinedLigandText(parts, " \u00b7 ");
}

QRectF LigandCard::drawingRect() const {
    if (layout_.refusal) return {};
    return {0, 0, double(width()), drawingHeight(widthSeen_, layout_.contentAspect(), maxHeight_)};
}

// Stacks the parts from top to bottom and fixes the card's height to their sum. Under resizeEvent,
// setFixedHeight may cause a second resize, but for given texts the height depends on the width
// alone, so that pass finds the same value and the cycle ends.
void LigandCard::relayout() {
    const int w = std::max(1, width());
    int y = 0;
    if (refusal_) {
        const int h = refusal_->heightForWidth(w);
        refusal_->setGeometry(0, 0, w, h);
        y = h;
    } else {
        // Rounded up so that the numbers start below the whole drawing: 151.3 gives 152, and the
        // text begins at 155.
        y = int(std::ceil(drawingRect().height()));
    }
    y += int(ligandNumbersGap);
    const int nh = numbers_->sizeHint().height();
    numbers_->setGeometry(0, y, w, nh);
    y += nh + 1;
    const int ch = caption_->text().isEmpty() ? 0 : caption_->heightForWidth(w);
    caption_->setGeometry(0, y, w, ch);
    setFixedHeight(y + ch);
}

void LigandCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height follows the width once it is known.
    if (std::abs(widthSeen_ - width()) > 0.5) widthSeen_ = width();
    relayout();
}

void LigandCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    publishPoints();
}

void LigandCard::publishPoints() {
    const QRectF area = drawingRect();
    if (area.width() <= 0 || area.height() <= 0 || !window()) return;
    const QRectF frame(QPointF(mapTo(window(), area.topLeft().toPoint())), area.size());
    // This runs on every repaint through paintEvent; an unchanged frame stops here, so the
    // observer is not told again until the drawing moves within the window or changes size.
    if (published_ && *published_ == frame) return;
    published_ = frame;
    const auto at = layout_.placement(area.width(), area.height(), inset(!halos_.empty(), maxHeight_));
    SessionObserver* observer = SessionObserver::current();
    if (!observer) return;
    std::vector<SessionObserver::NamedPoint> points;
    for (const auto& atom : layout_.atoms) {
        // The index is checked at both ends before the cast, where a negative one would become a
        // huge size_t.
        if (atom.atom < 0 || atom.atom >= int(component_.atoms.size())) continue;
        const QPointF p = viewPoint(at, atom, frame.topLeft());
        points.push_back({component_.atoms[std::size_t(atom.atom)].id, {p.x(), p.y()}});
    }
    observer->ligandCardPublished(ScreenBox{frame.x(), frame.y(), frame.width(), frame.height()}, points);
}

void LigandCard::paintEvent(QPaintEvent*) {
    const QRectF area = drawingRect();
    if (area.isEmpty()) return;
    // Laid out and about to be seen: where the atoms are drawn is known now.
    publishPoints();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto at = layout_.placement(area.width(), area.height(), inset(!halos_.empty(), maxHeight_));
    std::map<int, const LigandDepiction::Placed*> byIndex;
    std::map<std::string, QPointF, std::less<>> byName;
    for (const auto& atom : layout_.atoms) {
        byIndex[atom.atom] = &atom;
        if (atom.atom >= 0 && atom.atom < int(component_.atoms.size()))
            byName[component_.atoms[std::size_t(atom.atom)].id] = viewPoint(at, atom, area.topLeft());
    }
    // Halos under the bonds, bonds under the labels.
    if (!halos_.empty()) {
        std::vector<QRectF> obstacles;
        QPointF centroid;
        for (const auto& atom : layout_.atoms) centroid += QPointF(atom.x, atom.y);
        if (!layout_.atoms.empty()) centroid /= double(layout_.atoms.size());
        const auto c = at.point(centroid.x(), centroid.y());
        const QPointF centre(area.left() + c.x, area.top() + c.y);
        for (const auto& atom : layout_.atoms)
            if (atom.label) {
                const QPointF m = viewPoint(at, atom, area.topLeft());
                const double w = double(qtext(*atom.label).size()) * 8 * 0.62 + 2;
                obstacles.emplace_back(m.x() - w / 2, m.y() - 5, w, 10);
            }
        std::vector<std::pair<QString, QPointF>> drawn;
        for (const auto& halo : halos_) {
            const auto found = byName.find(halo.atomName);
            if (found == byName.end()) continue;
            const QPointF m = found->second;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(haloColour(0.10), 3));
            p.drawEllipse(m, 11.0, 11.0);
            p.setPen(QPen(haloColour(0.16), 1.5));
            p.drawEllipse(m, 8.0, 8.0);
            p.setPen(QPen(haloColour(0.34), 1.5));
            p.drawEllipse(m, 5.5, 5.5);
            if (maxHeight_ < 200 || halo.label.empty()) continue;
            const QString text = qtext(halo.label);
            const double w = double(text.size()) * 8 * 0.62 + 2;
            // Half the text plus 15 keeps the near edge of a label placed sideways 15 from the
            // atom, clear of the ring of radius 11. Six characters give w = 31.76 and r = 30.88.
            const double r = w / 2 + 15;
            const double base = std::atan2(m.y() - centre.y(), m.x() - centre.x());
            // Tries straight outward from the drawing's centre first, then up to 1.5 radians to
            // either side, and takes the first spot inside the drawing that hits no obstacle. If
            // there is none, the halo keeps its rings without a label.
            for (const double turn : {0.0, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5}) {
                const QPointF q(m.x() + r * std::cos(base + turn), m.y() + r * std::sin(base + turn));
                const QRectF box(q.x() - w / 2, q.y() - 5, w, 10);
                if (!QRectF(0, 0, area.width(), area.height()).translated(area.topLeft()).contains(box)) continue;
                const bool repeat = std::any_of(drawn.begin(), drawn.end(), [&](const auto& d) {
                    return d.first == text && std::abs(d.second.x() - q.x()) < 90 &&
                           std::abs(d.second.y() - q.y()) < 90;
                });
                // Ends the search rather than trying another angle: the same text already stands
                // within 90 in both directions, so two halos whose labels would sit 40 apart share
                // one.
                if (repeat) break;
                if (std::any_of(obstacles.begin(), obstacles.end(), [&](const QRectF& o) { return o.intersects(box); }))
                    continue;
                p.setFont(widgets::font(8, QFont::Medium));
                p.setPen(haloColour(0.85));
                p.drawText(box, Qt::AlignCenter, text);
                obstacles.push_back(box.adjusted(-1, -1, 1, 1));
                drawn.emplace_back(text, q);
                break;
            }
        }
    }
    for (const auto& line : layout_.bonds) {
        const auto a = byIndex.find(line.a), b = byIndex.find(line.b);
        if (a == byIndex.end() || b == byIndex.end()) continue;
        const QPointF p1 = viewPoint(at, *a->second, area.topLeft()), p2 = viewPoint(at, *b->second, area.topLeft());
        // The floor of 0.001 avoids dividing by zero when two atoms share a point.
        const double d = std::max(std::hypot(p2.x() - p1.x(), p2.y() - p1.y()), 0.001);
        const QPointF u = (p2 - p1) / d, n(-u.y(), u.x());
        // A labelled end is cut back by 7 to leave room for the text. From (10, 10) to (40, 10)
        // with a label on the first atom, the line starts at (17, 10), n is (0, 1), and a double
        // bond's second line runs at y = 12.4.
        const QPointF s = a->second->label ? p1 + 7 * u : p1, e = b->second->label ? p2 - 7 * u : p2;
        p.setPen(QPen(colour(theme_.text), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        p.drawLine(s, e);
        p.setPen(QPen(colour(theme_.text), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        if (line.order == ChemComponent::BondOrder::double_) p.drawLine(s + 2.4 * n, e + 2.4 * n);
        if (line.order == ChemComponent::BondOrder::triple) {
            p.drawLine(s + 2.8 * n, e + 2.8 * n);
            p.drawLine(s - 2.8 * n, e - 2.8 * n);
        }
    }
    p.setFont(widgets::font(11, QFont::Medium));
    for (const auto& atom : layout_.atoms) {
        if (!atom.label) continue;
        const auto element = ColourScheme::elementColour(atom.elementZ);
        p.setPen(colour(element ? *element : theme_.text));
        const QPointF m = viewPoint(at, atom, area.topLeft());
        p.drawText(QRectF(m.x() - 30, m.y() - 10, 60, 20), Qt::AlignCenter, qtext(*atom.label));
    }
}

// Undoes the placement used for painting, so the 0.04 reach is measured in the depiction's own
// units and covers more of the screen as the drawing grows.
std::optional<std::string> LigandCard::pickAt(QPointF at) const {
    const QRectF area = drawingRect();
    if (area.width() <= 0 || area.height() <= 0) return std::nullopt;
    const auto placement = layout_.placement(area.width(), area.height(), inset(!halos_.empty(), maxHeight_));
    const auto unit = placement.unit(at.x() - area.left(), at.y() - area.top());
    const auto hit = LigandDepiction::hit(unit.x, unit.y, layout_, 0.04);
    if (!hit || hit->atom < 0 || hit->atom >= int(component_.atoms.size())) return std::nullopt;
    return component_.atoms[std::size_t(hit->atom)].id;
}

// The reach of 11 equals the outer ring's radius. Where rings overlap, the earlier entry in halos_
// wins. The pointer refers into halos_ and is not owned by the caller.
const LigandContacts::Halo* LigandCard::haloAt(QPointF at) const {
    const QRectF area = drawingRect();
    if (area.isEmpty() || halos_.empty()) return nullptr;
    const auto placement = layout_.placement(area.width(), area.height(), inset(true, maxHeight_));
    for (const auto& halo : halos_)
        for (const auto& atom : layout_.atoms)
            if (atom.atom >= 0 && atom.atom < int(component_.atoms.size()) &&
                component_.atoms[std::size_t(atom.atom)].id == halo.atomName) {
                const QPointF m = viewPoint(placement, atom, area.topLeft());
                if (std::hypot(at.x() - m.x(), at.y() - m.y()) <= 11) return &halo;
            }
    return nullptr;
}

// The observer is told before onPick runs. Its first argument is false for a halo and true for the
// drawing, the second says whether an atom was found; a miss inside the drawing is reported too,
// but onPick is not called.
void LigandCard::mouseReleaseEvent(QMouseEvent* event) {
    // A halo's target takes the press before the drawing does.
    if (const LigandContacts::Halo* halo = haloAt(event->position())) {
        if (auto* observer = SessionObserver::current()) observer->ligandCardReleased(false, true);
        if (onPick) onPick(halo->atomName);
        return;
    }
    if (!drawingRect().contains(event->position())) return;
    const auto name = pickAt(event->position());
    if (auto* observer = SessionObserver::current()) observer->ligandCardReleased(true, name.has_value());
    if (name && onPick) onPick(*name);
}

bool LigandCard::event(QEvent* event) {
    // Without halos the event goes to QWidget, which shows an ordinary tooltip if one is set. With
    // them it is consumed here, and a spot off the halos hides the tip.
    if (event->type() == QEvent::ToolTip && !halos_.empty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const LigandContacts::Halo* halo = haloAt(help->pos()))
            // Plain text: the tooltip carries names from the file.
            QToolTip::showText(help->globalPos(), margin::plainTip(halo->tooltip()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace quib
