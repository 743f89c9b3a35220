/*
 * A JSON document is held to its kind's bounds by comparing its byte count and by one scan of its
 * brackets, without parsing it. The full check tries the size first, so the scan runs only over
 * text within the size limit. Both checks give none for a document that may be read and otherwise
 * a clause built from the caller's name for it and the kind's plural. Nothing is kept between
 * calls.
 */
#include "QUIBCore/JSONLimits.hpp"

#include "QUIBCore/Numbers.hpp"

namespace quib {

namespace {

// One decimal, none where it is 0: "1 MB", "1.5 MB", "300 bytes".
std::string sizeText(std::uint64_t bytes) {
    // Units step by 1024: 1536 bytes become 1.5 at scale 1024, "1.5 KB".
    static constexpr const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    std::uint64_t scale = 1;
    while (unit + 1 < std::size(units) && bytes >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    std::string number = numbers::fixed(double(bytes) / double(scale), 1);
    if (number.ends_with(".0")) number.resize(number.size() - 2);
    return number + " " + units[unit];
}

} // namespace

std::size_t JSONLimits::nesting(std::string_view text, std::size_t stopAbove) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its brackets to the count.
            if (c == '\\')
                ++k;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stopAbove) return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closer at depth 0 is ignored; the unsigned depth would otherwise wrap to a
            // huge number.
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

std::optional<std::string> JSONLimits::sizeRefusal(std::uint64_t bytes, std::string_view what) const {
    if (bytes <= largestBytes) return std::nullopt;
    std::string size = sizeText(bytes), limit = sizeText(largestBytes);
    // Just over the bound rounds to the bound's own text: the byte counts tell them apart.
    if (size == limit) {
        // With a bound of 1048576, 1048577 bytes would also read "1 MB".
        size = numbers::integer(std::int64_t(bytes)) + " bytes";
        limit = numbers::integer(std::int64_t(largestBytes)) + " bytes";
    }
    return std::string(what) + " is " + size + "; " + std::string(kinds) + " are read up to " + limit;
}

std::optional<std::string> JSONLimits::refusal(std::string_view text, std::string_view what) const {
    if (auto tooLarge = sizeRefusal(text.size(), what)) return tooLarge;
    if (nesting(text, deepestNesting) <= deepestNesting) return std::nullopt;
    return nestingRefusal(what);
}

std::string JSONLimits::nestingRefusal(std::string_view what) const {
    const std::string levels = numbers::integer(std::int64_t(deepestNesting));
    return std::string(what) + " is nested deeper than " + levels + " levels; " + std::string(kinds) +
           " are read to a depth of " + levels;
}

} // namespace quib
