/*
 * Builds a framebuffer over textures owned by the caller and draws attribute-free geometry into
 * it. The constructor attaches the textures, binds the framebuffer and sets the viewport, so
 * passes draw while the object lives.
 */
#include "QUIBRender/GL/ScreenTarget.hpp"

#include <vector>

namespace quib {

ScreenTarget::ScreenTarget(std::initializer_list<const GLTexture*> colours, const GLTexture* depth) {
    glCreateFramebuffers(1, &framebuffer_);
    std::vector<GLenum> buffers;
    int width = 0, height = 0;
    for (const GLTexture* colour : colours) {
        // The list's size before the push is the attachment number, so the second colour lands on
        // attachment 1.
        const auto attachment = GLenum(GL_COLOR_ATTACHMENT0 + buffers.size());
        glNamedFramebufferTexture(framebuffer_, attachment, colour->name(), 0);
        buffers.push_back(attachment);
        if (width == 0) width = colour->width(), height = colour->height();
    }
    if (depth != nullptr) glNamedFramebufferTexture(framebuffer_, GL_DEPTH_ATTACHMENT, depth->name(), 0);
    glNamedFramebufferDrawBuffers(framebuffer_, GLsizei(buffers.size()), buffers.data());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width, height);
}

ScreenTarget::~ScreenTarget() {
    // Binds framebuffer 0, not whatever was bound before.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
}

GLuint emptyVertexArray() {
    // Made on the first call, which needs a current context, then reused.
    static GLuint made = [] {
        GLuint name = 0;
        glCreateVertexArrays(1, &name);
        return name;
    }();
    return made;
}

void drawFromVertexIds(const GLProgram& program, GLenum mode, GLsizei vertices) {
    glBindVertexArray(emptyVertexArray());
    glUseProgram(program.name());
    glDrawArrays(mode, 0, vertices);
}

} // namespace quib
