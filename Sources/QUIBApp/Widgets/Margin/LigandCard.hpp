#pragma once

// The ligand card: a 2-D drawing of a chemical component with contact halos, and its computed numbers.

#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "QUIBData/Analysis/LigandClick.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Chemistry/LigandDepiction.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// The component's own layout drawn with halos round the atoms in contact,
// over the numbers block. A release on the drawing reports the nearest
// atom's name; the card selects nothing itself.
class LigandCard : public QWidget {
public:
    LigandCard(const Theme& theme, const ChemComponent& component, std::vector<LigandContacts::Halo> halos,
               double maxHeight, QWidget* parent = nullptr);

    std::function<void(const std::string& atomName)> onPick;

    // 16 points with no halos, else 42 with room for their labels, else 20.
    static double inset(bool hasHalos, double maxHeight);
    static double drawingHeight(double widthSeen, double contentAspect, double maxHeight);
    // "MW 180.2  cLogP 1.23  TPSA 63.6", and the caveats line.
    static std::string numbers(const ChemComponent& component);
    static std::string caption(const ChemComponent& component);
    // The atom a release at a point of the drawing picks; none beyond 0.04 layout units.
    std::optional<std::string> pickAt(QPointF at) const;
    QRectF drawingRect() const;
    // The halo whose 22-point target holds the point.
    const LigandContacts::Halo* haloAt(QPointF at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    // Tells the session's watcher where each atom is drawn, in window points, when the
    // drawing is first shown and whenever its frame in the window changes.
    void publishPoints();
    std::optional<QRectF> published_;
    const Theme& theme_;
    ChemComponent component_;
    std::vector<LigandContacts::Halo> halos_;
    double maxHeight_;
    LigandDepiction::Layout layout_;
    double widthSeen_ = 0;
    QLabel* refusal_ = nullptr;
    QLabel* numbers_ = nullptr;
    QLabel* caption_ = nullptr;
};

} // namespace quib
