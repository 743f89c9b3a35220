#pragma once

// Lenient reads of the annotation services' JSON replies; for this layer's own sources.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QUIBData/Annotations/StoredJSON.hpp"

namespace quib::replyjson {

using nlohmann::json;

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
