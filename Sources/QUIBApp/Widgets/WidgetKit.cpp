/*
 * Shared helpers that style widgets, fit text to a width and ask for a save path. A plain label
 * takes its font from the font helper and its colour from the ink helper, which goes through the
 * palette. None of them keeps state between calls.
 */
#include "QUIBApp/Widgets/WidgetKit.hpp"

#include <QFileDialog>
#include <QFontMetricsF>
#include <QPalette>
#include <QTextLayout>
#include <QTextOption>

namespace quib::widgets {

// Nimbus Sans, the pinned metric twin, so chrome text has the same widths
// on every machine; Nimbus Mono PS for the monospaced texts.
QFont font(double points, QFont::Weight weight, bool monospaced) {
    QFont f(monospaced ? QStringLiteral("Nimbus Mono PS") : QStringLiteral("Nimbus Sans"));
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 12.4 gives 12 and 12.5 gives
    // 13.
    f.setPixelSize(int(points + 0.5));
    f.setWeight(weight);
    return f;
}

QColor colour(const Colour& c, double opacity) { return QColor::fromRgbF(c.r, c.g, c.b, float(opacity)); }

void ink(QWidget* widget, const Colour& c) {
    QPalette palette = widget->palette();
    // Labels, buttons and fields draw their text from different palette roles, so all three are
    // set; the rest of the widget's palette is kept.
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, colour(c));
    widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, double points, QFont::Weight weight, const Colour& ink, QWidget* parent,
                   bool monospaced) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(points, weight, monospaced));
    // The parameter hides the function of the same name here, hence the qualified call.
    widgets::ink(label, ink);
    return label;
}

void holdHeightForWidth(QWidget* widget) {
    const int needed = widget->heightForWidth(widget->width());
    // A widget without a height for width answers -1 and is left alone. The minimum also falls
    // again: a label widened from three lines to two asks for the smaller height.
    if (needed > 0 && needed != widget->minimumHeight()) widget->setMinimumHeight(needed);
}

QString wrapped(const QString& text, const QFont& font, int width) {
    if (QFontMetricsF(font).horizontalAdvance(text) <= width) return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of zero or less is laid out as 1, so each line still takes some text and the
        // loop ends.
        line.setLineWidth(std::max(1, width));
        // Trimming drops the space left at a break, so "ab cd" broken between its words gives "ab"
        // and "cd".
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

std::optional<std::filesystem::path> chooseSaveFile(QWidget* parent, const std::string& message,
                                                    const std::string& proposed, const std::string& extension) {
    // The extension comes without its dot: "png" makes the filter "png (*.png)".
    const QString filter = qtext(extension) + QStringLiteral(" (*.") + qtext(extension) + QStringLiteral(")");
    const QString chosen = QFileDialog::getSaveFileName(parent, qtext(message), qtext(proposed), filter);
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(utf8(chosen));
}

} // namespace quib::widgets
