#pragma once

// The scene builder: one scene state and one structure to a GPU state, narrated line by line.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Model/VolumeMap.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBRender/Scene/GPUDevice.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

// How atom surfaces are built: a field for the full-screen raymarch pass
// in one colour, or a triangle mesh coloured per vertex.
enum class SceneSurfaceMode : std::uint8_t { raymarch, mesh };

// Everything a build reads besides the scene, the structure and the device.
struct SceneBuildOptions {
    SceneSurfaceMode surfaces = SceneSurfaceMode::mesh;
    bool measureSurfaces = false;
    // The name this structure goes by among the peers.
    std::optional<std::string> selfName;
    // The open density map, owned by the caller for the length of the call.
    const VolumeMap* map = nullptr;
    // Contour level in multiples of the map's sigma.
    float mapSigma = 1.5f;
    std::optional<StructureSet> peers;
    // Only atoms inside may be visible; atoms inside `excluding` never are.
    std::optional<Selection> restrictTo;
    std::optional<Selection> excluding;
};

// The scene builder: one scene state and one structure to a SceneGPUState,
// narrating every decision as one report line. Holds nothing between calls;
// the same inputs give the same state and the same lines.
struct SceneRenderer {
    SceneRenderer() = delete;

    using SurfaceMode = SceneSurfaceMode;
    using Options = SceneBuildOptions;
    using Notify = std::function<void(const std::string&)>;

    // The steps run in a fixed order and each line reaches `notify` the moment
    // its decision is made. Every GPU object is made on `device`. Throws
    // SceneRenderError::noGeometry without a device or when no per-atom
    // geometry can be made;
    // every other problem is a line or is passed over, and that part of the
    // figure is left out.
    static SceneGPUState build(const SceneState& scene, const Structure& structure, std::shared_ptr<GPUDevice> device,
                               const Options& options = {}, const Notify& notify = {});

    // False for subjects that name residues by number ("residue 12",
    // "residues 5-9"): waters inside such a range stay small.
    static bool styleExemptsWater(std::string_view key);

    // The builder's own lines, tag included, for a scene that asks for density
    // while no map is open: the contour of `show the map`, the plane of `slice the map`.
    static std::string noMapToContour();
    static std::string noMapToSlice();

    // The slot of a colour parsed from `word`: the named palette colour's own,
    // else a grey slot for a neutral colour that has one, else the nearest.
    static std::uint8_t paletteIndex(const Colour& colour, std::string_view word);
};

} // namespace quib
