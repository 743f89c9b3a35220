#pragma once

// GLSL text of the sphere impostors, the bond cylinders and the raster sources' shared prelude.

#include <string>

namespace quib {

// GLSL 4.50 text of the sphere impostors: "impostor_vertex" and
// "impostor_fragment" (compiled per stage by GLDevice::makeProgram). One quad
// per atom from the vertex id, no vertex buffer; the fragment ray-casts the
// exact sphere and writes colour, the atom ID (atom + 1) and its true depth.
// Bindings: storage 0 positionRadius, 1 colourIndex, 2 visibility,
// 4 instance rows, 5 honesty, 6 selection; uniform block 0 the camera;
// texture unit 0 the palette.
struct ImpostorShaders {
    ImpostorShaders() = delete;
    static const std::string& source();
};

// GLSL 4.50 text of the bond cylinders: "cylinder_vertex" and
// "cylinder_fragment". Bindings: storage 0 endpoints, 1 colourIndex,
// 2 atomIndex; uniform block 0 the camera; texture unit 0 the palette.
struct CylinderShaders {
    CylinderShaders() = delete;
    static const std::string& source();
};

// Declarations every raster source starts with: the camera block, the
// varying keyword of the stage and byte reads from std430 uint words.
struct ShaderPrelude {
    ShaderPrelude() = delete;
    static const std::string& text();
};

} // namespace quib
