#pragma once

// The size and nesting bounds a JSON document of one kind is read within, and the words that refuse one beyond them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

// A parsed JSON value costs a node per array, object and member, several times
// the bytes that spell it, and nlohmann's parser keeps a frame for every level
// open while copying, comparing and writing a value recurse through its levels.
// So every document is held to its kind's bounds before it is parsed: bytes,
// and arrays and objects open at once. Each kind names its own constant, sized
// from what real documents of that kind hold.
struct JSONLimits {
    std::size_t largestBytes = 0;
    std::size_t deepestNesting = 0;
    // The documents' name in the plural, for the refusal: "style sheets".
    std::string_view kinds;

    // The most arrays and objects the text holds open at once, outside its
    // strings, counting no further than `stopAbove` + 1. One pass, no
    // allocation. For text a JSON parser reads that far, it is the parser's own
    // depth at every point; past a syntax error it may count more, never less.
    static std::size_t nesting(std::string_view text, std::size_t stopAbove);

    // Why a document of this kind is not parsed, as a lower-case clause that
    // names it `what` ("the Pfam reply", "styles/big.json"): its size, then its
    // nesting. None within both bounds.
    std::optional<std::string> refusal(std::string_view text, std::string_view what) const;
    // The size alone, for a file refused from its size before it is read.
    std::optional<std::string> sizeRefusal(std::uint64_t bytes, std::string_view what) const;
    // The words for a document found nested too deep, by a reader that counts its own levels.
    std::string nestingRefusal(std::string_view what) const;
};

} // namespace quib
