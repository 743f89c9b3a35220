// CIF text either parses into at least one block of well-formed UTF-8 values
// or is refused with a worded CIFError; nothing crashes, hangs or leaks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/CIFTokenizer.hpp"

namespace {

// Accepts strict UTF-8 only, stepping from one lead byte to the next. An empty string passes.
bool wellFormed(std::string_view s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t k = 0, n = s.size(); k < n;) {
        const unsigned char c = b[k];
        // The count of continuation bytes the lead byte calls for: 0xC3 gives 1, 0xE2 gives 2. 9
        // marks a byte that cannot lead, 0x80 to 0xC1 or above 0xF4.
        std::size_t need = c < 0x80                 ? 0
                           : c >= 0xC2 && c <= 0xDF ? 1
                           : c >= 0xE0 && c <= 0xEF ? 2
                           : c >= 0xF0 && c <= 0xF4 ? 3
                                                    : 9;
        // k < n keeps the subtraction from wrapping, and this test keeps the reads below inside
        // the string: a lone 0xE2 at the end needs 2 bytes, has 0 and fails.
        if (need == 9 || n - k - 1 < need) return false;
        for (std::size_t j = 1; j <= need; ++j)
            if ((b[k + j] & 0xC0) != 0x80) return false;
        // The second byte rules out overlong forms (after 0xE0 and 0xF0), surrogates (0xED) and
        // code points past U+10FFFF (0xF4). These leads need at least two more bytes, so b[k + 1]
        // exists.
        if ((c == 0xE0 && b[k + 1] < 0xA0) || (c == 0xED && b[k + 1] > 0x9F) || (c == 0xF0 && b[k + 1] < 0x90) ||
            (c == 0xF4 && b[k + 1] > 0x8F))
            return false;
        k += need + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The tokenizer on its own ends, moves forward and counts lines sanely.
    try {
        quib::CIFTokenizer tokens(bytes);
        std::size_t last = 0;
        while (auto token = tokens.next()) {
            // Each token must end beyond the last, so the loop stops after at most `size` tokens.
            if (tokens.position() <= last || tokens.position() > size) __builtin_trap();
            last = tokens.position();
            if (token->value.string() && !wellFormed(*token->value.string())) __builtin_trap();
        }
        if (tokens.line() < 1 || std::uint64_t(tokens.line()) > size + 1) __builtin_trap();
    } catch (const quib::CIFError& e) {
        if (e.description().empty()) __builtin_trap();
    }

    // A separate try, so the parser still runs on bytes the tokenizer alone refused.
    try {
        const quib::CIFDocument doc = quib::CIFDocument::parse(bytes);
        if (doc.blocks.empty()) __builtin_trap();
        for (const quib::CIFDataBlock& block : doc.blocks) {
            if (!wellFormed(block.name)) __builtin_trap();
            for (const auto& [name, category] : block.categories) {
                if (category.name != name || category.rowCount < 0) __builtin_trap();
                for (const auto& [item, values] : category.columns) {
                    if (!wellFormed(item)) __builtin_trap();
                    for (std::size_t row = 0; row < values.size(); ++row) {
                        const quib::CIFValue& v = values[row];
                        if (v.string() && !wellFormed(*v.string())) __builtin_trap();
                        (void)v.intValue();
                        (void)v.doubleValue();
                        (void)v.floatValue();
                        // Compares addresses: the lookup must return the stored element itself,
                        // not an equal copy.
                        if (category.value(item, std::int64_t(row)) != &v) __builtin_trap();
                    }
                }
            }
        }
    } catch (const quib::CIFError& e) {
        if (e.description().empty()) __builtin_trap();
    }
    return 0;
}
