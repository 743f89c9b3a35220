#pragma once

// The text the road compiles next, as typed or put there, and the echo compile made of it.

#include <optional>
#include <string>
#include <utility>

#include "QUIBStyle/Script/CommandLayer.hpp"

namespace quib {

// The command bar's text and its echo. The text changes only as it is typed
// or put there, the echo only as compile makes one, and both go together once
// a run has carried the echo out.
class ShellUtterance {
public:
    // What the command bar shows and edits, and what a replayed line reads as while it runs.
    const std::string& text() const noexcept { return text_; }
    // What compile made of the text, which run carries out; none before a compile and after a run.
    const std::optional<CommandLayer::Echo>& echo() const noexcept { return echo_; }

    // The text typed into the bar, or put there by submit, a completion, a
    // dropped file, a draft or a replayed line; an echo made before stays
    // until the next compile.
    void type(std::string text) { text_ = std::move(text); }
    // Compile's echo of the text.
    void compiled(CommandLayer::Echo echo) { echo_ = std::move(echo); }
    // A run done, a load of it failed, or a reset: nothing typed and no echo.
    void clear() {
        text_.clear();
        echo_.reset();
    }

private:
    std::string text_;
    std::optional<CommandLayer::Echo> echo_;
};

} // namespace quib
