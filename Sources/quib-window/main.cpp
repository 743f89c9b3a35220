// The window program, which quib starts in its own place when a window is wanted.

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Launch/LaunchDispatch.hpp"
#include "QUIBApp/Widgets/Harness/InteractionDriver.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"

int main(int argc, char** argv) {
    if (const auto refused = quib::LaunchDispatch::beginProcess(argc, argv)) return *refused;
    // A harness switch records the session from the launch on, before the window exists.
    const auto harness = quib::InteractionDriver::launched(quib::LaunchArguments::current());
    return quib::LaunchDispatch::endingInWords([&] { return quib::QUIBApp::run(argc, argv); });
}
