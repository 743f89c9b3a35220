/*
 * Keeps a level that other code can read and watch: began() sets it to full, ended() starts a fade
 * made of separately scheduled steps, and activity() works the level out from the clock whenever
 * it is asked. Changes to the watched fields go through write(), which is where observers hear of
 * them. The steps hold no level of their own; they bump the pulse so that observers look again.
 */
#include "QUIBApp/Session/ModelMeter.hpp"

namespace quib {

ModelMeter& ModelMeter::shared() {
    static std::shared_ptr<ModelMeter> instance = make(MainActor::sharedClock(), MainActor::sharedScheduler());
    return *instance;
}

std::shared_ptr<ModelMeter> ModelMeter::make(std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler) {
    return std::shared_ptr<ModelMeter>(new ModelMeter(std::move(clock), std::move(scheduler)));
}

template <class T>
void ModelMeter::write(T& field, T value, Property property) {
    if (field == value) return;
    field = std::move(value);
    for (const Observer& observer : observers_) observer(property);
}

void ModelMeter::setDecay(std::shared_ptr<ScheduledWork> task) { write(decay_, std::move(task), Property::decay); }

void ModelMeter::began() {
    // A fade still running has to stop first, or its steps would keep bumping the pulse during the
    // new call.
    if (decay_) {
        decay_->cancel();
        setDecay(nullptr);
    }
    write(callStarted_, std::optional<double>(clock_->wallSeconds()), Property::callStarted);
    write(calls_, calls_ + 1, Property::calls);
}

void ModelMeter::ended() {
    const double now = clock_->wallSeconds();
    if (callStarted_) write(lastDuration_, now - *callStarted_, Property::lastDuration);
    write(callStarted_, std::optional<double>(), Property::callStarted);
    write(lastFinished_, std::optional<double>(now), Property::lastFinished);
    if (decay_) decay_->cancel();
    // The handle is made before the first step is posted, so the step can
    // tell whether it is still the current fade.
    auto handle = std::make_shared<std::shared_ptr<ScheduledWork>>();
    std::weak_ptr<ModelMeter> weak = weak_from_this();
    auto first = scheduler_->after(stepSeconds, [weak, handle] {
        if (auto meter = weak.lock()) meter->step(1, *handle);
    });
    *handle = first;
    setDecay(first);
}

void ModelMeter::step(int number, std::shared_ptr<ScheduledWork> self) {
    if (!self || self->isCancelled()) return;
    write(pulse_, pulse_ + 1, Property::pulse);
    // Sixteen steps of 0.1 s come to 1.6 s, just past the 1.5 s fade, so the count ends the chain
    // even if the clock still reports some activity.
    if (activity() == 0 || number == maximumSteps) return;
    std::weak_ptr<ModelMeter> weak = weak_from_this();
    // Each later step is its own scheduled work; cancelling the fade's handle
    // stops them all, since every step checks it first.
    scheduler_->after(stepSeconds, [weak, number, self] {
        if (auto meter = weak.lock()) meter->step(number + 1, self);
    });
}

double ModelMeter::activity() const {
    if (callStarted_) return 1;
    if (!lastFinished_) return 0;
    const double s = clock_->wallSeconds() - *lastFinished_;
    if (s >= fadeSeconds) return 0;
    // 0.6 s after the end this gives 1 - 0.6 / 1.5 = 0.6.
    return 1 - s / fadeSeconds;
}

} // namespace quib
