#include "QUIBRender/GL/FrameReadback.hpp"

#include <algorithm>
#include <cstring>

namespace quib {

FrameReadback::FrameReadback(int slots) : slots_(std::size_t(std::max(slots, 1))) {}

FrameReadback::~FrameReadback() {
    for (Slot& slot : slots_) {
        release(slot);
        // Deleting a buffer unmaps it.
        if (slot.buffer != 0) glDeleteBuffers(1, &slot.buffer);
    }
}

void FrameReadback::release(Slot& slot) {
    if (slot.fence) glDeleteSync(slot.fence);
    slot.fence = nullptr;
}

int FrameReadback::pending() const noexcept {
    return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.fence != nullptr; }));
}

bool FrameReadback::start(const GLTexture& texture, std::uint64_t frame) {
    if (!texture || texture.target() != GL_TEXTURE_2D ||
        (texture.format() != GL_RGBA8 && texture.format() != GL_SRGB8_ALPHA8))
        return false;
    const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.fence == nullptr; });
    if (free == slots_.end()) return false;
    Slot& slot = *free;
    const std::int64_t bytes = std::int64_t(texture.width()) * std::int64_t(texture.height()) * 4;
    if (slot.buffer == 0 || slot.capacity < bytes) {
        // Storage is immutable: a larger frame takes a new buffer.
        if (slot.buffer != 0) glDeleteBuffers(1, &slot.buffer);
        slot.buffer = 0;
        slot.capacity = 0;
        slot.mapped = nullptr;
        glCreateBuffers(1, &slot.buffer);
        // Mapped once for its life: taking a frame is then a copy out of memory the GPU has finished with.
        constexpr GLbitfield flags = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glNamedBufferStorage(slot.buffer, bytes, nullptr, flags | GL_CLIENT_STORAGE_BIT);
        if (glGetError() == GL_NO_ERROR) slot.mapped = glMapNamedBufferRange(slot.buffer, 0, bytes, flags);
        if (glGetError() != GL_NO_ERROR || !slot.mapped) {
            glDeleteBuffers(1, &slot.buffer);
            slot.buffer = 0;
            slot.mapped = nullptr;
            return false;
        }
        slot.capacity = bytes;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    glGetTextureImage(texture.name(), 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(bytes), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) return false;
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!slot.fence) return false;
    // The fence must reach the GPU, or a wait of 0 would never see it signal.
    glFlush();
    slot.width = texture.width();
    slot.height = texture.height();
    slot.frame = frame;
    slot.order = ++queued_;
    return true;
}

bool FrameReadback::take(Image& into) {
    // Fences signal in the order they were queued: the oldest first, up to the first still waiting.
    std::vector<Slot*> waiting;
    for (Slot& slot : slots_)
        if (slot.fence) waiting.push_back(&slot);
    std::sort(waiting.begin(), waiting.end(), [](const Slot* a, const Slot* b) { return a->order < b->order; });
    Slot* newest = nullptr;
    for (Slot* slot : waiting) {
        const GLenum state = glClientWaitSync(slot->fence, 0, 0);
        if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) break;
        if (newest) release(*newest);
        newest = slot;
    }
    if (!newest) return false;
    const std::size_t bytes = std::size_t(newest->width) * std::size_t(newest->height) * 4;
    const auto* from = static_cast<const std::uint8_t*>(newest->mapped);
    into.width = newest->width;
    into.height = newest->height;
    into.frame = newest->frame;
    into.bgra.assign(from, from + bytes);
    release(*newest);
    return true;
}

} // namespace quib
