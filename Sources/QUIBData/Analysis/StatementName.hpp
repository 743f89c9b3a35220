#pragma once

// Whether a name read from a structure file may be written into a statement.

#include <string_view>

namespace quib {

// Chain ids, atom names and component ids come from the file. Pasted into a
// statement, anything but a short run of letters, digits, "'", "*" and "_"
// could change what the statement selects, so such a name gets no statement.
inline bool isStatementName(std::string_view name) {
    if (name.empty() || name.size() > 8) return false;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' ||
                           c == '*' || c == '_';
        if (!plain) return false;
    }
    return true;
}

} // namespace quib
