/*
 * Builds compute programs from GLSL text and dispatches them in 8 × 8 tiles. makeComputeProgram()
 * wraps the source with a version line, defines, the local size and a main(), then compiles and
 * links it, throwing at the first step that fails. dispatchOverPixels() relies on that same tile
 * size and expects the program and its resources to be bound already.
 */
#include "QUIBRender/GL/ComputeProgram.hpp"

#include <string>
#include <vector>

#include "QUIBRender/GL/RenderError.hpp"

namespace quib {

GLProgram makeComputeProgram(GLDevice& device, std::string_view label, std::string_view source,
                             std::string_view function) {
    // Both refusals come before a GL object is created, so there is nothing to release.
    if (!GLDevice::definesFunction(source, function))
        throw RenderError::shaderCompilation(std::string(function) + " missing");
    if (device.faults().refuseCompile)
        throw RenderError::shaderCompilation(std::string(label) + ": compilation refused by the device's fault hook");
    // The #line directive restarts numbering after the generated header, so the driver's log
    // refers to lines of the caller's source.
    const std::string text = "#version 450 core\n#define QUIB_COMPUTE_STAGE 1\n#define QUIB_ENTRY_" +
                             std::string(function) + " 1\nlayout(local_size_x = " + std::to_string(kComputeTile) +
                             ", local_size_y = " + std::to_string(kComputeTile) + ") in;\n#line 1\n" +
                             std::string(source) + "\nvoid main() { " + std::string(function) + "(); }\n";
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const char* pointer = text.c_str();
    glShaderSource(shader, 1, &pointer, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    auto logOf = [](GLuint object, bool isShader) {
        GLint length = 0;
        isShader ? glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length)
                 : glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
        // At least one zeroed byte keeps the buffer a valid empty string when the driver reports a
        // log length of 0.
        std::vector<char> log(std::size_t(std::max(length, 1)));
        isShader ? glGetShaderInfoLog(object, length, nullptr, log.data())
                 : glGetProgramInfoLog(object, length, nullptr, log.data());
        return std::string(log.data());
    };
    if (ok != GL_TRUE) {
        // The log has to be read before the shader is deleted.
        std::string log = logOf(shader, true);
        glDeleteShader(shader);
        throw RenderError::shaderCompilation(std::string(label) + ": " + std::string(function) + ": " + log);
    }
    GLProgram program(glCreateProgram());
    glAttachShader(program.name(), shader);
    glLinkProgram(program.name());
    // An attached shader is only marked for deletion; GL frees it once the program no longer holds
    // it.
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program.name(), GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        throw RenderError::shaderCompilation(std::string(label) + ": link: " + logOf(program.name(), false));
    return program;
}

void dispatchOverPixels(int width, int height) {
    // Rounds up so partial tiles are covered: 1001 × 600 gives 126 × 75 groups, or 1008 threads
    // across, 7 of them past the edge.
    glDispatchCompute(GLuint((width + kComputeTile - 1) / kComputeTile),
                      GLuint((height + kComputeTile - 1) / kComputeTile), 1);
    // Shader image writes are not ordered with later use by themselves; these bits cover image
    // access, sampling, framebuffer use and texture uploads or reads.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT |
                    GL_TEXTURE_UPDATE_BARRIER_BIT);
}

} // namespace quib
