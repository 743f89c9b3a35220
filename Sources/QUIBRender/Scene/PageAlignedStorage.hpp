#pragma once

// Zero-filled page-aligned memory, the CPU store behind every GPU buffer of atoms and bonds.

#include <cstdint>
#include <span>

namespace quib {

// Zero-filled memory starting on a page boundary and spanning whole pages:
// the CPU store behind every per-atom and per-bond GPU buffer. Owned by one
// object and freed with it.
class PageAlignedStorage {
public:
    static constexpr std::int64_t pageSize = 16384;

    // GPUError::allocationFailed(allocated) when the memory cannot be had.
    explicit PageAlignedStorage(std::int64_t byteCount);
    ~PageAlignedStorage();
    PageAlignedStorage(const PageAlignedStorage&) = delete;
    PageAlignedStorage& operator=(const PageAlignedStorage&) = delete;

    void* pointer() const noexcept { return pointer_; }
    std::int64_t byteCount() const noexcept { return byteCount_; }
    std::int64_t allocatedBytes() const noexcept { return allocatedBytes_; }

    // A typed view of `count` elements from the start; the caller keeps it
    // within allocatedBytes.
    template <class T>
    std::span<T> bind(std::int64_t count) const noexcept {
        return std::span<T>(static_cast<T*>(pointer_), std::size_t(count));
    }

    // The pages a byte count takes: one page at least.
    static std::int64_t roundedSize(std::int64_t byteCount) noexcept {
        if (byteCount <= pageSize) return pageSize;
        return (byteCount + pageSize - 1) / pageSize * pageSize;
    }

private:
    void* pointer_ = nullptr;
    std::int64_t byteCount_ = 0;
    std::int64_t allocatedBytes_ = 0;
};

} // namespace quib
