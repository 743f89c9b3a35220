#pragma once

// The figure of a session, made and written the one way for the batch run and
// the window's export: its built scene, its camera, the passes of its recipe,
// its ink and its files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Session/FigureFile.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Error.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBRender/Figure/FigureRecipe.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/Frame.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"

namespace quib {

// Why the figure writer gave no file.
class FigureWriteFailure : public Error {
public:
    enum class Kind : std::uint8_t { cannotRender };
    static FigureWriteFailure cannotRender() { return FigureWriteFailure(); }
    Kind kind() const noexcept { return Kind::cannotRender; }
    friend bool operator==(const FigureWriteFailure&, const FigureWriteFailure&) { return true; }

private:
    FigureWriteFailure() : Error("no structure is loaded, or the renderer refused the scene") {}
};

struct FigureExport {
    FigureExport() = delete;

    static constexpr int figureWidth = FigureFile::defaultWidth, figureHeight = FigureFile::defaultHeight;
    static constexpr int figureSamples = 20;

    // Throws FigureWriteFailure with no structure loaded, or the renderer's
    // or builder's error.
    // The figure's GPU state, as the scene builder makes it for the window's
    // scene, structure, peers and open map, contoured at the scene's level.
    static SceneGPUState figureScene(const ScriptSession& view, std::shared_ptr<GPUDevice> device);
    // The figure's GPU state: in plain memory when the figure can be drawn
    // without GL (FigureRecipe::drawnWithoutGL), else on the GL device.
    static SceneGPUState figureSceneFor(const ScriptSession& view);
    // The same for a scene and structure of their own, among the given peers,
    // with a density map owned by the caller for the length of the call. The
    // map's wire frame and slice plane are drawn with the ribbon's mesh, also
    // when no polymer style is drawn.
    static SceneGPUState figureScene(const SceneState& scene, const Structure& structure,
                                     std::shared_ptr<GPUDevice> device, std::optional<std::string> selfName = {},
                                     std::optional<StructureSet> peers = {}, const VolumeMap* map = nullptr,
                                     float mapSigma = 1.5f);
    // One offscreen frame of a built figure: a fresh camera framed on it at
    // width ÷ height, 20 samples, matte, three-point lighting.
    static Frame renderFigure(ImpostorRenderer& renderer, const SceneGPUState& figure, int width, int height,
                              ImpostorRenderer::ClearColour clear);
    // The same through a given camera, material and lighting.
    static Frame renderFigure(ImpostorRenderer& renderer, const SceneGPUState& figure, const Camera& camera, int width,
                              int height, ImpostorRenderer::ClearColour clear, Material material,
                              Lighting lighting = Lighting::threePoint);
    // The note of a figure drawn without tracing whose script asks for ambient
    // occlusion, which only the tracer draws.
    static constexpr const char* occlusionNotDrawn =
        "Ambient occlusion not applied: the figure was drawn without path tracing, which alone draws it; it is "
        "lit three-point instead.";
    // The camera of the script's figure: turned as the window turns a newly
    // loaded structure (CanvasWorkspace::orientAsLoaded) and framed on the
    // figure, moved by the script's camera lines (turn, pan, zoom, look at,
    // saved views), then made a still of the whole figure as an export makes one.
    static Camera figureCamera(const ScriptSession& view, const SceneGPUState& figure, float aspect);
    // The same for a figure `width` × `height` at `dpi`, moved as far as its
    // scale bar and legend need to stand clear of it, or of what the last look
    // at framed (roomForInk); a pan, zoom or used view is kept exactly.
    static Camera figureCamera(const ScriptSession& view, const SceneGPUState& figure, int width, int height, int dpi);
    static std::vector<Vec4> framingPoints(const SceneGPUState& figure);
    static constexpr float framingPadding = 0.06f;
    // The figure's ground: the script's `colour the background in …`, else white.
    static ImpostorRenderer::ClearColour figureGround(const SceneState& scene);
    static Colour figureGroundColour(const SceneState& scene);
    // The figure's one offscreen frame: 1500 × 1125 on the script's ground,
    // 20 samples, through the script's camera in the material it said last.
    static Frame renderScriptFigure(const ScriptSession& view);
    static Frame renderScriptFigure(const ScriptSession& view, int width, int height);
    // The picture passes of the figure's recipe (a traced frame, else the
    // raster one, then the transparent subjects blended over it), with the
    // camera it was taken through, the scene's legend, what to tell and the
    // recipe, whose pens and ink the file's writer runs over it.
    struct ScriptFigure {
        Frame frame;
        Camera camera;
        std::optional<Legend> legend;
        // Said before the figure is written, and after it: the transparent layers'.
        std::vector<std::string> notes, layerNotes;
        FigureRecipe recipe;
    };
    static ScriptFigure drawScriptFigure(const ScriptSession& view, int width, int height);
    static ScriptFigure drawScriptFigure(const ScriptSession& view, const SceneGPUState& figure, int width, int height);
    // Through a given camera: the window's export takes the picture its view shows.
    // Without `withDepth`, a traced figure drawn on the processor has no pick
    // or depth pictures (an empty `ids` and `depth`): only the pen passes read
    // them, and drawing them takes a second ray-tracing scene.
    static ScriptFigure drawScriptFigure(const ScriptSession& view, const SceneGPUState& figure, int width, int height,
                                         const std::optional<Camera>& camera, bool withDepth = true);
    // Denoised everywhere but at edges, where the filter cannot keep the
    // anti-aliasing: they take more samples of their own.
    static constexpr std::int64_t tracedSamples = 16;
    static constexpr std::int64_t tracedEdgeSamples = 48;
    static constexpr int tracedBounces = 3;
    static constexpr std::int64_t tracedBouncingSamples = 4;
    // "Path traced: 1200 atoms with shadows."
    static std::string tracedNote(const TracedFigure::Rendered& traced, Lighting lighting);
    // True when the figure would show only its ground.
    static bool nothingDrawn(const SceneGPUState& figure);
    // The figure as FigureFile::choose settles it: a PNG carrying the
    // session's script as its provenance (read back from the temporary file
    // before it replaces the target), or a TIFF. Written whole or not at all.
    // Throws FileError when the file cannot be written, with the target as it
    // was. The pen passes the script asks for run over the frame first; gives
    // the notes an export sends after a successful write.
    static std::vector<std::string> writeScriptFigure(const ScriptSession& view, const std::string& path);
    // The same from a scene already built for the script's figure.
    static std::vector<std::string> writeScriptFigure(const ScriptSession& view, const std::string& path,
                                                      const SceneGPUState* built);
    // The same with the file already settled, through a given camera (the
    // script's figure camera when none): the window's export, whose size
    // follows its drawable.
    static std::vector<std::string> writeScriptFigure(const ScriptSession& view, const std::string& path,
                                                      const SceneGPUState* built, const FigureFile& file,
                                                      const std::optional<Camera>& camera);
    // The SVG or PDF branch of writeScriptFigure (BatchVectorFigure.cpp): the
    // atoms as one raster, the cartoon and surface as depth-sorted facets,
    // checked on the temporary (the SVG's provenance read back, the PDF's
    // header) before it replaces the target. Gives the "Wrote …" note and the
    // note on pen passes a vector file cannot carry.
    static std::vector<std::string> writeVectorFigure(const ScriptSession& view, const std::string& path,
                                                      const FigureFile& file, const SceneGPUState* built = nullptr,
                                                      const std::optional<Camera>& camera = std::nullopt);
    // The write error of a temporary whose contents differ from what was written.
    static FileError notReadBack(const std::string& path);
    // The resolution the pen passes are scaled to: print.
    static constexpr int figureDPI = FigureFile::printDPI;
};

} // namespace quib
