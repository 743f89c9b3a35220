#include "QUIBApp/Widgets/QtScheduler.hpp"

#include <QTimer>
#include <cmath>

namespace quib {

std::shared_ptr<ScheduledWork> QtScheduler::after(double seconds, std::function<void()> work) {
    auto handle = std::make_shared<ScheduledWork>();
    const int milliseconds = seconds > 0 ? int(std::ceil(seconds * 1000.0)) : 0;
    if (milliseconds == 0) {
        ready_.push_back({handle, std::move(work)});
        QTimer::singleShot(0, &context_, [this] { runReady(); });
        return handle;
    }
    QTimer::singleShot(milliseconds, &context_, [handle, work = std::move(work)] {
        if (!handle->isCancelled()) work();
    });
    return handle;
}

void QtScheduler::runReady() {
    while (!ready_.empty()) {
        Ready next = std::move(ready_.front());
        ready_.pop_front();
        if (!next.handle->isCancelled()) next.work();
    }
}

} // namespace quib
