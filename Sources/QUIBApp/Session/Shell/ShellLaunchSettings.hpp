#pragma once

// What a launch installs in a session: the save panel, and the settings of a script run unattended.

#include <optional>
#include <string>
#include <utility>

#include "QUIBApp/Session/ShellServices.hpp"

namespace quib {

// Set by whoever starts the session, not by its lines: the batch run sets the
// unattended settings for the script it runs and ends them when it is done;
// a window (or a test) installs the save panel.
class ShellLaunchSettings {
public:
    // Set while a script runs unattended: there is no Ctrl+E, and the path
    // after --out, when given, is where the run writes the figure at its end.
    struct Unattended {
        std::optional<std::string> out;
        // The script file being run, as named on the command line.
        std::string script;
    };

    const std::optional<Unattended>& unattended() const noexcept { return unattended_; }
    // The save panel; none installed means nothing is ever saved.
    const SaveChooser& chooseSaveFile() const noexcept { return chooseSaveFile_; }

    // The batch run's start, for the script it runs, and its end.
    void runUnattended(Unattended settings) { unattended_ = std::move(settings); }
    void endUnattended() { unattended_.reset(); }
    void installSaveChooser(SaveChooser chooser) { chooseSaveFile_ = std::move(chooser); }

private:
    std::optional<Unattended> unattended_;
    SaveChooser chooseSaveFile_;
};

} // namespace quib
