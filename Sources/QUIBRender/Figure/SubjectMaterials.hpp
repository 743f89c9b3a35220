#pragma once

// The materials a script says for its subjects, each laid on the pixels of its own atoms.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBRender/Scene/Frame.hpp"
#include "QUIBStyle/Look/Material.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

// A material said for a subject is that subject's alone: the rest of the
// figure keeps its own (matte). A raster figure is drawn once per material
// its pixels show, from the same built scene and camera, so every render has
// the same coverage, IDs and depth; each pixel takes its colour from the
// render in the material of the atom its ID names.
struct SubjectMaterials {
    SubjectMaterials() = delete;

    // Each atom's material: that of the last subject in the scene's order
    // holding it, matte for atoms no subject names. Empty when the scene says
    // no material, or says only words that are not materials.
    static std::vector<Material> perAtom(const SceneState& scene, const Structure& structure,
                                         const std::optional<std::string>& selfName,
                                         const std::optional<StructureSet>& peers);

    // The figure `draw` makes in each material. With no per-atom materials,
    // or one for every atom, a single render; otherwise the render of the
    // rest's material (matte where some atom keeps it) gives the ground and
    // every pixel whose ID names no atom, and each other material is drawn
    // only when some pixel shows one of its atoms. IDs of copies (instances)
    // name their atom modulo the atom count. A surface names no atom at its
    // pixels: drawn pixels without an atom take `unnamed` when it is given.
    static Frame render(const std::vector<Material>& perAtom, const std::function<Frame(Material)>& draw,
                        std::optional<Material> unnamed = std::nullopt);

    // The material of the rest of the figure: matte where some atom keeps
    // it, else the lowest case the atoms have; matte without per-atom materials.
    static Material rest(const std::vector<Material>& perAtom);

    // The material most of these atoms have, the lower case on a tie; none
    // without per-atom materials or atoms.
    static std::optional<Material> commonest(const std::vector<Material>& perAtom,
                                             const std::vector<std::int64_t>& atoms);
};

} // namespace quib
