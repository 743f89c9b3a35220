#include "GLTestSupport.hpp"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace quib::test {

namespace {

// Before main, so EGL never sees a hardware driver in these tests.
const bool softwareForced = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    return true;
}();

std::string selfPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, std::size_t(length));
}

} // namespace

std::shared_ptr<GLDevice> device() {
    (void)softwareForced;
    return GLDevice::shared();
}

bool isChild() { return std::getenv("QUIB_GL_CHILD") != nullptr; }

ChildRun runChild(const std::string& environment, const std::string& filter) {
    ChildRun run;
    const std::string command =
        "env QUIB_GL_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1 " + environment + " '" + selfPath() + "' --gtest_filter='" + filter + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace quib::test
