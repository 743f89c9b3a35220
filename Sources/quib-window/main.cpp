// The window program, which quib starts in its own place when a window is wanted.

#include <csignal>
#include <iostream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Widgets/Harness/InteractionDriver.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"
#include "QUIBData/Remote/Connectors.hpp"

int main(int argc, char** argv) {
    // Past a file-size limit a write then fails with its own error, worded
    // to the user, instead of the signal ending the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // A mistyped mirror must stop the program before any request could go
    // to a host nobody chose.
    try {
        quib::Connectors::checkHostSettings();
    } catch (const quib::ConnectorHostsError& error) {
        std::cerr << "quib: " << error.description() << "\n";
        return 1;
    }
    // Qt strips its own options from argv; the launch options read the raw copy.
    quib::LaunchArguments::capture(argc, argv);
    // A harness switch records the session from the launch on, before the window exists.
    const auto harness = quib::InteractionDriver::launched(quib::LaunchArguments::current());
    return quib::QUIBApp::run(argc, argv);
}
