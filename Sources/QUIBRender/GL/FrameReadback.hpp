#pragma once

// Frames read back without waiting: a small ring of pixel-buffer objects, each behind a fence.

#include <cstdint>
#include <vector>

#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// Reads finished frames of a drawable into pixel-buffer objects behind GL
// fences, so the display tick never waits for the GPU: `start` queues the
// copy of frame n, `take` hands back the newest frame whose fence has
// signalled (asked with a timeout of 0) and nothing otherwise. The bytes are
// those `readDrawableBGRA` gives: blue, green, red, alpha, rows top first.
// On the GL device's thread only.
class FrameReadback {
public:
    static constexpr int defaultSlots = 3;
    struct Image {
        int width = 0, height = 0;
        std::uint64_t frame = 0;
        std::vector<std::uint8_t> bgra;
    };

    explicit FrameReadback(int slots = defaultSlots);
    ~FrameReadback();
    FrameReadback(const FrameReadback&) = delete;
    FrameReadback& operator=(const FrameReadback&) = delete;

    // Queues the copy of a four-byte-per-pixel 2-D texture as frame `frame`,
    // after the commands that drew it. GL's error flags must be clear: one
    // raised before counts as a refusal. False, reading nothing, for another
    // texture, when GL refuses, or when
    // every slot still waits for its fence: a busy buffer is never reused,
    // since writing into it would stall until the GPU is done with it.
    bool start(const GLTexture& texture, std::uint64_t frame);
    // The newest read whose fence has signalled, copied into `into` (its
    // storage reused); the older finished ones go with it. False, leaving
    // `into` as it was, while the GPU is still at work on them.
    bool take(Image& into);

    int slots() const noexcept { return int(slots_.size()); }
    // Reads queued and not yet taken.
    int pending() const noexcept;

private:
    struct Slot {
        GLuint buffer = 0;
        void* mapped = nullptr;
        std::int64_t capacity = 0;
        GLsync fence = nullptr;
        int width = 0, height = 0;
        std::uint64_t frame = 0;
        std::uint64_t order = 0;
    };
    void release(Slot& slot);

    std::vector<Slot> slots_;
    std::uint64_t queued_ = 0;
};

} // namespace quib
