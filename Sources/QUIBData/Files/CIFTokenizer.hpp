#pragma once

// CIF text cut into tokens by a cursor that never copies it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBData/Files/CIFDocument.hpp"

namespace quib {

struct CIFToken {
    enum class Kind : std::uint8_t { tag, value, dataBlock, saveFrame, loop };

    Kind kind = Kind::value;
    // The tag with its underscore, the block name, or the save-frame name.
    std::string text;
    // For a save frame: whether a name followed "save_".
    bool named = false;
    CIFValue value;

    friend bool operator==(const CIFToken&, const CIFToken&) = default;
};

// Cursor over CIF text. The text is not copied: it must outlive the tokenizer.
class CIFTokenizer {
public:
    explicit CIFTokenizer(std::string_view bytes) : bytes_(bytes) {}

    // The next token, or none at the end of the input. Throws CIFError for
    // an unterminated quoted value or text field.
    std::optional<CIFToken> next();

    std::size_t position() const { return position_; }
    std::int64_t line() const { return line_; }

private:
    friend class CIFParser;

    // A token as a view of the input; decoded into text only when kept.
    struct Raw {
        CIFToken::Kind kind = CIFToken::Kind::value;
        CIFValue::Kind valueKind = CIFValue::Kind::text;
        bool ascii = true;
        std::string_view text; // whole word for tags; name for blocks and frames
    };
    struct Mark {
        std::size_t position;
        std::int64_t line;
    };

    bool scan(Raw& token);
    static void classifyWord(Raw& token, std::string_view word);
    Mark mark() const { return {position_, line_}; }
    void reset(Mark m) {
        position_ = m.position;
        line_ = m.line;
    }

    std::string_view bytes_;
    std::size_t position_ = 0;
    std::int64_t line_ = 1;
};

} // namespace quib
