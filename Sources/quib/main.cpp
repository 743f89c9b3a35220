#include <csignal>
#include <exception>
#include <iostream>
#include <new>

#include "QUIBApp/Base/LaunchArguments.hpp"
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
    // Whatever escapes the run ends it with a word and a status, not an abort.
    try {
        return quib::QUIBApp::run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "quib: out of memory: the input needs more memory than this machine could give, and the run "
                     "was stopped\n";
    } catch (const std::exception& error) {
        std::cerr << "quib: stopped by an unexpected error: " << error.what() << "\n";
    }
    return 2;
}
