#include "QUIBApp/Export/FigureExport.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBRender/Export/PNGTextChunks.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBRender/Figure/CPUFigure.hpp"
#include "QUIBRender/Figure/SubjectMaterials.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"
#include "QUIBRender/Figure/TransparentFigure.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"
#include "QUIBRender/Scene/CPUDevice.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"
#include "QUIBRender/Scene/ViewStatements.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Look/FigureAppearance.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"

namespace quib {

namespace {

std::shared_ptr<GLDevice> figureDevice() { return GLDevice::shared(); }

// The spheres of the atoms `object` selects, none when it selects nothing or cannot be read.
std::optional<std::vector<Vec4>> selectedSpheres(const ScriptSession& view, const ObjectPhrase& object) {
    if (!view.shown.structure()) return std::nullopt;
    try {
        const std::vector<std::int64_t> atoms = SelectionEngine(*view.shown.structure()).resolve(object).atomIndices();
        if (atoms.empty()) return std::nullopt;
        return Camera::spheres(atoms, *view.shown.structure());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The density the builder keeps aside for renderers that draw meshes: the
// map's wire frame when no polymer style took it in, and the slice plane.
// Both join a copy of the ribbon's mesh, the one mesh the figure draws.
void drawDensity(SceneGPUState& figure, const std::shared_ptr<GPUDevice>& device) {
    const bool wireAside = figure.mapMesh && !figure.mapMesh->indices.empty() && !figure.ribbon;
    const bool slice = figure.sliceMesh && !figure.sliceMesh->indices.empty();
    if (!wireAside && !slice) return;
    auto mesh = figure.ribbon ? std::make_shared<RibbonMesh>(*figure.ribbon) : std::make_shared<RibbonMesh>();
    bool added = false;
    if (wireAside)
        added |= mesh->appendLines(figure.mapMesh->vertices, MapIsosurface::wireIndices(figure.mapMesh->indices, true));
    if (slice) added |= mesh->append(figure.sliceMesh->vertices, figure.sliceMesh->indices);
    if (!added) return;
    try {
        auto buffers = std::make_shared<RibbonMeshBuffers>(device);
        if (!buffers->upload(*mesh)) return;
        figure.ribbon = std::move(mesh);
        figure.ribbonBuffers = std::move(buffers);
    } catch (const Error&) {
        // The figure is drawn as built, without what could not be uploaded.
    }
}

} // namespace

FileError FigureExport::notReadBack(const std::string& path) {
    const std::string reason = "the file read back is not the figure written";
    return FileError(path, "Could not write " + path + ": " + reason + ".", reason);
}

SceneGPUState FigureExport::figureScene(const ScriptSession& view, std::shared_ptr<GPUDevice> device) {
    if (!view.shown.structure()) throw FigureWriteFailure::cannotRender();
    const SceneState& scene = view.scene.scene();
    return figureScene(scene, *view.shown.structure(), std::move(device), view.shown.name(), view.members.set(),
                       view.map.volume() ? &*view.map.volume() : nullptr, scene.mapSigma);
}

SceneGPUState FigureExport::figureScene(const SceneState& scene, const Structure& structure,
                                    std::shared_ptr<GPUDevice> device, std::optional<std::string> selfName,
                                    std::optional<StructureSet> peers, const VolumeMap* map, float mapSigma) {
    SceneRenderer::Options options;
    options.surfaces = SceneSurfaceMode::mesh;
    options.measureSurfaces = false;
    options.selfName = std::move(selfName);
    options.map = map;
    options.mapSigma = mapSigma;
    options.peers = std::move(peers);
    SceneGPUState figure = SceneRenderer::build(scene, structure, device, options, [](const std::string&) {});
    drawDensity(figure, device);
    return figure;
}

SceneGPUState FigureExport::figureSceneFor(const ScriptSession& view) {
    if (!view.shown.structure()) throw FigureWriteFailure::cannotRender();
    const SceneState& scene = view.scene.scene();
    if (TransparentFigure::subjects(scene).empty()) {
        SceneGPUState figure = figureScene(view, CPUDevice::make());
        if (FigureRecipe::drawnWithoutGL(scene, figure)) return figure;
    }
    return figureScene(view, figureDevice());
}

Frame FigureExport::renderScriptFigure(const ScriptSession& view) {
    return renderScriptFigure(view, figureWidth, figureHeight);
}

Frame FigureExport::renderScriptFigure(const ScriptSession& view, int width, int height) {
    return drawScriptFigure(view, width, height).frame;
}

bool FigureExport::nothingDrawn(const SceneGPUState& figure) {
    if (figure.ribbon && figure.ribbon->indexCount() > 0) return false;
    if (figure.transparentSurface || figure.mapMesh || figure.surfaceMesh) return false;
    if (!figure.geometry) return true;
    for (std::int64_t atom = 0; atom < figure.geometry->atomCount(); ++atom)
        if (figure.geometry->isVisible(atom)) return false;
    return true;
}

std::string FigureExport::tracedNote(const TracedFigure::Rendered& traced, Lighting lighting) {
    std::string counts;
    if (traced.triangles < 1)
        counts = numbers::integer(traced.atoms) + " atoms";
    else if (traced.atoms < 1)
        counts = numbers::integer(traced.triangles) + " ribbon triangles";
    else
        counts =
            numbers::integer(traced.atoms) + " atoms and " + numbers::integer(traced.triangles) + " ribbon triangles";
    return "Path traced: " + counts +
           (lighting == Lighting::ambientOnly ? " with ambient occlusion." : " with shadows.");
}

FigureExport::ScriptFigure FigureExport::drawScriptFigure(const ScriptSession& view, int width, int height) {
    if (!view.shown.structure()) throw FigureWriteFailure::cannotRender();
    return drawScriptFigure(view, figureSceneFor(view), width, height);
}

FigureExport::ScriptFigure FigureExport::drawScriptFigure(const ScriptSession& view, const SceneGPUState& figure,
                                                          int width, int height) {
    return drawScriptFigure(view, figure, width, height, std::nullopt);
}

FigureExport::ScriptFigure FigureExport::drawScriptFigure(const ScriptSession& view, const SceneGPUState& figure,
                                                          int width, int height, const std::optional<Camera>& camera,
                                                          bool withDepth) {
    if (!view.shown.structure()) throw FigureWriteFailure::cannotRender();
    const SceneState& scene = view.scene.scene();
    // A figure of the ground alone is no figure: say so rather than write it.
    if (nothingDrawn(figure)) throw FigureFileRefusal("There is no scene to export yet.");
    const FigureRecipe recipe = FigureRecipe::raster(scene, figure, withDepth);
    // A figure in plain memory that needs GL after all is built again on the device.
    if (!recipe.onCPU() && FigureRecipe::inPlainMemory(figure))
        return drawScriptFigure(view, figureScene(view, figureDevice()), width, height, camera, withDepth);
    std::optional<ImpostorRenderer> renderer;
    if (!recipe.onCPU()) renderer.emplace(figureDevice());
    // The still and the tracer's pick read the scene's own CPU copies.
    std::optional<CPUFigure> still;
    if (recipe.onCPU()) still.emplace(figure);
    const float aspect = float(width) / float(height);
    ScriptFigure drawn{Frame{}, camera ? *camera : figureCamera(view, figure, aspect), figure.legend, figure.notes, {},
                       recipe};
    const ImpostorRenderer::ClearColour ground = figureGround(scene);
    // Drawn without tracing, the figure is still lit as the script says.
    const Lighting lighting = TracedFigure::rasterLighting(scene);
    // The first picture pass that draws the frame is the figure's; a later one
    // is not drawn (the raster costs a third of a traced figure).
    bool pictured = false, traced = false;
    std::vector<Material> materials;
    for (const FigureRecipe::Pass pass : recipe.passes) switch (pass) {
        case FigureRecipe::Pass::traced: {
            TracedStill::Request request{drawn.camera,
                                         width,
                                         height,
                                         tracedSamples,
                                         tracedBounces,
                                         true,
                                         TracedFigure::lighting(scene),
                                         Vec3{ground[0], ground[1], ground[2]}};
            request.edgeSamples = tracedEdgeSamples;
            request.bouncingSamples = tracedBouncingSamples;
            try {
                TracedFigure::Rendered rendered =
                    recipe.onCPU()
                        ? TracedFigure::render(
                              scene, TracedFigure::arrays(figure), figure.geometry->device()->caps(), drawn.camera,
                              false, request,
                              [&still, withDepth](const TracedFigure::GPUScene&, const Camera& at, int w, int h) {
                                  if (!withDepth) return TracedStill::Frame{w, h, {}, {}, {}};
                                  // The pick and depth pictures of one unjittered sample, as the raster's pick pass.
                                  Frame sample = still->sample(
                                      at, w, h, {{0, 0, 0, 1}, Material::matte, Lighting::threePoint, true});
                                  return TracedStill::Frame{
                                      sample.width, sample.height, {}, std::move(sample.ids), std::move(sample.depth)};
                              })
                        : TracedFigure::render(scene, figure, *renderer, drawn.camera, false, request);
                drawn.notes.push_back(tracedNote(rendered, request.lighting));
                drawn.frame.width = rendered.frame.width;
                drawn.frame.height = rendered.frame.height;
                drawn.frame.colour = std::move(rendered.frame.colour);
                drawn.frame.ids = std::move(rendered.frame.ids);
                drawn.frame.depth = std::move(rendered.frame.depth);
                // A traced still may back its eye out of the structure: the ink goes on the camera it used.
                if (rendered.camera) drawn.camera = *rendered.camera;
                pictured = traced = true;
            } catch (const std::exception& error) {
                const auto* typed = dynamic_cast<const Error*>(&error);
                drawn.notes.push_back("Shadows not applied: " +
                                      (typed ? typed->description() : std::string(error.what())));
            }
            break;
        }
        case FigureRecipe::Pass::still:
        case FigureRecipe::Pass::raster: {
            if (pictured) break;
            if (TracedFigure::lighting(scene) == Lighting::ambientOnly) drawn.notes.push_back(occlusionNotDrawn);
            // A material said for a subject is that subject's; the rest stays matte.
            materials =
                SubjectMaterials::perAtom(scene, *view.shown.structure(), view.shown.name(), view.members.set());
            // A surface's pixels name no atom: they take the material of the atoms it covers.
            const std::optional<Material> surfaceMaterial =
                SubjectMaterials::commonest(materials, figure.surfacedAtoms);
            drawn.frame = SubjectMaterials::render(
                materials,
                [&](Material material) {
                    return pass == FigureRecipe::Pass::still
                               ? still->render(drawn.camera, width, height, figureSamples,
                                               {ground, material, lighting, true})
                               : renderFigure(*renderer, figure, drawn.camera, width, height, ground, material,
                                              lighting);
                },
                surfaceMaterial);
            pictured = true;
            break;
        }
        case FigureRecipe::Pass::seeThrough: {
            // Each transparent subject blended over the rest, in script order.
            TransparentFigure::Composed composed = TransparentFigure::compose(
                drawn.frame, scene, *view.shown.structure(), renderer->device(), *renderer, drawn.camera, width, height,
                ground, figureSamples, Material::matte, materials, traced ? Lighting(Lighting::threePoint) : lighting,
                SceneSurfaceMode::mesh, view.shown.name(), view.members.set());
            drawn.frame = std::move(composed.frame);
            drawn.layerNotes = TransparentFigure::notes(composed.layers);
            break;
        }
        // Over the finished picture, by the file's writer.
        case FigureRecipe::Pass::pens:
        case FigureRecipe::Pass::ink:
        case FigureRecipe::Pass::facets: break;
        }
    return drawn;
}

Camera FigureExport::figureCamera(const ScriptSession& view, const SceneGPUState& figure, float aspect) {
    const std::vector<Vec4> points = framingPoints(figure);
    // Turned and framed as the window first shows a newly loaded structure,
    // so the still below refits it exactly as an export refits the window's
    // view. The up direction is the one the file's own motifs give: a batch
    // run does not wait for lookups that might place them.
    Camera camera = CanvasWorkspace::defaultExportCamera();
    if (view.shown.structure()) CanvasWorkspace::orientAsLoaded(camera, *view.shown.structure());
    camera.frame(points, aspect, framingPadding, 0, Camera::Fit::sphereAboutPivot);
    // The script's camera lines move the view the figure is taken from.
    ViewStatements::apply(view.scene.scene().statementsAsActed(), camera, aspect, framingPadding,
                          Camera::Fit::sphereAboutPivot, [&view](const ObjectPhrase& object) {
                              return selectedSpheres(view, object);
                          });
    return CanvasWorkspace::still(camera, points, aspect, framingPadding);
}

Camera FigureExport::figureCamera(const ScriptSession& view, const SceneGPUState& figure, int width, int height,
                                  int dpi) {
    const Camera camera = figureCamera(view, figure, float(width) / float(std::max(height, 1)));
    // What the ink must stand clear of: the whole figure, or what the last
    // look at framed (its surroundings fill the picture by design). A pan,
    // zoom or used view places the camera exactly, and is kept as it is.
    std::optional<std::vector<Vec4>> subject = framingPoints(figure);
    bool lookedAt = false;
    for (const Statement& statement : view.scene.scene().statementsAsActed()) {
        if (statement.verb == Verb::pan || statement.verb == Verb::zoom ||
            (statement.verb == Verb::use && ViewStatements::viewName(statement)))
            subject.reset();
        else if (statement.verb == Verb::lookAt && statement.object)
            if (auto spheres = selectedSpheres(view, *statement.object)) {
                subject = std::move(spheres);
                lookedAt = true;
            }
    }
    if (!subject) return camera;
    // A look at has chosen how close the camera stands: the ink may draw it back, never nearer.
    return CanvasWorkspace::roomForInk(camera, *subject, figure.legend, width, height, dpi, framingPadding,
                                       !lookedAt);
}

Colour FigureExport::figureGroundColour(const SceneState& scene) {
    FigureAppearance appearance;
    appearance.background = scene.ground.value_or("white");
    return appearance.groundColour();
}

ImpostorRenderer::ClearColour FigureExport::figureGround(const SceneState& scene) {
    const Colour ground = figureGroundColour(scene);
    return {ground.r, ground.g, ground.b, 1};
}

std::vector<Vec4> FigureExport::framingPoints(const SceneGPUState& figure) {
    std::vector<Vec4> points;
    points.reserve(figure.framingPoints.size());
    for (const auto& p : figure.framingPoints) points.push_back({p[0], p[1], p[2], p[3]});
    return points;
}

Frame FigureExport::renderFigure(ImpostorRenderer& renderer, const SceneGPUState& figure, int width, int height,
                             ImpostorRenderer::ClearColour clear) {
    // A fresh camera framed on the figure as it is seen from the front.
    Camera camera = CanvasWorkspace::defaultExportCamera();
    camera.frame(framingPoints(figure), float(width) / float(height), framingPadding, 0, Camera::Fit::thisOrientation);
    return renderFigure(renderer, figure, camera, width, height, clear, Material::matte);
}

Frame FigureExport::renderFigure(ImpostorRenderer& renderer, const SceneGPUState& figure, const Camera& camera, int width,
                             int height, ImpostorRenderer::ClearColour clear, Material material, Lighting lighting) {
    // The palette's scale slots take the figure's own ramp (charge, RMSF, …), not the B-factor ramp.
    renderer.useScale(figure.scale);
    std::optional<ImpostorRenderer::Transparent> transparent;
    if (figure.transparentSurfaceBuffers)
        transparent = ImpostorRenderer::Transparent{figure.transparentSurfaceBuffers.get(), figure.surfaceAlpha};
    return renderer.render(*figure.geometry, figure.bonds.get(), figure.ribbonBuffers.get(), figure.instances.get(),
                           camera, width, height, clear, figureSamples, material, lighting, transparent);
}

std::vector<std::string> FigureExport::writeScriptFigure(const ScriptSession& view, const std::string& path) {
    return writeScriptFigure(view, path, nullptr);
}

std::vector<std::string> FigureExport::writeScriptFigure(const ScriptSession& view, const std::string& path,
                                                         const SceneGPUState* built) {
    // Settled, and refused, before anything is drawn or written.
    return writeScriptFigure(view, path, built, FigureFile::choose(view.scene.scene().statements, path), std::nullopt);
}

std::vector<std::string> FigureExport::writeScriptFigure(const ScriptSession& view, const std::string& path,
                                                         const SceneGPUState* built, const FigureFile& file,
                                                         const std::optional<Camera>& camera) {
    if (file.container == "svg" || file.container == "pdf") return writeVectorFigure(view, path, file, built, camera);
    if (file.container != "png" && file.container != "tiff")
        throw FigureFileRefusal(text::uppercased(file.container) +
                                " is not written by a batch run yet: it writes PNG, TIFF, SVG and PDF figures");
    if (!view.shown.structure()) throw FigureWriteFailure::cannotRender();
    std::optional<SceneGPUState> own;
    const SceneGPUState& figure = built ? *built : own.emplace(figureSceneFor(view));
    const int dpi = file.dpi > 0 ? file.dpi : figureDPI;
    // The pen passes the script's decorations ask for, as an export runs them.
    const std::set<std::string> words = CanvasWorkspace::decorationWords(view.scene.scene().statements);
    ScriptFigure drawn = drawScriptFigure(view, figure, file.width, file.height,
                                          camera ? *camera : figureCamera(view, figure, file.width, file.height, dpi),
                                          CanvasWorkspace::asksPenPass(words));
    Frame& frame = drawn.frame;
    std::vector<std::string> notes = file.notes;
    notes.insert(notes.end(), drawn.notes.begin(), drawn.notes.end());
    CanvasWorkspace::PenCounts counts{};
    if (drawn.recipe.has(FigureRecipe::Pass::pens))
        counts = CanvasWorkspace::applyPenPasses(frame.colour, frame.depth, frame.width, frame.height, dpi, words);
    // Then the 2-D ink, on the camera the picture was taken with.
    if (drawn.recipe.has(FigureRecipe::Pass::ink))
        CanvasWorkspace::drawInk(
            {&*view.shown.structure(), view.measurements.all(),
             CanvasWorkspace::labelledResidues(view.scene.scene(), &*view.shown.structure()), drawn.legend},
            frame.colour, frame.width, frame.height, dpi, drawn.camera, figureGroundColour(view.scene.scene()));
    notes.insert(notes.end(), drawn.layerNotes.begin(), drawn.layerNotes.end());
    if (auto note = CanvasWorkspace::penPassNote(counts)) notes.push_back(*note);
    const FigureImage image = FigureImage::make(frame.colour, frame.width, frame.height, RasterExport::ByteOrder::bgra);
    if (file.container == "tiff") {
        // A TIFF carries no provenance; its header is checked before it replaces the target.
        const std::string bytes = RasterExport::encodeTIFF(image.bgra->data(), image.width, image.height, file.dpi,
                                                           RasterExport::ByteOrder::bgra);
        files::writeAtomically(path, bytes, [&](const std::filesystem::path& temporary) {
            if (files::readWhole(temporary) != bytes) throw notReadBack(path);
        });
        return notes;
    }

    const FigureProvenance provenance(view.scene.scene().scriptText(std::nullopt, ScriptLocale::enGB),
                                      ScriptStamp(ScriptStamp::currentVersion, ScriptLocale::enGB), "QUIB",
                                      std::chrono::system_clock::now());
    std::vector<PNGTextChunks::Entry> entries;
    for (const auto& entry : provenance.entries()) entries.push_back({entry.key, entry.value});
    // The chunks are proven in memory first, so a bad entry never replaces an earlier file.
    const std::string bytes = PNGTextChunks::appended(
        entries,
        RasterExport::encodePNG(image.bgra->data(), image.width, image.height, file.dpi, RasterExport::ByteOrder::bgra),
        path);
    const auto check = [&entries](const std::map<std::string, std::string>& stored) {
        for (const auto& entry : entries) {
            const auto found = stored.find(entry.key);
            if (found == stored.end() || found->second != entry.value) return false;
        }
        return true;
    };
    if (!check(PNGTextChunks::parsed(bytes, path))) throw FigureWriteFailure::cannotRender();
    // Checked before the rename: another run writing the same path may rename
    // its own whole figure over this one, but never finds a target removed.
    files::writeAtomically(path, bytes, [&](const std::filesystem::path& temporary) {
        if (!check(PNGTextChunks::read(temporary.string()))) throw notReadBack(path);
    });
    return notes;
}

} // namespace quib
