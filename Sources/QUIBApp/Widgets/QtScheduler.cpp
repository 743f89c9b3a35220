/*
 * Feeds work to the GUI thread through two queues: post fills posted_ under a lock, after fills
 * ready_ without one, and runReady moves the first behind the second and runs both dry. Delayed
 * work skips the queues and waits in its own timer.
 */
#include "QUIBApp/Widgets/QtScheduler.hpp"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace quib {

std::shared_ptr<ScheduledWork> QtScheduler::after(double seconds, std::function<void()> work) {
    auto handle = std::make_shared<ScheduledWork>();
    // Rounded up, so 0.0004 s becomes a 1 ms timer, while zero or negative delays join the ready
    // queue.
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

void QtScheduler::post(std::function<void()> work) {
    {
        std::lock_guard guard(postedLock_);
        posted_.push_back(std::move(work));
    }
    postedArrived_.notify_all();
    // Queued onto the thread that owns the context: the GUI thread.
    QMetaObject::invokeMethod(
        &context_, [this] { runReady(); }, Qt::QueuedConnection);
}

bool QtScheduler::waitForPosted(double seconds) {
    std::unique_lock guard(postedLock_);
    return postedArrived_.wait_for(guard, std::chrono::duration<double>(std::max(0.0, seconds)),
                                   [this] { return !posted_.empty(); });
}

void QtScheduler::runReady() {
    for (;;) {
        {
            // Collected again each round, so work posted meanwhile runs in this call; the lock is
            // released before work runs, so work may itself post.
            std::lock_guard guard(postedLock_);
            for (auto& work : posted_) ready_.push_back({std::make_shared<ScheduledWork>(), std::move(work)});
            posted_.clear();
        }
        if (ready_.empty()) return;
        // Taken off before it runs, so a nested runReady cannot run it twice.
        Ready next = std::move(ready_.front());
        ready_.pop_front();
        if (!next.handle->isCancelled()) next.work();
    }
}

} // namespace quib
