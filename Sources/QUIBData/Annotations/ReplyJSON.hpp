#pragma once

// Lenient reads of the annotation services' JSON replies; for this layer's own sources.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QUIBData/Annotations/StoredJSON.hpp"
#include "QUIBData/Remote/Transport.hpp"

namespace quib::replyjson {

using nlohmann::json;

// A reply body within the replies' limits, parsed; source names the service
// in the refusal ("the Pfam reply is …"). Throws JSONError.
inline json parse(std::string_view body, const std::string& source) {
    return storedjson::parse(body, replyJSONLimits, "the " + source + " reply");
}

// The service's own words when a top level is an error report sent with a
// success status: an object holding only the members such reports use
// ("detail", "error", "message", "messages", "status", "title", "path", …)
// and, in one of the saying ones, some text. The words have their control
// characters escaped and are cut to a readable length. None otherwise.
std::optional<std::string> errorReport(const json& top);

// Whether an object holds any of the members: a body with none of the members
// its format defines is no answer, even where each of them may be absent.
inline bool holdsAny(const json& object, std::initializer_list<const char*> keys) {
    return object.is_object() && std::any_of(keys.begin(), keys.end(), [&](const char* key) {
               return object.contains(key);
           });
}

// Every read here treats a missing member and a member of another type alike:
// as absent. None of them throws.

inline bool isObjectList(const json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& e) { return e.is_object(); });
}

inline const json* objectAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// A list holding anything but objects counts as absent.
inline const json* objectListAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && isObjectList(*found) ? &*found : nullptr;
}

inline std::optional<std::string> textAt(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

inline std::optional<double> numberAt(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

// A number with an exact integer value that fits in 64 bits.
inline std::optional<std::int64_t> integerAt(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : storedjson::exactInteger(*found);
}

} // namespace quib::replyjson
