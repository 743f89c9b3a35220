/*
 * Opens one surfaceless EGL context and makes the GL objects the renderer draws with: buffers,
 * textures and linked programs. shared() runs make() once under a lock; make() finds a display,
 * creates a 4.5 core context, leaves it current on the calling thread, then reads the limits and
 * fixes the clip and pixel-packing state. The makers report GL trouble by draining the error
 * flags, doing the work and draining again, so they all lean on takeErrors(). The handles delete
 * their GL names themselves, which needs the context still current on the running thread.
 */
#include "QUIBRender/GL/GLDevice.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/RenderError.hpp"

namespace quib {

namespace {

// Matches whole space-separated words, so a name that is only a prefix of a longer one does not
// count. Looking for "A_B" in "A_B_C A_B", the hit at 0 ends before '_' and is rejected; the
// search resumes at 3, hits at 6 and ends with the list, giving true. A null list holds nothing.
bool hasExtension(const char* list, std::string_view name) {
    if (list == nullptr) return false;
    std::string_view all(list);
    std::size_t at = 0;
    while ((at = all.find(name, at)) != std::string_view::npos) {
        const std::size_t end = at + name.size();
        const bool startsWord = at == 0 || all[at - 1] == ' ';
        const bool endsWord = end == all.size() || all[end] == ' ';
        if (startsWord && endsWord) return true;
        at = end;
    }
    return false;
}

// eglGetError also resets the error, so call this once per failure, before any other EGL call
// replaces the code.
std::string eglErrorText() {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", unsigned(eglGetError()));
    return buffer;
}

// The surfaceless platform needs no display server; the device platform is
// the fallback where Mesa lacks it.
EGLDisplay openDisplay(std::string& step) {
    // Asked without a display, EGL lists its client extensions, which tell which platforms can be
    // opened before any display exists.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        step = "no eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) return display;
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (queryDevices != nullptr && hasExtension(clientExtensions, "EGL_EXT_platform_device")) {
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        // Room for a single device is passed, so at most the first one is returned, whatever
        // number the system has.
        if (queryDevices(1, &device, &count) == EGL_TRUE && count > 0) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    step = "no surfaceless EGL platform and no EGL device";
    return EGL_NO_DISPLAY;
}

// glGetString may return null, which std::string must not be built from; that case becomes an
// empty string.
std::string glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// The version of a context made without asking for one, to say what the
// driver does offer when 4.5 core is refused.
std::string offeredVersion(EGLDisplay display) {
    // Relies on eglBindAPI having chosen desktop OpenGL already. The probe is current only while
    // its version string is read, and is released before it is destroyed.
    EGLContext probe = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (probe == EGL_NO_CONTEXT) return "no OpenGL context at all";
    std::string version = "an unknown version";
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, probe) == EGL_TRUE) {
        version = "\"" + glString(GL_VERSION) + "\"";
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, probe);
    return version;
}

// Buffers made by the GL device: deleted, written and read by name on its thread.
class GLBufferStore final : public BufferStore {
public:
    void release(std::uint32_t name) const noexcept override { glDeleteBuffers(1, &name); }
    void write(std::uint32_t name, std::int64_t offset, const void* bytes, std::int64_t count) const override {
        // glNamedBufferSubData is only allowed on immutable storage made with
        // GL_DYNAMIC_STORAGE_BIT, which makeBuffer sets.
        glNamedBufferSubData(name, GLintptr(offset), GLsizeiptr(count), bytes);
    }
    void read(std::uint32_t name, std::int64_t offset, void* bytes, std::int64_t count) const override {
        glGetNamedBufferSubData(name, GLintptr(offset), GLsizeiptr(count), bytes);
    }
};

const GLBufferStore glBuffers;

} // namespace

// MARK: handles

GLTexture& GLTexture::operator=(GLTexture&& other) noexcept {
    if (this != &other) {
        if (name_ != 0) glDeleteTextures(1, &name_);
        name_ = std::exchange(other.name_, 0);
        target_ = other.target_;
        format_ = other.format_;
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

GLTexture::~GLTexture() {
    if (name_ != 0) glDeleteTextures(1, &name_);
}

GLProgram& GLProgram::operator=(GLProgram&& other) noexcept {
    if (this != &other) {
        // The old program goes first, as its name would otherwise be lost when overwritten.
        if (name_ != 0) glDeleteProgram(name_);
        name_ = std::exchange(other.name_, 0);
    }
    return *this;
}

GLProgram::~GLProgram() {
    if (name_ != 0) glDeleteProgram(name_);
}

// MARK: device

void GLDevice::requireVersion(int major, int minor, std::string_view versionText) {
    // Versions compare by major, then minor: 4.5, 4.6 and 5.0 pass, while 4.4 and 3.9 throw.
    if (major > 4 || (major == 4 && minor >= 5)) return;
    throw GPUError::noDevice("context version: found " + std::to_string(major) + "." + std::to_string(minor) + " (\"" +
                             std::string(versionText) + "\"), need 4.5 core");
}

// The lock makes concurrent first calls wait for a single make(). The context is current only on
// the thread that got there first; other threads receive the same pointer but must not issue GL
// calls through it, which isCurrentThread() lets them check. The static pointer keeps the device
// alive until static destruction.
std::shared_ptr<GLDevice> GLDevice::shared() {
    static std::mutex guard;
    static std::shared_ptr<GLDevice> device;
    static std::optional<GPUError> failure;
    std::lock_guard lock(guard);
    if (device) return device;
    if (failure) throw *failure;
    try {
        device = make();
    } catch (const GPUError& error) {
        // Remembered so that later calls throw a copy at once instead of trying EGL again.
        // Exceptions of other types are not kept, and the next call then runs make() afresh.
        failure = error;
        throw;
    }
    return device;
}

std::shared_ptr<GLDevice> GLDevice::make() {
    std::string step;
    EGLDisplay display = openDisplay(step);
    if (display == EGL_NO_DISPLAY) throw GPUError::noDevice("display: " + step);

    EGLint eglMajor = 0, eglMinor = 0;
    if (eglInitialize(display, &eglMajor, &eglMinor) != EGL_TRUE)
        throw GPUError::noDevice("eglInitialize failed with " + eglErrorText());
    // Undo eglInitialize on every failure below.
    struct Terminate {
        EGLDisplay display;
        bool armed = true;
        ~Terminate() {
            if (armed) eglTerminate(display);
        }
    } terminate{display};

    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    // Both extensions are needed below: this one to create a context with EGL_NO_CONFIG_KHR, the
    // next to make it current with no surface.
    if (!hasExtension(displayExtensions, "EGL_KHR_no_config_context"))
        throw GPUError::noDevice("display: no EGL_KHR_no_config_context");
    if (!hasExtension(displayExtensions, "EGL_KHR_surfaceless_context"))
        throw GPUError::noDevice("display: no EGL_KHR_surfaceless_context");
    // The bound API is state of the thread and starts as OpenGL ES, so without this the
    // eglCreateContext calls would ask for an ES context.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
        throw GPUError::noDevice("eglBindAPI(OpenGL) failed with " + eglErrorText());

    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        // Read before offeredVersion, whose own EGL calls would replace the error code.
        const std::string error = eglErrorText();
        throw GPUError::noDevice("4.5 core context refused with " + error + "; the driver offers " +
                                 offeredVersion(display) + " (EGL " + std::to_string(eglMajor) + "." +
                                 std::to_string(eglMinor) + ")");
    }
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        const std::string error = eglErrorText();
        // No GLDevice owns the context yet, so it is destroyed by hand; the Terminate guard then
        // closes the display.
        eglDestroyContext(display, context);
        throw GPUError::noDevice("surfaceless make-current failed with " + error);
    }

    auto device = std::shared_ptr<GLDevice>(new GLDevice());
    device->display_ = display;
    device->context_ = context;
    device->thread_ = std::this_thread::get_id();
    // From here ~GLDevice closes the display, so the guard must stand down or eglTerminate would
    // run twice on a later throw.
    terminate.armed = false;

    DeviceCaps& caps = device->caps_;
    caps.vendor = glString(GL_VENDOR);
    caps.renderer = glString(GL_RENDERER);
    caps.version = glString(GL_VERSION);
    glGetIntegerv(GL_MAJOR_VERSION, &caps.major);
    glGetIntegerv(GL_MINOR_VERSION, &caps.minor);
    requireVersion(caps.major, caps.minor, caps.version); // the destructor releases the context
    caps.isSoftware =
        caps.renderer.find("llvmpipe") != std::string::npos || caps.renderer.find("softpipe") != std::string::npos;
    GLint64 ssbo = 0;
    // Read as 64 bits, since a driver may report a block size beyond the range of a 32-bit
    // integer.
    glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &ssbo);
    caps.maxBufferLength = ssbo;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
    GLint bits = 0;
    // GL permits zero counter bits, which means the driver has no usable timestamps.
    glGetQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
    caps.timestampBits = bits;

    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // With the default alignment of 4, a row of three one-byte texels would take up four bytes;
    // with 1 it takes three, so rows lie back to back in client memory.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    device->takeErrors();
    return device;
}

GLDevice::~GLDevice() {
    if (display_ == nullptr) return;
    // EGL puts off destroying a context that is still current, so it is released before
    // eglDestroyContext and eglTerminate.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != nullptr) eglDestroyContext(display_, context_);
    eglTerminate(display_);
}

GLBuffer GLDevice::makeBuffer(std::int64_t bytes, const void* data) {
    // GL refuses immutable storage of zero size, so an empty request gets one byte. When data is
    // given it must point to at least this many readable bytes.
    const std::int64_t length = bytes < 1 ? 1 : bytes;
    if (faults_.refuseBuffer) throw GPUError::allocationFailed(length);
    // Clears flags left by earlier calls; otherwise the check after the allocation would blame
    // this buffer for them.
    takeErrors();
    GLuint name = 0;
    glCreateBuffers(1, &name);
    if (name == 0) throw GPUError::allocationFailed(length);
    GLBuffer buffer(glBuffers, name, length);
    if (data == nullptr) {
        // Storage created from a null pointer has undefined contents, so zeros are uploaded to
        // give a buffer made without data a known start.
        std::vector<std::uint8_t> zeros(std::size_t(length), 0);
        glNamedBufferStorage(name, GLsizeiptr(length), zeros.data(), GL_DYNAMIC_STORAGE_BIT);
    } else {
        glNamedBufferStorage(name, GLsizeiptr(length), data, GL_DYNAMIC_STORAGE_BIT);
    }
    if (!takeErrors().empty()) throw GPUError::allocationFailed(length);
    return buffer;
}

GLTexture GLDevice::makeTexture1D(GLenum internalFormat, int width) {
    // Counts four bytes per texel for the error report, whatever the format.
    const std::int64_t bytes = std::int64_t(width) * 4;
    if (faults_.refuseTexture || width < 1 || width > caps_.maxTextureSize) throw GPUError::allocationFailed(bytes);
    takeErrors();
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_1D, 1, &name);
    if (name == 0) throw GPUError::allocationFailed(bytes);
    // Takes ownership before storage is requested, so the throw below deletes the name on the way
    // out.
    GLTexture texture(name, GL_TEXTURE_1D, internalFormat, width, 1);
    glTextureStorage1D(name, 1, internalFormat, width);
    if (!takeErrors().empty()) throw GPUError::allocationFailed(bytes);
    return texture;
}

GLTexture GLDevice::makeTexture2D(GLenum internalFormat, int width, int height) {
    // Widened before multiplying: 32768 x 32768 x 4 is 4294967296, more than 32 bits can hold.
    const std::int64_t bytes = std::int64_t(width) * height * 4;
    if (faults_.refuseTexture || width < 1 || height < 1 || width > caps_.maxTextureSize ||
        height > caps_.maxTextureSize)
        throw GPUError::allocationFailed(bytes);
    takeErrors();
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    if (name == 0) throw GPUError::allocationFailed(bytes);
    GLTexture texture(name, GL_TEXTURE_2D, internalFormat, width, height);
    glTextureStorage2D(name, 1, internalFormat, width, height);
    // Nearest filtering returns stored texels unblended, which integer formats require.
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (!takeErrors().empty()) throw GPUError::allocationFailed(bytes);
    return texture;
}

// A plain text search for "void", one space, the name and an opening parenthesis. "void
// mesh_vertex(" is found, but "void mesh_vertex (" or a function returning another type is not, so
// entry functions must be written in the first form.
bool GLDevice::definesFunction(std::string_view source, std::string_view function) {
    const std::string needle = "void " + std::string(function) + "(";
    return source.find(needle) != std::string_view::npos;
}

namespace {

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(length > 0 ? length : 0), '\0');
    // The reported length counts the closing NUL, so a log of "error" has length 6; the loop below
    // trims that NUL and any trailing newlines.
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

} // namespace

GLProgram GLDevice::makeProgram(std::string_view label, std::string_view source, std::string_view vertexFunction,
                                std::string_view fragmentFunction) {
    // Checked before any GL object exists, so a missing name is reported as such rather than as a
    // compile error from the generated main().
    for (std::string_view function : {vertexFunction, fragmentFunction})
        if (!definesFunction(source, function)) throw RenderError::missingShaderFunction(std::string(function));
    if (faults_.refuseCompile)
        throw RenderError::shaderCompilation(std::string(label) + ": compilation refused by the device's fault hook");

    struct Stage {
        GLenum type;
        const char* define;
        std::string_view function;
    };
    const Stage stages[] = {{GL_VERTEX_SHADER, "QUIB_VERTEX_STAGE", vertexFunction},
                            {GL_FRAGMENT_SHADER, "QUIB_FRAGMENT_STAGE", fragmentFunction}};
    // Owned from the start, so a throw in either stage or at the link deletes the program.
    GLProgram program(glCreateProgram());
    std::vector<GLuint> shaders;
    // The shaders are bare names with no owner, so each way out after they are made has to call
    // this.
    auto release = [&] {
        for (GLuint shader : shaders) glDeleteShader(shader);
    };
    for (const Stage& stage : stages) {
        const std::string text = "#version 450 core\n#define " + std::string(stage.define) + " 1\n#define QUIB_ENTRY_" +
                                 std::string(stage.function) + " 1\n#line 1\n" + std::string(source) +
                                 "\nvoid main() { " + std::string(stage.function) + "(); }\n";
        GLuint shader = glCreateShader(stage.type);
        shaders.push_back(shader);
        const char* pointer = text.c_str();
        glShaderSource(shader, 1, &pointer, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            std::string log = shaderLog(shader);
            release();
            throw RenderError::shaderCompilation(std::string(label) + ": " + std::string(stage.function) + ": " + log);
        }
        glAttachShader(program.name(), shader);
    }
    glLinkProgram(program.name());
    // Runs whether or not the link worked. A shader still attached is only marked for deletion and
    // goes when its program does.
    release();
    GLint linked = GL_FALSE;
    glGetProgramiv(program.name(), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        throw RenderError::shaderCompilation(std::string(label) + ": link: " + programLog(program.name()));
    return program;
}

std::string GLDevice::takeErrors() {
    std::string errors;
    // GL can hold several flags and returns one per call. The limit of 16 ends the loop even if
    // glGetError keeps reporting an error. Two flags might give "0x0500 0x0502".
    for (int guard = 0; guard < 16; ++guard) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%04X", unsigned(error));
        if (!errors.empty()) errors += ' ';
        errors += buffer;
    }
    return errors;
}

} // namespace quib
