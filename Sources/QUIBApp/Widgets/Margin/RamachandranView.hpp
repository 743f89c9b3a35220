#pragma once

// The Ramachandran plot as the margin embeds it: axes, points, caption and the residue lists; and the tab that sizes it.

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBApp/Canvas/ViewportOverlays.hpp"
#include "QUIBApp/Widgets/Margin/MarginKit.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

namespace quib {

// The plot's frame, zero cross and points in `plot`, ψ growing upward:
// the margin's tab and the canvas's panel draw the one plot.
void paintRamachandranPlot(QPainter& p, const QRectF& plot, const Theme& theme,
                           const std::vector<RamachandranPlot::Placed>& placed, const std::set<std::int64_t>& selected);

// The φ/ψ scatter with its axis labels and zero cross, the caption with its
// counts, and, given spare height and the structure that names them, the
// outliers and the allowed but not favoured residues, as many as fit. A
// click on a point or on a row hands "select residue <n> of chain <c>" to
// `onStatement`; a click on no point, or on a residue with no author
// number, does nothing. The structure must outlive the view.
class RamachandranOverlay : public QWidget {
public:
    struct Inputs {
        const Structure* structure = nullptr;
        std::vector<RamachandranPlot::Placed> placed;
        std::set<std::int64_t> selected;
        std::int64_t models = 1;
        std::optional<double> sideOverride;
        double spare = 0;
        const Structure* outlierStructure = nullptr;
    };
    RamachandranOverlay(const Theme& theme, Inputs inputs, std::function<void(const std::string&)> onStatement,
                        QWidget* parent = nullptr);

    // Told the caption's height when it is first laid out and whenever it changes.
    std::function<void(double)> onCaptionHeight;
    // A new side and spare height from the host; the lists follow.
    void setFit(std::optional<double> sideOverride, double spare);

    // The plot's square, in the view's coordinates.
    QRectF plotRect() const;
    // A release at a point of the view: the statement of the point under it, if any.
    void clickAt(QPointF at);
    const std::optional<RamachandranPanel::List>& list() const { return list_; }
    // The rows of the lists, outliers first, each a button.
    const std::vector<QAbstractButton*>& rows() const { return rows_; }
    QLabel* caption() const { return caption_; }
    double measuredRow() const { return measuredRow_; }
    // The height the view takes at its width: plot, caption and lists.
    int neededHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Plot;
    void rebuildList();
    void place();
    void report(const RamachandranPlot::Placed& point, const Structure& in);

    const Theme& theme_;
    Inputs in_;
    std::function<void(const std::string&)> onStatement_;
    double measuredRow_ = RamachandranPanel::unmeasuredRow;
    std::optional<double> reportedCaption_;
    std::optional<RamachandranPanel::List> list_;
    Plot* plot_ = nullptr;
    QLabel* caption_ = nullptr;
    QWidget* lists_ = nullptr;
    std::vector<QAbstractButton*> rows_;
};

// The margin's Ramachandran tab: the plot as wide as the tab allows, room
// left for the caption below it, the rest for the lists. A click on a point
// opens its residue; any other statement runs as it is.
class RamaTab : public QWidget {
public:
    // `captionHeight` is the margin's: the last height measured, kept across tabs.
    RamaTab(const Theme& theme, const Structure& structure, std::vector<RamachandranPlot::Placed> points,
            std::set<std::int64_t> selected, std::int64_t models, double& captionHeight, MarginCallbacks calls,
            QWidget* parent = nullptr);
    RamachandranOverlay* overlay() const { return overlay_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    double& captionHeight_;
    MarginCallbacks calls_;
    RamachandranOverlay* overlay_;
    std::int64_t listed_ = 0;
};

} // namespace quib
