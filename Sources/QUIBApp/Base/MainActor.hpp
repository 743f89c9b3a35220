#pragma once

// The main actor and its time: the clocks, and the schedulers that hand work back later.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quib {

// Time as the app-wide objects read it: a wall-clock reading for stamps shown
// to the user, and a monotonic one for frame timing. Both in seconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double wallSeconds() const = 0;
    virtual double mediaSeconds() const = 0;
};

class SystemClock final : public Clock {
public:
    double wallSeconds() const override;
    double mediaSeconds() const override;
};

// A clock that moves only when told, for tests and replays.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1000.0) : now_(start) {}
    double wallSeconds() const override { return now_; }
    double mediaSeconds() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_;
};

// Work handed back to the main actor after a delay. Cancelling is final and
// safe at any time, from the main actor.
class ScheduledWork {
public:
    void cancel() noexcept { cancelled_ = true; }
    bool isCancelled() const noexcept { return cancelled_; }

private:
    bool cancelled_ = false;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs the work on the main actor no sooner than the delay, unless cancelled first.
    virtual std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> work) = 0;
    // Runs now, in posting order, the work posted with no delay, and what it
    // posts in turn: for a caller that must see it land before going on, as
    // an unattended script run must see a load finish before its next line.
    virtual void runReady() = 0;
    // From any thread: hands the work to the main actor, which runs it as
    // soon as it is free, in posting order, as work with no delay. The only
    // call of a scheduler that other threads may make.
    virtual void post(std::function<void()> work) = 0;
    // Blocks the owner of the loop until work posted from another thread is
    // waiting or the seconds have passed; true when some is. The work itself
    // runs at the next runReady.
    virtual bool waitForPosted(double seconds) = 0;
};

// A queue drained by whoever owns the main actor's loop: due work runs in
// order of its time, then of its posting. Driven by a ManualClock it makes
// every delay of the app-wide objects reproducible.
class QueuedScheduler final : public Scheduler {
public:
    explicit QueuedScheduler(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}

    std::shared_ptr<ScheduledWork> after(double seconds, std::function<void()> work) override;
    // Moves the clock forward, running each piece of work at its own time.
    void advance(double seconds);
    void runReady() override { advance(0); }
    void post(std::function<void()> work) override;
    bool waitForPosted(double seconds) override;
    // Work waiting and not cancelled, posted work included.
    std::size_t waiting() const;

private:
    struct Entry {
        double due;
        std::uint64_t order;
        std::shared_ptr<ScheduledWork> handle;
        std::function<void()> work;
    };
    // Moves work posted from other threads into the queue, due now.
    void takePosted();

    std::shared_ptr<ManualClock> clock_;
    std::vector<Entry> queue_;
    std::uint64_t posted_ = 0;
    // The only state other threads touch.
    mutable std::mutex inboxLock_;
    std::condition_variable inboxFilled_;
    std::vector<std::function<void()>> inbox_;
};

// The caller's thread is the main actor below the widget code: the first
// thread to reach it, unless one is named.
struct MainActor {
    MainActor() = delete;

    static Clock& clock();
    static Scheduler& scheduler();
    static std::shared_ptr<Clock> sharedClock();
    static std::shared_ptr<Scheduler> sharedScheduler();
    // Installed once at start (by the application, or a test), before the
    // app-wide objects are first used.
    static void use(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler);
    static void adopt(std::thread::id thread);
    static bool isCurrent();
};

} // namespace quib
