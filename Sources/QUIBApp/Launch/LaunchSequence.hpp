#pragma once

// The launch sequence: its main-thread queue and the launch options acted on at first show.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Batch/UnattendedRuns.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBStyle/Script/LanguageModel.hpp"

namespace quib {

// The one main-thread queue of the launch sequence: work runs in order of
// its due time, then of its step, then of its posting. With a window on a
// display the delays are real, since they exist for the window to settle;
// with none on screen (batch runs, screenshots, self-checks) the queue keeps
// the order but not the waits, each piece running as soon as those due
// before it are done.
class LaunchScheduler {
public:
    // `host` carries the real delays; without it nothing waits.
    explicit LaunchScheduler(std::shared_ptr<Scheduler> host = nullptr, std::shared_ptr<Clock> clock = nullptr);

    // `seconds` from the moment of the work running now (the appearance for
    // the sequence's own steps).
    void after(double seconds, int step, std::function<void()> work);
    // Without waits: runs everything until the queue is empty. With them:
    // does nothing, the host's timers run the work.
    void drain();
    bool waits() const noexcept { return host_ != nullptr; }
    std::size_t waiting() const noexcept { return queue_.size(); }
    // Seconds since the appearance, as the queue counts them.
    double now() const;

private:
    struct Entry {
        double due;
        int step;
        std::uint64_t order;
        std::function<void()> work;
    };
    void runDue(double upTo);

    std::shared_ptr<Scheduler> host_;
    std::shared_ptr<Clock> clock_;
    double started_ = 0;
    double current_ = 0;
    bool running_ = false;
    std::uint64_t posted_ = 0;
    std::vector<Entry> queue_;
};

// What the launch options read and how they end the process.
struct LaunchContext {
    // The full argument vector, program path first.
    std::vector<std::string> arguments;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Ends the process with the status; in the application it never returns.
    std::function<void(int)> end;
    std::shared_ptr<LaunchScheduler> scheduler;
    // The canvas has had a window on a display at some time.
    bool windowOnScreen = false;
    std::shared_ptr<const LanguageModel> model = LanguageModel::onDevice();
    // The environment, tested for presence only.
    std::function<bool(const char*)> environmentHas;
    // What "--out" and "--script" run; both must be set when those options can be given.
    UnattendedRuns batch;

    bool has(std::string_view option) const;
    std::optional<std::string> value(std::string_view option) const;
    std::vector<std::string> values(std::string_view option) const;
    bool environment(const char* name) const;
    bool storeShot() const { return has("--storeshot"); }
};

// The launch options acted on when the window's content first shows.
struct LaunchSequence {
    LaunchSequence() = delete;

    // The 23 steps in order: what each does at once is done before the next
    // begins; what it schedules goes on the context's queue, drained here
    // when nothing waits.
    static void onShellAppear(ShellView& view, LaunchContext& context);
    // The same for a script's session with no window: only the steps a
    // script run takes (the recovery copy's note, the loads, --out,
    // --surface and --script), in the same order.
    static void onSessionAppear(ScriptSession& session, LaunchContext& context);
    // Copies what the harness's reset check waits for into the frame counter:
    // a structure, the statement cards of the workspace, the result cards.
    static void noteSessionForHarness(const ShellView& view, FrameCounter& counter);

    // The item `--menu` names: a catalogue path first, then a title, letter case ignored.
    struct MenuItem {
        std::string title, sentence;
    };
    static std::optional<MenuItem> menuItem(std::string_view title);
    // "An unsaved session from last time is still here: …"
    static std::string recoveryNote(const std::vector<Statement>& statements);
    static constexpr std::string_view surfaceSentence = "show the protein as surface";
};

} // namespace quib
