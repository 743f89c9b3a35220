/*
 * Builds each kind of render failure with a readable message and a payload holding just its
 * variable part, which together with the kind decides equality.
 */
#include "QUIBRender/GL/RenderError.hpp"

namespace quib {

// The log goes in twice: after the heading in the message, and unaltered as the payload, so
// callers need not strip the heading.
RenderError RenderError::shaderCompilation(std::string log) {
    return RenderError(Kind::shaderCompilation, "a GLSL shader did not compile:\n" + log, log);
}

RenderError RenderError::gpu(std::string message) {
    return RenderError(Kind::gpu, "the GPU reported an error: " + message, message);
}

RenderError RenderError::noCommandQueue() {
    return RenderError(Kind::noCommandQueue, "could not create an OpenGL command queue", {});
}

RenderError RenderError::missingShaderFunction(std::string function) {
    return RenderError(Kind::missingShaderFunction, "the shader library has no " + function, function);
}

RenderError RenderError::noDepthState() {
    return RenderError(Kind::noDepthState, "could not create a depth-stencil state", {});
}

RenderError RenderError::noSharedEvent() {
    return RenderError(Kind::noSharedEvent, "could not create an OpenGL fence sync for queue sync", {});
}

} // namespace quib
