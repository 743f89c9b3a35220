#pragma once

// The command bar's part of the window: its completions and focus.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Remote/AccessionSuggester.hpp"
#include "QUIBData/Remote/EgressLedger.hpp"

namespace quib {

using AccessionSuggestion = AccessionSuggester::Suggestion;

// The archive's search behind the completions; a newer keystroke cancels it.
// Read and written on the main actor only.
struct TaskHandle {
    bool cancelled = false;
    void cancel() { cancelled = true; }
};

// The text typed is the road's `utterance`, which the bar shows and edits.
struct ShellCommandBar {
    bool commandFocused = false;
    std::vector<AccessionSuggestion> completions;
    std::shared_ptr<TaskHandle> completionTask;
    // The archive's search for accessions beginning with the prefix, at most
    // limit rows, recorded in the ledger; none installed finds nothing.
    std::function<std::vector<AccessionSuggestion>(const std::string& prefix, std::size_t limit, EgressLedger& ledger)>
        searchAccessions;
    // The sample and cache folders' accessions, listed at the first keystroke
    // after a pause and reused while the typing goes on.
    std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> listedAccessions;
    double lastKeystroke = 0;
    // Told when the archive's rows land after the pause, so a view can show them.
    std::function<void()> completionsChanged;

    // The text typed after `load`, unless it is a path or quoted.
    static std::optional<std::string> loadPrefix(const std::string& text);
};

} // namespace quib
