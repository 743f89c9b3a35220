#pragma once

// Every way a line can fail to become a statement, each refusal teaching the language.

#include <cstdint>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"

namespace quib {

// Every way a line can fail to become a statement; description() teaches the language.
class GrammarError : public Error {
public:
    enum class Kind : std::uint8_t {
        unknownWord,
        unknownVerb,
        nestedBoolean,
        danglingReference,
        expected,
        unexpectedEnd,
        malformedBinding,
        relativeCameraMove,
        meansTwoStatements,
        measurementNeedsTwo,
        tooManyConjuncts,
        nothingMayFollow,
        lineTooLong
    };

    static GrammarError unknownWord(std::string word);
    static GrammarError unknownVerb(std::string word);
    static GrammarError nestedBoolean(std::string text);
    static GrammarError danglingReference(std::string word);
    static GrammarError expected(std::string what, std::string got);
    static GrammarError unexpectedEnd(std::string what);
    static GrammarError malformedBinding(std::string line);
    static GrammarError relativeCameraMove(std::string phrase, std::string instead);
    static GrammarError meansTwoStatements(std::string phrase, std::string first, std::string second);
    static GrammarError measurementNeedsTwo(std::string phrase, std::string kind);
    static GrammarError tooManyConjuncts(std::int64_t limit);
    static GrammarError nothingMayFollow(std::string what, std::string got);
    // A line of `bytes` bytes, over the `limit` a statement may have; refused unread.
    static GrammarError lineTooLong(std::int64_t bytes, std::int64_t limit);

    Kind kind() const noexcept { return kind_; }
    // Payloads in declaration order: text, then the labelled second and third texts.
    const std::string& text() const noexcept { return text_; }
    const std::string& second() const noexcept { return second_; }
    const std::string& third() const noexcept { return third_; }
    std::int64_t limit() const noexcept { return limit_; }

    friend bool operator==(const GrammarError& a, const GrammarError& b);

private:
    GrammarError(Kind kind, std::string text, std::string second, std::string third, std::int64_t limit);
    static std::string message(Kind kind, const std::string& a, const std::string& b, const std::string& c,
                               std::int64_t limit);

    Kind kind_;
    std::string text_, second_, third_;
    std::int64_t limit_ = 0;
};

// A text in straight double quotation marks, as refusals name a required word.
inline std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

} // namespace quib
