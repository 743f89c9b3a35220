/*
 * Gives the GL tests a software device, child runs of their own executable and an offscreen raster
 * target. A static initialiser sets the software switch before main, and device() then hands out
 * the shared GLDevice. runChild starts the executable through a shell with a marker variable that
 * isChild looks for. RasterTarget owns its colour, ID and depth textures and the framebuffer
 * joining them; bindAndClear comes before drawing and the read-backs after it.
 */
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
    // readlink writes no terminating zero, so the string is built from the returned length. It
    // runs here rather than in the shell command, where /proc/self would be another process.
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
    // The quotes keep spaces in the path and the * of a filter from the shell; environment stays
    // unquoted so that it can hold several assignments.
    const std::string command = "env QUIB_GL_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1 " + environment + " '" + selfPath() +
                                "' --gtest_filter='" + filter + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace quib::test

namespace quib::test {

RasterTarget::RasterTarget(GLDevice& device, int width, int height)
    : width_(width), height_(height), colour_(device.makeTexture2D(GL_RGBA8, width, height)),
      ids_(device.makeTexture2D(GL_R32UI, width, height)),
      depth_(device.makeTexture2D(GL_DEPTH_COMPONENT32F, width, height)) {
    // Made last: if a texture throws, the destructor does not run, and no framebuffer is left
    // behind.
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, colour_.name(), 0);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT1, ids_.name(), 0);
    glNamedFramebufferTexture(framebuffer_, GL_DEPTH_ATTACHMENT, depth_.name(), 0);
    const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glNamedFramebufferDrawBuffers(framebuffer_, 2, buffers);
}

RasterTarget::~RasterTarget() { glDeleteFramebuffers(1, &framebuffer_); }

void RasterTarget::bindAndClear() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    // The depth mask applies to clears as well, so a draw that left it off would keep the old
    // depths.
    glDepthMask(GL_TRUE);
    const float black[] = {0, 0, 0, 0};
    const GLuint none[] = {0, 0, 0, 0};
    const float far = 1.0f;
    glClearNamedFramebufferfv(framebuffer_, GL_COLOR, 0, black);
    // An integer attachment needs the unsigned clear; 1 is the index into the draw buffers set in
    // the constructor.
    glClearNamedFramebufferuiv(framebuffer_, GL_COLOR, 1, none);
    glClearNamedFramebufferfv(framebuffer_, GL_DEPTH, 0, &far);
}

std::vector<std::uint8_t> RasterTarget::colourBGRA() const {
    std::vector<std::uint8_t> out(std::size_t(width_ * height_ * 4));
    glGetTextureImage(colour_.name(), 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(out.size()), out.data());
    return out;
}

std::vector<std::uint32_t> RasterTarget::ids() const {
    std::vector<std::uint32_t> out(std::size_t(width_ * height_));
    glGetTextureImage(ids_.name(), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, GLsizei(out.size() * 4), out.data());
    return out;
}

std::vector<float> RasterTarget::depth() const {
    std::vector<float> out(std::size_t(width_ * height_));
    glGetTextureImage(depth_.name(), 0, GL_DEPTH_COMPONENT, GL_FLOAT, GLsizei(out.size() * 4), out.data());
    return out;
}

} // namespace quib::test
