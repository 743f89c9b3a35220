#pragma once

// The margin's two-part light and dark switch, which writes the bus's appearance preference.

#include <QPushButton>
#include <QWidget>

#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// A sun half and a moon half on a capsule. It shows the appearance of the
// theme it is given, never the value it last wrote: a click only writes the
// bus's preference and the window hands a new theme down.
class AppearanceSwitch : public QWidget {
public:
    AppearanceSwitch(const Theme& theme, FileRequests& requests, QWidget* parent = nullptr);

    void setTheme(const Theme& theme);
    QPushButton* sunHalf() const { return sun_; }
    QPushButton* moonHalf() const { return moon_; }
    // The half drawn as current.
    QPushButton* currentHalf() const;
    static QString tooltip(Theme::Appearance appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Theme* theme_;
    QPushButton* sun_ = nullptr;
    QPushButton* moon_ = nullptr;
};

} // namespace quib
