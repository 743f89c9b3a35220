#pragma once

#include <memory>
#include <string>

#include "QUIBRender/GLDevice.hpp"

namespace quib::test {

// The process's device on Mesa's llvmpipe (forced before any GL call, so
// the tests run alike on every machine).
std::shared_ptr<GLDevice> device();

// Runs this test executable again with one test filter and extra environment
// assignments ("NAME=value ..."), returning its exit code and output.
struct ChildRun {
    int exitCode = -1;
    std::string output;
};
ChildRun runChild(const std::string& environment, const std::string& filter);

// Whether this process is such a child run.
bool isChild();

} // namespace quib::test
