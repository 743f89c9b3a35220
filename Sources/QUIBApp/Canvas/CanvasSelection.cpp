/*
 * Turns a subject key into atom indices and those into a halo and a short text. apply() resolves
 * once and hands the same list to the geometry and to summary(), so the halo and the text describe
 * the same atoms. selectedResidues() reuses the resolver but ignores the preview.
 */
#include "QUIBApp/Canvas/CanvasSelection.hpp"

#include <set>

#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"

namespace quib {

std::optional<std::vector<std::int64_t>> CanvasSelection::atoms(const std::optional<std::string>& previewing,
                                                                const SceneState& scene, const Structure& structure) {
    // A preview wins outright: if its key does not resolve, the result is none, with no second try
    // on the selection.
    const std::optional<std::string> key = previewing ? previewing : scene.selected;
    if (!key) return std::nullopt;
    const std::optional<Selection> selection = CanvasEngine::resolveKey(*key, scene, structure);
    if (!selection) return std::nullopt;
    return selection->atomIndices();
}

std::set<std::int64_t> CanvasSelection::selectedResidues(const SceneState& scene, const Structure& structure) {
    std::set<std::int64_t> residues;
    if (!scene.selected) return residues;
    // A fresh scene carrying just the selected text keeps everything else in the real scene from
    // influencing how the key resolves.
    SceneState bare;
    bare.selected = scene.selected;
    if (const auto selected = atoms(std::nullopt, bare, structure))
        for (const std::int64_t atom : *selected) {
            const std::int64_t residue = structure.atoms.residueIndex[std::size_t(atom)];
            // A negative index marks an atom without a residue.
            if (residue >= 0) residues.insert(residue);
        }
    return residues;
}

CanvasSelection::Summary CanvasSelection::summary(const std::vector<std::int64_t>& atoms, const Structure& structure) {
    std::set<std::int64_t> residues;
    for (const std::int64_t atom : atoms)
        if (atom >= 0 && atom < structure.atomCount()) {
            const std::int64_t residue = structure.atoms.residueIndex[std::size_t(atom)];
            if (residue >= 0) residues.insert(residue);
        }
    // Counts the whole list passed in, including atoms skipped above for lack of a residue.
    const std::string count = numbers::integer(std::int64_t(atoms.size())) + " atoms";
    if (residues.empty()) return {};
    if (residues.size() > 1)
        return {std::nullopt, numbers::integer(std::int64_t(residues.size())) + " residues \u00b7 " + count};
    const std::int64_t residue = *residues.begin();
    // The phrase's reading is preferred; the viewport label is the fallback when there is none.
    std::optional<std::string> headline = ResiduePhrase::reading(residue, structure);
    if (!headline) headline = ViewportLabels::label(residue, structure);
    return {headline, count + CanvasWorkspace::weightNote(residue, structure).value_or("")};
}

std::optional<CanvasSelection::Summary> CanvasSelection::apply(CanvasEngine* engine, const SceneState& scene,
                                                               const Structure* structure) {
    if (!engine || !structure) return std::nullopt;
    // An unresolved subject becomes an empty list rather than an early return, so the write below
    // clears the previous halo.
    const std::vector<std::int64_t> selected =
        atoms(engine->previewing(), scene, *structure).value_or(std::vector<std::int64_t>{});
    if (engine->geometry()) engine->geometry()->writeSelectedIndices(selected);
    return summary(selected, *structure);
}

} // namespace quib
