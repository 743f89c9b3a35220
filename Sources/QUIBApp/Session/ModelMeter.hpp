#pragma once

// The app-wide meter of calls to the on-device language model, full while one runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"

namespace quib {

// The app-wide record of calls to the on-device language model: a level
// that is full while a call runs and fades out over 1.5 s after it ends.
// Main actor only; the fade steps every 100 ms through the scheduler and
// holds the meter weakly.
class ModelMeter : public std::enable_shared_from_this<ModelMeter> {
public:
    enum class Property : std::uint8_t { callStarted, lastFinished, lastDuration, calls, pulse, decay };
    using Observer = std::function<void(Property)>;

    static constexpr double fadeSeconds = 1.5;
    static constexpr double stepSeconds = 0.1;
    static constexpr int maximumSteps = 16;

    static ModelMeter& shared();
    static std::shared_ptr<ModelMeter> make(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler);

    void began();
    void ended();
    // 1 while a call runs; then falling linearly to 0 over 1.5 s.
    double activity() const;

    std::optional<double> callStarted() const noexcept { return callStarted_; }
    std::optional<double> lastFinished() const noexcept { return lastFinished_; }
    double lastDuration() const noexcept { return lastDuration_; }
    std::int64_t calls() const noexcept { return calls_; }
    std::int64_t pulse() const noexcept { return pulse_; }

    // Told of a property only when its value changed; calls and pulse always change.
    void observe(Observer observer) { observers_.push_back(std::move(observer)); }

private:
    ModelMeter(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler)
        : clock_(std::move(clock)), scheduler_(std::move(scheduler)) {}
    template <class T>
    void write(T& field, T value, Property property);
    void step(int number, std::shared_ptr<ScheduledWork> self);
    void setDecay(std::shared_ptr<ScheduledWork> task);

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Scheduler> scheduler_;
    std::optional<double> callStarted_;
    std::optional<double> lastFinished_;
    double lastDuration_ = 0;
    std::int64_t calls_ = 0;
    std::int64_t pulse_ = 0;
    std::shared_ptr<ScheduledWork> decay_;
    std::vector<Observer> observers_;
};

} // namespace quib
