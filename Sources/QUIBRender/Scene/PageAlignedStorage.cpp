/*
 * Allocates whole pages and clears them all, padding included, so a buffer made over the full
 * allocation reads no stray bytes. A negative size or a failed allocation throws before `pointer_`
 * is set.
 */
#include "QUIBRender/Scene/PageAlignedStorage.hpp"

#include <cstdlib>
#include <cstring>

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

PageAlignedStorage::PageAlignedStorage(std::int64_t byteCount) : byteCount_(byteCount) {
    allocatedBytes_ = roundedSize(byteCount);
    void* memory = nullptr;
    if (byteCount < 0 || posix_memalign(&memory, std::size_t(pageSize), std::size_t(allocatedBytes_)) != 0 ||
        memory == nullptr)
        throw GPUError::allocationFailed(allocatedBytes_);
    std::memset(memory, 0, std::size_t(allocatedBytes_));
    pointer_ = memory;
}

PageAlignedStorage::~PageAlignedStorage() { std::free(pointer_); }

} // namespace quib
