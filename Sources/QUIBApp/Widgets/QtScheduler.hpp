#pragma once

// The main actor's scheduler on the Qt event loop of the GUI thread.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "QUIBApp/Base/MainActor.hpp"

namespace quib {

// The main actor's scheduler once the widget code runs: work goes onto the
// Qt event loop of the GUI thread.
class QtScheduler final : public Scheduler {
public:
    std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> work) override;
    void runReady() override;
    // Safe from any thread: the work waits under a lock and the GUI thread's loop is woken for it.
    void post(std::function<void()> work) override;
    bool waitForPosted(double seconds) override;

private:
    struct Ready {
        std::shared_ptr<ScheduledWork> handle;
        std::function<void()> work;
    };
    // Work with no delay waits here as well as on the event loop, so that
    // runReady can take it in order without running anything else the loop holds.
    std::deque<Ready> ready_;
    std::mutex postedLock_;
    std::condition_variable postedArrived_;
    std::deque<std::function<void()>> posted_;
    QObject context_;
};

} // namespace quib
