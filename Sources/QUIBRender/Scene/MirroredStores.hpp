#pragma once

// A geometry's CPU stores, each mirrored by one device buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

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

} // namespace quib
