#pragma once

// The canvas's renderer host: the one engine of the process, its figure's GPU state and its live camera.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Canvas/CameraGestures.hpp"
#include "QUIBApp/Canvas/LayerHost.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBData/Analysis/Alignment.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/VolumeMap.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBRender/Figure/TierScheduler.hpp"
#include "QUIBRender/GL/AccumulationPass.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/GL/SurfaceRaymarch.hpp"
#include "QUIBRender/GL/TracedPresentation.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Traced/TracedFrameProducer.hpp"
#include "QUIBStyle/Colour/ColourVision.hpp"
#include "QUIBStyle/Colour/Legend.hpp"
#include "QUIBStyle/Look/FigureAppearance.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

class ShellCards;

// The renderer host of the canvas: owns the live renderer, the layer host,
// the current figure's GPU state, the live camera and the renderer's notices.
// One per process, made when the first canvas appears and never retried;
// batch runs make none. Main actor only; the scene builds are synchronous.
class CanvasEngine final : public CameraHost {
public:
    // The engine of the process: made on the first call, or none when that
    // failed; a failure is never retried and every canvas shares the result.
    static CanvasEngine* shared();
    // The engine a canvas made, without making one.
    static CanvasEngine* existing();
    // Stops and joins the traced tier's worker; the next traced frame
    // rebuilds it. The process's engine does this at exit, before the
    // statics its worker posts through are gone.
    void stopTracing();
    // The engine the last `apply` ran on; none before.
    static CanvasEngine* current() noexcept { return current_; }
    // The ground colour the script states, written by the window after every run.
    static const std::optional<Colour>& stated() noexcept { return ScriptSession::statedGround(); }

    // None without a GL device or when the renderer or the layer host cannot be made.
    static std::unique_ptr<CanvasEngine> make(std::shared_ptr<GLDevice> device = nullptr);
    ~CanvasEngine() override;

    // The script without its trailing run of camera moves.
    static std::vector<std::string> figureLines(const SceneState& scene);
    // Whether the scene's figure lines differ from those seen before; one answer per scene revision.
    bool figureChanged(const SceneState& scene);

    // Rebuilds the figure's GPU state. A build that fails keeps the previous
    // state and camera, and says so in the notices.
    void apply(const SceneState& scene, const Structure& structure);
    // The first look at a newly loaded structure: every atom a sphere, a
    // fresh orientation and framing.
    void show(const Structure& structure);
    // No structure: the figure goes and the camera is the default one.
    void forget();
    // Turns to the structure's preferred up direction, unless the user has turned the view.
    void reorient(const Structure& structure);
    // Builds the other loaded structures of `order` to draw beside the
    // figure, and takes the self structure's alignment. An aligned structure
    // is drawn moved onto its reference only, never also where its file puts
    // it: its figure is built from the moved coordinates. A peer that fails to
    // build is left out.
    using Alignments = std::map<std::string, Alignment, std::less<>>;
    void composePeers(const SceneState& scene, const std::vector<std::string>& order, const Alignments& alignments,
                      const std::optional<std::string>& current);
    // A peer built for drawing beside the figure.
    struct Composed {
        std::string name;
        SceneGPUState state;
        // The copies drawn; none draws the structure once.
        std::shared_ptr<const InstanceTransforms> instances;
        bool aligned = false;
    };
    const std::vector<Composed>& composed() const noexcept { return composed_; }
    // The transforms of the self structure's alignment (the identity, then the
    // alignment), kept to say the figure is aligned; the figure itself is
    // already built moved.
    const std::shared_ptr<const InstanceTransforms>& selfInstances() const noexcept { return selfInstances_; }
    // Replaces the figure with a synthetic assembly of that many atoms, for load testing.
    void stress(std::int64_t atoms);
    // The notices since they were last handed on, emptied.
    std::vector<std::string> takeNotices();
    // Hands the notices to the window's renderer notices, so a figure that
    // could not be rebuilt says so where the user reads.
    void handOnNotices(ShellCards& cards);
    // The camera of every export render: the live one made a still of the whole structure.
    Camera exportCamera() const;

    // Outlines the atoms a key names, or the selection when there is no key.
    void previewHover(const std::optional<std::string>& key);
    // The atoms a key names in that scene and structure, the scene's own names first.
    static std::optional<Selection> resolveKey(const std::string& key, const SceneState& scene,
                                               const Structure& structure);

    // CameraHost.
    Camera& camera() override { return camera_; }
    std::optional<Quat> home() const override { return home_; }
    void beginInteraction() override;
    void settle() override;
    void fitVisible(const std::vector<Vec4>& spheres) override;
    VisibleFrame visibleFrame() const override;

    // The camera of a new engine and of one that forgot its figure.
    static Camera defaultCamera();

    // What the canvas view hands each frame: its inputs as they stood when
    // the view was last evaluated.
    struct FrameInputs {
        const Structure* structure = nullptr;
        const SceneState* scene = nullptr;
        FigureAppearance appearance;
        std::optional<ColourVision> colourVision;
        Colour viewportGround;
        bool darkAppearance = false;
        std::optional<Vec3> spinAxis;
        // The view's spin clock, seconds; the frame moves it on.
        double* lastSpinTick = nullptr;
    };
    static constexpr int tracedTarget = 256;
    static constexpr int rasterTarget = 20;
    static constexpr int tracedBatchLimit = 8;
    // One display tick: a traced picture when the figure asks for shadows and
    // a finished batch for this view has come back, else a raster frame. Never
    // waits: traced batches run on the producer's thread. Errors of the
    // renderer are dropped.
    void drawFrame(Drawable& drawable, const FrameInputs& inputs);
    // The ground the canvas draws for these inputs.
    static Colour groundOf(const FrameInputs& inputs);
    // True when the tracer holds the figure's state and may draw; built once per state.
    bool prepareTracer(const SceneState& scene, const SceneGPUState& state);
    // How many traced samples this frame takes, from the time since the
    // camera last moved and the measured cost of a sample.
    int traceBatch(int limit) const;
    static int traceBatch(int limit, double secondsSinceMove, double costPerSample);
    bool cameraMovedSinceLastFrame();
    // Traced samples of the current view the shown picture holds.
    std::int64_t tracedSamples() const noexcept { return tracedSamples_; }
    TracedPresentation* presentation() noexcept { return presentation_.get(); }
    // The ground of the picture on screen: the traced picture's while one is
    // shown, else the colour the last raster frame cleared to, when the live
    // ID image leaves at least 64 of its pixels uncovered.
    std::optional<Colour> shownGround();

    // Notices of the renderer since the canvas last took them.
    std::vector<std::string> notices;
    std::optional<StructureSet> peers;
    std::optional<std::string> selfName;
    std::optional<VolumeMap> map;
    double chromeTrailing = 0, chromeBottom = 0;

    LayerHost& host() noexcept { return *host_; }
    ImpostorRenderer& renderer() noexcept { return *renderer_; }
    TierScheduler& scheduler() noexcept { return scheduler_; }
    AccumulationPass* accumulation() noexcept { return accumulation_.get(); }
    const std::optional<SceneGPUState>& scene() const noexcept { return scene_; }
    const std::shared_ptr<GPUGeometry>& geometry() const noexcept { return geometry_; }
    const std::shared_ptr<BondGeometry>& bonds() const noexcept { return bonds_; }
    const std::shared_ptr<const RibbonMesh>& ribbon() const noexcept { return ribbon_; }
    const std::optional<Legend>& legend() const noexcept { return legend_; }
    const std::optional<SceneState>& lastScene() const noexcept { return lastScene_; }
    const std::optional<Structure>& lastStructure() const noexcept { return lastStructure_; }
    const std::optional<std::string>& previewing() const noexcept { return previewing_; }
    // -1: the state was not offered to the tracer yet; 0: nothing could be traced; 1: the tracer holds it.
    int tracedRevision = -1;
    bool pickIDsStale = true;
    // When the camera last moved or an interaction began, on the media clock.
    double lastCameraMove = 0;

private:
    CanvasEngine(std::shared_ptr<GLDevice> device, std::unique_ptr<ImpostorRenderer> renderer,
           std::unique_ptr<LayerHost> host, std::shared_ptr<GPUGeometry> geometry);
    SceneBuildOptions buildOptions() const;
    // Builds and installs the self figure from `structure`, moved by the self
    // alignment when there is one; false, keeping the previous state, when the build fails.
    bool buildFigure(const SceneState& scene, const Structure& structure);
    // Gives each atom of a built figure the material its subjects say, so
    // the raster draws light each subject in its own, and returns the draw's
    // own material, that of whatever picks no atom: `drawn` when the pass's
    // is already set (a peer's), else the surface's (most of its atoms'),
    // else the rest's.
    Material layMaterials(const SceneState& scene, const Structure& structure, const std::optional<std::string>& name,
                          const SceneGPUState& built, std::optional<Material> drawn = std::nullopt);

    static inline CanvasEngine* current_ = nullptr;

    std::shared_ptr<GLDevice> device_;
    std::unique_ptr<ImpostorRenderer> renderer_;
    std::unique_ptr<LayerHost> host_;
    std::shared_ptr<GPUGeometry> geometry_;
    std::shared_ptr<BondGeometry> bonds_;
    std::shared_ptr<const RibbonMesh> ribbon_;
    std::shared_ptr<const InstanceTransforms> instances_;
    std::optional<Legend> legend_;
    // The live draws' own material (see layMaterials).
    Material drawnMaterial_ = Material::matte;
    Camera camera_;
    std::optional<Quat> home_;
    TierScheduler scheduler_{1, 1};
    std::unique_ptr<AccumulationPass> accumulation_;
    std::unique_ptr<SurfaceRaymarch> surface_;
    std::optional<SceneGPUState> scene_;
    std::optional<SceneState> lastScene_;
    std::optional<Structure> lastStructure_;
    // The last hover key with what it resolved to, for lastScene_ and lastStructure_.
    std::optional<std::pair<std::string, std::optional<Selection>>> hoverResolved_;
    std::optional<std::string> previewing_;
    std::vector<Composed> composed_;
    std::shared_ptr<const InstanceTransforms> selfInstances_;
    // The alignment the self figure was last built moved by.
    std::optional<Transform> selfMove_;
    std::optional<Transform> builtMove_;
    // Whether the last build framed the camera on its figure.
    bool framedLastBuild_ = false;
    std::vector<std::string> framedFor_;
    std::optional<std::int64_t> figureSeenAt_;
    std::optional<std::vector<std::string>> figureSeen_;
    bool figureDiffered_ = false;
    // Held by the builders' report callbacks, so nothing lands once the engine is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The traced tier: the tracer holding the state, the producer tracing
    // batches off the tick, the presentation fading them in, and the newest
    // batch back for the current view.
    void restartTraced();
    bool traceable(const SceneState& scene);
    // Whether the current build can be traced; none until asked after a build.
    std::optional<bool> traceable_;
    void requestBatch(const Drawable& drawable, const FrameInputs& inputs, const Colour& ground);
    std::unique_ptr<TracedFrameProducer> producer_;
    std::unique_ptr<RayTracedTierC> tracer_;
    std::unique_ptr<TracedPresentation> presentation_;
    std::optional<TracedFrameProducer::Result> arrived_;
    std::uint64_t generation_ = 1;
    bool batchInFlight_ = false;
    std::int64_t tracedSamples_ = 0;
    // Traced samples in the refined picture last put on screen; batches between steps are not shown.
    std::int64_t shownTracedSamples_ = 0;
    std::optional<Colour> tracedGround_;
    // Whether the last frame drawn showed the traced picture, and what the last raster frame cleared to.
    bool showedTraced_ = false;
    std::optional<Colour> rasterGround_;
    std::optional<Camera> drawnCamera_;
    std::optional<Camera> lastShownCamera_;
};

// The panels drawn over the canvas, as a sideways shift of the camera's
// projection: their trailing width and bottom height in points.
// The sizes are the layout's (ChromeCover); this adds what the engine does with them.
struct ChromeInsets : ChromeCover {
    ChromeInsets() = delete;
    // Shifts the engine's camera into the uncovered part of the canvas and,
    // when the insets changed, tells the request bus so the canvas refits.
    static void apply(CanvasEngine& engine);
};

} // namespace quib
