/*
 * Supplies the time sources, a queue of delayed work, and the process-wide record of which clock,
 * scheduler and thread count as the main actor's. Work posted from other threads lands in a locked
 * inbox; advance moves it into the unlocked queue and runs what is due, so after, advance and
 * waiting belong to the loop's owner. The MainActor functions share one mutex-guarded record.
 */
#include "QUIBApp/Base/MainActor.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

namespace quib {

double SystemClock::wallSeconds() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::mediaSeconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<ScheduledWork> QueuedScheduler::after(double seconds, std::function<void()> work) {
    auto handle = std::make_shared<ScheduledWork>();
    // A negative delay counts as zero, and the running number keeps work with equal due times in
    // posting order.
    queue_.push_back({clock_->wallSeconds() + std::max(0.0, seconds), posted_++, handle, std::move(work)});
    return handle;
}

void QueuedScheduler::post(std::function<void()> work) {
    {
        std::lock_guard guard(inboxLock_);
        inbox_.push_back(std::move(work));
    }
    inboxFilled_.notify_all();
}

bool QueuedScheduler::waitForPosted(double seconds) {
    std::unique_lock guard(inboxLock_);
    // The predicate covers spurious wake-ups and work that arrived before the wait began; nothing
    // is taken out here.
    return inboxFilled_.wait_for(guard, std::chrono::duration<double>(std::max(0.0, seconds)),
                                 [this] { return !inbox_.empty(); });
}

void QueuedScheduler::takePosted() {
    std::vector<std::function<void()>> arrived;
    {
        std::lock_guard guard(inboxLock_);
        arrived.swap(inbox_);
    }
    // Due times and order numbers are given here, not in post; the fresh handle reaches no caller,
    // so posted work cannot be cancelled.
    for (auto& work : arrived)
        queue_.push_back({clock_->wallSeconds(), posted_++, std::make_shared<ScheduledWork>(), std::move(work)});
}

void QueuedScheduler::advance(double seconds) {
    const double end = clock_->wallSeconds() + seconds;
    for (;;) {
        // Repeated on each pass, so what the last piece of work posted still runs in this call.
        takePosted();
        auto next = std::min_element(queue_.begin(), queue_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // From 1000, advance(5) with work due at 1002 and 1006 runs the first at 1002, leaves the
        // second and ends at 1005.
        if (next == queue_.end() || next->due > end) break;
        // Moved out and erased first, because the work may call after and reallocate queue_, which
        // would invalidate next.
        Entry entry = std::move(*next);
        queue_.erase(next);
        if (entry.due > clock_->wallSeconds()) clock_->advance(entry.due - clock_->wallSeconds());
        // Work may post more work; the queue is not held across the call.
        if (!entry.handle->isCancelled()) entry.work();
    }
    if (end > clock_->wallSeconds()) clock_->advance(end - clock_->wallSeconds());
}

std::size_t QueuedScheduler::waiting() const {
    std::size_t posted = 0;
    {
        std::lock_guard guard(inboxLock_);
        posted = inbox_.size();
    }
    return posted + static_cast<std::size_t>(std::count_if(queue_.begin(), queue_.end(),
                                                           [](const Entry& e) { return !e.handle->isCancelled(); }));
}

namespace {

struct Installed {
    std::mutex lock;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Scheduler> scheduler;
    std::optional<std::thread::id> thread;
};

// Never destroyed: worker threads post through it until the process ends.
Installed& installed() {
    static Installed* value = new Installed;
    return *value;
}

// The caller must hold i.lock. The fallback scheduler runs on its own ManualClock, not on the
// SystemClock set beside it.
void ensureDefaults(Installed& i) {
    if (!i.clock) {
        // Without an installed loop, delayed work waits in a queue that
        // nobody drains: the widget code installs its own at start.
        auto manual = std::make_shared<ManualClock>();
        i.clock = std::make_shared<SystemClock>();
        i.scheduler = std::make_shared<QueuedScheduler>(manual);
    }
    if (!i.thread) i.thread = std::this_thread::get_id();
}

} // namespace

std::shared_ptr<Clock> MainActor::sharedClock() {
    Installed& i = installed();
    std::lock_guard guard(i.lock);
    ensureDefaults(i);
    return i.clock;
}

std::shared_ptr<Scheduler> MainActor::sharedScheduler() {
    Installed& i = installed();
    std::lock_guard guard(i.lock);
    ensureDefaults(i);
    return i.scheduler;
}

Clock& MainActor::clock() { return *sharedClock(); }
Scheduler& MainActor::scheduler() { return *sharedScheduler(); }

void MainActor::use(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler) {
    Installed& i = installed();
    std::lock_guard guard(i.lock);
    i.clock = std::move(clock);
    i.scheduler = std::move(scheduler);
    if (!i.thread) i.thread = std::this_thread::get_id();
}

void MainActor::adopt(std::thread::id thread) {
    Installed& i = installed();
    std::lock_guard guard(i.lock);
    i.thread = thread;
}

bool MainActor::isCurrent() {
    Installed& i = installed();
    std::lock_guard guard(i.lock);
    // With no thread recorded yet, this makes the caller the main actor, so the first to ask gets
    // true.
    ensureDefaults(i);
    return *i.thread == std::this_thread::get_id();
}

} // namespace quib
