#pragma once

// The MessagePack decoder under the BinaryCIF reader: its values, cursor and errors.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// One decoded MessagePack value. Maps keep only their text-keyed entries.
class MessagePackValue {
public:
    enum class Kind : std::uint8_t { bool_, int_, uint, double_, string, binary, array, map, nil_ };
    using Array = std::vector<MessagePackValue>;
    using Map = std::map<std::string, MessagePackValue, std::less<>>;

    MessagePackValue() = default; // nil

    Kind kind() const { return Kind(storage_.index()); }

    // The entry under a text key of a map; none for a missing key or another kind.
    const MessagePackValue* operator[](std::string_view key) const;
    const Map* mapValue() const { return std::get_if<Map>(&storage_); }
    const Array* arrayValue() const { return std::get_if<Array>(&storage_); }
    std::optional<std::string_view> stringValue() const;
    const std::vector<std::uint8_t>* binaryValue() const { return std::get_if<Binary>(&storage_); }
    std::optional<bool> boolValue() const;
    // int as is; uint up to 2^63 - 1; double rounded half away from zero
    // when it lands in the 64-bit range.
    std::optional<std::int64_t> intValue() const;
    std::optional<double> doubleValue() const;

private:
    friend class MessagePackReader;
    using Binary = std::vector<std::uint8_t>;
    // In the order of Kind.
    using Storage =
        std::variant<bool, std::int64_t, std::uint64_t, double, std::string, Binary, Array, Map, std::monostate>;

    template <typename T>
    static MessagePackValue of(T value) {
        MessagePackValue v;
        v.storage_.emplace<T>(std::move(value));
        return v;
    }

    Storage storage_{std::monostate{}};
};

class MessagePackError : public Error {
public:
    enum class Kind : std::uint8_t { truncated, unsupportedTag, notUTF8, tooDeep };

    static MessagePackError truncated(std::int64_t at);
    static MessagePackError unsupportedTag(std::uint8_t tag, std::int64_t at);
    static MessagePackError notUTF8(std::int64_t at);
    // Arrays and maps nested deeper than MessagePackReader::maximumDepth.
    static MessagePackError tooDeep(std::int64_t at);

    Kind kind;
    std::uint8_t tag = 0;
    std::int64_t at = 0;

    friend bool operator==(const MessagePackError& a, const MessagePackError& b) {
        return a.kind == b.kind && a.tag == b.tag && a.at == b.at;
    }

private:
    MessagePackError(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
};

// The cursor over one input. The bytes are not copied: they must outlive
// the reader. Every read is bounded by the bytes that remain.
class MessagePackReader {
public:
    // BinaryCIF nests about a dozen levels; this leaves ample room while
    // keeping the decoder's recursion (and the tree's destruction) shallow.
    static constexpr int maximumDepth = 512;

    explicit MessagePackReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next complete value; throws MessagePackError.
    MessagePackValue value();
    std::uint64_t uint(std::size_t byteCount);
    std::vector<std::uint8_t> slice(std::size_t byteCount);
    MessagePackValue array(std::uint64_t count);
    MessagePackValue map(std::uint64_t count);

    std::int64_t position() const { return std::int64_t(position_); }

private:
    MessagePackValue string(std::uint64_t length);
    MessagePackValue arrayAt(std::uint64_t count, std::size_t tagPosition);
    MessagePackValue mapAt(std::uint64_t count, std::size_t tagPosition);
    std::size_t remaining() const { return bytes_.size() - position_; }
    void need(std::uint64_t byteCount) const;
    void enter(std::size_t tagPosition);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    int depth_ = 0;
};

struct MessagePack {
    using Reader = MessagePackReader;

    // One value from the start of the input; bytes after it are ignored.
    static MessagePackValue decode(std::span<const std::uint8_t> bytes);
    static MessagePackValue decode(std::string_view bytes) {
        return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
};

} // namespace quib
