#pragma once

// Partly transparent subjects composed on the CPU over an exported raster figure.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/Frame.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"
#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Material.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

// Subjects a script made partly transparent, composed on the CPU over an
// exported raster figure.
//
// The figure is drawn apart: the rest of the figure once, and each
// transparent subject alone and opaque, all with the same camera. Each layer
// is then blended over the rest where it lies in front of it, at the
// subject's opacity. Where several layers lie in front of the rest at one
// pixel they are blended far to near, so every layer is blended, whatever the
// order of the statements, and the result is exact for any number of layers
// as far as each layer's nearest face goes (which is all a single layer
// shows too). Where two layers draw the same atom at the same depth, the one
// made transparent later in the script wins there.
//
// What a layer is: what the subject's own style draws, since the statement
// that made it transparent gave it that style. A subject shown as a surface
// is its surface alone, so a cartoon of the same atoms from another line
// stays opaque under it, as the live view draws it; one shown as sticks (or
// another atom style) is its atoms and bonds, its cartoon staying opaque; one
// shown as a cartoon (or another polymer style) is its cartoon; a subject
// with no style of its own is everything drawn for its atoms.
struct TransparentFigure {
    TransparentFigure() = delete;

    struct Layer {
        // What became of one transparent subject.
        struct Outcome {
            enum class Kind : std::uint8_t { blended, selectsNothing, couldNotRender };
            Kind kind = Kind::selectsNothing;
            // Pixels the layer was blended into; blended only.
            int pixels = 0;
            // Why the layer or the rest of the figure could not be drawn; couldNotRender only.
            std::string reason;

            static Outcome blended(int pixels) { return {Kind::blended, pixels, {}}; }
            static Outcome selectsNothing() { return {Kind::selectsNothing, 0, {}}; }
            static Outcome couldNotRender(std::string reason) { return {Kind::couldNotRender, 0, std::move(reason)}; }
            friend bool operator==(const Outcome&, const Outcome&) = default;
        };

        // The subject as the scene state keys it.
        std::string selection;
        // Its transparency: 0 opaque to 1 fully transparent.
        float fraction = 0;
        Outcome outcome;
        // Whether this layer's composition needed order-independent blending
        // that was not done. Always false: layers are blended in depth order
        // at every pixel. Kept so a caller written to the Part's rule (an
        // extra note when it is set) never sends that note.
        bool needsOIT = false;

        std::optional<int> blendedPixels() const {
            if (outcome.kind != Outcome::Kind::blended) return std::nullopt;
            return outcome.pixels;
        }
        friend bool operator==(const Layer&, const Layer&) = default;
    };

    struct Composed {
        Frame frame;
        std::vector<Layer> layers;
    };

    // The composed figure and one layer per transparent subject, in statement
    // order. Never throws: every problem is a layer's outcome, and with no
    // layer blended into any pixel the frame is `base` unchanged. Otherwise
    // the frame is the rest of the figure rendered afresh with the layers
    // blended in, so `samples` (as in ImpostorRenderer::render: below 2 one
    // unjittered render) should be the base frame's, or the figure loses its
    // smoothing. `device` is where the partial scenes are built, the
    // renderer's own when null. Builds: one per drawable layer, in statement
    // order, then the rest (two when atom and cartoon layers differ), and one
    // more for opaque surfaces when a surface layer is drawn beside them. A
    // layer that cannot be built or rendered stays opaque in the rest; when
    // the rest cannot be, every drawn layer fails with its reason.
    static Composed compose(const Frame& base, const SceneState& scene, const Structure& structure,
                            std::shared_ptr<GPUDevice> device, ImpostorRenderer& renderer, const Camera& camera,
                            int width, int height, ImpostorRenderer::ClearColour clear, int samples, Material material,
                            Lighting lighting, SceneRenderer::SurfaceMode surfaces, std::optional<std::string> selfName,
                            std::optional<StructureSet> peers);
    // The same, every render laying each atom's own material (SubjectMaterials)
    // over `material` where that atom's pixels show; empty `atomMaterials` is the call above.
    static Composed compose(const Frame& base, const SceneState& scene, const Structure& structure,
                            std::shared_ptr<GPUDevice> device, ImpostorRenderer& renderer, const Camera& camera,
                            int width, int height, ImpostorRenderer::ClearColour clear, int samples, Material material,
                            const std::vector<Material>& atomMaterials, Lighting lighting,
                            SceneRenderer::SurfaceMode surfaces, std::optional<std::string> selfName,
                            std::optional<StructureSet> peers);

    // The scene's transparent subjects in statement order, with fractions above 0.
    static std::vector<std::pair<std::string, float>> subjects(const SceneState& scene);

    // The atoms a subject names, resolved as the scene builder resolves it
    // (names given by `call`, ranking, the frozen record, peers); none when
    // the text does not parse or does not resolve.
    static std::optional<Selection> resolve(const SceneState& scene, const Structure& structure,
                                            std::string_view subject, const std::optional<std::string>& selfName,
                                            const std::optional<StructureSet>& peers);

    // What a subject's layer draws, from the scene's style for it.
    enum class Draws : std::uint8_t { surface, atoms, ribbon, everything };
    static Draws draws(const SceneState& scene, std::string_view subject);

    // The CPU composition: each layer frame over `rest` where it is strictly
    // nearer, far to near per pixel; at equal depth the later layer replaces
    // the earlier. Each colour byte is round(alpha · layer + (1 − alpha) ·
    // below), taken once at the end; a layer with alpha above 0.5 also gives
    // its atom ID and depth. `pixels[i]` counts the pixels layer i was blended
    // into; a layer of another size than `rest` blends nothing. With one layer
    // this is Frame::blended.
    struct LayerFrame {
        const Frame* frame = nullptr;
        float alpha = 1;
    };
    struct Layered {
        Frame frame;
        std::vector<int> pixels;
    };
    static Layered layered(const Frame& rest, const std::vector<LayerFrame>& layers);

    // The notes an export sends after a successful write, one per layer that
    // needs one, in layer order: a layer that selects nothing or blended into
    // no pixel, and a layer that could not be rendered. A blended layer sends
    // nothing, however many layers the figure has.
    static std::optional<std::string> note(const Layer& layer);
    static std::vector<std::string> notes(const std::vector<Layer>& layers);

    // The note templates; `%@` stands for the subject, as in the Part.
    static constexpr std::string_view selectsNothingNote =
        "`%@` at %.0f%% transparent selects nothing, so nothing was blended.";
    static constexpr std::string_view couldNotRenderNote =
        "`%@` at %.0f%% transparent could not be rendered apart from the rest of the figure, so nothing was "
        "blended: %s.";
};

} // namespace quib
