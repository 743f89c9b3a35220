#pragma once

// The about card over the viewport: the application's name, version, links and chemistry credit.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// The card over the viewport that names the application, its version, its
// links and the chemistry library it uses. Done and Escape both close it.
class AboutCard : public QWidget {
public:
    AboutCard(const Theme& theme, std::function<void()> onClose, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    QPushButton* doneButton() const { return done_; }
    const std::vector<QLabel*>& linkLabels() const { return links_; }
    QLabel* creditLabel() const { return credit_; }
    static QString credit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const Theme& theme_;
    std::function<void()> onClose_;
    QLabel* version_ = nullptr;
    QPushButton* done_ = nullptr;
    std::vector<QLabel*> links_;
    QLabel* credit_ = nullptr;
};

} // namespace quib
