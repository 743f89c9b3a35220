#include "QUIBApp/Core/LaunchArguments.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"

int main(int argc, char** argv) {
    // Qt strips its own options from argv; the launch options read the raw copy.
    quib::LaunchArguments::capture(argc, argv);
    return quib::QUIBApp::run(argc, argv);
}
