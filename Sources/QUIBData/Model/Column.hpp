#pragma once

// One column of per-atom data, shared between copies until one writes.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace quib {

// One column of per-atom data. Copies share the storage; a write goes to a
// private copy first, so handing a structure around never copies atoms.
template <typename T>
class Column {
public:
    Column() = default;
    Column(std::vector<T> values) : data_(std::make_shared<std::vector<T>>(std::move(values))) {}

    std::size_t size() const { return data_ ? data_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t i) const { return (*data_)[i]; }
    const T* data() const { return data_ ? data_->data() : nullptr; }
    const std::vector<T>& values() const {
        static const std::vector<T> none;
        return data_ ? *data_ : none;
    }
    auto begin() const { return values().begin(); }
    auto end() const { return values().end(); }

    // Writable access; copies the values when another column still shares them.
    std::vector<T>& mutate() {
        if (!data_) data_ = std::make_shared<std::vector<T>>();
        if (data_.use_count() > 1) data_ = std::make_shared<std::vector<T>>(*data_);
        // Pairs with the release of the last other owner, so its reads finish before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *data_;
    }
    void assign(std::vector<T> values) { data_ = std::make_shared<std::vector<T>>(std::move(values)); }

    // Whether two columns hold the very same storage (used to check that no copy was made).
    bool sharesStorageWith(const Column& other) const { return data_ && data_ == other.data_; }

    friend bool operator==(const Column& a, const Column& b) { return a.data_ == b.data_ || a.values() == b.values(); }

private:
    // Never written while shared: mutate() unshares first.
    std::shared_ptr<std::vector<T>> data_;
};

} // namespace quib
