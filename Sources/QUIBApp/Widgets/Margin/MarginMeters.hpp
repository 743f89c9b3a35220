#pragma once

// The margin's two gauges: the on-device model meter and the GPU meter, each a title, a reading and twelve cells.

#include <QWidget>
#include <optional>
#include <string>

#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

class FrameCounter;
class ModelMeter;

// One gauge in an entry well: title and reading over a bar of twelve cells.
class MeterView : public QWidget {
public:
    enum class Unlit : std::uint8_t { ownColour, border };
    MeterView(const Theme& theme, std::string title, QWidget* parent = nullptr);

    void show(std::string reading, double level, Unlit unlit);
    const std::string& reading() const { return reading_; }
    double level() const { return level_; }
    QSize sizeHint() const override;

    // What the model meter shows now; none hides it.
    static std::optional<MarginMeters::Model> modelFace(const ModelMeter& meter, bool available);
    static MarginMeters::Gpu gpuFace(const FrameCounter& counter);

    // As the model meter: reads the meter now and again whenever one of its
    // values changes, so a call that begins lights the bar without waiting
    // for the margin's next rebuild. The meter must outlive this view.
    void followModel(ModelMeter& meter, bool available);
    // As the GPU meter: reads the frame counter now.
    void readGpu(const FrameCounter& counter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readModel();

    const Theme& theme_;
    ModelMeter* followed_ = nullptr;
    bool available_ = false;
    std::string title_;
    std::string reading_;
    double level_ = 0;
    Unlit unlit_ = Unlit::ownColour;
};

} // namespace quib
