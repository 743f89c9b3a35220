// The command bar's completions and its Return key.

#include <algorithm>

#include "QUIBApp/Core/CommandBarModel.hpp"
#include "QUIBApp/Core/MainActor.hpp"
#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

namespace fs = std::filesystem;

// Completions arrive in two passes: local matches at once, then, after a pause in typing, the same
// matches joined by those of the remote search. Each change of the text cancels the handle of the
// lookup before it, and the delayed pass checks that handle, the window's lifetime and the current
// prefix before it writes its rows.
constexpr std::size_t completionLimit = 8;
constexpr double typingPause = 0.25;

std::vector<std::string> cachedAccessions() {
    std::vector<std::string> names;
    const auto folder = ShellView::structureCache();
    if (!folder) return names;
    std::error_code error;
    // The error_code forms don't throw: a folder that cannot be opened gives no names, and a
    // failure midway keeps those already found.
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        const std::string extension = files::lowerExtension(it->path());
        if (extension == "cif" || extension == "bcif") names.push_back(text::uppercased(it->path().stem().string()));
    }
    return names;
}

} // namespace

void ShellView::updateCompletions() {
    // Comes before the early returns, so clearing the bar also stops a lookup still waiting.
    if (completionTask) completionTask->cancel();
    const auto prefix = loadPrefix(utterance);
    if (!prefix) {
        completions.clear();
        return;
    }
    const AccessionSuggester suggester(bundledAccessions(), cachedAccessions());
    completions = suggester.local(*prefix, completionLimit);
    // Text that cannot begin an accession ("my notes") never leaves the machine.
    if (prefix->size() < 2 || requests.airGapped || !AccessionSuggester::couldBeginAccession(*prefix)) return;
    auto handle = std::make_shared<TaskHandle>();
    completionTask = handle;
    // The callback holds a raw `this`, so it needs this weak pointer to learn whether the window
    // is gone before touching a member.
    std::weak_ptr<bool> alive = alive_;
    MainActor::scheduler().after(typingPause, [this, alive, handle, suggester, typed = *prefix] {
        if (alive.expired() || handle->cancelled) return;
        std::vector<AccessionSuggestion> remote;
        if (!requests.airGapped && searchAccessions) remote = searchAccessions(typed, completionLimit, ledger);
        if (alive.expired() || handle->cancelled) return;
        const auto now = loadPrefix(utterance);
        // The rows answer `typed`; if the bar now holds another prefix they would be stale.
        if (!now || *now != typed) return;
        std::vector<AccessionSuggestion> rows = suggester.local(typed, completionLimit);
        for (AccessionSuggestion& row : remote) {
            // Local rows come first and remote ones fill the list up to 2 * 8 = 16 rows.
            if (rows.size() >= 2 * completionLimit) break;
            const bool listed = std::any_of(rows.begin(), rows.end(), [&](const AccessionSuggestion& local) {
                return local.source != "remote" && local.accession == row.accession;
            });
            if (!listed) rows.push_back(std::move(row));
        }
        completions = std::move(rows);
    });
}

void ShellView::compileFromBar() {
    compile();
    if (pending && CommandLayer::runsAtOnce(*pending)) run();
}

} // namespace quib
