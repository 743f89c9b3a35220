#pragma once

// The operators of the 230 space groups' standard settings, by their normalised names.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quib {

// The operators of the standard settings of the 230 space groups, under 1184
// normalised names: short and full Hermann-Mauguin symbols, extended symbols
// with an origin or axes choice, the H names of the hexagonal rhombohedral
// settings, and Hall symbols. Each list starts with the identity and repeats
// its primitive part once per centring vector.
struct SpaceGroupTable {
    SpaceGroupTable() = delete;

    using Triplets = std::span<const std::string_view>;

    // Every key with its operators' triplets, in ascending text order of the
    // keys. Built once on first use, thread-safely; read-only afterwards.
    static const std::map<std::string_view, Triplets>& operators();
    // Upper case, every white-space character dropped: "p 1 21 1" is "P1211".
    static std::string normalise(std::string_view name);
    // The triplets for the normalised name; none when the table lacks it.
    static std::optional<Triplets> triplets(std::string_view name);
};

} // namespace quib
