#pragma once

// Text-keyed hash tables that also answer lookups by string_view.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quib {

// Hash tables keyed by text that also answer lookups by string_view.
// The keys are short words, and the parser asks many times per line, so the
// hash reads eight bytes at a time rather than byte by byte.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        const char* p = s.data();
        size_t n = s.size();
        while (n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
            p += 8;
            n -= 8;
        }
        std::uint64_t w = 0;
        for (size_t k = 0; k < n; ++k) w |= std::uint64_t(static_cast<unsigned char>(p[k])) << (8 * k);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
        return size_t(h);
    }
};

using StringMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

inline const std::string* lookup(const StringMap& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

inline bool contains(const StringSet& set, std::string_view key) { return set.find(key) != set.end(); }

} // namespace quib
