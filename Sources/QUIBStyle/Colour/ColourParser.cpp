/*
 * Reads a written colour by trying forms in a fixed order: "#" text, white and black, greys, a hue
 * alone, then a step with a hue or grey. Matching uses a trimmed, lower-cased copy, while the
 * unknown-colour error quotes the text as passed. Named hues come from Palette, and hex digits are
 * converted through OKLab.
 */
#include "QUIBStyle/Colour/ColourParser.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Colour/ColourError.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

namespace {

bool isGreyWord(std::string_view word) { return word == "grey" || word == "gray"; }

// A plain decimal number, optionally signed. Hexadecimal floats, infinities,
// NaN and out-of-range values do not read: none of them is a percentage.
std::optional<float> decimal(std::string_view text) {
    // from_chars does not accept a leading plus, so it is dropped here. "+5" reads as 5, while
    // "+-5" keeps its plus and is refused.
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "30x" is refused. from_chars does read "inf" and "nan",
    // hence the finite test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Step greys are fixed lightnesses of their own, not the steps' palette lightnesses.
float stepGreyLightness(Palette::Step step) {
    switch (step) {
    case Palette::Step::pale: return 0.9f;
    case Palette::Step::light: return 0.8f;
    case Palette::Step::base: return 0.5f;
    case Palette::Step::deep: return 0.3f;
    case Palette::Step::dark: return 0.2f;
    }
    return 0.5f;
}

// Upper-case letters give -1 like any other non-digit, so the caller must lower-case first.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

Colour ColourParser::parse(std::string_view text) {
    const std::string word = text::lowercased(text::trimmedHorizontalSpace(text));
    if (word.starts_with('#')) return hex(word);
    if (word == "white") return Palette::white();
    if (word == "black") return Palette::black();

    // The pieces are string views, so `word` has to stay alive and unchanged while they are in
    // use.
    const std::vector<std::string_view> pieces = text::splitWords(word, " ");
    const auto unknown = [&] { return ColourError::unknownColour(std::string(text)); };
    if (pieces.empty()) throw unknown();

    if (isGreyWord(pieces[0])) {
        if (pieces.size() == 2) {
            std::string number(pieces[1]);
            // Percent signs are optional: "grey 30%" and "grey 30" both ask the palette for grey
            // 30.
            std::erase(number, '%');
            const std::optional<float> percent = decimal(number);
            if (!percent) throw unknown();
            return Palette::grey(*percent);
        }
        return OKLab::resolve(0.5f, 0, 0);
    }
    if (pieces.size() == 1) {
        if (const std::optional<Colour> colour = Palette::colour(pieces[0], Palette::Step::base)) return *colour;
        throw unknown();
    }
    if (pieces.size() == 2) {
        if (const std::optional<Palette::Step> step = Palette::Step::fromRawValue(pieces[0])) {
            if (isGreyWord(pieces[1])) return OKLab::resolve(stepGreyLightness(*step), 0, 0);
            // The base step is accepted before grey but not before a hue, which gets its base
            // colour by standing alone.
            if (*step != Palette::Step::base)
                if (const std::optional<Colour> colour = Palette::colour(pieces[1], *step)) return *colour;
        }
    }
    throw unknown();
}

Colour ColourParser::hex(std::string_view text) {
    std::string digits = text::lowercased(text);
    if (digits.starts_with('#')) digits.erase(0, 1);
    // Short form doubles each digit, so "3af" becomes "33aaff". The list is complete before the
    // assignment, so the old characters can still be read.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) throw ColourError::badHex(std::string(text));
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0) throw ColourError::badHex(std::string(text));
        // Each digit moves the earlier ones up four bits, leaving red in the top byte of 24.
        // "3b528b" gives 0x3B for red, which is 59 / 255.
        value = value << 4 | std::uint32_t(digit);
    }
    return OKLab::fromSRGB(float((value >> 16) & 0xFF) / 255, float((value >> 8) & 0xFF) / 255,
                           float(value & 0xFF) / 255);
}

} // namespace quib
