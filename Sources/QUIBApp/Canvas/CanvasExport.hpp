#pragma once

// The window's figure export: Ctrl+E and --exportto routed onto the batch figure's passes at the canvas's aspect.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBApp/Canvas/LayerHost.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"

namespace quib {

// Writes the figure the canvas shows when the request bus raises its export
// flag: coordinates for a coordinate format, else a PNG, TIFF, PDF or SVG at
// the width of the script's journal preset and the height of the drawable's
// aspect, through the same passes as a batch figure. Every sentence the user
// should hear goes to `onNote` (the window's "Export" card); the script, the
// scene and the engine are never changed. Main actor only.
struct CanvasExport {
    CanvasExport() = delete;

    // What the save panel proposes.
    struct Panel {
        // A plain base name and its extension: never a path.
        std::string proposedName;
        std::string extension;
        std::string message;
    };
    struct Inputs {
        ShellView* view = nullptr;
        // False without an engine (no GL device).
        bool engine = false;
        LayerHost::Size drawable;
        // The engine's live scene, for the vector path; the raster path builds its own.
        const SceneGPUState* built = nullptr;
        // The camera the picture is taken through; the script's figure camera when none.
        std::optional<Camera> camera;
        // --exportto's path: no panel is shown.
        std::optional<std::filesystem::path> harness;
        // The save panel; none when it was cancelled.
        std::function<std::optional<std::filesystem::path>(const Panel&)> choose;
        std::function<void(const std::string&)> onNote;
    };

    static constexpr const char* noEngineNote =
        "The figure was not exported: there is no OpenGL 4.5 device to draw it with.";

    // Acts on a raised flag (a lowered one does nothing) and lowers it.
    static void perform(bool requested, const Inputs& inputs);
    // The file a window export writes: the clause's container and preset width, the drawable's aspect.
    static FigureFile file(const ExportClause& clause, LayerHost::Size drawable);
    // The structure's id as a plain base name, else "figure", with the extension.
    static std::string proposedName(const Structure* structure, const std::string& extension);
};

} // namespace quib
