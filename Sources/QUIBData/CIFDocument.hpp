#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// One CIF value: text, or one of the two nulls ("." and "?" unquoted).
class CIFValue {
public:
    enum class Kind : std::uint8_t { text, inapplicable, unknown };

    CIFValue() : kind_(Kind::unknown) {}
    static CIFValue makeText(std::string text) { return CIFValue(Kind::text, std::move(text)); }
    static CIFValue inapplicable() { return CIFValue(Kind::inapplicable, {}); }
    static CIFValue unknown() { return CIFValue(Kind::unknown, {}); }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ != Kind::text; }
    // The text of a text value; none for the nulls.
    std::optional<std::string_view> string() const {
        if (kind_ != Kind::text) return std::nullopt;
        return std::string_view(text_);
    }
    // Whole-text decimal integer with optional sign; none on overflow or stray text.
    std::optional<std::int64_t> intValue() const;
    // Whole-text locale-free float; none for uncertainties such as "1.5(2)".
    std::optional<double> doubleValue() const;
    std::optional<float> floatValue() const;

    friend bool operator==(const CIFValue&, const CIFValue&) = default;

private:
    CIFValue(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

struct CIFCategory {
    std::string name; // without the leading underscore
    std::map<std::string, std::vector<CIFValue>> columns;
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
        unterminatedQuote, unterminatedTextField, loopWithNoTags, loopRaggedRow, valueBeforeTag, noDataBlock
    };

    static CIFError unterminatedQuote(std::int64_t line);
    static CIFError unterminatedTextField(std::int64_t line);
    static CIFError loopWithNoTags(std::int64_t line);
    static CIFError loopRaggedRow(std::string category, std::int64_t expected, std::int64_t got, std::int64_t line);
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
    const CIFDataBlock& first() const { return blocks.front(); }
};

} // namespace quib
