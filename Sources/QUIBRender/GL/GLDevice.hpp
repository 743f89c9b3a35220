#pragma once

// The one OpenGL 4.5 core context of the process, with its textures and programs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include "QUIBRender/Scene/GPUDevice.hpp"

namespace quib {

class GLTexture {
public:
    GLTexture() = default;
    GLTexture(GLuint name, GLenum target, GLenum format, int width, int height)
        : name_(name), target_(target), format_(format), width_(width), height_(height) {}
    GLTexture(GLTexture&& other) noexcept { *this = std::move(other); }
    GLTexture& operator=(GLTexture&& other) noexcept;
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;
    ~GLTexture();

    GLuint name() const noexcept { return name_; }
    GLenum target() const noexcept { return target_; }
    GLenum format() const noexcept { return format_; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    explicit operator bool() const noexcept { return name_ != 0; }

private:
    GLuint name_ = 0;
    GLenum target_ = 0;
    GLenum format_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class GLProgram {
public:
    GLProgram() = default;
    explicit GLProgram(GLuint name) : name_(name) {}
    GLProgram(GLProgram&& other) noexcept { *this = std::move(other); }
    GLProgram& operator=(GLProgram&& other) noexcept;
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;
    ~GLProgram();

    GLuint name() const noexcept { return name_; }
    explicit operator bool() const noexcept { return name_ != 0; }

private:
    GLuint name_ = 0;
};

// The one OpenGL 4.5 core context of the process: made on the surfaceless
// EGL platform (else the first EGL device) with no config and no surface,
// and current on the thread that made it. Every GL call of the renderer runs
// on that thread. Depth runs 0 to 1 and window y runs downward, so images
// read back top row first.
class GLDevice final : public GPUDevice {
public:
    // The process's device, made on first call; later calls return it, or
    // throw the same GPUError::noDevice when making it failed.
    static std::shared_ptr<GLDevice> shared();

    // Refuses a context older than 4.5 with GPUError::noDevice naming the
    // version found.
    static void requireVersion(int major, int minor, std::string_view versionText);

    ~GLDevice();
    bool isCurrentThread() const noexcept { return std::this_thread::get_id() == thread_; }

    GLBuffer makeBuffer(std::int64_t bytes, const void* data = nullptr) override;
    // Immutable-storage textures; GPUError::allocationFailed(width × height × 4)
    // when refused, whatever the format.
    GLTexture makeTexture1D(GLenum internalFormat, int width);
    GLTexture makeTexture2D(GLenum internalFormat, int width, int height);

    // Compiles two entry functions of one GLSL source (written without its
    // #version line) into a program. Each stage sees QUIB_VERTEX_STAGE or
    // QUIB_FRAGMENT_STAGE and QUIB_ENTRY_<function> defined, and calls its
    // function from main(). A function the text does not define is
    // RenderError::missingShaderFunction; a compile or link failure is
    // RenderError::shaderCompilation(label + ": " + the driver's log).
    GLProgram makeProgram(std::string_view label, std::string_view source, std::string_view vertexFunction,
                          std::string_view fragmentFunction);

    // Whether the source defines a function of that name.
    static bool definesFunction(std::string_view source, std::string_view function);

    // The GL error flags raised since the last call, cleared; empty when none.
    std::string takeErrors();

private:
    GLDevice() = default;
    static std::shared_ptr<GLDevice> make();

    void* display_ = nullptr;
    void* context_ = nullptr;
    std::thread::id thread_;
};

} // namespace quib
