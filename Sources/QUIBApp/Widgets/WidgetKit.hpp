#pragma once

// Small Qt helpers for the widgets: fonts sized in points, colours and UTF-8 text.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBStyle/Colour/Colour.hpp"

namespace quib::widgets {

// Sizes are points; a point is one device-independent pixel, so text is
// set in pixels and lays out the same at every screen density.
QFont font(double points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
QColor colour(const Colour& colour, double opacity = 1.0);
// Sets the widget's text colour, for labels, buttons and fields alike.
void ink(QWidget* widget, const Colour& c);
// A label in the interface font and that colour; its text is always shown as plain text.
QLabel* plainLabel(const QString& text, double points, QFont::Weight weight, const Colour& ink, QWidget* parent,
                   bool monospaced = false);
// Nested layouts do not pass a wrapped widget's height for its width up:
// once it knows its width it asks for that height as its minimum, so it is
// never squeezed. Nothing changes for a widget without a height for width.
void holdHeightForWidth(QWidget* widget);
// The text broken into lines no wider than `width`, at words where it can
// and anywhere in a word longer than a line, joined by line breaks.
QString wrapped(const QString& text, const QFont& font, int width);
// The modal save panel: `message` as its title, `proposed` as the file name,
// only files ending in `extension` listed. None when the user cancels.
std::optional<std::filesystem::path> chooseSaveFile(QWidget* parent, const std::string& message,
                                                    const std::string& proposed, const std::string& extension);
inline QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

} // namespace quib::widgets
