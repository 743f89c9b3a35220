#pragma once

// The launch self-checks that look at the window, print tagged lines and end with a status.

#include <optional>
#include <string>
#include <utility>

#include "QUIBApp/Launch/LaunchSequence.hpp"

namespace quib {

// The launch self-checks: each looks at the window, prints lines whose
// first ten characters are a tag, and (most of them) ends the process with
// 0 (passed), 1 (ran and found the window not as expected) or 2 (could not
// run: a precondition is missing, or the value names nothing).
struct SelfChecks {
    SelfChecks() = delete;

    // "script=… sequence=… contextBar=…"
    static std::string chromeState(const ShellView& view);
    static void chrome(ShellView& view, LaunchContext& context, const std::string& toggle);
    static void runWhenReady(ShellView& view, LaunchContext& context, int attempt);
    static void printScript(ShellView& view, LaunchContext& context);
    static void translate(ShellView& view, LaunchContext& context, const std::string& text);
    static void find(ShellView& view, LaunchContext& context, const std::string& query);
    static void sequenceWindow(ShellView& view, LaunchContext& context);
    static void site(ShellView& view, LaunchContext& context);
    // Where the selection's popover belongs, as fractions of the view; none when it is off the view.
    static std::optional<std::pair<double, double>> selectionAnchor(const ShellView& view);
    static void pick(ShellView& view, LaunchContext& context);
    // `requestedAt` is the file clock when the export was asked for: only a
    // file written since counts.
    static void exportWhenReady(ShellView& view, LaunchContext& context, const std::string& path, int attempt);

    // The most polls of a check that waits for a structure, 0.1 s apart.
    static constexpr int readyAttempts = 41;
};

} // namespace quib
