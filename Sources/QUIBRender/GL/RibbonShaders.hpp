#pragma once

// GLSL text of the ribbon and mesh shaders, which draw every mesh in the 32-byte vertex format.

#include <string>

namespace quib {

// GLSL 4.50 text that draws every mesh in the 32-byte vertex format:
// "ribbon_vertex", "ribbon_fragment", "mesh_vertex", "mesh_fragment",
// "ribbon_oit_fragment" and "mesh_oit_fragment". Vertices are pulled from
// storage buffers by the vertex id (an empty vertex array; triangle draws
// give the index buffer as the element array). Bindings: storage 0 the
// vertices, 4 instance rows, 5 the triangle indices and 6 the vertices again
// for the fragment's colour choice; uniform block 0 the camera; texture
// unit 0 the palette; uniform location 0 the opacity of a transparent layer.
// ribbon_fragment reads the index buffer by primitive id, so a triangle draw
// must start at index 0.
struct RibbonShaders {
    RibbonShaders() = delete;
    static const std::string& source();
    // The colour-boundary choice, shared with the traced tier's source.
    static const std::string& boundaryChoice();
};

} // namespace quib
