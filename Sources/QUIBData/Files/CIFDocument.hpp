#pragma once

// The CIF document: data blocks of categories of item columns of compact values.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// One CIF value: text, or one of the two nulls ("." and "?" unquoted).
// Coordinate files hold millions of these, so a value is 16 bytes with
// texts of up to 14 bytes kept inline; a longer text lives on the heap,
// behind its length.
class CIFValue {
public:
    enum class Kind : std::uint8_t { text, inapplicable, unknown };

    CIFValue() noexcept { clear(); }
    static CIFValue makeText(std::string text) { return CIFValue(Kind::text, text.data(), text.size()); }
    static CIFValue inapplicable() { return CIFValue(Kind::inapplicable, nullptr, 0); }
    static CIFValue unknown() { return CIFValue(Kind::unknown, nullptr, 0); }

    CIFValue(const CIFValue& other) : CIFValue(other.kind_, other.data(), other.size()) {}
    CIFValue(CIFValue&& other) noexcept { take(other); }
    CIFValue& operator=(const CIFValue& other) {
        if (this != &other) *this = CIFValue(other);
        return *this;
    }
    CIFValue& operator=(CIFValue&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~CIFValue() { release(); }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ != Kind::text; }
    // The text of a text value; none for the nulls.
    std::optional<std::string_view> string() const {
        if (kind_ != Kind::text) return std::nullopt;
        return std::string_view(data(), size());
    }
    // Whole-text decimal integer with optional sign; none on overflow or stray text.
    std::optional<std::int64_t> intValue() const;
    // Whole-text locale-free float; none for uncertainties such as "1.5(2)".
    std::optional<double> doubleValue() const;
    std::optional<float> floatValue() const;

    friend bool operator==(const CIFValue& a, const CIFValue& b) {
        return a.kind_ == b.kind_ && std::string_view(a.data(), a.size()) == std::string_view(b.data(), b.size());
    }

private:
    friend class CIFParser;
    static constexpr std::size_t inlineCapacity = 14;
    static constexpr std::uint8_t onHeap = 0xFF;

    CIFValue(Kind kind, const char* bytes, std::size_t size) {
        kind_ = kind;
        if (size <= inlineCapacity) {
            copyShort(inline_, bytes, size);
            size_ = std::uint8_t(size);
        } else {
            char* block = new char[sizeof(std::size_t) + size];
            std::memcpy(block, &size, sizeof size);
            std::memcpy(block + sizeof size, bytes, size);
            std::memcpy(inline_, &block, sizeof block);
            size_ = onHeap;
        }
    }
    char* heap() const {
        char* block;
        std::memcpy(&block, inline_, sizeof block);
        return block;
    }
    const char* data() const { return size_ == onHeap ? heap() + sizeof(std::size_t) : inline_; }
    std::size_t size() const {
        if (size_ != onHeap) return size_;
        std::size_t n;
        std::memcpy(&n, heap(), sizeof n);
        return n;
    }
    // Fixed-width, overlapping copies: cheaper than a call for a few bytes.
    static void copyShort(char* to, const char* from, std::size_t n) {
        if (n >= 8) {
            std::uint64_t a, b;
            std::memcpy(&a, from, 8);
            std::memcpy(&b, from + n - 8, 8);
            std::memcpy(to, &a, 8);
            std::memcpy(to + n - 8, &b, 8);
        } else if (n >= 4) {
            std::uint32_t a, b;
            std::memcpy(&a, from, 4);
            std::memcpy(&b, from + n - 4, 4);
            std::memcpy(to, &a, 4);
            std::memcpy(to + n - 4, &b, 4);
        } else if (n > 0) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        }
    }
    void take(CIFValue& other) noexcept {
        std::memcpy(inline_, other.inline_, inlineCapacity);
        size_ = other.size_;
        kind_ = other.kind_;
        other.clear();
    }
    void clear() noexcept {
        kind_ = Kind::unknown;
        size_ = 0;
    }
    void release() noexcept {
        if (size_ == onHeap) delete[] heap();
    }

    alignas(8) char inline_[inlineCapacity];
    std::uint8_t size_;
    Kind kind_;
};
static_assert(sizeof(CIFValue) == 16);

struct CIFCategory {
    std::string name; // without the leading underscore
    std::map<std::string, std::vector<CIFValue>, std::less<>> columns;
    std::int64_t rowCount = 0;

    explicit CIFCategory(std::string name = {}) : name(std::move(name)) {}

    const std::vector<CIFValue>* column(std::string_view item) const;
    std::vector<std::string> items() const;
    // None when the item is missing or the row is past the end of its column.
    const CIFValue* value(std::string_view item, std::int64_t row) const;
    std::optional<std::string_view> string(std::string_view item, std::int64_t row) const;
    std::optional<std::int64_t> intValue(std::string_view item, std::int64_t row) const;
    std::optional<float> floatValue(std::string_view item, std::int64_t row) const;
    std::optional<double> doubleValue(std::string_view item, std::int64_t row) const;
};

struct CIFDataBlock {
    std::string name; // after "data_"
    std::map<std::string, CIFCategory, std::less<>> categories;

    const CIFCategory* operator[](std::string_view category) const;
};

class CIFError : public Error {
public:
    enum class Kind : std::uint8_t {
        unterminatedQuote,
        unterminatedTextField,
        loopWithNoTags,
        loopRaggedRow,
        endsInsideRow,
        valueBeforeTag,
        noDataBlock
    };

    static CIFError unterminatedQuote(std::int64_t line);
    static CIFError unterminatedTextField(std::int64_t line);
    static CIFError loopWithNoTags(std::int64_t line);
    static CIFError loopRaggedRow(std::string category, std::int64_t expected, std::int64_t got, std::int64_t line);
    // The file ends part-way through a loop's last row, as a file cut short does.
    static CIFError endsInsideRow(std::string category, std::int64_t expected, std::int64_t got, std::int64_t line);
    static CIFError valueBeforeTag(std::int64_t line);
    static CIFError noDataBlock();

    Kind kind;
    std::int64_t line = 0;
    std::string category;
    std::int64_t expected = 0, got = 0;

    friend bool operator==(const CIFError& a, const CIFError& b) {
        return a.kind == b.kind && a.line == b.line && a.category == b.category && a.expected == b.expected &&
               a.got == b.got;
    }

private:
    CIFError(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
};

// A CIF document: data blocks of categories of item columns. Made from CIF
// text by parse(), and from BinaryCIF by its decoder; always at least one block.
struct CIFDocument {
    std::vector<CIFDataBlock> blocks;

    static CIFDocument parse(std::string_view bytes); // throws CIFError
    static CIFDocument parse(std::span<const std::uint8_t> bytes) {
        return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    const CIFDataBlock& first() const { return blocks.front(); }
};

} // namespace quib
