#pragma once

// Replaces the global allocation functions with ones that count the bytes
// asked for, so a benchmark can report what a step allocates. The
// replacements are definitions: include this in one file of a program only.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quib::bench {

// Bytes asked of operator new and operator new[] since the program started.
inline std::atomic<std::size_t> allocatedBytes{0};

} // namespace quib::bench

void* operator new(std::size_t size) {
    quib::bench::allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    quib::bench::allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC pairs the replaced operator new with free() and warns, though the two are
// this header's own matched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
