#pragma once

// String-valued enumerations whose case tables are checked at compile time, one text per case.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quib {

namespace rawvalues {

// Whether V is one of its enumeration's named values. Read from the
// compiler's spelling of the template argument: gcc and clang print a named
// value by its name and any other value as a cast, "(E)7". A compiler that
// spells them otherwise fails the checks below rather than passing them.
template <auto V>
consteval bool isEnumerator() {
    const std::string_view signature = __PRETTY_FUNCTION__;
    const std::size_t at = signature.find("V = ");
    if (at == std::string_view::npos) return false;
    const std::string_view value = signature.substr(at + 4, signature.find_first_of(";]", at) - at - 4);
    // A cast ends in the type's closing parenthesis and the number; a name
    // may end in digits ("chi1") or hold parentheses ("(anonymous namespace)").
    std::size_t start = value.size();
    while (start > 0 && value[start - 1] >= '0' && value[start - 1] <= '9') --start;
    if (start > 0 && value[start - 1] == '-') --start;
    return !(start < value.size() && start > 0 && value[start - 1] == ')');
}

// Exactly the values 0..<n are named, so a table of n entries has one per case.
template <class Value, std::size_t n>
consteval bool coversEveryCase() {
    return []<std::size_t... k>(std::index_sequence<k...>) {
        return (isEnumerator<Value(k)>() && ...) && !isEnumerator<Value(n)>();
    }
    (std::make_index_sequence<n>());
}

template <std::size_t n>
consteval bool distinctAndNonEmpty(const std::array<std::string_view, n>& texts) {
    for (std::size_t i = 0; i < n; ++i) {
        if (texts[i].empty()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (texts[i] == texts[j]) return false;
    }
    return true;
}

template <class E>
inline constexpr auto allCasesOf = []<std::size_t... k>(std::index_sequence<k...>) {
    return std::array<E, sizeof...(k)>{E(typename E::Value(k))...};
}
(std::make_index_sequence<std::size_t(E::caseCount)>());

} // namespace rawvalues

// A string-valued enumeration. `Cases` declares `enum Value` (a fixed
// underlying type, cases numbered from 0 in order) and `rawValues`, one text
// per case in case order, written once. A case without its text, a text too
// many, an empty text or two equal texts fail to compile. `Derived` is the
// type itself, which inherits the constructors, so lookups return it.
template <class Derived, class Cases>
class RawValueEnum : public Cases {
public:
    using Value = typename Cases::Value;
    static constexpr int caseCount = int(Cases::rawValues.size());

    constexpr RawValueEnum(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    constexpr std::string_view rawValue() const { return Cases::rawValues[value_]; }
    // Exact match: case-sensitive, no trimming.
    static constexpr std::optional<Derived> fromRawValue(std::string_view raw) {
        for (std::size_t k = 0; k < Cases::rawValues.size(); ++k)
            if (Cases::rawValues[k] == raw) return Derived(Value(k));
        return std::nullopt;
    }
    // In case order.
    static constexpr const std::array<Derived, caseCount>& allCases() { return rawvalues::allCasesOf<Derived>; }

protected:
    constexpr Value value() const { return value_; }

private:
    static_assert(rawvalues::coversEveryCase<Value, Cases::rawValues.size()>(),
                  "rawValues needs exactly one text per case, in case order");
    static_assert(rawvalues::distinctAndNonEmpty(Cases::rawValues), "raw values must be distinct and non-empty");
    Value value_;
};

// A further table over the cases of E (labels, spellings, flags), in case
// order; one entry short or over fails to compile.
template <class E, class T, std::size_t n>
consteval std::array<T, n> perCase(T (&&rows)[n]) {
    static_assert(n == std::size_t(E::caseCount), "one entry per case");
    return std::to_array(std::move(rows));
}

} // namespace quib
