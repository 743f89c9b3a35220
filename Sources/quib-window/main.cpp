// The window program, which quib starts in its own place when a window is wanted.

#include "QUIBApp/Launch/LaunchDispatch.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"

int main(int argc, char** argv) {
    if (const auto refused = quib::LaunchDispatch::beginProcess(argc, argv)) return *refused;
    return quib::LaunchDispatch::endingInWords([&] { return quib::QUIBApp::run(argc, argv); });
}
