// The command bar's own steps.

#include "QUIBApp/Session/Shell/ShellCommandBar.hpp"

#include "QUIBApp/Session/ShellView.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

// Taking a completion row writes its load line and clears the rows. While typing goes on, one
// folder listing is reused, and starting an archive search cancels the one before through its
// shared handle.
void ShellView::acceptCompletion(const AccessionSuggestion& suggestion) {
    utterance.type("load " + suggestion.accession);
    bar.setCompletions({});
}

const ShellCommandBar::Listed& ShellCommandBar::listed(double now, double pause, const std::function<Listed()>& list) {
    // The pause runs from the previous call, not the last listing: with a pause of 2, calls at 10,
    // 11.5 and 13 list once, and 15 lists again.
    if (!listed_ || now - lastKeystroke_ >= pause) listed_.emplace(list());
    lastKeystroke_ = now;
    return *listed_;
}

std::shared_ptr<const TaskHandle> ShellCommandBar::startSearch() {
    cancelSearch();
    search_ = std::make_shared<TaskHandle>();
    return search_;
}

void ShellCommandBar::reset() {
    cancelSearch();
    completions_.clear();
    search_.reset();
}

std::optional<std::string> ShellCommandBar::loadPrefix(const std::string& input) {
    const std::string_view trimmed = text::trimmedSpacesAndTabs(input);
    if (!text::startsWithIgnoringASCIICase(trimmed, "load")) return std::nullopt;
    const std::string rest(text::trimmedSpacesAndTabs(trimmed.substr(4)));
    if (rest.find_first_of("/\"") != std::string::npos) return std::nullopt;
    return rest;
}

} // namespace quib
