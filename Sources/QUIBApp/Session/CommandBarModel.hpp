#pragma once

// What the command bar, its completion list, the echo panel and a chip show,
// as values the window's views are drawn from. No drawing here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBApp/Session/Shell/ShellCommandBar.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"

namespace quib {

struct CommandBarModel {
    CommandBarModel() = delete;

    // The empty bar's text for a workspace; the command layer keeps the wording.
    static std::string placeholder(Workspace workspace) { return CommandLayer::placeholder(workspace); }
    // What a headless render shows in place of the field.
    static std::string snapshotText(const std::string& utterance, Workspace workspace) {
        return utterance.empty() ? placeholder(workspace) : utterance;
    }
    // "computed · network"
    static std::string chipText(const CommandLayer::Chip& chip);
    // "in the app", "downloaded" or "RCSB".
    static std::string sourceLabel(const AccessionSuggestion& suggestion);
};

// The echo panel of a pending echo.
struct EchoPanel {
    std::vector<std::string> lines;
    std::optional<std::string> problemLine;
    std::optional<std::string> authoredChip; // the chip's text when a model wrote the lines
    bool showsRun = false;

    static EchoPanel of(const CommandLayer::Echo& echo);
    friend bool operator==(const EchoPanel&, const EchoPanel&) = default;
};

} // namespace quib
