#pragma once

// A geometry's CPU stores, each mirrored by one device buffer.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "QUIBRender/Scene/GPUDevice.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Scene/PageAlignedStorage.hpp"

namespace quib {

// A geometry's CPU stores, each mirrored by one device buffer of the same index.
template <std::size_t N>
using PageAlignedStores = std::array<std::unique_ptr<PageAlignedStorage>, N>;

// One store of each size, then a buffer over each; a buffer the device
// refuses is allocationFailed with that store's allocated bytes.
template <std::size_t N>
void makeMirroredStores(GPUDevice& device, const std::array<std::int64_t, N>& sizes, PageAlignedStores<N>& stores,
                        std::array<GLBuffer, N>& buffers) {
    for (std::size_t s = 0; s < N; ++s) stores[s] = std::make_unique<PageAlignedStorage>(sizes[s]);
    for (std::size_t s = 0; s < N; ++s) {
        try {
            buffers[s] = device.makeBuffer(stores[s]->allocatedBytes(), stores[s]->pointer());
        } catch (const GPUError&) {
            throw GPUError::allocationFailed(stores[s]->allocatedBytes());
        }
    }
}

// The bytes the stores hold, without their page rounding.
template <std::size_t N>
std::int64_t storedBytes(const PageAlignedStores<N>& stores) noexcept {
    std::int64_t total = 0;
    for (const auto& store : stores) total += store->byteCount();
    return total;
}

// The store's bytes into its buffer, from the start.
inline void copyToBuffer(const PageAlignedStorage& store, const GLBuffer& buffer) {
    buffer.write(0, store.pointer(), store.byteCount());
}

// A byte a drawn element, mirrored by a buffer, made only once something is
// written to it (the per-element material codes of a geometry that draws its
// subjects in materials of their own).
class OptionalByteStore {
public:
    // The store's `count` bytes to be written, made (zero-filled) on first
    // use; they reach the buffer at the next upload.
    std::span<std::uint8_t> write(GPUDevice& device, std::int64_t count) {
        if (!store_) {
            auto store = std::make_unique<PageAlignedStorage>(std::max<std::int64_t>(count, 1));
            try {
                buffer_ = device.makeBuffer(store->allocatedBytes(), store->pointer());
            } catch (const GPUError&) {
                throw GPUError::allocationFailed(store->allocatedBytes());
            }
            store_ = std::move(store);
        }
        written_ = true;
        return store_->bind<std::uint8_t>(count);
    }
    void drop() {
        buffer_ = GLBuffer();
        store_.reset();
        written_ = false;
    }
    // Copies what was written since the last upload.
    void upload() {
        if (written_ && store_) copyToBuffer(*store_, buffer_);
        written_ = false;
    }

    bool held() const noexcept { return store_ != nullptr; }
    // The buffer; none while nothing is held.
    const GLBuffer* buffer() const noexcept { return store_ ? &buffer_ : nullptr; }
    // Byte i, 0 while nothing is held.
    std::uint8_t at(std::size_t i) const noexcept {
        return store_ ? static_cast<const std::uint8_t*>(store_->pointer())[i] : 0;
    }
    std::int64_t bytes() const noexcept { return store_ ? store_->byteCount() : 0; }

private:
    std::unique_ptr<PageAlignedStorage> store_;
    GLBuffer buffer_;
    bool written_ = false;
};

} // namespace quib
