// The launcher, which loads no Qt: answers, the batch run, or the window program in its place.

#include "QUIBApp/Launch/LaunchDispatch.hpp"

int main(int argc, char** argv) {
    if (const auto refused = quib::LaunchDispatch::beginProcess(argc, argv)) return *refused;
    // Answers and the batch run stay in this process, which loads no Qt; the
    // window is the program beside it, started in this one's place.
    return quib::LaunchDispatch::endingInWords([&] { return quib::LaunchDispatch::run(argc, argv); });
}
