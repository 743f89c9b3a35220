/*
 * Decodes MessagePack bytes into a tree of MessagePackValue and offers lenient typed access to the
 * result. MessagePackReader::value reads one tag, then either finishes a scalar or calls arrayAt
 * or mapAt, which call value again for each child. The readers share position_, which moves
 * forward only once need has confirmed the bytes are there, and depth_, which bounds the
 * recursion. Malformed input throws MessagePackError with a byte offset, while the accessors
 * answer a wrong type with nullopt or a null pointer.
 */
#include "QUIBData/Files/MessagePack.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Keeps a reservation within what the remaining input could fill, and small
// enough that nested containers cannot multiply it.
constexpr std::uint64_t reservationLimit = 1024;

} // namespace

// MARK: - Values

const MessagePackValue* MessagePackValue::operator[](std::string_view key) const {
    // A value that is not a map answers like a missing key. The pointer refers into this value's
    // own map, so it must not outlive it.
    const Map* entries = mapValue();
    if (!entries) return nullptr;
    auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<std::string_view> MessagePackValue::stringValue() const {
    // The view borrows the stored string and dangles once this value is destroyed or changed.
    if (const auto* text = std::get_if<std::string>(&storage_)) return std::string_view(*text);
    return std::nullopt;
}

std::optional<bool> MessagePackValue::boolValue() const {
    if (const auto* flag = std::get_if<bool>(&storage_)) return *flag;
    return std::nullopt;
}

std::optional<std::int64_t> MessagePackValue::intValue() const {
    switch (kind()) {
    case Kind::int_: return std::get<std::int64_t>(storage_);
    case Kind::uint: {
        const std::uint64_t v = std::get<std::uint64_t>(storage_);
        // The unsigned range reaches twice as far: 2^63 and above has no signed equivalent and
        // gives nullopt rather than wrapping to a negative.
        if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(v);
    }
    case Kind::double_: {
        // std::round takes halves away from zero; NaN fails both bounds.
        const double r = std::round(std::get<double>(storage_));
        // The bounds differ on purpose: -2^63 fits an int64 but 2^63 does not, so the upper one is
        // exclusive. Checking before the cast matters because an out-of-range conversion is
        // undefined. 2.5 gives 3 and -2.5 gives -3.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return std::nullopt;
        return std::int64_t(r);
    }
    default: return std::nullopt;
    }
}

std::optional<double> MessagePackValue::doubleValue() const {
    switch (kind()) {
    case Kind::int_: return double(std::get<std::int64_t>(storage_));
    // Integers beyond 2^53 may lose their low digits here; 2^53 + 1 comes back as 2^53.
    case Kind::uint: return double(std::get<std::uint64_t>(storage_));
    case Kind::double_: return std::get<double>(storage_);
    default: return std::nullopt;
    }
}

// MARK: - Errors

MessagePackError MessagePackError::truncated(std::int64_t at) {
    MessagePackError e(Kind::truncated, "MessagePack ended mid-value at byte " + std::to_string(at));
    e.at = at;
    return e;
}

MessagePackError MessagePackError::unsupportedTag(std::uint8_t tag, std::int64_t at) {
    char hex[4];
    // to_chars writes no terminating null, so the returned end pointer delimits the digits; a
    // one-byte tag needs at most two.
    auto end = std::to_chars(hex, hex + sizeof hex, unsigned(tag), 16).ptr;
    MessagePackError e(Kind::unsupportedTag,
                       "unsupported MessagePack tag 0x" + std::string(hex, end) + " at byte " + std::to_string(at));
    e.tag = tag;
    e.at = at;
    return e;
}

MessagePackError MessagePackError::notUTF8(std::int64_t at) {
    MessagePackError e(Kind::notUTF8, "MessagePack string at byte " + std::to_string(at) + " is not UTF-8");
    e.at = at;
    return e;
}

MessagePackError MessagePackError::tooDeep(std::int64_t at) {
    MessagePackError e(Kind::tooDeep, "MessagePack arrays and maps nest deeper than " +
                                          std::to_string(MessagePackReader::maximumDepth) + " levels at byte " +
                                          std::to_string(at));
    e.at = at;
    return e;
}

// MARK: - Reader

void MessagePackReader::need(std::uint64_t byteCount) const {
    // Compares with what is left instead of adding to the position, so a huge declared length
    // cannot wrap around. It throws before anything is consumed, so the offset reported is where
    // the absent bytes should have begun.
    if (byteCount > remaining()) throw MessagePackError::truncated(position());
}

std::uint64_t MessagePackReader::uint(std::size_t byteCount) {
    need(byteCount);
    std::uint64_t v = 0;
    // MessagePack numbers are big-endian: bytes 01 02 give (1 << 8) | 2 = 258, whatever the host's
    // own order. Up to eight bytes fit the result.
    for (std::size_t k = 0; k < byteCount; ++k) v = (v << 8) | bytes_[position_ + k];
    position_ += byteCount;
    return v;
}

std::vector<std::uint8_t> MessagePackReader::slice(std::size_t byteCount) {
    need(byteCount);
    const auto* start = bytes_.data() + position_;
    position_ += byteCount;
    return std::vector<std::uint8_t>(start, start + byteCount);
}

MessagePackValue MessagePackReader::string(std::uint64_t length) {
    // The first byte of the text, after any length prefix. With the tag at byte 10 and a one-byte
    // length, a UTF-8 error names byte 12.
    const std::size_t start = position_;
    // The full 64-bit length is checked before it is narrowed to size_t.
    need(length);
    const auto* bytes = bytes_.data() + start;
    if (!text::isUTF8({reinterpret_cast<const char*>(bytes), std::size_t(length)}))
        throw MessagePackError::notUTF8(std::int64_t(start));
    position_ += std::size_t(length);
    return MessagePackValue::of(std::string(reinterpret_cast<const char*>(bytes), std::size_t(length)));
}

void MessagePackReader::enter(std::size_t tagPosition) {
    // Throws before counting the level, so depth_ is unchanged when no guard has been made to undo
    // it.
    if (depth_ >= maximumDepth) throw MessagePackError::tooDeep(std::int64_t(tagPosition));
    ++depth_;
}

namespace {

// Leaves the level entered by enter on every way out, including an exception from a nested value.
// Create it only after enter has succeeded.
struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
};

} // namespace

// Here the header has already been consumed by the caller, so a depth error names the current
// position instead of the tag's.
MessagePackValue MessagePackReader::array(std::uint64_t count) { return arrayAt(count, position_); }

MessagePackValue MessagePackReader::map(std::uint64_t count) { return mapAt(count, position_); }

MessagePackValue MessagePackReader::arrayAt(std::uint64_t count, std::size_t tagPosition) {
    enter(tagPosition);
    DepthGuard guard{depth_};
    MessagePackValue::Array elements;
    // Each element takes at least one byte, so the remaining input bounds the count: a header
    // claiming four billion elements with 10 bytes left reserves 10. A false count then ends in a
    // truncated error from value.
    elements.reserve(std::size_t(std::min({count, std::uint64_t(remaining()), reservationLimit})));
    for (std::uint64_t k = 0; k < count; ++k) elements.push_back(value());
    return MessagePackValue::of(std::move(elements));
}

MessagePackValue MessagePackReader::mapAt(std::uint64_t count, std::size_t tagPosition) {
    enter(tagPosition);
    DepthGuard guard{depth_};
    MessagePackValue::Map entries;
    for (std::uint64_t k = 0; k < count; ++k) {
        // Key and entry are both decoded before the key's type is looked at, which keeps the
        // position aligned. Pairs whose key is not a string are then dropped, and a repeated key
        // keeps its last entry.
        MessagePackValue key = value();
        MessagePackValue entry = value();
        if (auto* text = std::get_if<std::string>(&key.storage_))
            entries.insert_or_assign(std::move(*text), std::move(entry));
    }
    return MessagePackValue::of(std::move(entries));
}

MessagePackValue MessagePackReader::value() {
    if (position_ >= bytes_.size()) throw MessagePackError::truncated(position());
    // Kept from before the tag is consumed, so depth and unsupported-tag errors point at the tag
    // itself.
    const std::size_t at = position_;
    const std::uint8_t tag = bytes_[position_++];
    // The tests run in ascending order, each relying on the ones before it. Low bits carry the
    // size: 0x82 is a map of 2 pairs, 0x93 an array of 3, 0xA5 a string of 5 bytes.
    if (tag <= 0x7F) return MessagePackValue::of(std::uint64_t(tag));
    if (tag <= 0x8F) return mapAt(tag & 0x0F, at);
    if (tag <= 0x9F) return arrayAt(tag & 0x0F, at);
    if (tag <= 0xBF) return string(tag & 0x1F);
    // Small negatives fill the top of the tag range: 0xE0 is 224 - 256 = -32 and 0xFF is -1.
    if (tag >= 0xE0) return MessagePackValue::of(std::int64_t(tag) - 256);
    switch (tag) {
    case 0xC0: return MessagePackValue();
    case 0xC2: return MessagePackValue::of(false);
    case 0xC3: return MessagePackValue::of(true);
    // The inner uint call reads the length and moves past it before slice takes the payload.
    case 0xC4: return MessagePackValue::of(slice(std::size_t(uint(1))));
    case 0xC5: return MessagePackValue::of(slice(std::size_t(uint(2))));
    case 0xC6: return MessagePackValue::of(slice(std::size_t(uint(4))));
    // The bits are reinterpreted as a 32-bit float first and then widened, which is exact.
    case 0xCA: return MessagePackValue::of(double(std::bit_cast<float>(std::uint32_t(uint(4)))));
    case 0xCB: return MessagePackValue::of(std::bit_cast<double>(uint(8)));
    case 0xCC: return MessagePackValue::of(uint(1));
    case 0xCD: return MessagePackValue::of(uint(2));
    case 0xCE: return MessagePackValue::of(uint(4));
    case 0xCF: return MessagePackValue::of(uint(8));
    // The narrow signed cast restores the sign that uint does not know about: 0xFF reads as 255
    // and becomes -1. The 16- and 32-bit cases work the same way.
    case 0xD0: return MessagePackValue::of(std::int64_t(std::int8_t(uint(1))));
    case 0xD1: return MessagePackValue::of(std::int64_t(std::int16_t(uint(2))));
    case 0xD2: return MessagePackValue::of(std::int64_t(std::int32_t(uint(4))));
    case 0xD3: return MessagePackValue::of(std::int64_t(uint(8)));
    case 0xD9: return string(uint(1));
    case 0xDA: return string(uint(2));
    case 0xDB: return string(uint(4));
    case 0xDC: return arrayAt(uint(2), at);
    case 0xDD: return arrayAt(uint(4), at);
    case 0xDE: return mapAt(uint(2), at);
    case 0xDF: return mapAt(uint(4), at);
    default: // 0xC1 and the extension types
        throw MessagePackError::unsupportedTag(tag, std::int64_t(at));
    }
}

// Decodes the first value only and does not look at bytes after it. Empty input throws truncated.
MessagePackValue MessagePack::decode(std::span<const std::uint8_t> bytes) { return MessagePackReader(bytes).value(); }

} // namespace quib
