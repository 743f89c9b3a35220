#pragma once

// The traced still figure: whether a shadowed figure can be traced, and its raster twin's pictures.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBRender/Scene/BondGeometry.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/Traced/RayTracedTierC.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Traced/TracedStill.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

class ImpostorRenderer;
struct SceneGPUState;

// The rules that decide whether a shadowed figure can be traced, the
// sentences that say why not, and the still traced figure with the pick and
// depth pictures of its raster twin.
struct TracedFigure {
    TracedFigure() = delete;

    // What a traced figure reads of the scene's GPU state: the per-atom and
    // per-bond arrays as the GPU buffers hold them, the cartoon mesh and what
    // else the scene builder drew.
    struct GPUScene {
        std::vector<Vec4> positionRadius;
        std::vector<std::uint8_t> colourIndices;
        std::vector<bool> visible;
        std::vector<Vec4> bonds;
        std::vector<std::uint8_t> bondColourIndices;
        std::vector<Vec4> palette;
        std::shared_ptr<const RibbonMesh> ribbon;
        // Positions of the cartoon's backbone samples, when there is a cartoon.
        std::optional<std::vector<Vec3>> ribbonSamples;
        std::vector<Vec4> visiblePoints;
        std::vector<Vec4> framingPoints;
        std::vector<std::int64_t> surfacedAtoms;
        bool surfaceField = false;
        bool surfaceInRibbon = false;
        // The cartoon the scene asks for draws no residue here.
        bool ribbonHidden = false;
        bool mapMesh = false;
        bool sliceMesh = false;
        std::optional<std::int64_t> instances;
    };

    class Refusal : public Error {
    public:
        enum class Kind : std::uint8_t {
            untraceableStyles,
            cannotTrace,
            deviceCannotTrace,
            nothingVisible,
            ribbonNotBuilt
        };

        static Refusal untraceableStyles(std::vector<std::string> names);
        static Refusal cannotTrace(std::vector<std::string> phrases);
        static Refusal deviceCannotTrace();
        static Refusal nothingVisible();
        static Refusal ribbonNotBuilt();

        Kind kind() const noexcept { return kind_; }
        const std::vector<std::string>& items() const noexcept { return items_; }
        std::string description() const { return what(); }
        friend bool operator==(const Refusal& a, const Refusal& b) {
            return a.kind_ == b.kind_ && a.items_ == b.items_;
        }

    private:
        Refusal(Kind kind, std::vector<std::string> items, std::string text)
            : Error(std::move(text)), kind_(kind), items_(std::move(items)) {}
        Kind kind_;
        std::vector<std::string> items_;
    };

    struct Verdict {
        enum class Kind : std::uint8_t { raster, refuse, trace };
        Kind kind = Kind::trace;
        std::vector<std::string> reasons;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    // The offscreen raster render that gives the pick and depth pictures.
    using PickRender = std::function<TracedStill::Frame(const GPUScene&, const Camera&, int width, int height)>;

    struct Rendered {
        TracedStill::Frame frame;
        std::int64_t atoms = 0, triangles = 0, bonds = 0;
        // What the picture was taken through, after any reframing or backing
        // away: what labels and other ink over it are placed with.
        std::optional<Camera> camera;
    };

    static bool wanted(const SceneState& scene);
    static Lighting lighting(const SceneState& scene);
    // The lighting a figure drawn without tracing takes: the script's own,
    // but for ambient occlusion, which only the tracer draws (three-point then).
    static Lighting rasterLighting(const SceneState& scene);
    static std::vector<std::string> untraceable(const SceneState& scene, const GPUScene* gpu);
    static std::string untraceableReason(const SceneState& scene, const GPUScene* gpu);
    static std::vector<std::string> statedObstacles(const SceneState& scene);
    static std::vector<std::string> obstacles(const SceneState& scene, const GPUScene* gpu);
    static Verdict verdict(const SceneState& scene, const GPUScene* gpu);

    // The arrays of the per-atom and per-bond buffers, read from their CPU
    // copies, and the palette of `scale` (B-factor when absent) as float4s.
    static GPUScene arrays(const GPUGeometry& geometry, const BondGeometry* bonds, const std::optional<Ramp>& scale,
                           std::shared_ptr<const RibbonMesh> ribbon);

    // What the traced figure reads of a scene builder's state: the arrays
    // above plus the cartoon's samples, the point lists and what else it drew.
    static GPUScene arrays(const SceneGPUState& state);

    // The pick and depth pictures of `state` through the renderer's offscreen
    // raster: unjittered, matte, three-point, cleared to opaque black. The
    // GPUScene passed in is ignored; `state` and `renderer` must outlive it.
    static PickRender offscreenPickRender(ImpostorRenderer& renderer, const SceneGPUState& state);

    // The visible atoms and the drawn bonds of the GPU scene, built into the tier.
    static RayTracedTierC::Counts build(RayTracedTierC& tier, const GPUScene& gpu);

    // Throws a Refusal before any picture is made, or passes on an error of
    // the tracer, the still or the pick render. The picture is always a
    // perspective one. With `reframe` the camera is framed on the traced
    // points at 4:3; without, it is used as given, so the traced picture
    // lines up with the raster one of the same camera, unless some point
    // reaches its near plane: then the eye backs away along the line of
    // sight by the points' largest reach towards it. The pick and depth
    // pictures are drawn through the same camera while the samples are traced.
    static Rendered render(const SceneState& scene, const GPUScene& gpu, const DeviceCaps& device, Camera camera,
                           bool reframe, const TracedStill::Request& still, const PickRender& pickRender);
    // The same for a built scene, traced on the renderer's device with its
    // IDs and depth from the renderer's offscreen raster.
    static Rendered render(const SceneState& scene, const SceneGPUState& state, ImpostorRenderer& renderer,
                           Camera camera, bool reframe, const TracedStill::Request& still);
};

} // namespace quib
