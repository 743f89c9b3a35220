#pragma once

// What the GL tests share: the llvmpipe device, child runs and a small offscreen raster target.

#include <memory>
#include <string>

#include "QUIBRender/GL/GLDevice.hpp"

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

#include <cstdint>
#include <vector>

namespace quib::test {

// A small offscreen raster target: RGBA8 colour, R32UI IDs, 32-bit float
// depth, cleared to 0, 0 and 1; bound while drawing. Read-backs come top row first.
class RasterTarget {
public:
    RasterTarget(GLDevice& device, int width, int height);
    ~RasterTarget();
    RasterTarget(const RasterTarget&) = delete;
    RasterTarget& operator=(const RasterTarget&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    void bindAndClear();
    // Four bytes per pixel in blue, green, red, alpha order.
    std::vector<std::uint8_t> colourBGRA() const;
    std::vector<std::uint32_t> ids() const;
    std::vector<float> depth() const;

private:
    int width_, height_;
    GLuint framebuffer_ = 0;
    GLTexture colour_, ids_, depth_;
};

} // namespace quib::test
