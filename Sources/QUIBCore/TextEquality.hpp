#pragma once

// Equality of the language's texts as Unicode canonical equivalents.

#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"

namespace quib {

// Texts of the language's values compare as Unicode canonical equivalents.
inline bool sameText(const std::string& a, const std::string& b) { return text::canonicallyEqual(a, b); }

inline bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || text::canonicallyEqual(*a, *b);
}

inline bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!text::canonicallyEqual(a[k], b[k])) return false;
    return true;
}

} // namespace quib
