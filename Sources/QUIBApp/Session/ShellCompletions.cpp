// The command bar's completions and its Return key.

#include <algorithm>
#include <thread>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/CommandBarModel.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Fills the command bar's completion list in two stages and handles its Return key. Local
// suggestions show at once; after a pause in the typing the archive is searched, either through
// the bar's own hook or on a worker thread, and its rows are appended. Both routes end in
// showRemoteCompletions, which drops an answer whose task was cancelled or whose text has moved
// on.
constexpr std::size_t completionLimit = 8;
constexpr double typingPause = 0.25;

std::vector<std::string> cachedAccessions() {
    const std::shared_ptr<ContentCache> cache = ShellView::structureCache();
    return cache ? cache->accessions() : std::vector<std::string>{};
}

} // namespace

void ShellView::updateCompletions() {
    // Comes before the early returns, so a pending search is dropped even when the new text is no
    // longer a load line.
    bar.cancelSearch();
    const auto prefix = ShellCommandBar::loadPrefix(utterance.text());
    if (!prefix) {
        bar.setCompletions({});
        return;
    }
    const ShellCommandBar::Listed& listed = bar.listed(MainActor::clock().mediaSeconds(), typingPause, [] {
        return ShellCommandBar::Listed(bundledAccessions(), cachedAccessions());
    });
    const AccessionSuggester suggester(listed.first, listed.second);
    bar.setCompletions(suggester.local(*prefix, completionLimit));
    // Text that cannot begin an accession ("my notes") never leaves the machine.
    if (prefix->size() < 2 || requests.airGapped || !AccessionSuggester::couldBeginAccession(*prefix)) return;
    std::shared_ptr<const TaskHandle> handle = bar.startSearch();
    std::weak_ptr<bool> alive = alive_;
    MainActor::scheduler().after(typingPause, [this, alive, handle, suggester, typed = *prefix] {
        // Things may have changed during the pause: the view may be gone, newer typing may have
        // cancelled the task, or air gapping may have been switched on.
        if (alive.expired() || handle->cancelled || requests.airGapped) return;
        if (bar.searchAccessions) {
            showRemoteCompletions(*handle, suggester, typed,
                                  bar.searchAccessions(typed, completionLimit, *fetches.ledger()));
            return;
        }
        if (!fetches.hasTransport()) return;
        // The archive's search blocks, so it runs on a worker and its answer lands here.
        const NetworkPolicy policy(requests.airGapped, {EgressClass::accession}, {AccessionSuggester::searchHost()});
        std::shared_ptr<Transport> transport = fetches.transport();
        std::shared_ptr<Scheduler> scheduler = MainActor::sharedScheduler();
        // The worker uses only its own copies and shared pointers; `this` is merely carried along,
        // and is touched only in the posted step, after the alive check.
        std::thread([this, alive, handle, suggester, typed, policy, ledger = fetches.ledger(), transport, scheduler] {
            std::vector<AccessionSuggestion> remote =
                suggester.remote(typed, completionLimit, policy, *ledger, *transport);
            scheduler->post([this, alive, handle, suggester, typed, remote = std::move(remote)]() mutable {
                if (alive.expired()) return;
                showRemoteCompletions(*handle, suggester, typed, std::move(remote));
            });
        }).detach();
    });
}

void ShellView::showRemoteCompletions(const TaskHandle& task, const AccessionSuggester& suggester,
                                      const std::string& typed, std::vector<AccessionSuggestion> remote) {
    if (task.cancelled) return;
    const auto now = ShellCommandBar::loadPrefix(utterance.text());
    if (!now || *now != typed) return;
    std::vector<AccessionSuggestion> rows = suggester.local(typed, completionLimit);
    for (AccessionSuggestion& row : remote) {
        // With a limit of 8 the list stops at 16 rows, so 8 local rows leave room for at most 8
        // from the archive.
        if (rows.size() >= 2 * completionLimit) break;
        // An accession already offered locally keeps its local row.
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const AccessionSuggestion& local) {
            return local.source != "remote" && local.accession == row.accession;
        });
        if (!listed) rows.push_back(std::move(row));
    }
    bar.setCompletions(std::move(rows));
    if (bar.completionsChanged) bar.completionsChanged();
}

void ShellView::compileFromBar() {
    // Return in the empty bar is the Run an opened foreign script waits for.
    if (foreignPlan() && text::trimmed(utterance.text()).empty()) {
        runForeignPlan();
        return;
    }
    compile();
    // The echo is tested first because compile may leave none, and runsAtOnce needs one to judge.
    if (utterance.echo() && CommandLayer::runsAtOnce(*utterance.echo())) runFiled(utterance.text());
}

} // namespace quib
