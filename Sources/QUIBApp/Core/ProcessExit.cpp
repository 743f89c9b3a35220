/*
 * Flushes the C++ and C streams by hand, since `_Exit` skips destructors and exit handlers.
 */
#include "QUIBApp/Core/ProcessExit.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace quib {

void exitProcess(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace quib
