#pragma once

// The GL pass that shows a picture as a reader with a colour-vision deficiency sees it.

#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBStyle/Colour/ColourVision.hpp"

namespace quib {

// Rewrites an RGBA8 picture in place as a reader with a colour-vision
// deficiency would see it: linearise, to LMS, the deficiency's projection,
// back to RGB, clamp and encode; alpha kept.
class ColourVisionPass {
public:
    // RenderError::shaderCompilation when the kernel does not build.
    explicit ColourVisionPass(GLDevice& device);
    void apply(ColourVision vision, const GLTexture& colour);

private:
    GLProgram program_;
    GLBuffer projection_;
};

} // namespace quib
