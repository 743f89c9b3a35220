#include "QUIBApp/Widgets/QtScheduler.hpp"

#include <QTimer>
#include <cmath>

namespace quib {

std::shared_ptr<ScheduledWork> QtScheduler::after(double seconds, std::function<void()> work) {
    auto handle = std::make_shared<ScheduledWork>();
    const int milliseconds = seconds > 0 ? int(std::ceil(seconds * 1000.0)) : 0;
    QTimer::singleShot(milliseconds, &context_, [handle, work = std::move(work)] {
        if (!handle->isCancelled()) work();
    });
    return handle;
}

} // namespace quib
