#include "QUIBRender/GL/FrameReadback.hpp"

#include <algorithm>
#include <cstring>

namespace quib {

FrameReadback::FrameReadback(int slots) : slots_(std::size_t(std::max(slots, 1))) {}

FrameReadback::~FrameReadback() {
    for (Slot& slot : slots_) {
        release(slot);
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
        glCreateBuffers(1, &slot.buffer);
        glNamedBufferStorage(slot.buffer, bytes, nullptr, GL_MAP_READ_BIT | GL_CLIENT_STORAGE_BIT);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteBuffers(1, &slot.buffer);
            slot.buffer = 0;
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

std::optional<FrameReadback::Image> FrameReadback::take() {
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
    if (!newest) return std::nullopt;
    Image image{newest->width, newest->height, newest->frame, {}};
    const std::size_t bytes = std::size_t(newest->width) * std::size_t(newest->height) * 4;
    const void* mapped = glMapNamedBufferRange(newest->buffer, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
    if (mapped) {
        image.bgra.resize(bytes);
        std::memcpy(image.bgra.data(), mapped, bytes);
        glUnmapNamedBuffer(newest->buffer);
    }
    release(*newest);
    if (!mapped) return std::nullopt;
    return image;
}

} // namespace quib
