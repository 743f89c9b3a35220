/*
 * Defines the process-wide observer slot, null until an observer is installed.
 */
#include "QUIBApp/Base/SessionEvents.hpp"

namespace quib {

std::atomic<SessionObserver*> SessionObserver::current_{nullptr};

} // namespace quib
