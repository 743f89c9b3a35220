#pragma once

// An optional immutable value behind a shared pointer, for cheap copies and recursion.

#include <memory>
#include <utility>

namespace quib {

// An optional, immutable value held behind a shared pointer: copies are
// cheap, recursion through it is allowed, and equality compares the values.
template <class T>
class Boxed {
public:
    Boxed() = default;
    Boxed(T value) : ptr_(std::make_shared<const T>(std::move(value))) {}

    bool has_value() const noexcept { return ptr_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& operator*() const { return *ptr_; }
    const T* operator->() const { return ptr_.get(); }
    const T* get() const noexcept { return ptr_.get(); }
    void reset() noexcept { ptr_.reset(); }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        if (a.ptr_ == b.ptr_) return true;
        if (!a.ptr_ || !b.ptr_) return false;
        return *a.ptr_ == *b.ptr_;
    }

private:
    std::shared_ptr<const T> ptr_;
};

} // namespace quib
