#pragma once

// A framebuffer over caller-owned textures for the full-screen passes, and their empty vertex array.

#include <initializer_list>

#include "QUIBRender/GL/GLDevice.hpp"

namespace quib {

// A framebuffer over caller-owned textures, for the full-screen passes:
// colour attachments in order, an optional depth texture; bound with the
// viewport of the first attachment. Unbinds and deletes itself when destroyed.
class ScreenTarget {
public:
    ScreenTarget(std::initializer_list<const GLTexture*> colours, const GLTexture* depth = nullptr);
    ~ScreenTarget();
    ScreenTarget(const ScreenTarget&) = delete;
    ScreenTarget& operator=(const ScreenTarget&) = delete;
    GLuint name() const noexcept { return framebuffer_; }

private:
    GLuint framebuffer_ = 0;
};

// One vertex array with no attributes, for the passes that make their
// geometry from the vertex id.
GLuint emptyVertexArray();

// Draws `vertices` of `mode` with `program` from the empty vertex array, for
// a pass whose vertex stage makes its corners from the vertex id.
void drawFromVertexIds(const GLProgram& program, GLenum mode, GLsizei vertices);

} // namespace quib
