/*
 * Builds the request bus, feeds it network reports and passes each field change on to its
 * observers. A field's set calls announce, which runs the observers synchronously in the order
 * they subscribed. Network reports may start on another thread, so they are queued on the main
 * actor's scheduler before they touch a field. The launch helpers read flags from the same kind of
 * argument list that sets the two page fields at construction.
 */
#include "QUIBApp/Session/FileRequests.hpp"

#include <charconv>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"

namespace quib {

FileRequests::FileRequests(const std::vector<std::string>& arguments)
    : showingHelp(this, Field::showingHelp, LaunchArguments::contains(arguments, "--helppage")),
      showingAbout(this, Field::showingAbout, LaunchArguments::contains(arguments, "--about")) {}

std::shared_ptr<FileRequests> FileRequests::make(const std::vector<std::string>& arguments,
                                                 std::unique_ptr<PathMonitor> monitor) {
    // The shared pointer must own the bus before the monitor starts, because startMonitor takes
    // weak_from_this, which is still empty inside the constructor.
    std::shared_ptr<FileRequests> bus(new FileRequests(arguments));
    bus->startMonitor(monitor ? std::move(monitor) : std::make_unique<PathMonitor>());
    return bus;
}

FileRequests& FileRequests::shared() {
    // Never released: it lives as long as the process.
    static std::shared_ptr<FileRequests> instance = make(LaunchArguments::current(), nullptr);
    return *instance;
}

void FileRequests::startMonitor(std::unique_ptr<PathMonitor> monitor) {
    pathMonitor = std::move(monitor);
    // The monitor belongs to the bus, so its handler holds only a weak pointer: a strong one would
    // form a cycle and keep both alive.
    std::weak_ptr<FileRequests> weak = weak_from_this();
    std::shared_ptr<Scheduler> scheduler = MainActor::sharedScheduler();
    pathMonitor->start([weak, scheduler](bool satisfied) {
        // Every report is written, even an unchanged one, on the main actor.
        scheduler->after(0, [weak, satisfied] {
            // Locked when the queued task runs, so a report that arrives after the bus is gone is
            // dropped.
            if (auto bus = weak.lock()) bus->networkReachable.set(satisfied);
        });
    });
}

std::int64_t FileRequests::observe(Observer observer) {
    // Tokens only count up and are not reused, so a stale token cannot remove a later observer.
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
}

void FileRequests::stopObserving(std::int64_t token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void FileRequests::announce(const Change& change) {
    // A copy, so an observer may subscribe or leave while being told.
    auto current = observers_;
    // An observer removed during this round is still called in it, and one added waits for the
    // next change.
    for (const auto& [token, observer] : current) observer(change);
}

std::optional<std::int64_t> FileRequests::launchIndex(std::string_view flag) {
    return launchIndex(flag, LaunchArguments::current());
}

std::optional<std::int64_t> FileRequests::launchIndex(std::string_view flag,
                                                      const std::vector<std::string>& arguments) {
    auto text = LaunchArguments::value(arguments, flag);
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars takes a minus sign itself, so without this check "+-5" would be read as -5.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be digits that fit: "12a" stops early and gives none, as does a number
    // too large for 64 bits.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

} // namespace quib
