#pragma once

// The passes that make a still figure, declared from the scene and its built
// state before any of them draws: the batch run and the window's export both
// follow the one recipe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

struct FigureRecipe {
    enum class Pass : std::uint8_t {
        // The path tracer over the scene's arrays: colour, pick and depth, on
        // a camera it may back out of the structure. It can fail (the
        // shadows are then not applied), and the picture pass after it draws.
        traced,
        // The picture drawn once per material its pixels show, on the
        // processor from the built arrays in plain memory: colour, pick and depth.
        still,
        // The same through the GL impostor renderer from the device's buffers.
        raster,
        // Each transparent subject blended over the picture in script order: colour.
        seeThrough,
        // The screen-space decorations the script asks for (outlines,
        // hatching…), over the picture's colour and depth.
        pens,
        // Measurement lines, labels, the scale bar and the legend over the
        // picture, placed through the camera it was taken with.
        ink,
        // A vector file's cartoon and surface as depth-sorted facets, over
        // its atoms drawn by the picture pass as one raster.
        facets,
    };
    std::vector<Pass> passes;

    // A raster file (PNG, TIFF): traced when the script asks for shadows or
    // ambient occlusion, the picture on the processor or through GL, the
    // see-through layers, the pens when asked, then the ink.
    static FigureRecipe raster(const SceneState& scene, const SceneGPUState& figure, bool pens);
    // A vector file (SVG, PDF): the atoms' picture, the facets, the ink. It
    // carries no screen-space pass.
    static FigureRecipe vector(const SceneState& scene, const SceneGPUState& figure);

    bool has(Pass pass) const;
    // Whether the picture is drawn on the processor: the figure lies in
    // plain memory and needs nothing only GL draws.
    bool onCPU() const { return has(Pass::still); }
    // The passes in order, named: "traced, still, ink".
    std::string text() const;
    static std::string_view name(Pass pass);

    // A figure whose scene has no lines, no layered transparency and no
    // transparent subjects is drawn whole on the processor, as the raster
    // draws it on a software device: a batch run then starts no GL context.
    static bool drawnWithoutGL(const SceneState& scene, const SceneGPUState& figure);
    // Whether a built figure lies in plain memory, and whether it is also drawn there.
    static bool inPlainMemory(const SceneGPUState& figure);
    static bool drawsOnCPU(const SceneState& scene, const SceneGPUState& figure);
};

} // namespace quib
