/*
 * Acts on the launch options once the window or the script session appears. Both entry points run
 * the same template, which does the immediate part of each step in order and posts the rest on the
 * LaunchScheduler under the step's number. The scheduler picks work by due time, then step, then
 * posting, either from the host's timers or, without a host, in one drain at the end with no
 * waiting. Posted work holds the view and the context by reference, so both must live until the
 * queue is done with them.
 */
#include "QUIBApp/Launch/LaunchSequence.hpp"

#include <algorithm>
#include <filesystem>
#include <type_traits>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/RecoveryCopy.hpp"
#include "QUIBApp/Launch/FrameTest.hpp"
#include "QUIBApp/Launch/SelfChecks.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"
#include "QUIBStyle/Script/SessionRecovery.hpp"

namespace quib {

// MARK: the queue

LaunchScheduler::LaunchScheduler(std::shared_ptr<Scheduler> host, std::shared_ptr<Clock> clock)
    : host_(std::move(host)), clock_(std::move(clock)) {
    // A host without a clock gets the shared one, since after and now read the clock whenever
    // there is a host. Without a host the clock may stay null.
    if (host_ && !clock_) clock_ = MainActor::sharedClock();
    if (clock_) started_ = clock_->mediaSeconds();
}

double LaunchScheduler::now() const {
    // Inside running work the time is that work's due time, not the clock's, so follow-ups keep
    // their spacing even when the work started late. Work due at 2.5 that starts at 2.7 and asks
    // for 1.0 more is due at 3.5.
    if (running_ || !host_) return current_;
    return clock_->mediaSeconds() - started_;
}

void LaunchScheduler::after(double seconds, int step, std::function<void()> work) {
    const double due = now() + std::max(0.0, seconds);
    queue_.push_back({due, step, posted_++, std::move(work)});
    // The host counts from this moment while due counts from the start, so the time already gone
    // is taken off: due 3.5 asked for at 2.7 waits 0.8, and a moment already past waits 0. The
    // timer holds this, so the queue must outlive its timers.
    if (host_) host_->after(std::max(0.0, due - (clock_->mediaSeconds() - started_)), [this, due] { runDue(due); });
}

void LaunchScheduler::drain() {
    // Infinity puts no limit on the due time, so work posted by the work being run is taken in the
    // same call.
    if (!host_) runDue(std::numeric_limits<double>::infinity());
}

void LaunchScheduler::runDue(double upTo) {
    if (running_) return; // work scheduled by running work is picked up by the loop below
    for (;;) {
        // The queue is not kept sorted, and work that has just run may have posted something
        // earlier than what was waiting, so each round looks for the least entry afresh. Posting
        // numbers differ, so two entries never tie.
        const auto next = std::min_element(queue_.begin(), queue_.end(), [](const Entry& a, const Entry& b) {
            if (a.due != b.due) return a.due < b.due;
            if (a.step != b.step) return a.step < b.step;
            return a.order < b.order;
        });
        // A timer whose entry an earlier call already took finds nothing due and leaves quietly.
        if (next == queue_.end() || next->due > upTo) return;
        // The entry is moved out and erased before it runs, because its work may post more, and a
        // growing vector would leave next pointing at freed memory.
        Entry entry = std::move(*next);
        queue_.erase(next);
        current_ = entry.due;
        running_ = true;
        // Clears the flag even when the work throws; left set, it would make each later runDue
        // return at once and the queue would stand still.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{running_};
        entry.work();
    }
}

// MARK: the context

bool LaunchContext::has(std::string_view option) const { return LaunchArguments::contains(arguments, option); }

std::optional<std::string> LaunchContext::value(std::string_view option) const {
    return LaunchArguments::value(arguments, option);
}

bool LaunchContext::environment(const char* name) const {
    // A function set in the context takes the place of the real environment.
    return environmentHas ? environmentHas(name) : LaunchArguments::environmentHas(name);
}

std::vector<std::string> LaunchContext::values(std::string_view option) const {
    return LaunchArguments::values(arguments, option);
}

// MARK: the sequence

std::optional<LaunchSequence::MenuItem> LaunchSequence::menuItem(std::string_view title) {
    // Both sides are lowercased before they are compared. When several commands share a title, the
    // first in the catalogue is taken, and a full path picks a particular one.
    const std::string wanted = text::lowercased(title);
    for (const MenuPath& path : MenuCatalogue::paths())
        if (text::lowercased(path.path) == wanted) return MenuItem{path.command.title, path.command.sentence};
    for (const MenuCommand& command : MenuCatalogue::all())
        if (text::lowercased(command.title) == wanted) return MenuItem{command.title, command.sentence};
    return std::nullopt;
}

void LaunchSequence::noteSessionForHarness(const ShellView& view, FrameCounter& counter) {
    counter.sessionHasStructure = view.shown.structure().has_value();
    counter.sessionStatements = std::int64_t(view.script.cards().size());
    counter.sessionCards = std::int64_t(view.cards.size());
}

std::string LaunchSequence::recoveryNote(const std::vector<Statement>& statements) {
    return "An unsaved session from last time is still here: " + SessionRecovery::describe(statements) +
           ". File \u25b8 Recover Last Session brings it back.";
}

namespace {

// The steps' numbers order work due at the same moment.
namespace step {
// The names count from 1 to 23 and match the numbered comments in the steps below. SelfChecks
// passes 3, 5, 6 and 7 as plain numbers, so inserting or moving a name here means changing those
// calls too.
enum : int {
    argvEcho = 1,
    recovery,
    chrome,
    say,
    find,
    run,
    exportTo,
    seqWindow,
    printScript,
    siteTest,
    showHelp,
    seqColour,
    pickTest,
    menu,
    translate,
    open,
    pendingOpen,
    out,
    surface,
    script,
    gpuSink,
    frameTest,
    recoveryNote
};
} // namespace step

} // namespace

namespace {

// Steps 3 to 15, the window's own options; false when one has ended the launch.
bool windowOptions(ShellView& view, LaunchContext& context) {
    // With real waits the closures posted below run after this function has returned. Option
    // values are therefore copied into them, while the view, the context and the streams are
    // referred to and belong to the caller.
    LaunchScheduler& queue = *context.scheduler;
    std::ostream& err = *context.err;

    // 3
    if (auto toggle = context.value("--chrome"))
        queue.after(context.storeShot() ? 0.2 : 2.5, step::chrome,
                    [&view, &context, toggle = *toggle] { SelfChecks::chrome(view, context, toggle); });
    // 4
    if (auto text = context.value("--say"))
        queue.after(3, step::say, [&view, text = *text] { view.requests.statementRequested = text; });
    // 5
    if (auto query = context.value("--find"))
        queue.after(context.storeShot() ? 0.2 : 3, step::find,
                    [&view, &context, query = *query] { SelfChecks::find(view, context, query); });
    // 6
    if (!context.values("--run").empty()) SelfChecks::runWhenReady(view, context, 0);
    // 7
    if (auto path = context.value("--exportto")) SelfChecks::exportWhenReady(view, context, *path, 0);
    // 8
    if (context.has("--seqwindow"))
        queue.after(3, step::seqWindow, [&view, &context] { SelfChecks::sequenceWindow(view, context); });
    // 9
    if (context.has("--printscript"))
        queue.after(3, step::printScript, [&view, &context] { SelfChecks::printScript(view, context); });
    // 10
    if (context.has("--sitetest"))
        queue.after(context.storeShot() ? 0.3 : 3, step::siteTest,
                    [&view, &context] { SelfChecks::site(view, context); });
    // 11
    if (context.has("--showhelp")) view.requests.showingHelp = true;
    // 12
    // The names `--seqcolour` accepts are the colourings' raw values, exactly as written.
    if (auto name = context.value("--seqcolour"); name && SequenceColouring::fromRawValue(*name)) {
        // A name that is not a colouring is passed over without a word. Without waits this is due
        // at 0 and so runs before the timed checks.
        queue.after(0, step::seqColour, [&view, colouring = *SequenceColouring::fromRawValue(*name)] {
            view.requests.sequenceColouringChosen = true;
            view.requests.sequenceColouring = colouring;
        });
        if (context.environment("QUIB_ARGV_DEBUG"))
            // No rendering engine holds a built scene yet, so the figure's colours are "none".
            queue.after(3, step::seqColour, [&err, name = *name] {
                err << "seqcolour " << name << " \u00b7 figure colours: none\n";
                err.flush();
            });
    }
    // 13
    if (context.has("--picktest"))
        queue.after(3, step::pickTest, [&view, &context] { SelfChecks::pick(view, context); });
    // 14
    if (auto title = context.value("--menu")) {
        // Looked up at once rather than when the work is due, so an unknown item ends the launch
        // with status 2 before anything is opened.
        const auto item = LaunchSequence::menuItem(*title);
        if (!item) {
            err << "menu      no item called " << text::escapedControls(*title) << "\n";
            err.flush();
            // end may return when it is not the application's own, so the false below also stops
            // the steps that follow, and appear returns without draining the queue.
            context.end(2);
            return false;
        }
        err << "menu      " << item->title << " -> " << item->sentence << "\n";
        err.flush();
        queue.after(1.2, step::menu,
                    [&view, sentence = item->sentence] { view.requests.statementRequested = sentence; });
    }
    // 15
    if (auto text = context.value("--translate")) SelfChecks::translate(view, context, *text);
    return true;
}

// The steps in order, for a window's session or a script's; a script's takes
// only those that need no window.
template <class Session>
void appear(Session& view, LaunchContext& context) {
    // if constexpr leaves the window-only calls out of the ScriptSession version; a plain if would
    // still have to compile them with a ScriptSession in place of a ShellView.
    constexpr bool window = std::is_same_v<Session, ShellView>;
    LaunchScheduler& queue = *context.scheduler;
    std::ostream& out = *context.out;
    std::ostream& err = *context.err;

    // 1
    ArgvEcho::touch();

    // 2: the default folder only, never --recovery-dir's; nothing is replayed.
    // What Recover Last Session would bring back: the window's own first lines may already have moved the copy aside.
    std::optional<std::vector<Statement>> recovered;
    // Kept until step 23. Without a folder or a copy to read it stays empty, and that step says
    // nothing.
    if (auto base = ShellView::recoveryBase())
        if (const auto lines = RecoveryCopy::read(*base)) recovered = SessionRecovery::statements(*lines);
    // A --recovery-dir that cannot hold the copy would keep none and say nothing.
    if (auto problem = ShellView::recoveryOverrideProblem()) {
        err << "quib: " << text::escapedControls(*problem) << "\n";
        err.flush();
        view.cards.note(*problem);
    }

    if constexpr (window)
        if (!windowOptions(view, context)) return;

    // 16: a known name or sample first, then a file path, then a name to load or fetch.
    const auto opened = context.value("--open");
    if (opened) {
        // A name that locate knows wins over a file of the same name in the working folder.
        std::optional<std::filesystem::path> file = ShellView::locate(*opened);
        if (!file) {
            // "~/a.pdb" with HOME=/home/u becomes /home/u/a.pdb. The result is used only if it
            // exists; otherwise the text as typed goes to loadStructure.
            std::filesystem::path path = *opened;
            if (!opened->empty() && opened->front() == '~') {
                const char* home = std::getenv("HOME");
                path = std::string(home ? home : "") + opened->substr(1);
            }
            // With an error code, a path that cannot be looked at counts as absent instead of
            // ending the launch with an exception.
            std::error_code missing;
            if (std::filesystem::exists(path, missing)) file = path;
        }
        if (file)
            view.open(*file);
        else
            view.loadStructure(*opened, std::nullopt);
    }
    // 17: open() sets the request back to none.
    if (auto file = view.requests.toOpen.get()) view.open(*file);
    // 18: a figure asked for without a script always gets its answer and its
    // end, even when nothing was opened.
    if (auto path = context.value("--out"); path && !context.has("--script")) {
        // The delay puts this after the loads of steps 16 and 17 have been asked for. When
        // --script is present, step 20 ends the process instead and is given the whole argument
        // vector.
        queue.after(1.5, step::out, [&view, &context, &out, &err, path = *path] {
            context.end(context.batch.writeFigure(view, path, out, err));
        });
    }
    // 19: the picture only; nothing reaches the script or the recovery copy.
    if (context.has("--surface")) {
        // The sentence goes straight to the scene instead of being submitted as a line. If it
        // cannot be parsed or applied, the launch goes on without the surface.
        try {
            view.scene.apply(Canon::parse(LaunchSequence::surfaceSentence), ScriptLocale::enGB, std::nullopt);
        } catch (const std::exception&) {}
    }
    // 20
    if (auto file = context.value("--script"))
        queue.after(1.5, step::script, [&view, &context, &out, &err, file = *file] {
            context.end(context.batch.runScript(view, file, context.arguments, out, err));
        });
    // 21
    FrameTest::installGPUTimeSink(false);
    // 22
    if constexpr (window)
        if (auto seconds = FrameTest::frametestSeconds(context.arguments))
            FrameTest::runFrameTest(view, context, *seconds);
    // 23
    if (recovered && !context.has("--screenshot") && !context.has("--storeshot"))
        view.cards.note(LaunchSequence::recoveryNote(*recovered));

    // By now the steps have posted their work, so without a host it runs by due time and not by
    // step: --menu at 1.2, --script at 1.5, --say at 3. Draining earlier would let a late piece
    // overtake a step not yet reached.
    queue.drain();
}

} // namespace

void LaunchSequence::onShellAppear(ShellView& view, LaunchContext& context) { appear(view, context); }

void LaunchSequence::onSessionAppear(ScriptSession& session, LaunchContext& context) { appear(session, context); }

} // namespace quib
