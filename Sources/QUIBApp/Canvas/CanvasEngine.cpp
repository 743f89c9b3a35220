/*
 * Builds the GPU state the canvas draws from a scene and its structure, and keeps the live camera,
 * the outline and the notices in step with it. A scene arrives through apply, which stores it and
 * calls buildFigure; that builds aside and installs only a finished result. composePeers comes
 * after, because it learns the self alignment, rebuilds the figure if that moved it, and then
 * builds the peers in the figure's material. show, stress and forget put plain geometry in place
 * without a scene build. The stored scene and structure are what the later rebuild, the hover
 * outline and the camera fit read.
 */
#include "QUIBApp/Canvas/CanvasEngine.hpp"

#include <cstdlib>
#include <algorithm>
#include <cmath>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/Shell/ShellCards.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/RenderAttributes.hpp"
#include "QUIBData/Annotations/LoadOrientation.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Figure/SubjectMaterials.hpp"
#include "QUIBRender/GL/SyntheticAssembly.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"
#include "QUIBRender/Scene/ViewStatements.hpp"

namespace quib {

namespace {


// A line without a statement is no move, so it ends the trailing run that figureLines strips. A
// lookAt is not counted here, though statesView does count it.
bool isCameraMove(const Statement* s) {
    return s && (s->verb == Verb::turn || s->verb == Verb::pan || s->verb == Verb::zoom);
}

// Every atom of the structure as a sphere: position and van der Waals radius.
std::vector<Vec4> atomSpheres(const RenderAttributes& attributes) {
    std::vector<Vec4> spheres;
    spheres.reserve(attributes.positionRadius.size());
    for (const PositionRadius& p : attributes.positionRadius) spheres.push_back({p.x, p.y, p.z, p.radius});
    return spheres;
}

// The scene states a view: a camera statement, a saved view or one it uses.
bool statesView(const SceneState& scene) {
    for (const Statement& s : scene.statements)
        if (s.verb == Verb::lookAt || s.verb == Verb::turn || s.verb == Verb::pan || s.verb == Verb::zoom ||
            s.verb == Verb::save || (s.verb == Verb::use && ViewStatements::viewName(s)))
            return true;
    return false;
}

// The load lines as written, in script order. buildFigure compares them with framedFor_ to tell
// new files from a mere restyle, so even an edit to the wording of a load line counts as a change.
std::vector<std::string> loadLines(const SceneState& scene) {
    std::vector<std::string> lines;
    const std::vector<const Statement*> each = scene.statementOfEachLine();
    for (std::size_t k = 0; k < each.size(); ++k)
        if (each[k] && each[k]->verb == Verb::load) lines.push_back(scene.script[k]);
    return lines;
}

// The structure with every atom moved by the transform: an aligned structure
// is built where its alignment puts it.
Structure movedBy(const Structure& structure, const Transform& transform) {
    Structure moved = structure;
    std::vector<float>& xs = moved.atoms.x.mutate();
    std::vector<float>& ys = moved.atoms.y.mutate();
    std::vector<float>& zs = moved.atoms.z.mutate();
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // The new point is computed whole before a coordinate is stored, since each result may
        // depend on all three old ones.
        const std::array<float, 3> p = transform.apply(xs[i], ys[i], zs[i]);
        xs[i] = p[0];
        ys[i] = p[1];
        zs[i] = p[2];
    }
    return moved;
}

// The identity, then the alignment, as instance transforms; none when they cannot be made.
std::shared_ptr<const InstanceTransforms> alignmentInstances(GPUDevice& device, const Alignment& alignment) {
    try {
        return std::make_shared<const InstanceTransforms>(
            device,
            std::vector<AssemblyInstance>{{alignment.transform, {}, "alignment onto " + alignment.referenceID}});
    } catch (const std::exception&) {
        // Only selfInstances_ is lost by this: composePeers has already taken the transform
        // itself, so the figure is still built moved.
        return nullptr;
    }
}

} // namespace

// MARK: making the one engine

namespace {
// The engine lives as long as the process: it is never destroyed, so no GL
// object or worker thread of it outlives the device at exit.
struct MadeOnce {
    // Tells a failed attempt from none at all, as the engine pointer is null in both cases.
    bool tried = false;
    CanvasEngine* engine = nullptr;
};
MadeOnce& madeOnce() {
    static MadeOnce made;
    return made;
}
} // namespace

CanvasEngine* CanvasEngine::shared() {
    MadeOnce& made = madeOnce();
    if (!made.tried) {
        // Set before the attempt, so a null result is final and later calls return it at once.
        made.tried = true;
        made.engine = make().release();
        // The engine is never destroyed, but its worker thread must not trace
        // on while the process tears its statics down.
        if (made.engine)
            std::atexit([] {
                // atexit takes a plain function without captures, so the engine is looked up again
                // here instead of being carried in.
                if (CanvasEngine* engine = madeOnce().engine) engine->stopTracing();
            });
    }
    return made.engine;
}

CanvasEngine* CanvasEngine::existing() { return madeOnce().engine; }

// The producer goes first, which stops and joins its worker before the traced state it reads is
// restarted. The revision of -1 marks the figure's state as not yet offered to the tracer.
void CanvasEngine::stopTracing() {
    producer_.reset();
    restartTraced();
    tracedRevision = -1;
}

// A null device means the shared one. The renderer, the layer host and the empty geometry are
// required: if one of them throws, the caller gets null and no half-made engine.
std::unique_ptr<CanvasEngine> CanvasEngine::make(std::shared_ptr<GLDevice> device) {
    try {
        if (!device) device = GLDevice::shared();
        auto renderer = std::make_unique<ImpostorRenderer>(device);
        auto host = std::make_unique<LayerHost>(device);
        auto geometry = std::make_shared<GPUGeometry>(device, 0);
        // Plain new, because the constructor is private and std::make_unique could not reach it.
        return std::unique_ptr<CanvasEngine>(new CanvasEngine(device, std::move(renderer), std::move(host), std::move(geometry)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

CanvasEngine::CanvasEngine(std::shared_ptr<GLDevice> device, std::unique_ptr<ImpostorRenderer> renderer,
               std::unique_ptr<LayerHost> host, std::shared_ptr<GPUGeometry> geometry)
    : device_(std::move(device)), renderer_(std::move(renderer)), host_(std::move(host)),
      geometry_(std::move(geometry)), camera_(defaultCamera()) {
    // The accumulation pass and the surface raymarch are optional. A failure leaves a null pointer
    // and a working engine, so code that uses either must test it first.
    try {
        accumulation_ = std::make_unique<AccumulationPass>(device_);
    } catch (const std::exception&) {
        accumulation_.reset();
    }
    try {
        surface_ = std::make_unique<SurfaceRaymarch>(device_);
    } catch (const std::exception&) {
        surface_.reset();
    }
    scheduler_.settle();
}

CanvasEngine::~CanvasEngine() {
    *alive_ = false;
    // Another engine may have run apply since; its claim to be the current one must survive this
    // destruction.
    if (current_ == this) current_ = nullptr;
    // A batch may still be tracing on the producer's thread: it is stopped
    // and joined before the tier it reads goes.
    producer_.reset();
}

// Framed on a sphere of radius 10 about the origin, so a canvas without a figure still has a
// definite view.
Camera CanvasEngine::defaultCamera() {
    Camera camera(Vec3{0, 0, 0}, 50, Quat::identity(), 30, 0.1f, 10000, true);
    camera.frame(Vec3{0, 0, 0}, 10, 0.1f);
    return camera;
}

// MARK: figure lines

std::vector<std::string> CanvasEngine::figureLines(const SceneState& scene) {
    std::vector<std::string> lines = scene.script;
    // Holds one entry for each script line, which is why the shrinking line count can index it.
    // With load, show, turn, zoom the last two lines go; with load, turn, show nothing goes,
    // because the run must reach the end of the script.
    const std::vector<const Statement*> each = scene.statementOfEachLine();
    while (!lines.empty() && isCameraMove(each[lines.size() - 1])) lines.pop_back();
    return lines;
}

bool CanvasEngine::figureChanged(const SceneState& scene) {
    // Asking again about the same revision must repeat the first answer. Without this, the second
    // call would compare the lines with themselves and report no change.
    if (figureSeenAt_ == scene.revision) return figureDiffered_;
    std::vector<std::string> lines = figureLines(scene);
    // The first scene seen counts as changed, as there is nothing to compare it with.
    figureDiffered_ = !figureSeen_ || *figureSeen_ != lines;
    figureSeen_ = std::move(lines);
    figureSeenAt_ = scene.revision;
    return figureDiffered_;
}

// MARK: building the figure

SceneBuildOptions CanvasEngine::buildOptions() const {
    SceneBuildOptions options;
    options.surfaces = SceneSurfaceMode::mesh;
    options.measureSurfaces = false;
    options.selfName = selfName;
    // Points into the engine's own map, so the options must be used up before that map is replaced
    // or cleared.
    options.map = map ? &*map : nullptr;
    options.mapSigma = 1.5f;
    options.peers = peers;
    return options;
}

void CanvasEngine::apply(const SceneState& scene, const Structure& structure) {
    current_ = this;
    // From now on the layout's measured insets reach the engine current then.
    if (!ChromeCover::changed)
        ChromeCover::changed = [] {
            if (CanvasEngine* engine = current()) ChromeInsets::apply(*engine);
        };
    // Stored before the build, because composePeers may have to build the same scene again once it
    // knows the alignment.
    lastScene_ = scene;
    lastStructure_ = structure;
    // The cached atoms belong to the previous scene and structure; the same key may name others
    // now.
    hoverResolved_.reset();
    // Cleared before the build so that its reports survive. Notices nobody took since the last
    // apply are dropped here.
    notices.clear();
    FrameCounter::sceneBuilds += 1;
    buildFigure(scene, structure);
}

bool CanvasEngine::buildFigure(const SceneState& scene, const Structure& structure) {
    const std::weak_ptr<bool> alive = alive_;
    const SceneRenderer::Notify report = [this, alive](const std::string& line) {
        if (const auto held = alive.lock(); held && *held) notices.push_back(line);
    };
    // The alignment is the one the last composePeers left. If it proves out of date, the next
    // composePeers sees that it differs from builtMove_ and builds again.
    const std::optional<Transform> move = selfMove_;
    const std::optional<Structure> moved = move ? std::optional<Structure>(movedBy(structure, *move)) : std::nullopt;
    // Built into a local, so an exception leaves the installed figure, its camera and builtMove_
    // as they were.
    SceneGPUState built;
    try {
        built = SceneRenderer::build(scene, moved ? *moved : structure, device_, buildOptions(), report);
    } catch (const std::exception& error) {
        // The figure on screen stays, and says it is the old one.
        notices.push_back("figure    not rebuilt: " + std::string(error.what()));
        return false;
    }
    builtMove_ = move;
    drawnMaterial_ = layMaterials(scene, moved ? *moved : structure, selfName, built);
    scene_ = built;
    for (const std::string& note : built.notes) notices.push_back("figure    " + note);
    renderer_->useScale(built.scale);
    tracedRevision = -1;
    traceable_.reset();
    pickIDsStale = true;
    // The new figure's samples must not be averaged into the old one's.
    if (accumulation_) accumulation_->reset();

    // The outline survives a rebuild that keeps the atom count.
    std::vector<std::int64_t> selected;
    // Read before geometry_ is replaced below, since the selection lives in the old buffer. It is
    // carried over by atom index: 1200 atoms before and after keep an outline on 3 and 4, while a
    // change to 900 drops it.
    if (geometry_ && built.geometry && geometry_->atomCount() == built.geometry->atomCount())
        selected = geometry_->selectedAtomIndices();
    geometry_ = built.geometry;
    if (geometry_ && !selected.empty()) geometry_->writeSelectedIndices(selected);
    bonds_ = built.bonds;
    ribbon_ = built.ribbon;
    // A moved figure is drawn once, where the alignment puts it.
    instances_ = move ? nullptr : built.instances;
    legend_ = built.legend;

    if (built.surfaceField && surface_) {
        try {
            surface_->upload(*built.surfaceField, 200'000'000);
        } catch (const std::exception&) {}
    } else if (!built.surfaceField) {
        // No stale surface is drawn.
        try {
            // An uploaded field is dropped by replacing the whole raymarch. If a new one cannot be
            // made, the pointer stays null and uploads are skipped until a later build without a
            // surface field manages to make one.
            surface_ = std::make_unique<SurfaceRaymarch>(device_);
        } catch (const std::exception&) {
            surface_.reset();
        }
    }

    const bool view = statesView(scene);
    // Reports the built figure's sphere whether or not the camera is then framed on it.
    if (auto* observer = SessionObserver::current())
        observer->sceneFramed({built.centre[0], built.centre[1], built.centre[2], built.radius});
    std::vector<std::string> loads = loadLines(scene);
    // Framed anew when the loaded files change, never for a style or a colour,
    // and never while the script states a view.
    framedLastBuild_ = !view && loads != framedFor_;
    // framedFor_ changes only when a framing happens. A script that loads a file and turns the
    // view is not framed, and the load stays unrecorded; once the turn line is removed, the next
    // build finds the difference and frames.
    if (framedLastBuild_) {
        camera_.frame(Vec3{built.centre[0], built.centre[1], built.centre[2]}, built.radius, 0.1f);
        framedFor_ = std::move(loads);
    }
    return true;
}

Material CanvasEngine::layMaterials(const SceneState& scene, const Structure& structure,
                              const std::optional<std::string>& name, const SceneGPUState& built,
                              std::optional<Material> drawn) {
    // An empty list gives the atoms no codes, and they would take the draw's own material. That is
    // wrong for a peer drawn in a pass that is not matte, so three such atoms get the explicit
    // codes matte, matte, matte.
    std::vector<Material> perAtom = SubjectMaterials::perAtom(scene, structure, name, peers);
    if (perAtom.empty() && drawn && *drawn != Material::matte)
        perAtom.assign(std::size_t(structure.atomCount()), Material::matte);
    const Material own = drawn.value_or(
        SubjectMaterials::commonest(perAtom, built.surfacedAtoms).value_or(SubjectMaterials::rest(perAtom)));
    // Atoms all in the draw's own material need no codes.
    const bool one = std::all_of(perAtom.begin(), perAtom.end(), [own](Material m) { return m == own; });
    // An empty list also counts as all one material, since all_of is true for no elements; no
    // codes are written then either.
    const std::vector<Material> codes = one ? std::vector<Material>() : perAtom;
    try {
        if (built.geometry) built.geometry->writeMaterials(codes);
        if (built.bonds) built.bonds->writeMaterials(codes);
    } catch (const std::exception& error) {
        // The atoms may already hold codes when the bonds fail, so both are cleared and the whole
        // figure falls back to one material.
        if (built.geometry) built.geometry->writeMaterials({});
        if (built.bonds) built.bonds->writeMaterials({});
        notices.push_back("figure    each subject's material not laid: " + std::string(error.what()));
    }
    return own;
}

// MARK: peers and alignments

void CanvasEngine::composePeers(const SceneState& scene, const std::vector<std::string>& order, const Alignments& alignments,
                          const std::optional<std::string>& current) {
    // Cleared ahead of the early return below, so peers that are no longer wanted disappear even
    // when no new ones are built.
    composed_.clear();
    selfInstances_.reset();
    // Names are lowercased before they are compared or looked up, which needs the alignments to be
    // keyed in lower case.
    const std::string self = text::lowercased(current.value_or(""));
    std::optional<Transform> selfMove;
    if (current)
        if (const auto found = alignments.find(self); found != alignments.end()) {
            selfMove = found->second.transform;
            selfInstances_ = alignmentInstances(*device_, found->second);
        }
    // Must be set before the rebuild, because buildFigure reads the move from this member.
    selfMove_ = selfMove;
    // A new or withdrawn self alignment moves the figure: it is built again where it now belongs.
    if (selfMove_ != builtMove_ && scene_ && lastScene_ && lastStructure_) {
        // A build that was just framed is framed again where the figure now stands.
        if (framedLastBuild_) framedFor_.clear();
        FrameCounter::sceneBuilds += 1;
        // Comes before the peers, which take drawnMaterial_ from it. If it fails, builtMove_ keeps
        // its old value, so the mismatch remains and the next composePeers tries again.
        buildFigure(*lastScene_, *lastStructure_);
    }

    // With fewer than two names there is nothing to draw beside the figure.
    if (!peers || order.size() < 2) return;
    const std::weak_ptr<bool> alive = alive_;
    for (const std::string& name : order) {
        const std::string key = text::lowercased(name);
        if (key == self) continue;
        const PlacedStructure* member = peers->structure(name);
        if (!member) continue;
        const auto alignment = alignments.find(key);
        const bool aligned = alignment != alignments.end();
        // The same choices as buildOptions, but under the peer's own name and without the engine's
        // map.
        SceneBuildOptions options;
        options.surfaces = SceneSurfaceMode::mesh;
        options.measureSurfaces = false;
        options.selfName = name;
        options.mapSigma = 1.5f;
        options.peers = peers;
        const SceneRenderer::Notify report = [this, alive, name](const std::string& line) {
            if (const auto held = alive.lock(); held && *held) notices.push_back(name + ": " + line);
        };
        const std::optional<Structure> moved =
            aligned ? std::optional<Structure>(movedBy(member->structure, alignment->second.transform)) : std::nullopt;
        SceneGPUState built;
        try {
            built = SceneRenderer::build(scene, moved ? *moved : member->structure, device_, options, report);
        } catch (const std::exception&) {
            continue;
        }
        // Drawn in the figure's pass: what picks none of its atoms takes the figure's material.
        layMaterials(scene, moved ? *moved : member->structure, name, built, drawnMaterial_);
        // An aligned peer is built moved and drawn once; the others keep their own copies.
        std::shared_ptr<const InstanceTransforms> instances = aligned ? nullptr : built.instances;
        composed_.push_back({name, std::move(built), std::move(instances), aligned});
        notices.push_back("compose   " + name + " \u00b7 " + std::to_string(member->structure.atomCount()) + " atoms" +
                          (aligned ? " (aligned)" : ""));
    }
}

// MARK: load testing

void CanvasEngine::stress(std::int64_t atoms) {
    if (atoms <= 0) return;
    std::shared_ptr<GPUGeometry> geometry;
    try {
        geometry = std::make_shared<GPUGeometry>(device_, atoms);
    } catch (const std::exception&) {
        return;
    }
    const std::vector<RenderBenchmark::Atom> points = RenderBenchmark::syntheticAssembly(atoms);
    auto positions = geometry->positions();
    // Starts at 1 so the framing radius never falls below that. Only centres are measured, not
    // atom radii: an atom at (3, 4, 0) counts as 5.
    float furthest = 1;
    for (std::size_t i = 0; i < points.size() && i < positions.size(); ++i) {
        const auto& [p, radius] = points[i];
        positions[i] = {p.x, p.y, p.z, radius};
        furthest = std::max(furthest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    geometry->write(std::span<const std::uint8_t>(std::vector<std::uint8_t>(std::size_t(atoms), 32)));
    geometry->writeVisible(std::vector<bool>(std::size_t(atoms), true));
    // Swapped in only once filled, so a failed allocation above leaves the previous picture alone.
    geometry_ = std::move(geometry);
    bonds_.reset();
    ribbon_.reset();
    drawnMaterial_ = Material::matte;
    camera_.frame(Vec3{0, 0, 0}, furthest, 0.1f);
}

std::vector<std::string> CanvasEngine::takeNotices() {
    std::vector<std::string> taken;
    // The swap leaves the member empty, so a notice is handed on once.
    taken.swap(notices);
    return taken;
}

void CanvasEngine::handOnNotices(ShellCards& cards) { cards.recordNotices(takeNotices()); }

void CanvasEngine::show(const Structure& structure) {
    const RenderAttributes attributes = RenderAttributes::make(structure, std::nullopt, 1.0f);
    const std::int64_t n = attributes.atomCount();
    // A structure without atoms changes nothing: the previous picture and camera stay.
    if (n == 0) return;
    std::shared_ptr<GPUGeometry> geometry;
    try {
        geometry = std::make_shared<GPUGeometry>(device_, n);
    } catch (const std::exception&) {
        return;
    }
    auto positions = geometry->positions();
    for (std::int64_t i = 0; i < n; ++i) {
        const PositionRadius& p = attributes.positionRadius[std::size_t(i)];
        positions[std::size_t(i)] = {p.x, p.y, p.z, p.radius};
    }
    geometry->write(std::span<const std::uint8_t>(attributes.colourIndex));
    geometry->writeVisible(std::vector<bool>(std::size_t(n), true));
    geometry_ = std::move(geometry);
    bonds_.reset();
    ribbon_.reset();
    drawnMaterial_ = Material::matte;
    CanvasWorkspace::orientAsLoaded(camera_, structure);
    // Recorded after the orientation is chosen, since reorient compares the live camera with it to
    // learn whether the user has turned the view.
    home_ = camera_.orientation;
    fitVisible(atomSpheres(attributes));
}

void CanvasEngine::reorient(const Structure& structure) {
    // The comparison is exact, so even a slight turn blocks the change. Before the first show, and
    // after forget, there is no home and nothing happens.
    if (!home_ || !(camera_.orientation == *home_)) return;
    if (!LoadOrientation::upDirection(structure)) return;
    const RenderAttributes attributes = RenderAttributes::make(structure, std::nullopt, 1.0f);
    if (attributes.atomCount() == 0) return;
    CanvasWorkspace::orientAsLoaded(camera_, structure);
    // Moves home along with the camera; otherwise the next reorient would mistake this turn for
    // the user's.
    home_ = camera_.orientation;
    fitVisible(atomSpheres(attributes));
}

void CanvasEngine::forget() {
    // Made first, so that a failure returns before anything is cleared. A geometry of no atoms is
    // installed in place of a null pointer.
    std::shared_ptr<GPUGeometry> empty;
    try {
        empty = std::make_shared<GPUGeometry>(device_, 0);
    } catch (const std::exception&) {
        return;
    }
    geometry_ = std::move(empty);
    bonds_.reset();
    ribbon_.reset();
    drawnMaterial_ = Material::matte;
    instances_.reset();
    scene_.reset();
    legend_.reset();
    lastScene_.reset();
    lastStructure_.reset();
    hoverResolved_.reset();
    previewing_.reset();
    home_.reset();
    // Lets the same file be framed afresh when it is loaded again, as its load line now differs
    // from an empty list.
    framedFor_.clear();
    builtMove_.reset();
    tracedRevision = -1;
    traceable_.reset();
    pickIDsStale = true;
    camera_ = defaultCamera();
    if (accumulation_) accumulation_->reset();
    scheduler_.settle();
}

// MARK: hover and selection

std::optional<Selection> CanvasEngine::resolveKey(const std::string& key, const SceneState& scene,
                                            const Structure& structure) {
    const std::string text = scene.namedSubject(key);
    // A subject the script said is read as the grammar read it then; only a
    // key no statement stands behind (a chip's, a hover's) is read here.
    std::optional<ObjectPhrase> object;
    // A bare phrase is not a statement, so the fallback puts a verb before it: "chain a" is parsed
    // as "show chain a" and only its object is kept.
    if (const auto kept = scene.subjects.find(text); kept != scene.subjects.end())
        object = kept->second;
    else if (const std::optional<Statement> statement = Canon::tryParse("show " + text); statement && statement->object)
        object = *statement->object;
    if (!object) return std::nullopt;
    try {
        return SelectionEngine(structure).resolve(*object);
    } catch (const std::exception&) {
        // A phrase that parses but cannot be resolved gives the same answer as one that cannot be
        // read.
        return std::nullopt;
    }
}

void CanvasEngine::previewHover(const std::optional<std::string>& key) {
    // Kept even when there is no figure to outline, so previewing still reports the key.
    previewing_ = key;
    SessionObserver* observer = SessionObserver::current();
    if (!lastStructure_ || !lastScene_ || !geometry_) {
        if (observer) observer->haloPreviewed(key, std::nullopt);
        return;
    }
    // When the pointer leaves, the key is gone and the outline falls back to the scene's own
    // selection.
    const std::optional<std::string> effective = key ? key : lastScene_->selected;
    // The pointer hovers over one chip for many events: its key is resolved once per scene.
    if (effective && (!hoverResolved_ || hoverResolved_->first != *effective))
        hoverResolved_.emplace(*effective, resolveKey(*effective, *lastScene_, *lastStructure_));
    if (effective)
        if (const std::optional<Selection>& selection = hoverResolved_->second) {
            // A key that resolved to nothing is cached as well, so it is not parsed again on each
            // event; it skips this branch and clears the outline below.
            const std::vector<std::int64_t> atoms = selection->atomIndices();
            geometry_->writeSelectedIndices(atoms);
            // The observer hears the hovered key as given, which is none when the outlined atoms
            // are the scene's selection.
            if (observer) observer->haloPreviewed(key, std::int64_t(atoms.size()));
            return;
        }
    geometry_->writeSelectedIndices({});
    if (observer) observer->haloPreviewed(key, 0);
}

// MARK: the camera

void CanvasEngine::beginInteraction() {
    scheduler_.beginInteraction();
    // traceBatch goes by the time since this moment, so starting an interaction counts as a move
    // even before the camera changes.
    lastCameraMove = MainActor::clock().mediaSeconds();
}

void CanvasEngine::settle() { scheduler_.settle(); }

CameraHost::VisibleFrame CanvasEngine::visibleFrame() const {
    const LayerHost::PointSize size = host_->pointSize();
    const double w = std::max(size.width, 1.0), h = std::max(size.height, 1.0);
    // The uncovered share of each side, never below a quarter however large the panels are. On a
    // 1000 by 800 canvas with 200 covered at the trailing edge and 160 at the bottom, both shares
    // are 0.8: the aspect is 800 / 640 = 1.25 and the padding 1.06 / 0.8 - 1 = 0.325. Without
    // panels the padding is 0.06.
    const double fx = std::max((w - chromeTrailing) / w, 0.25), fy = std::max((h - chromeBottom) / h, 0.25);
    return {float((w * fx) / (h * fy)), float(1.06 / fy - 1)};
}

void CanvasEngine::fitVisible(const std::vector<Vec4>& spheres) {
    // A shown unit cell can reach past the atoms, so its corners join the fit as points of no
    // radius.
    std::vector<Vec4> points = spheres;
    if (lastScene_ && lastScene_->unitCellShown && lastStructure_ && lastStructure_->cell)
        for (const auto& corner : lastStructure_->cell->corners())
            points.push_back({corner[0], corner[1], corner[2], 0});
    const VisibleFrame frame = visibleFrame();
    camera_.frame(points, frame.aspect, frame.padding, 0, Camera::Fit::sphereAboutPivot);
}

void ChromeInsets::apply(CanvasEngine& engine) {
    const LayerHost::PointSize size = engine.host().pointSize();
    // Before the canvas has a real size the fractions would be meaningless, so the shift waits. It
    // is set on every later call, because a resize changes it even when the insets do not: 200 of
    // 1000 points trailing gives -0.2, 160 of 800 at the bottom gives 0.2.
    if (size.width > 1 && size.height > 1)
        engine.camera().viewportShift = {float(-trailing / size.width), float(bottom / size.height)};
    // Without this, each layout pass would ask for a refit even when the panels had not changed.
    if (trailing == engine.chromeTrailing && bottom == engine.chromeBottom) return;
    // Stored before the bump, so a refit it sets off reads the new insets through visibleFrame.
    engine.chromeTrailing = trailing;
    engine.chromeBottom = bottom;
    FileRequests::shared().chromeInsetsChanged.bump();
}

} // namespace quib
