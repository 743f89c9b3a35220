#pragma once

// The canvas's selection feedback: the halo's atoms and the one-line summary the window shows.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

class CanvasEngine;

// Resolves what the script selected (or what the pointer previews) into the
// halo drawn by the GPU and a headline and detail for the window. A subject
// that does not resolve gives an empty halo and an empty summary; nothing is
// reported. Main actor only.
struct CanvasSelection {
    CanvasSelection() = delete;

    struct Summary {
        std::optional<std::string> headline;
        std::string detail;
        friend bool operator==(const Summary&, const Summary&) = default;
    };
    // The previewed subject, else the selected one, resolved; none when neither resolves.
    static std::optional<std::vector<std::int64_t>> atoms(const std::optional<std::string>& previewing,
                                                          const SceneState& scene, const Structure& structure);
    // The residues the scene's selected text names by itself, without the
    // scene's named sets; empty when nothing is selected or it does not resolve.
    // The canvas's and the margin's Ramachandran plots mark these.
    static std::set<std::int64_t> selectedResidues(const SceneState& scene, const Structure& structure);
    // "Residue LYS 45 of chain A" and "9 atoms" for one residue, (none,
    // "12 residues · 96 atoms") for several, (none, "") for none.
    static Summary summary(const std::vector<std::int64_t>& atoms, const Structure& structure);
    // Writes the halo into the engine's geometry and gives the summary; none
    // (nothing changed) without an engine or a structure.
    static std::optional<Summary> apply(CanvasEngine* engine, const SceneState& scene,
                                        const Structure* structure);
};

} // namespace quib
