#pragma once

// The refusal of a with-clause that is neither a decoration nor a filter.

#include <optional>
#include <string>

#include "QUIBGrammar/Statement.hpp"

namespace quib {

// A with-clause that is neither a decoration nor a filter would silently
// style or select everything; such a statement is refused with this text.
struct UnknownClause {
    UnknownClause() = delete;

    static bool isKnownDecoration(const Modifier& modifier);
    // None when every with-clause of the statement is acceptable.
    static std::optional<std::string> refusal(const Statement& statement);
};

} // namespace quib
