#include "QUIBApp/Base/ProcessExit.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "QUIBApp/Base/RecoveryCopy.hpp"

namespace quib {

void exitProcess(int status) {
    // A copy still being written would otherwise be cut off with the process.
    RecoveryCopy::finishWrites();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace quib
