#pragma once

#include <QObject>

#include "QUIBApp/Core/MainActor.hpp"

namespace quib {

// The main actor's scheduler once the widget code runs: work goes onto the
// Qt event loop of the GUI thread.
class QtScheduler final : public Scheduler {
public:
    std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> work) override;

private:
    QObject context_;
};

} // namespace quib
