/*
 * Answers questions about a format word, lower-casing it first so that "PNG" and "png" are treated
 * alike.
 */
#include "QUIBStyle/Look/FigureFormat.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"

namespace quib {

std::optional<FigureFormat> FigureFormat::named(std::string_view word) { return fromRawValue(text::lowercased(word)); }

bool FigureFormat::isVector(std::string_view word) {
    const auto format = named(word);
    // An unknown word counts as not vector.
    return format && format->vector();
}

bool FigureFormat::isCoordinates(std::string_view word) {
    const std::string lower = text::lowercased(word);
    return std::find(coordinates.begin(), coordinates.end(), lower) != coordinates.end();
}

std::optional<std::string> FigureFormat::refusal(std::string_view word, const std::vector<std::string>& accepted) {
    const std::string lower = text::lowercased(word);
    if (fromRawValue(lower)) return std::nullopt;
    // Only a word that is accepted yet has no FigureFormat is refused; an unknown word gets no
    // message. The entries of accepted must be lower case to match.
    if (std::find(accepted.begin(), accepted.end(), lower) == accepted.end()) return std::nullopt;
    return "`" + lower + "` is a format QUIB accepts in a script but cannot write.";
}

} // namespace quib
