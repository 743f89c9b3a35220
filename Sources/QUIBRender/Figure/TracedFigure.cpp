/*
 * Decides whether a scene can be ray traced and, if so, produces a colour picture with IDs and
 * depth. The rule functions read the scene, and where given a GPUScene, and return what stands in
 * the way; verdict() turns that into trace, raster or refuse. render() makes its own checks and
 * throws refusals, then has build() pass the visible geometry to the tracer, adjusts the camera,
 * and runs the trace beside the pick pass. arrays() fills the base of a GPUScene from raster
 * geometry.
 */
#include "QUIBRender/Figure/TracedFigure.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <string_view>

#include "QUIBCore/Text.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBStyle/Look/Material.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

namespace {

// The leading space belongs to the suffix, so cutting it off leaves the bare preset name for the
// lookup.
constexpr std::string_view lightingSuffix = " lighting";

// Whether a word the scene stores for a subject names a style of the group.
bool styleInGroup(std::string_view word, StyleGroup group) {
    const auto style = Style::fromRawValue(word);
    return style && style->group() == group;
}

bool meshedStyle(std::string_view style) { return styleInGroup(style, StyleGroup::surface); }

bool cartoonStyle(std::string_view style) { return styleInGroup(style, StyleGroup::polymer); }

// A subject without an entry counts as opaque.
float transparencyOf(const SceneState& scene, std::string_view subject) {
    const auto found = scene.transparency.find(subject);
    return found == scene.transparency.end() ? 0.0f : found->second;
}

// Some subject styled as a surface or mesh is see-through.
bool transparentSurface(const SceneState& scene) {
    for (const auto& [subject, style] : scene.styles)
        if (meshedStyle(style) && transparencyOf(scene, subject) > 0) return true;
    return false;
}

} // namespace

// MARK: refusals

TracedFigure::Refusal TracedFigure::Refusal::untraceableStyles(std::vector<std::string> names) {
    // Only the message uses the sorted copy; the refusal itself keeps the names in the order
    // given.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::string message =
        text::join(sorted, ", ") +
        " cannot be traced here — tier C traces a surface from its triangle mesh, opaque, and this one "
        "is transparent or was not meshed. Tracing the atoms underneath it would hand back a "
        "space-filling model under the name of a surface. Export without shadows for those.";
    return Refusal(Kind::untraceableStyles, std::move(names), std::move(message));
}

TracedFigure::Refusal TracedFigure::Refusal::cannotTrace(std::vector<std::string> phrases) {
    // The message is joined before the phrases are moved into the refusal, since the move may
    // leave them empty.
    std::string message = "this figure has " + text::join(phrases, ", and ") +
                          ", which tier C does not draw. Traced, the figure would be missing it under a script that "
                          "asks for it. Export without shadows for this figure.";
    return Refusal(Kind::cannotTrace, std::move(phrases), std::move(message));
}

TracedFigure::Refusal TracedFigure::Refusal::deviceCannotTrace() {
    return Refusal(Kind::deviceCannotTrace, {}, "this device cannot ray trace, so `with shadows` cannot be drawn");
}

TracedFigure::Refusal TracedFigure::Refusal::nothingVisible() {
    return Refusal(Kind::nothingVisible, {},
                   "nothing visible to trace — the script hides everything, or asks only for a representation tier C "
                   "cannot draw");
}

TracedFigure::Refusal TracedFigure::Refusal::ribbonNotBuilt() {
    return Refusal(Kind::ribbonNotBuilt, {},
                   "the figure asks for a cartoon and no ribbon mesh was built, so there is nothing to trace but the "
                   "atoms underneath it — which would be a different figure under the same name");
}

// MARK: rules

bool TracedFigure::wanted(const SceneState& scene) {
    for (const auto& [subject, set] : scene.decorations)
        if (set.contains("shadows") || set.contains("ambient occlusion")) return true;
    return false;
}

// Decorations of all subjects are pooled before the choice, so it does not matter which subject
// carries one. Ambient occlusion wins over a named preset. Among several presets the first in the
// set's sorted order is taken, not the first in the script, and words with the suffix that name no
// preset are passed over.
Lighting TracedFigure::lighting(const SceneState& scene) {
    std::set<std::string, std::less<>> all;
    for (const auto& [subject, set] : scene.decorations) all.insert(set.begin(), set.end());
    if (all.contains("ambient occlusion")) return Lighting::ambientOnly;
    for (const std::string& element : all) {
        if (!element.ends_with(lightingSuffix)) continue;
        const auto preset =
            Lighting::fromRawValue(std::string_view(element).substr(0, element.size() - lightingSuffix.size()));
        if (preset) return *preset;
    }
    return Lighting::threePoint;
}

Lighting TracedFigure::rasterLighting(const SceneState& scene) {
    const Lighting said = lighting(scene);
    // Ambient-only light is swapped for the three-point preset; other presets pass through
    // unchanged.
    return said == Lighting::ambientOnly ? Lighting(Lighting::threePoint) : said;
}

// Lists the surface styles in use, each once and sorted, unless they can be traced as triangles.
// That needs a GPUScene whose surface is in the ribbon mesh and no see-through surface subject. A
// single transparent one therefore makes the whole list come back, opaque styles included, and so
// does a null gpu.
std::vector<std::string> TracedFigure::untraceable(const SceneState& scene, const GPUScene* gpu) {
    std::set<std::string> names;
    bool opaque = true;
    for (const auto& [subject, style] : scene.styles) {
        if (!meshedStyle(style)) continue;
        names.insert(style);
        if (transparencyOf(scene, subject) > 0) opaque = false;
    }
    if (names.empty() || (gpu && opaque && gpu->surfaceInRibbon)) return {};
    return {names.begin(), names.end()};
}

std::string TracedFigure::untraceableReason(const SceneState& scene, const GPUScene*) {
    return transparentSurface(scene) ? "which is transparent here, and tier C traces opaque triangles"
                                     : "which has no triangle mesh in this figure for it to trace";
}

std::vector<std::string> TracedFigure::statedObstacles(const SceneState& scene) {
    std::vector<std::string> obstacles;
    // One see-through subject is enough, and stopping there keeps the phrase from being repeated.
    for (const auto& [subject, value] : scene.transparency)
        if (value > 0) {
            obstacles.push_back("a transparent selection");
            break;
        }
    std::set<std::string> materials;
    // Matte is what the tracer can stand in for, so it is no obstacle, and words that are not
    // materials are ignored. The set joins subjects sharing a material into one mention.
    for (const auto& [subject, name] : scene.materials)
        if (Material::fromRawValue(name) && name != "matte") materials.insert(name);
    if (!materials.empty())
        obstacles.push_back("the " + text::join({materials.begin(), materials.end()}, " and ") + " material");
    return obstacles;
}

std::vector<std::string> TracedFigure::obstacles(const SceneState& scene, const GPUScene* gpu) {
    std::vector<std::string> found = statedObstacles(scene);
    if (!gpu) return found;
    // A single copy is no obstacle; the phrase appears from two copies up.
    if (gpu->instances && *gpu->instances >= 2)
        found.push_back(std::to_string(*gpu->instances) + " copies of the structure (an assembly or symmetry mates)");
    // A map or slice mesh counts by itself. A bare surface field counts only when no untraceable
    // surface style accounts for it, so that one surface is not reported twice under two names.
    if (gpu->mapMesh || gpu->sliceMesh ||
        (gpu->surfaceField && !gpu->surfaceInRibbon && untraceable(scene, gpu).empty()))
        found.push_back("a density map");
    return found;
}

// No reasons means trace. With reasons, the choice between falling back to raster and refusing
// depends on what the script had already said when it asked for shadows, not on the final scene
// alone.
TracedFigure::Verdict TracedFigure::verdict(const SceneState& scene, const GPUScene* gpu) {
    std::vector<std::string> reasons = untraceable(scene, gpu);
    const auto more = obstacles(scene, gpu);
    reasons.insert(reasons.end(), more.begin(), more.end());
    if (reasons.empty()) return {Verdict::Kind::trace, {}};

    // Replay the script to see what the figure already stated when shadows were asked for.
    SceneState replayed;
    std::optional<SceneState> asked;
    for (const Statement& said : scene.statements) {
        // The script's statement lines, without the binding lines under them.
        Statement statement = said;
        statement.bindings.clear();
        // The statement is applied before its modifiers are examined, so the snapshot below
        // includes whatever the same statement sets.
        replayed.apply(statement, ScriptLocale::enGB, std::nullopt);
        for (const Modifier& modifier : statement.modifiers)
            if (modifier.kind == Modifier::Kind::withDecoration &&
                modifier.canonical.find("shadows") != std::string::npos) {
                // The break leaves only the modifier loop. A later statement asking for shadows
                // overwrites the snapshot, so the last request decides.
                asked = replayed;
                break;
            }
    }
    // Transparency or a material already present at the request refuses, as does a script that
    // never asked for shadows in its statements. If the snapshot is clear of both, the reasons
    // came from later statements or from the geometry, and the figure falls back to raster.
    if (!asked || !statedObstacles(*asked).empty() || transparentSurface(*asked))
        return {Verdict::Kind::refuse, std::move(reasons)};
    return {Verdict::Kind::raster, std::move(reasons)};
}

// MARK: rendering

TracedFigure::GPUScene TracedFigure::arrays(const GPUGeometry& geometry, const BondGeometry* bonds,
                                            const std::optional<Ramp>& scale,
                                            std::shared_ptr<const RibbonMesh> ribbon) {
    // Atom arrays run in step by atom index, hidden atoms included, and build() does the
    // filtering. Bonds take two entries each, so bond 3 has its ends, and their colours, at 6 and
    // 7.
    GPUScene gpu;
    const std::int64_t atoms = geometry.atomCount();
    gpu.positionRadius.reserve(std::size_t(atoms));
    gpu.colourIndices.reserve(std::size_t(atoms));
    gpu.visible.reserve(std::size_t(atoms));
    for (std::int64_t i = 0; i < atoms; ++i) {
        const auto p = geometry.position(i);
        gpu.positionRadius.push_back({p[0], p[1], p[2], p[3]});
        gpu.colourIndices.push_back(geometry.colour(i));
        gpu.visible.push_back(geometry.isVisible(i));
    }
    if (bonds) {
        const auto* colours = static_cast<const std::uint8_t*>(bonds->colourStore().pointer());
        for (std::int64_t b = 0; b < bonds->bondCount(); ++b) {
            const auto [a, z] = bonds->endpointPair(b);
            gpu.bonds.push_back({a[0], a[1], a[2], a[3]});
            gpu.bonds.push_back({z[0], z[1], z[2], z[3]});
            gpu.bondColourIndices.push_back(colours[std::size_t(2 * b)]);
            gpu.bondColourIndices.push_back(colours[std::size_t(2 * b + 1)]);
        }
    }
    for (const Colour& colour : PaletteTexture::indices(scale))
        gpu.palette.push_back({colour.r, colour.g, colour.b, 1});
    gpu.ribbon = std::move(ribbon);
    return gpu;
}

// Filters positions and colours together so that they stay in step. Because hidden atoms are left
// out, a sphere's index can differ from its atom's. An atom with no visibility entry is treated as
// hidden, and a missing colour becomes palette index 0.
RayTracedTierC::Counts TracedFigure::build(RayTracedTierC& tier, const GPUScene& gpu) {
    std::vector<Vec4> spheres;
    std::vector<std::uint8_t> colours;
    for (std::size_t i = 0; i < gpu.positionRadius.size(); ++i) {
        if (i >= gpu.visible.size() || !gpu.visible[i]) continue;
        spheres.push_back(gpu.positionRadius[i]);
        colours.push_back(i < gpu.colourIndices.size() ? gpu.colourIndices[i] : 0);
    }
    std::vector<Vec4> bonds;
    std::vector<std::uint8_t> bondColours;
    // The bound asks for both ends, so an odd entry at the end is ignored.
    for (std::size_t b = 0; 2 * b + 1 < gpu.bonds.size(); ++b) {
        // The first end's w decides for the whole bond. Written as a negation, the test also drops
        // a NaN.
        if (!(gpu.bonds[2 * b].w > 0)) continue;
        bonds.push_back(gpu.bonds[2 * b]);
        bonds.push_back(gpu.bonds[2 * b + 1]);
        for (std::size_t k = 2 * b; k < 2 * b + 2; ++k)
            bondColours.push_back(k < gpu.bondColourIndices.size() ? gpu.bondColourIndices[k] : 0);
    }
    const auto counts = tier.build(spheres, colours, gpu.palette, gpu.ribbon, bonds, bondColours);
    // Three indices make a triangle, and no ribbon counts as 0 triangles. Atoms and bonds are the
    // tracer's own counts.
    return {counts.atoms, gpu.ribbon ? gpu.ribbon->indexCount() / 3 : 0, counts.bonds};
}

TracedFigure::Rendered TracedFigure::render(const SceneState& scene, const GPUScene& gpu, const DeviceCaps& device,
                                            Camera camera, bool reframe, const TracedStill::Request& still,
                                            const PickRender& pickRender) {
    // The device is tried first, so its refusal comes before those about the figure. Only
    // RayTraceError is translated; other exceptions pass through.
    std::optional<RayTracedTierC> tracer;
    try {
        tracer.emplace(device);
    } catch (const RayTraceError&) {
        throw Refusal::deviceCannotTrace();
    }
    // Surface styles are checked before the other obstacles, so a figure with both is refused for
    // its styles.
    if (auto names = untraceable(scene, &gpu); !names.empty()) throw Refusal::untraceableStyles(std::move(names));
    if (auto phrases = obstacles(scene, &gpu); !phrases.empty()) throw Refusal::cannotTrace(std::move(phrases));
    const bool asksForCartoon = std::any_of(scene.styles.begin(), scene.styles.end(),
                                            [](const auto& entry) { return cartoonStyle(entry.second); });
    // A cartoon whose residues are all hidden is no part of the figure: what is drawn is traced.
    if (asksForCartoon && !gpu.ribbonHidden && !(gpu.ribbon && gpu.ribbon->indexCount() > 2))
        throw Refusal::ribbonNotBuilt();

    const auto counts = build(*tracer, gpu);
    // Any one kind of geometry is enough: a figure of ribbon triangles alone, with its atoms
    // hidden, is still traced.
    if (counts.atoms <= 0 && counts.triangles <= 0 && counts.bonds <= 0) throw Refusal::nothingVisible();

    // The traced picture is always a perspective one.
    camera.isOrthographic = false;
    // Points that the camera has to take in, with w read as a radius further down. When
    // visiblePoints has entries, framingPoints stand alone; otherwise the ribbon samples join them
    // with a radius of 1. Surfaced atoms are added in either case when the surface is traced.
    std::vector<Vec4> points;
    if (!gpu.visiblePoints.empty()) {
        points = gpu.framingPoints;
    } else {
        if (gpu.ribbonSamples)
            for (const Vec3& p : *gpu.ribbonSamples) points.push_back({p.x, p.y, p.z, 1});
        points.insert(points.end(), gpu.framingPoints.begin(), gpu.framingPoints.end());
    }
    if (gpu.surfaceInRibbon)
        for (const std::int64_t atom : gpu.surfacedAtoms)
            if (atom >= 0 && atom < std::int64_t(gpu.positionRadius.size()))
                points.push_back(gpu.positionRadius[std::size_t(atom)]);

    if (reframe) {
        camera.frame(points, 1.3333334f, 0.06f, 0.0f, Camera::Fit::thisOrientation);
    } else {
        // The figure's camera is kept as it is, so the traced picture lines
        // up with the raster one of the same camera (and the pick and depth
        // pictures below are that raster's own). Only when some point
        // reaches the near plane, so that the eye sits in or against the
        // structure, is the eye backed away along the line of sight, keeping
        // the view direction, until every point is in front of it.
        const Vec3 e = camera.orientation.act({0, 0, camera.distance});
        // Unit vector from the target towards the eye. The floor under the length avoids dividing
        // by zero when the distance is 0.
        const Vec3 u = e / std::max(norm(e), 1e-6f);
        float largestExtent = 1, largestForward = 0;
        for (const Vec4& p : points) {
            const float r = p.w > 0 ? p.w : 0.0f;
            const Vec3 offset = p.xyz() - camera.target;
            largestExtent = std::max(largestExtent, norm(offset) + r);
            // How far a point, radius included, reaches towards the eye. Points behind the target
            // give negative values and leave the starting 0 in place.
            largestForward = std::max(largestForward, dot(offset, u) + r);
        }
        // With distance 10, near plane 1 and a reach of 9.5, the test 9.5 < 9 fails and the
        // distance becomes 19.5, which leaves 10 between the eye and the nearest point. An extent
        // of 12 then puts the far plane at 67.5, while the near plane, at 19.5 - 24, is held at
        // 0.01.
        if (!(largestForward < camera.distance - camera.nearPlane)) {
            camera.distance = camera.distance + largestForward;
            camera.nearPlane = std::max(camera.distance - 2 * largestExtent, 0.01f);
            camera.farPlane = camera.distance + 4 * largestExtent;
        }
    }

    // The caller's request supplies the rest of the settings, but its camera and sampler are
    // replaced. The pick pass gets the same adjusted camera, so that its IDs and depth line up
    // with the traced colours.
    TracedStill::Request request = still;
    request.camera = camera;
    request.sampler = RayTracedTierC::Sampler::stratified;
    // The samples are traced on the TBB workers while this thread draws the
    // pick and depth pictures (the raster's context belongs to it). An error
    // of the trace comes first, as when the two ran one after the other.
    TracedStill::Pending tracing = TracedStill::start(*tracer, request);
    TracedStill::Frame pick;
    std::exception_ptr pickError;
    try {
        pick = pickRender(gpu, camera, still.width, still.height);
    } catch (...) {
        // The error is held back so that the wait below is still reached, with the tracer and the
        // request alive until the trace has ended.
        pickError = std::current_exception();
    }
    TracedStill::Result traced = tracing.wait();
    if (pickError) std::rethrow_exception(pickError);

    Rendered rendered;
    rendered.frame = std::move(traced.frame);
    // The traced frame supplies the colours, and only the IDs and depth are taken from the pick
    // frame, whose own colours are dropped.
    rendered.frame.ids = std::move(pick.ids);
    rendered.frame.depth = std::move(pick.depth);
    rendered.atoms = counts.atoms;
    rendered.triangles = counts.triangles;
    rendered.bonds = counts.bonds;
    // This is the camera actually used, which can differ from the one passed in: it is perspective
    // and may have been reframed or backed away.
    rendered.camera = camera;
    return rendered;
}

} // namespace quib
