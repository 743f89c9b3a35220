#pragma once

// Each benchmark's structure built once per size and kept, so building stays out of the timings.

#include <cstdint>
#include <map>

#include "QUIBData/Model/Structure.hpp"

namespace quib::bench {

// The structure of each size, built by `make` the first time a benchmark asks
// for it and kept for the rest of the run, so building never enters a timing.
template <typename Make>
const Structure& madeOnce(std::int64_t size, Make make) {
    static std::map<std::int64_t, Structure> made;
    auto it = made.find(size);
    if (it == made.end()) it = made.emplace(size, make(size)).first;
    return it->second;
}

} // namespace quib::bench
