#include <csignal>
#include <iostream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Launch/LaunchDispatch.hpp"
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
    quib::LaunchArguments::capture(argc, argv);
    // Answers and the batch run stay in this process, which loads no Qt; the
    // window is the program beside it, started in this one's place.
    return quib::LaunchDispatch::run(argc, argv);
}
