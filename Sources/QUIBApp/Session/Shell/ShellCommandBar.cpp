// The command bar's own steps.

#include "QUIBApp/Session/Shell/ShellCommandBar.hpp"

#include "QUIBApp/Session/ShellView.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

void ShellView::acceptCompletion(const AccessionSuggestion& suggestion) {
    utterance = "load " + suggestion.accession;
    completions.clear();
}

std::optional<std::string> ShellCommandBar::loadPrefix(const std::string& input) {
    const std::string_view trimmed = text::trimmedSpacesAndTabs(input);
    if (!text::startsWithIgnoringASCIICase(trimmed, "load")) return std::nullopt;
    const std::string rest(text::trimmedSpacesAndTabs(trimmed.substr(4)));
    if (rest.find_first_of("/\"") != std::string::npos) return std::nullopt;
    return rest;
}

} // namespace quib
