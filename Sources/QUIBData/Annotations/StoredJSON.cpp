/*
 * Parses JSON text within given limits, writes it back, and reads members strictly, reporting
 * failures as JSONError in place of the library's own exceptions. The required readers go through
 * member, which refuses a missing or null value; the optional ones let those two pass as none and
 * hand anything else to the required reader, so a mistyped value still throws.
 */
#include "QUIBData/Annotations/StoredJSON.hpp"

#include <cmath>
#include <limits>

namespace quib::storedjson {

json parse(std::string_view text, const JSONLimits& limits, std::string_view what) {
    // Checked before parsing, so a text beyond the limits never reaches the parser.
    if (auto refusal = limits.refusal(text, what)) throw JSONError::beyondLimits(*refusal);
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        // parse_error derives from json::exception, so its handler must come first or the byte
        // position would be lost.
        throw JSONError::notJSON(error.byte);
    } catch (const json::exception&) {
        // A number beyond a double's range.
        throw JSONError::notJSON(0);
    }
}

json parse(std::string_view text) { return parse(text, storedLimits, "this file"); }

std::optional<std::int64_t> exactInteger(const json& value) {
    // Must precede the signed test, since is_number_integer also holds for unsigned values, and
    // one above the signed maximum would wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // 12.0 gives 12, while 12.5 gives none.
    if (value.is_number_float()) return exactInteger(value.get<double>());
    return std::nullopt;
}

std::optional<std::int64_t> exactInteger(double value) {
    // 2^63 is exact as a double; every double below it in magnitude with no fraction fits.
    constexpr double limit = 9223372036854775808.0;
    // The bounds differ because -2^63 fits and 2^63 does not. They are tested before the cast,
    // which is undefined for a value out of range.
    if (!std::isfinite(value) || value != std::trunc(value) || value < -limit || value >= limit) return std::nullopt;
    return std::int64_t(value);
}

std::string pretty(const json& value) {
    try {
        return value.dump(2);
    } catch (const json::type_error&) {
        // dump throws type_error on a string that is not valid UTF-8.
        throw JSONError::dataCorrupted("a text to be written is not UTF-8");
    }
}

void requireObject(const json& value, const char* what) {
    if (!value.is_object()) throw JSONError::typeMismatch(std::string("the ") + what + " is not a JSON object");
}

// The reference points into object, which must outlive it.
const json& member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) throw JSONError::keyNotFound(key);
    return *found;
}

namespace {

[[noreturn]] void mistyped(const char* key, const char* type) {
    throw JSONError::typeMismatch(std::string("the member \"") + key + "\" is not " + type);
}

} // namespace

const json& objectMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_object()) mistyped(key, "an object");
    return value;
}

const json& arrayMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_array()) mistyped(key, "an array");
    return value;
}

std::string textMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string()) mistyped(key, "text");
    return value.get<std::string>();
}

std::int64_t integerMember(const json& object, const char* key) {
    const auto n = exactInteger(member(object, key));
    // mistyped does not return, so n holds a value below.
    if (!n) mistyped(key, "an integer");
    return *n;
}

double numberMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_number()) mistyped(key, "a number");
    return value.get<double>();
}

std::optional<std::string> optionalText(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return textMember(object, key);
}

std::optional<std::int64_t> optionalInteger(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return integerMember(object, key);
}

} // namespace quib::storedjson
