// Transparent subjects composed over an exported raster figure: the partial
// scenes, their offscreen renders and the CPU blend, and the notes.

#include "QUIBRender/Figure/TransparentFigure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBRender/Figure/SubjectMaterials.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

namespace {

using Outcome = TransparentFigure::Layer::Outcome;

// A word that names no style counts as not a surface, so callers can pass raw script words.
bool isSurfaceWord(std::string_view word) {
    const auto style = Style::fromRawValue(word);
    return style && style->group() == StyleGroup::surface;
}

// The sentence for a build or render that threw.
std::string reasonOf(const std::exception& error) {
    // The scene builder's error is tested first, so it gets this fixed sentence whatever text it
    // carries. Other typed errors give their description, and the rest their what().
    if (dynamic_cast<const SceneRenderError*>(&error)) return "the scene builder could not make the per-atom geometry";
    if (const auto* typed = dynamic_cast<const Error*>(&error)) return typed->description();
    return error.what();
}

// The fraction as the notes print it, "%.0f" of the fraction × 100.
std::string percent(float fraction) {
    char buffer[32];
    // Rounds to a whole number, so 0.126 prints as "13". The percent sign is not added here but
    // comes from the note's "%%".
    std::snprintf(buffer, sizeof buffer, "%.0f", double(fraction * 100.0f));
    return buffer;
}

std::string filled(std::string_view format, const std::string& subject, float fraction,
                   const std::string& detail = {}) {
    std::string out;
    for (std::size_t k = 0; k < format.size(); ++k) {
        const std::string_view rest = format.substr(k);
        if (rest.starts_with("%@")) {
            out += subject;
            // Each branch steps over its placeholder less one character, because the loop adds the
            // last step: 1 for the two-character ones, 3 for "%.0f".
            ++k;
        } else if (rest.starts_with("%.0f")) {
            out += percent(fraction);
            k += 3;
        } else if (rest.starts_with("%%")) {
            out += '%';
            ++k;
        } else if (rest.starts_with("%s")) {
            out += detail;
            ++k;
        } else {
            // A lone percent sign that starts no known placeholder also ends up here and is kept.
            out += format[k];
        }
    }
    return out;
}

using Kind = TransparentFigure::Draws;

// `everything` answers yes here and in drawsRibbon, while `surface` answers no in both; that is
// why surfaces take their own path through surfaceAlone.
bool drawsAtoms(Kind kind) { return kind == Kind::atoms || kind == Kind::everything; }
bool drawsRibbon(Kind kind) { return kind == Kind::ribbon || kind == Kind::everything; }

// One kept subject on its way through the composition.
struct Subject {
    // Index into the composed layers, not into the list of resolved subjects. The two differ once
    // a subject selects nothing: if the first of two does, the second is resolved entry 0 with
    // layer 1.
    std::size_t layer = 0;
    Selection atoms;
    Kind kind = Kind::everything;
    // Empty until the layer has been drawn. A layer whose build or render threw keeps it empty,
    // and that is what leaves the subject in the rest of the figure.
    std::optional<Frame> frame;
};

// Renders pieces of built scenes the way an export frame is rendered.
struct Drawing {
    // The renderer, camera and atom materials are held by reference, so a Drawing must not outlive
    // the compose call that made it.
    ImpostorRenderer& renderer;
    const Camera& camera;
    int width, height;
    ImpostorRenderer::ClearColour clear;
    int samples;
    Material material;
    // Each atom's own material, laid over `material` where its pixels show; empty for none.
    const std::vector<Material>& atomMaterials;
    // The material of drawn pixels that name no atom: a surface's.
    std::optional<Material> unnamed;
    Lighting lighting;
    std::shared_ptr<GPUDevice> device;
    // No atom at all, for renders of a mesh alone; made on first use.
    mutable std::shared_ptr<GPUGeometry> none;

    // Spheres and bonds from `atoms` (none when null), the mesh `ribbon`,
    // the copies of `atoms` or else of `meshes`.
    Frame operator()(const SceneGPUState* atoms, bool bonds, const RibbonMeshBuffers* ribbon,
                     const SceneGPUState& meshes) const {
        GPUGeometry* geometry = atoms ? atoms->geometry.get() : nullptr;
        if (!atoms) {
            // The raster takes a geometry by reference even when only a mesh is drawn, so one with
            // zero atoms fills the place. It is `mutable` so that this const call can keep it for
            // later draws.
            if (!none) none = std::make_shared<GPUGeometry>(device, 0);
            geometry = none.get();
        }
        if (!geometry) throw SceneRenderError::noGeometry();
        // Scale and instances come from the state whose atoms are drawn, or from `meshes` when
        // there are none, so a ribbon-only layer still gets its own colours and copies.
        const SceneGPUState& source = atoms ? *atoms : meshes;
        // The scale is held by the renderer, and the pieces come from separately built states, so
        // each draw sets its own before rendering.
        renderer.useScale(source.scale);
        // The material is the one thing left open, so that SubjectMaterials can call this with
        // materials of its choosing while camera, size, clear colour and lighting stay the same.
        // Layers can be compared pixel by pixel only because those match.
        const auto render = [&](Material m) {
            return renderer.render(*geometry, atoms && bonds ? atoms->bonds.get() : nullptr, ribbon,
                                   source.instances.get(), camera, width, height, clear, samples, m, lighting,
                                   std::nullopt);
        };
        if (atomMaterials.empty()) return render(material);
        return SubjectMaterials::render(atomMaterials, render, unnamed);
    }
};

// Builds partial scenes that differ only in scene state, atom limits and surface mode. An empty
// `restrictTo` or `excluding` sets no limit. The structure, name and peers are references or
// copies of what compose was given, so a Builder is for use within that call.
struct Builder {
    const Structure& structure;
    std::shared_ptr<GPUDevice> device;
    SceneRenderer::SurfaceMode surfaces;
    const std::optional<std::string>& selfName;
    const std::optional<StructureSet>& peers;

    SceneGPUState operator()(const SceneState& scene, std::optional<Selection> restrictTo,
                             std::optional<Selection> excluding, SceneRenderer::SurfaceMode mode) const {
        SceneRenderer::Options options;
        options.surfaces = mode;
        options.measureSurfaces = false;
        options.selfName = selfName;
        options.map = nullptr;
        options.mapSigma = 1.5f;
        options.peers = peers;
        options.restrictTo = std::move(restrictTo);
        options.excluding = std::move(excluding);
        // The last argument discards the messages the builder reports, so partial builds add
        // nothing to the figure's notes.
        return SceneRenderer::build(scene, structure, device, options, [](const std::string&) {});
    }
    // Uses the surface mode the export was asked for; surfaceAlone calls the longer form because
    // it needs a mesh.
    SceneGPUState operator()(const SceneState& scene, std::optional<Selection> restrictTo,
                             std::optional<Selection> excluding) const {
        return (*this)(scene, std::move(restrictTo), std::move(excluding), surfaces);
    }
};

// The scene with these surface subjects made transparent and no other
// subject: the builder then puts their surface in its transparent slot, where
// no render here draws it, rather than into the opaque mesh.
SceneState routedAway(const SceneState& scene, const std::vector<std::string>& surfaceSubjects) {
    SceneState routed = scene;
    routed.transparency.clear();
    for (const std::string& subject : surfaceSubjects) {
        const auto found = scene.transparency.find(subject);
        const float t = found == scene.transparency.end() ? 0.5f : found->second;
        // The number only steers the builder, as the blend later uses the layer's own fraction.
        // Values strictly between 0 and 1 are kept, so 0.3 stays 0.3, while 1 or a missing entry
        // becomes 0.5 and still counts as transparent.
        routed.transparency[subject] = t > 0 && t < 1 ? t : 0.5f;
    }
    return routed;
}

// The surface of these subjects alone, opaque and with no atom: the scene
// keeps no other surface style, and the mesh is taken from the builder's
// transparent slot.
Frame surfaceAlone(const Builder& build, const Drawing& draw, const SceneState& scene,
                   const std::vector<std::string>& subjects, const Selection& atoms) {
    SceneState alone = routedAway(scene, subjects);
    const std::set<std::string, std::less<>> keep(subjects.begin(), subjects.end());
    // Only surface styles outside `subjects` are removed. Other styles may stay, since the draw
    // below takes neither atoms nor cartoon from this state. `erase` returns the next entry, so
    // the loop steps forward itself only when it keeps one.
    for (auto it = alone.styles.begin(); it != alone.styles.end();) {
        if (isSurfaceWord(it->second) && !keep.contains(it->first))
            it = alone.styles.erase(it);
        else
            ++it;
    }
    // Only a mesh is drawn offscreen; a raymarched field is not.
    const SceneGPUState state = build(alone, atoms, std::nullopt, SceneRenderer::SurfaceMode::mesh);
    // A copy, so that the material picked for this surface does not leak into the draws of other
    // layers. Surface pixels name no atom, so the material is chosen from those of the surface's
    // own atoms.
    Drawing own = draw;
    own.unnamed = SubjectMaterials::commonest(draw.atomMaterials, atoms.atomIndices());
    // The surface mesh goes in through the ribbon argument, and the null atoms make the draw use
    // the zero-atom geometry.
    return own(nullptr, false, state.transparentSurfaceBuffers.get(), state);
}

} // namespace

// The numbers are transparencies, not opacities. A subject at 0 is opaque and stays in the base
// figure; one at 1 is kept, and its layer then blends with alpha 0, which shows what lies behind
// it. The order is passed on to layered, where it settles ties in depth.
std::vector<std::pair<std::string, float>> TransparentFigure::subjects(const SceneState& scene) {
    std::vector<std::pair<std::string, float>> kept;
    for (auto& entry : scene.inOrder(scene.transparency))
        if (entry.second > 0) kept.push_back(std::move(entry));
    return kept;
}

// Gives nothing in three cases the caller cannot tell apart: the subject has no phrase, the phrase
// selects no atoms, or the selection engine throws. compose reports all three as selecting
// nothing.
std::optional<Selection> TransparentFigure::resolve(const SceneState& scene, const Structure& structure,
                                                    std::string_view subject,
                                                    const std::optional<std::string>& selfName,
                                                    const std::optional<StructureSet>& peers) {
    const std::string text = scene.namedSubject(subject);
    const auto phrase = scene.subjects.find(text);
    if (phrase == scene.subjects.end()) return std::nullopt;
    try {
        SelectionEngine engine(structure, {}, peers, selfName);
        // A ranking stated for the subject as written wins over one stated for the name it stands
        // for.
        if (const auto r = scene.rankingBy.find(subject); r != scene.rankingBy.end())
            engine.rankingProperty = r->second;
        else if (const auto t = scene.rankingBy.find(text); t != scene.rankingBy.end())
            engine.rankingProperty = t->second;
        std::optional<std::string> record;
        // Frozen records are looked up by the lowercased name, unlike the phrases and rankings
        // above. Without a record the engine gets only the phrase.
        if (const auto f = scene.frozen.find(text::lowercased(text)); f != scene.frozen.end()) record = f->second;
        Selection atoms = engine.resolve(phrase->second, record);
        if (atoms.isEmpty()) return std::nullopt;
        return atoms;
    } catch (const std::exception&) {
        // A phrase that cannot be resolved costs only its own layer, not the whole export.
        return std::nullopt;
    }
}

// Sorts a subject by its style's group. No style, an unknown word or a group outside the three
// below gives `everything`, so both its atoms and its cartoon are lifted out of the figure.
TransparentFigure::Draws TransparentFigure::draws(const SceneState& scene, std::string_view subject) {
    const auto found = scene.styles.find(subject);
    const auto style = found == scene.styles.end() ? std::nullopt : Style::fromRawValue(found->second);
    if (!style) return Draws::everything;
    const StyleGroup group = style->group();
    if (group == StyleGroup::surface) return Draws::surface;
    if (group == StyleGroup::atomic) return Draws::atoms;
    if (group == StyleGroup::polymer) return Draws::ribbon;
    return Draws::everything;
}

// Blends finished pictures on the CPU without touching the renderer. At each pixel it gathers the
// layers nearer than the rest, orders them by depth and mixes them in. The counts returned run
// parallel to `layers` and say at how many pixels each was blended.
TransparentFigure::Layered TransparentFigure::layered(const Frame& rest, const std::vector<LayerFrame>& layers) {
    Layered out{rest, std::vector<int>(layers.size(), 0)};
    const std::size_t count = rest.depth.size();
    // Four colour bytes are needed for each depth value; with fewer, the rest comes back unchanged
    // and the counts stay zero.
    if (rest.colour.size() < 4 * count) return out;
    // Holds null for a missing frame or one of another size instead of dropping it, so index i
    // still means the same layer in `out.pixels`.
    std::vector<const LayerFrame*> usable(layers.size(), nullptr);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Frame* f = layers[i].frame;
        if (f && f->width == rest.width && f->height == rest.height && f->depth.size() == count &&
            f->colour.size() >= 4 * count)
            usable[i] = &layers[i];
    }
    std::vector<std::size_t> over;
    over.reserve(layers.size());
    for (std::size_t p = 0; p < count; ++p) {
        over.clear();
        // In statement order; at equal depth the later layer takes the place of the earlier.
        for (std::size_t i = 0; i < usable.size(); ++i) {
            if (!usable[i]) continue;
            const float d = usable[i]->frame->depth[p];
            // Smaller depth is nearer. At equal depth the rest wins, and a NaN depth fails the
            // comparison and is skipped too.
            if (!(d < rest.depth[p])) continue;
            // Overlapping subjects can draw the same surface point, which must not be blended
            // twice. If two layers both lie at depth 0.4, only the later is blended and counted
            // there.
            const auto same =
                std::find_if(over.begin(), over.end(), [&](std::size_t j) { return usable[j]->frame->depth[p] == d; });
            if (same != over.end())
                *same = i;
            else
                over.push_back(i);
        }
        if (over.empty()) continue;
        // Far to near; depths are distinct now.
        std::sort(over.begin(), over.end(), [&](std::size_t a, std::size_t b) {
            return usable[a]->frame->depth[p] > usable[b]->frame->depth[p];
        });
        float c[4];
        // The sum stays in floats over all layers and is rounded once at the end, so rounding
        // errors do not build up.
        for (std::size_t k = 0; k < 4; ++k) c[k] = float(rest.colour[4 * p + k]);
        for (std::size_t i : over) {
            const Frame& f = *usable[i]->frame;
            const float a = std::clamp(usable[i]->alpha, 0.0f, 1.0f);
            // Worked through for one channel: rest 200, a far layer of 100 at alpha 0.5 gives 150,
            // then a near layer of 0 at 0.25 gives 112.5, stored as 113. The fourth channel is
            // mixed the same way.
            for (std::size_t k = 0; k < 4; ++k) c[k] = a * float(f.colour[4 * p + k]) + (1 - a) * c[k];
            ++out.pixels[i];
            // A pick or depth reading follows a layer only when it is more than half opaque; at
            // exactly 0.5 it stays with what is behind. Going far to near, the nearest such layer
            // has the last word. IDs are bounds-checked because their size was not part of the
            // test above.
            if (a > 0.5f) {
                if (p < out.frame.ids.size() && p < f.ids.size()) out.frame.ids[p] = f.ids[p];
                out.frame.depth[p] = f.depth[p];
            }
        }
        for (std::size_t k = 0; k < 4; ++k)
            out.frame.colour[4 * p + k] = std::uint8_t(std::clamp(std::round(c[k]), 0.0f, 255.0f));
    }
    return out;
}

TransparentFigure::Composed
TransparentFigure::compose(const Frame& base, const SceneState& scene, const Structure& structure,
                           std::shared_ptr<GPUDevice> device, ImpostorRenderer& renderer, const Camera& camera,
                           int width, int height, ImpostorRenderer::ClearColour clear, int samples, Material material,
                           Lighting lighting, SceneRenderer::SurfaceMode surfaces, std::optional<std::string> selfName,
                           std::optional<StructureSet> peers) {
    // The empty braces stand for no per-atom materials, which makes each draw use the single
    // `material`.
    return compose(base, scene, structure, std::move(device), renderer, camera, width, height, clear, samples, material,
                   {}, lighting, surfaces, std::move(selfName), std::move(peers));
}

TransparentFigure::Composed
TransparentFigure::compose(const Frame& base, const SceneState& scene, const Structure& structure,
                           std::shared_ptr<GPUDevice> device, ImpostorRenderer& renderer, const Camera& camera,
                           int width, int height, ImpostorRenderer::ClearColour clear, int samples, Material material,
                           const std::vector<Material>& atomMaterials, Lighting lighting,
                           SceneRenderer::SurfaceMode surfaces, std::optional<std::string> selfName,
                           std::optional<StructureSet> peers) {
    // Starts as the base picture, so each early return hands back the untouched export together
    // with the outcomes known so far.
    Composed out{base, {}};
    const auto kept = subjects(scene);
    if (kept.empty()) return out;
    if (!device) device = renderer.device();
    const Builder build{structure, device, surfaces, selfName, peers};
    const Drawing draw{renderer, camera, width, height, clear, samples, material, atomMaterials, std::nullopt, lighting,
                       device, nullptr};

    // 1. Each subject's atoms and kind.
    std::vector<Subject> resolved;
    std::vector<std::string> surfaceSubjects;
    for (const auto& [subject, fraction] : kept) {
        // Every kept subject gets its entry before it is resolved, with the outcome that holds if
        // nothing more happens. Later steps overwrite it.
        out.layers.push_back(Layer{subject, fraction, Outcome::selectsNothing(), false});
        std::optional<Selection> atoms = resolve(scene, structure, subject, selfName, peers);
        if (!atoms) continue;
        Subject s{out.layers.size() - 1, std::move(*atoms), draws(scene, subject), std::nullopt};
        if (s.kind == Kind::surface) surfaceSubjects.push_back(subject);
        resolved.push_back(std::move(s));
    }
    if (resolved.empty()) return out;

    // 2. Each layer alone, opaque. Every transparent surface is kept out of
    // the opaque mesh, so no other layer draws one.
    const SceneState routed = routedAway(scene, surfaceSubjects);
    for (Subject& s : resolved) {
        Layer& layer = out.layers[s.layer];
        try {
            if (s.kind == Kind::surface) {
                // Takes the unrouted scene, as surfaceAlone does its own routing for this one
                // subject.
                s.frame = surfaceAlone(build, draw, scene, {layer.selection}, s.atoms);
            } else {
                // Built from the subject's atoms only. A ribbon layer passes no atoms to the draw,
                // which also turns its bonds off; the state is still handed over for its scale and
                // instances.
                const SceneGPUState state = build(routed, s.atoms, std::nullopt);
                s.frame = draw(drawsAtoms(s.kind) ? &state : nullptr, true,
                               drawsRibbon(s.kind) ? state.ribbonBuffers.get() : nullptr, state);
            }
        } catch (const std::exception& error) {
            // Caught for each layer, so one failure does not stop the others.
            layer.outcome = Outcome::couldNotRender(reasonOf(error));
        }
    }
    if (!std::any_of(resolved.begin(), resolved.end(), [](const Subject& s) { return bool(s.frame); })) return out;

    // 3. The rest of the figure, without what the drawn layers draw: its
    // atoms from a build without the atom layers, its cartoon from one
    // without the cartoon layers. A layer that could not be drawn stays in
    // it, opaque.
    std::vector<std::string> drawnSurfaces;
    const std::int64_t n = structure.atomCount();
    // Kept apart because a subject shown as cartoon gives up only its ribbon, and its atoms may
    // still be drawn in the rest; for an atom style it is the other way round.
    Selection withoutAtoms(n), withoutRibbon(n);
    for (const Subject& s : resolved) {
        if (!s.frame) continue;
        if (s.kind == Kind::surface) drawnSurfaces.push_back(out.layers[s.layer].selection);
        if (drawsAtoms(s.kind)) withoutAtoms = withoutAtoms.unionWith(s.atoms);
        if (drawsRibbon(s.kind)) withoutRibbon = withoutRibbon.unionWith(s.atoms);
    }
    std::optional<Frame> rest;
    try {
        // Only surfaces that were drawn are routed away. One that failed is treated as opaque from
        // here on and is among those drawn again below.
        const SceneState restScene = routedAway(scene, drawnSurfaces);
        const SceneGPUState atoms = build(restScene, std::nullopt, withoutAtoms);
        std::optional<SceneGPUState> cartoon;
        // The second build is skipped when both selections are equal, as when the drawn layers are
        // all surfaces or all `everything`.
        if (!(withoutRibbon == withoutAtoms)) cartoon = build(restScene, std::nullopt, withoutRibbon);
        // Only the ribbon mesh may come from the second build; atoms, bonds, scale and instances
        // are those of the first.
        rest = draw(&atoms, true, (cartoon ? *cartoon : atoms).ribbonBuffers.get(), atoms);
        // The builder makes one mesh of every surface in the figure, so with a
        // transparent one it left the opaque ones out too: they are drawn
        // alone and laid into the rest.
        if (!drawnSurfaces.empty()) {
            const std::set<std::string, std::less<>> transparent(drawnSurfaces.begin(), drawnSurfaces.end());
            std::vector<std::string> opaque;
            Selection opaqueAtoms(n);
            for (const auto& [subject, word] : scene.inOrder(scene.styles)) {
                if (!isSurfaceWord(word) || transparent.contains(subject)) continue;
                const auto surfaced = resolve(scene, structure, subject, selfName, peers);
                if (!surfaced) continue;
                opaque.push_back(subject);
                opaqueAtoms = opaqueAtoms.unionWith(*surfaced);
            }
            if (!opaque.empty())
                rest = Frame::composited(*rest, surfaceAlone(build, draw, scene, opaque, opaqueAtoms), 1);
        }
    } catch (const std::exception& error) {
        // Without the rest there is nothing to blend over, so the drawn layers are marked as
        // failed and the base is returned. Layers that had already failed or selected nothing keep
        // their own outcome.
        for (const Subject& s : resolved)
            if (s.frame) out.layers[s.layer].outcome = Outcome::couldNotRender(reasonOf(error));
        return out;
    }

    // 4. Every layer over the rest, far to near at each pixel.
    std::vector<LayerFrame> frames;
    // Maps position k in `frames` back to its layer, since layers without a frame are left out.
    std::vector<std::size_t> owners;
    for (const Subject& s : resolved) {
        if (!s.frame) continue;
        // Turns transparency into opacity, so 0.75 gives alpha 0.25. The pointer leads into
        // `resolved`, which must not grow or shrink until the blend is done.
        frames.push_back({&*s.frame, 1 - out.layers[s.layer].fraction});
        owners.push_back(s.layer);
    }
    Layered blended = layered(*rest, frames);
    int total = 0;
    for (std::size_t k = 0; k < owners.size(); ++k) {
        out.layers[owners[k]].outcome = Outcome::blended(blended.pixels[k]);
        total += blended.pixels[k];
    }
    // When no layer shows at any pixel, the base is kept rather than swapped for the rebuilt rest.
    if (total > 0) out.frame = std::move(blended.frame);
    return out;
}

// Gives a sentence only for a layer the reader will not find in the picture; one blended at a
// single pixel or more gives none.
std::optional<std::string> TransparentFigure::note(const Layer& layer) {
    switch (layer.outcome.kind) {
    case Layer::Outcome::Kind::couldNotRender: {
        std::string reason = layer.outcome.reason.empty() ? std::string("no reason was given") : layer.outcome.reason;
        // Trailing full stops, spaces and newlines are cut so the reason fits into the note's own
        // sentence: "no mesh.\n" becomes "no mesh".
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n'))
            reason.pop_back();
        return filled(couldNotRenderNote, layer.selection, layer.fraction, reason);
    }
    case Layer::Outcome::Kind::selectsNothing: return filled(selectsNothingNote, layer.selection, layer.fraction);
    case Layer::Outcome::Kind::blended:
        // A layer that was drawn but is hidden behind the rest, or falls outside the picture, gets
        // the same sentence as one that selects no atoms.
        if (layer.outcome.pixels < 1) return filled(selectsNothingNote, layer.selection, layer.fraction);
        return std::nullopt;
    }
    return std::nullopt;
}

// Keeps the order of the layers and skips the silent ones, so the list is empty when each layer
// showed.
std::vector<std::string> TransparentFigure::notes(const std::vector<Layer>& layers) {
    std::vector<std::string> out;
    for (const Layer& layer : layers)
        if (auto text = note(layer)) out.push_back(std::move(*text));
    return out;
}

} // namespace quib
