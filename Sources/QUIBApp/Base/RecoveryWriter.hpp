#pragma once

// The thread that writes the recovery copy, so a run only hands its text over.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quib {

// One thread writing copies handed to it. Each base keeps only the newest
// text not yet begun: a newer one replaces it, so a burst of runs costs one
// write after the one in progress, and what reaches the disk is always a
// whole text that was handed over, never older than the last write finished.
// Handing over never waits for a write. Its own state is behind a mutex that
// is never held across a write.
class RecoveryWriter {
public:
    // What one base gets: the copy's whole text, or none to remove the copy.
    struct Copy {
        std::filesystem::path base;
        std::optional<std::string> text;
    };
    // Writes or removes one copy on the writer's thread; false (or a throw)
    // when the copy could not be written.
    using Write = std::function<bool(const Copy&)>;

    explicit RecoveryWriter(Write write);
    // Writes what is still pending, then ends the thread.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    void handOff(Copy copy);
    // Waits until everything handed over is written; false when a write
    // failed since the last flush.
    bool flush();

private:
    void loop();

    Write write_;
    std::mutex mutex_;
    std::condition_variable work_, idle_;
    std::map<std::filesystem::path, std::optional<std::string>> pending_;
    bool writing_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace quib
