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

// The window's command bar: the completion rows under it, the archive's
// search behind them and the folders' accessions they are made from. The
// text typed is the road's `utterance`, which the bar shows and edits.
class ShellCommandBar {
public:
    // The sample folders' and the cache's accessions.
    using Listed = std::pair<std::vector<std::string>, std::vector<std::string>>;

    bool focused = false;
    // The archive's search for accessions beginning with the prefix, at most
    // limit rows, recorded in the ledger; none installed finds nothing.
    std::function<std::vector<AccessionSuggestion>(const std::string& prefix, std::size_t limit, EgressLedger& ledger)>
        searchAccessions;
    // Told when the archive's rows land after the pause, so a view can show them.
    std::function<void()> completionsChanged;

    const std::vector<AccessionSuggestion>& completions() const noexcept { return completions_; }
    void setCompletions(std::vector<AccessionSuggestion> rows) { completions_ = std::move(rows); }
    // The folders' accessions, listed by `list` at the first keystroke (at
    // `now`) after a pause of `pause` seconds and reused while the typing goes on.
    const Listed& listed(double now, double pause, const std::function<Listed()>& list);
    // A new archive search for the text as typed now, in place of the one
    // before, which is cancelled; a newer keystroke cancels this one.
    std::shared_ptr<const TaskHandle> startSearch();
    void cancelSearch() {
        if (search_) search_->cancel();
    }
    // A reset: the search cancelled and the rows gone; the listing is kept.
    void reset();

    // The text typed after `load`, unless it is a path or quoted.
    static std::optional<std::string> loadPrefix(const std::string& text);

private:
    std::vector<AccessionSuggestion> completions_;
    std::shared_ptr<TaskHandle> search_;
    std::optional<Listed> listed_;
    double lastKeystroke_ = 0;
};

} // namespace quib
