/*
 * Decides which passes a figure needs, and in what order, without drawing anything. raster and
 * vector both ask drawsOnCPU for the picture pass, so their recipes hold exactly one of still and
 * raster. That answer combines a test of where the arrays lie with a test of what the scene
 * contains.
 */
#include "QUIBRender/Figure/FigureRecipe.hpp"

#include <algorithm>
#include <memory>

#include "QUIBRender/Figure/TracedFigure.hpp"
#include "QUIBRender/Figure/TransparentFigure.hpp"
#include "QUIBRender/Scene/CPUDevice.hpp"

namespace quib {

FigureRecipe FigureRecipe::raster(const SceneState& scene, const SceneGPUState& figure, bool pens) {
    FigureRecipe recipe;
    if (TracedFigure::wanted(scene)) recipe.passes.push_back(Pass::traced);
    const bool onCPU = drawsOnCPU(scene, figure);
    recipe.passes.push_back(onCPU ? Pass::still : Pass::raster);
    // The layers are composed through GL; a figure with any is never drawn on the processor.
    if (!onCPU && !TransparentFigure::subjects(scene).empty()) recipe.passes.push_back(Pass::seeThrough);
    if (pens) recipe.passes.push_back(Pass::pens);
    recipe.passes.push_back(Pass::ink);
    return recipe;
}

FigureRecipe FigureRecipe::vector(const SceneState& scene, const SceneGPUState& figure) {
    return FigureRecipe{{drawsOnCPU(scene, figure) ? Pass::still : Pass::raster, Pass::facets, Pass::ink}};
}

bool FigureRecipe::has(Pass pass) const { return std::find(passes.begin(), passes.end(), pass) != passes.end(); }

std::string_view FigureRecipe::name(Pass pass) {
    switch (pass) {
    case Pass::traced: return "traced";
    case Pass::still: return "still";
    case Pass::raster: return "raster";
    case Pass::seeThrough: return "see-through layers";
    case Pass::pens: return "pens";
    case Pass::ink: return "ink";
    case Pass::facets: return "facets";
    }
    // Reached only by a value outside the enumerators; text() would then add an empty name.
    return "";
}

std::string FigureRecipe::text() const {
    std::string said;
    for (const Pass pass : passes) {
        if (!said.empty()) said += ", ";
        said += name(pass);
    }
    return said;
}

// One feature that needs GL is enough for false. Opacity counts strictly between 0 and 1: with
// transparent surface buffers, 0.5 is layered, while 0 and 1 are not.
bool FigureRecipe::drawnWithoutGL(const SceneState& scene, const SceneGPUState& figure) {
    if (!TransparentFigure::subjects(scene).empty()) return false;
    if (figure.ribbon && figure.ribbon->lineIndexCount() > 0) return false;
    const bool layered = figure.transparentSurfaceBuffers && figure.surfaceAlpha > 0 && figure.surfaceAlpha < 1;
    return !layered;
}

bool FigureRecipe::inPlainMemory(const SceneGPUState& figure) {
    // A null geometry ends the test before its device is read; the cast yields null, hence false,
    // for a device of another type.
    return figure.geometry && std::dynamic_pointer_cast<CPUDevice>(figure.geometry->device());
}

bool FigureRecipe::drawsOnCPU(const SceneState& scene, const SceneGPUState& figure) {
    return inPlainMemory(figure) && drawnWithoutGL(scene, figure);
}

} // namespace quib
