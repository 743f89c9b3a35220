#pragma once

// The failures of reading a JSON document into the annotation values: not JSON, or not of the stored shape.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// Text that is no JSON at all, a document beyond its kind's size or nesting
// bounds, or a document missing a member the stored form
// requires, holding a value of another type, or a value that does not read
// (a date, a UUID). Descriptions are lower-case clauses for callers to place
// after their own words.
class JSONError : public Error {
public:
    enum class Kind : std::uint8_t { notJSON, beyondLimits, keyNotFound, typeMismatch, dataCorrupted };

    // offset: the byte at which the JSON reader gave up.
    static JSONError notJSON(std::uint64_t offset) {
        return JSONError(Kind::notJSON, "this file is not JSON", std::to_string(offset));
    }
    // message: the whole description, JSONLimits' refusal.
    static JSONError beyondLimits(const std::string& message) {
        return JSONError(Kind::beyondLimits, message, message);
    }
    static JSONError keyNotFound(const std::string& key) {
        return JSONError(Kind::keyNotFound, "the member \"" + key + "\" is missing", key);
    }
    // message: the whole description.
    static JSONError typeMismatch(const std::string& message) {
        return JSONError(Kind::typeMismatch, message, message);
    }
    static JSONError dataCorrupted(const std::string& message) {
        return JSONError(Kind::dataCorrupted, message, message);
    }

    Kind kind() const noexcept { return kind_; }
    // The offset, key or message the error carries.
    const std::string& detail() const noexcept { return detail_; }

private:
    JSONError(Kind kind, std::string text, std::string detail)
        : Error(std::move(text)), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

} // namespace quib
