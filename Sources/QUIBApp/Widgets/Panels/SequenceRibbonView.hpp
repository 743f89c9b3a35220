#pragma once

// The sequence ribbon panel: one track row per available track and the whole-chain strip, with pointer input.

#include <QImage>
#include <QStaticText>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "QUIBStyle/Panels/RibbonDrawing.hpp"

namespace quib {

// Paints the ribbon's rows on its glass panel and, when only part of the
// chain shows, the overview strip under them; turns the pointer into `RibbonGesture`s and
// overview scrubs. Keeps only the drag in progress and its measured widths.
class SequenceRibbonView : public QWidget {
public:
    static constexpr int padX = 16, padY = 12, rowSpacing = 4, labelWidth = 80, labelGap = 8, headerHeight = 24;
    static constexpr double panelRadius = 16;

    explicit SequenceRibbonView(const Theme& theme, QWidget* parent = nullptr);

    // The pointer reported to the owner, and the overview's chosen fraction.
    std::function<void(const RibbonGesture&)> onGesture;
    std::function<void(double)> onScrub;
    // The block's width whenever it changes, for fitting the window.
    std::function<void(double)> onWidth;

    // Everything drawn: the ribbon, what is selected, found and shown.
    void setRibbon(std::optional<AnnotationRibbon> ribbon);
    void setTheme(const Theme& theme);
    void setColouring(SequenceColouring colouring, std::vector<std::uint8_t> figureColours,
                      std::vector<Colour> figurePalette);
    void setMarks(std::set<std::int64_t> selected, std::set<std::int64_t> outlined);
    void setWindow(std::optional<SequenceWindow> window);
    // A line the owner supplies, laid out across the top above the rows;
    // the view takes it as a child. Hidden, it takes no room.
    void setHeader(QWidget* header);
    QWidget* header() const { return header_; }

    const std::optional<AnnotationRibbon>& ribbon() const { return ribbon_; }
    const std::vector<RibbonTrack>& tracks() const { return tracks_; }
    bool showsOverview() const;
    // In widget coordinates.
    QRect rowRect(std::size_t track) const;
    QRect overviewRect() const;
    const std::optional<RibbonSpan>& hovered() const { return hovered_; }
    int preferredHeight() const;
    // Tells the session's watcher where the first track row lies in the
    // window and what it shows; the view tells it as it changes, the owner
    // when the view's place in the window moves.
    void tellRowPlaced() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<std::size_t> rowAt(QPointF at) const;
    std::optional<std::int64_t> columnAt(double x) const;
    SequenceWindow::ClosedRange shown() const;
    void report(const RibbonGesture& gesture);
    int rowsTop() const;
    void dragTo(QPointF at);
    void paintRow(class QPainter& painter, std::size_t row) const;
    void paintOverview(class QPainter& painter) const;
    // The overview's picture but for the window's outline: it moves with the
    // window while the rest stays until the ribbon, the selection, the
    // theme or the size changes.
    void paintOverviewGround(class QPainter& painter, const QRect& strip) const;
    // A letter laid out once per text and weight; drawn many times a frame.
    const QStaticText& letter(const std::string& text, bool semibold) const;

    const Theme* theme_;
    QWidget* header_ = nullptr;
    TrackRowInput input_;
    std::optional<AnnotationRibbon> ribbon_;
    std::vector<RibbonTrack> tracks_;
    std::vector<std::uint8_t> figureColours_;
    std::optional<RibbonSpan> hovered_;
    std::optional<std::int64_t> dragStart_;
    std::optional<std::size_t> pressedRow_;
    bool scrubbing_ = false;
    bool hoveringRow_ = false;
    mutable QImage overviewGround_;
    mutable bool overviewStale_ = true;
    mutable std::array<std::unordered_map<std::string, QStaticText>, 2> letters_;
};

} // namespace quib
