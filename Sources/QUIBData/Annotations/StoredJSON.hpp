#pragma once

// Strict reads and the writing of the annotation values' stored JSON forms; for this layer's own sources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QUIBCore/JSONLimits.hpp"
#include "QUIBData/Annotations/JSONError.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"

namespace quib::storedjson {

using nlohmann::json;

// The stored forms QUIB writes: an annotation set of every residue of a large
// complex is a few MB and seven levels deep.
inline constexpr JSONLimits storedLimits{32u << 20, 32, "annotation files"};

// Throws JSONError::beyondLimits for a document beyond the limits, naming it
// `what`, before it is parsed, and JSONError::notJSON.
json parse(std::string_view text, const JSONLimits& limits, std::string_view what);
// A stored form, "this file".
json parse(std::string_view text);
// A JSON number with an exact integer value that fits in 64 bits.
std::optional<std::int64_t> exactInteger(const json& value);
// The same for a number read as a double.
std::optional<std::int64_t> exactInteger(double value);
// Sorted keys (nlohmann's objects keep them sorted), two-blank indent.
std::string pretty(const json& value);

// Strict reads of a stored form's members: a missing member throws
// keyNotFound, one of another type typeMismatch.
const json& member(const json& object, const char* key);
const json& objectMember(const json& object, const char* key);
const json& arrayMember(const json& object, const char* key);
std::string textMember(const json& object, const char* key);
std::int64_t integerMember(const json& object, const char* key);
double numberMember(const json& object, const char* key);
// Missing or null gives none.
std::optional<std::string> optionalText(const json& object, const char* key);
std::optional<std::int64_t> optionalInteger(const json& object, const char* key);
// The value itself must be an object.
void requireObject(const json& value, const char* what);

json frameJSON(const NumberingFrame& frame);
NumberingFrame frameFrom(const json& value);
json mappingJSON(const SiftsMapping& mapping);
SiftsMapping mappingFrom(const json& value);

} // namespace quib::storedjson
