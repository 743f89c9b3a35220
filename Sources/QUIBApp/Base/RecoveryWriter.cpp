/*
 * Passes copies from callers to one thread through a map keyed by base. handOff fills the map and
 * wakes loop, which takes the whole map, writes it unlocked, then records failure and wakes flush.
 */
#include "QUIBApp/Base/RecoveryWriter.hpp"

#include <utility>

namespace quib {

RecoveryWriter::RecoveryWriter(Write write) : write_(std::move(write)), thread_([this] { loop(); }) {}

RecoveryWriter::~RecoveryWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void RecoveryWriter::handOff(Copy copy) {
    {
        const std::lock_guard lock(mutex_);
        pending_.insert_or_assign(std::move(copy.base), std::move(copy.text));
    }
    work_.notify_one();
}

bool RecoveryWriter::flush() {
    std::unique_lock lock(mutex_);
    // An empty map is not enough, since loop empties it before the writing begins.
    idle_.wait(lock, [this] { return pending_.empty() && !writing_; });
    return !std::exchange(failed_, false);
}

void RecoveryWriter::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // Reached with an empty map only when stopping, so pending copies are written before the
        // thread ends.
        if (pending_.empty()) return;
        auto taken = std::exchange(pending_, {});
        writing_ = true;
        lock.unlock();
        bool written = true;
        for (auto& [base, text] : taken) {
            try {
                // The call stands left of && so that one failure does not skip the bases after it.
                written = write_(Copy{base, std::move(text)}) && written;
            } catch (...) {
                written = false;
            }
        }
        lock.lock();
        writing_ = false;
        failed_ = failed_ || !written;
        if (pending_.empty()) idle_.notify_all();
    }
}

} // namespace quib
