#include "QUIBApp/Batch/BatchRun.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <sstream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Batch/CanvasWorkspace.hpp"
#include "QUIBApp/Session/OverlayLineSource.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBRender/Export/PNGTextChunks.hpp"
#include "QUIBRender/Export/RasterExport.hpp"
#include "QUIBRender/Figure/CPUFigure.hpp"
#include "QUIBRender/Figure/SubjectMaterials.hpp"
#include "QUIBRender/Figure/TracedFigure.hpp"
#include "QUIBRender/Figure/TransparentFigure.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"
#include "QUIBRender/Scene/CPUDevice.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"
#include "QUIBRender/Scene/ViewStatements.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Look/FigureAppearance.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"
#include "QUIBStyle/Script/UnappliedStatements.hpp"

namespace quib {

namespace {

// The transport gives up within twice its time-out, and reading what came takes a little more.
constexpr double fetchWait = 2 * fetchTimeout + 10;

// Waits for a load to land, then for the lookups with what is left of the
// run's patience for them: a slow service delays the figure by no more.
void awaitLanding(ShellView& view, double& lookupTimeLeft) {
    view.awaitLoads(fetchWait);
    const auto start = std::chrono::steady_clock::now();
    view.awaitFetches(std::max(0.0, lookupTimeLeft));
    lookupTimeLeft -= std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The lookups still asking when the figure is written, said as its report's line.
std::optional<std::string> unansweredLine(const ShellView& view) {
    const std::vector<std::string> asked = view.lookupsUnanswered();
    if (asked.empty()) return std::nullopt;
    return "lookups   no answer in " + numbers::shortest(view.lookupPatience) + " s from " +
           text::join(asked, ", ") + "; the figure is drawn without them";
}

// Writes every element, in order, so two different values never read alike.
template <class Range>
void list(std::ostringstream& s, const Range& range) {
    s << '[';
    for (const auto& item : range) s << item << ';';
    s << ']';
}

template <class T>
void optional(std::ostringstream& s, const std::optional<T>& value) {
    if (value)
        s << '<' << *value << '>';
    else
        s << "none";
}

void floats(std::ostringstream& s, float value) { s << numbers::shortest(double(value)); }

std::optional<Statement> parsedOrNone(std::string_view line) {
    try {
        return Canon::parse(line);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string problemText(const CommandLayer::Echo& echo, std::string_view trimmedLine) {
    if (CommandLayer::typedAction(trimmedLine)) return {};
    if (!echo.problem) return {};
    using Kind = CommandLayer::Echo::Problem::Kind;
    const std::string& text = echo.problem->text;
    switch (echo.problem->kind) {
    case Kind::notUnderstood: return "not understood: " + echo.problem->worded();
    case Kind::question: return "asked: " + text;
    case Kind::refused: return "refused: " + text;
    case Kind::answered: return {};
    }
    return {};
}

std::string overlayText(const ShellView& view) {
    const auto line = overlayLine(view);
    if (!line) return "(the line says nothing)";
    static constexpr std::array<std::string_view, 6> names = {"structure", "selection", "result",
                                                              "pointer",   "tool",      "problem"};
    std::string text = std::string(names[std::size_t(line->level)]) + " \u00b7 " + line->subject;
    if (!line->detail.empty()) text += " \u00b7 " + line->detail;
    return text;
}

std::shared_ptr<GLDevice> figureDevice() { return GLDevice::shared(); }

// What the scene builder says of a line that asks for density while no map is
// open: the map is no atom selection, so that, not an empty selection, is the news.
std::optional<std::string> densityNotOpen(const ShellView& view, const std::optional<Statement>& statement) {
    if (view.volumeMap) return std::nullopt;
    if (!statement || !statement->object || !SceneState::namesTheMap(statement->object->text())) return std::nullopt;
    if (statement->verb == Verb::show) return SceneRenderer::noMapToContour();
    if (statement->verb == Verb::slice) return SceneRenderer::noMapToSlice();
    return std::nullopt;
}

} // namespace

FileError BatchRun::notReadBack(const std::string& path) {
    const std::string reason = "the file read back is not the figure written";
    return FileError(path, "Could not write " + path + ": " + reason + ".", reason);
}

std::optional<std::string> BatchRun::scriptPath(const std::vector<std::string>& arguments) {
    return LaunchArguments::value(arguments, "--script");
}

bool BatchRun::sameFigure(const SceneState& a, const SceneState& b) { return SceneState::drawsSameFigure(a, b); }

std::string BatchRun::sceneFingerprint(const ShellView& view) {
    std::ostringstream s;
    s << "|mapdata";
    if (view.volumeMap) {
        floats(s, view.volumeMap->sigma());
        s << ',' << view.volumeMap->columns();
    } else {
        s << "-1,0";
    }
    s << "|mapkind";
    if (view.fetchedMapKind)
        s << view.fetchedMapKind->rawValue();
    else
        s << "none";
    s << "|meas" << view.measurements.size();
    s << "|spin";
    if (view.spinAxis) {
        for (float c : *view.spinAxis) {
            floats(s, c);
            s << ',';
        }
    } else {
        s << "none";
    }
    s << "|align";
    std::vector<std::string> aligned;
    for (const auto& [key, alignment] : view.alignments) aligned.push_back(key);
    list(s, aligned);
    s << "|members";
    list(s, view.memberOrder);
    s << '|';
    optional(s, view.structureName);
    return s.str();
}

int BatchRun::runScriptFile(ShellView& view, const std::filesystem::path& path,
                            const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::optional<std::vector<std::string>> lines;
    // Read once, here, for either kind of script. A device or FIFO named as
    // the script is refused unopened, and says so.
    std::optional<std::string> text;
    std::string refusal;
    try {
        if (auto tooLarge = Script::sizeRefusal(path))
            refusal = ": " + *tooLarge;
        else
            text = files::readWhole(path);
    } catch (const NotRegularFile& error) {
        refusal = ": " + error.reason();
    } catch (const std::exception&) {
        // Said below, as for any script that cannot be read.
    }
    if (text && !text::isUTF8(*text)) text.reset();
    if (const auto dialect = ForeignScriptImporter::dialectOf(path); text && dialect) {
        // Converted as the window's opener converts it; run at once, since the
        // user asked for it on the command line.
        const ForeignScriptImporter& importer = *dialect == "PyMOL" ? view.pymolImporter : view.chimeraXImporter;
        ForeignScriptImporter::Converted converted;
        try {
            converted = importer.convert(*text);
        } catch (const Error& error) {
            out.flush();
            err << error.description() << "\n";
            err.flush();
            return 2;
        }
        out << ForeignScriptImporter::importLines(path.filename().string(), *dialect, converted);
        lines = ForeignScriptImporter::statementLines(converted);
    } else if (text) {
        lines = Snapshot::keptLines(*text);
    }
    // The lines hold all that is read of it from here on.
    text.reset();
    if (!lines) {
        err << "cannot read " << path.string() << refusal << "\n";
        err.flush();
        return 2;
    }
    // The whole script counts as said, as when a script file is opened, so
    // the opening look of a `load` holds back lines the script says later:
    // running the script a figure carries gives the same script again.
    view.replayStatements.clear();
    view.unattended = ShellView::Unattended{LaunchArguments::value(arguments, "--out"), path.string()};
    // Each line is read once, here, where the file's text enters.
    std::vector<std::optional<Statement>> read;
    read.reserve(lines->size());
    for (const std::string& raw : *lines) read.push_back(parsedOrNone(text::trimmedSpacesAndTabs(raw)));
    // An indented "->" line under a statement is that statement's frozen
    // record, as the window reads a script file: it is replayed with the
    // statement, not run as a line of its own.
    std::vector<bool> bindingLine(lines->size(), false);
    view.replayBindings.clear();
    for (std::size_t k = 1; k < lines->size(); ++k) {
        const std::string_view raw = (*lines)[k];
        if (raw.empty() || (raw.front() != ' ' && raw.front() != '\t')) continue;
        const std::string_view trimmed = text::trimmedSpacesAndTabs(raw);
        if (!trimmed.starts_with("->")) continue;
        std::size_t above = k - 1;
        while (above > 0 && bindingLine[above]) --above;
        if (bindingLine[above] || !read[above]) continue;
        bindingLine[k] = true;
        FreezeBinding binding = FreezeBinding::fromRaw(std::string(text::trimmedSpacesAndTabs(trimmed.substr(2))));
        if (read[above]->bindings.empty()) view.replayBindings.insert_or_assign(*read[above], binding);
        read[above]->bindings.push_back(std::move(binding));
    }
    for (const std::optional<Statement>& statement : read)
        if (statement) view.replayStatements.push_back(*statement);
    std::vector<std::string> silent;
    double lookupTimeLeft = view.lookupPatience;
    for (std::size_t k = 0; k < lines->size(); ++k) {
        const std::string line(text::trimmedSpacesAndTabs((*lines)[k]));
        if (line.empty() || line.front() == '#' || bindingLine[k]) continue;
        const std::optional<Statement>& lineStatement = read[k];

        // Nothing here copies the scene: a copy a line costs as much as the
        // script so far, and the figure revision tells what one would.
        const std::string fingerprintBefore = sceneFingerprint(view);
        const std::int64_t figureBefore = view.scene.scene().figureRevision;
        const std::size_t effectsBefore = view.scene.scene().effects.size();
        const std::size_t cardsBefore = view.cards.size();
        const std::int64_t mutationsBefore = view.scene.mutations();

        CommandLayer::Names known;
        for (const auto& [name, subject] : view.scene.scene().names) known.insert(name);
        const std::optional<double> cameraDistance = FrameCounter::shared().cameraDistance;

        // The echo the window compiles of this line, made from the same
        // names and camera distance before it runs, and the line's statement
        // as it acts on the scene as it stands before it.
        const CommandLayer::Echo echo = CommandLayer::compile(line, known, {}, std::nullopt, cameraDistance);
        std::optional<Statement> statement;
        if (!echo.lines.empty()) statement = echo.lineStatements().front();
        if (!statement) statement = lineStatement;
        const std::optional<Statement> acting =
            statement ? std::optional<Statement>(view.scene.scene().asActing(*statement)) : std::nullopt;

        view.submit(line, echo);
        // A load from the network lands, or fails, before the next line.
        awaitLanding(view, lookupTimeLeft);

        const bool changed =
            view.scene.scene().figureRevision != figureBefore || sceneFingerprint(view) != fingerprintBefore;
        const auto& effects = view.scene.scene().effects;

        bool affectedNoAtoms = false;
        if (effects.size() > effectsBefore) {
            if (auto count = effects.back().atomsAffected()) affectedNoAtoms = *count == 0;
        } else if (effects.size() == effectsBefore) {
            if (lineStatement)
                affectedNoAtoms = !lineStatement->verb.objectIsNotAnAtomSelection() &&
                                  !UnappliedStatements::actsOnNoAtoms(*lineStatement);
        }

        std::vector<std::string> cardTexts;
        for (std::size_t k = std::min(cardsBefore, view.cards.size()); k < view.cards.size(); ++k) {
            const auto& body = view.cards[k].body;
            using Kind = CommandLayer::Card::Body::Kind;
            if (body.kind() == Kind::error || (body.kind() == Kind::note && body.text() != "Applied"))
                cardTexts.push_back(body.text());
        }
        if (auto note = densityNotOpen(view, lineStatement)) cardTexts.push_back(*note);
        const std::string cardText = text::joinNonEmpty(cardTexts, " / ");
        const std::string problem = problemText(echo, line);

        ScriptReport::Outcome outcome = changed ? ScriptReport::Outcome::said : ScriptReport::Outcome::silent;
        if (view.scene.mutations() > mutationsBefore) {
            outcome =
                affectedNoAtoms || !view.structure ? ScriptReport::Outcome::recorded : ScriptReport::Outcome::applied;
        } else if (!problem.empty()) {
            outcome = ScriptReport::Outcome::refused;
        } else if (!cardText.empty()) {
            outcome = ScriptReport::Outcome::said;
        }

        ScriptReport::Line report;
        report.outcome = outcome;
        report.statement = statement ? statement->render(ScriptLocale::enGB) : Canon::quotable(line);
        // Counted as the line acted: its pronoun or selection as it stood before it.
        if (acting) report.atoms = view.atomsAffected(*acting);
        // Each report is one line, and the script's own text in it is echoed
        // with its control characters escaped, so none rewrites the terminal.
        out << text::escapedControls(report.rendered()) << "\n";

        const std::string detail =
            text::joinNonEmpty({cardText, problem, affectedNoAtoms ? "AFFECTED NO ATOMS" : ""}, " / ");
        if (!detail.empty()) out << std::string(11, ' ') << text::escapedControls(detail) << "\n";
        out << std::string(11, ' ') << "line: " << text::escapedControls(overlayText(view)) << "\n";
        if (outcome == ScriptReport::Outcome::silent) silent.push_back(line);
    }

    view.replayStatements.clear();
    view.replayBindings.clear();
    view.unattended.reset();
    out << "script    " << silent.size() << " statement(s) changed nothing and said nothing\n";
    if (auto unanswered = unansweredLine(view)) out << *unanswered << "\n";
    // Built once: the geometry line counts the scene the figure is drawn from.
    std::optional<SceneGPUState> figure;
    std::exception_ptr buildFailure;
    const auto target = LaunchArguments::value(arguments, "--out");
    if (view.structure) {
        try {
            figure = figureSceneFor(view);
        } catch (const std::exception&) {
            // Said with the figure, when one is asked for.
            buildFailure = std::current_exception();
        }
    }
    if (figure) out << scriptGeometry(view, *figure).rendered() << "\n";
    if (target) {
        std::vector<std::string> notes;
        try {
            if (buildFailure) std::rethrow_exception(buildFailure);
            notes = writeScriptFigure(view, *target, figure ? &*figure : nullptr);
        } catch (const std::exception& error) {
            out.flush();
            err << failureLine(*target, error) << "\n";
            err.flush();
            return 2;
        }
        out << writtenLines(*target, notes);
    }
    out.flush();
    return silent.empty() ? 0 : 1;
}

namespace {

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

SceneGPUState BatchRun::figureScene(const ShellView& view, std::shared_ptr<GPUDevice> device) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    const SceneState& scene = view.scene.scene();
    return figureScene(scene, *view.structure, std::move(device), view.structureName, view.structures,
                       view.volumeMap ? &*view.volumeMap : nullptr, scene.mapSigma);
}

SceneGPUState BatchRun::figureScene(const SceneState& scene, const Structure& structure,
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

bool BatchRun::drawnWithoutGL(const SceneState& scene, const SceneGPUState& figure) {
    if (!TransparentFigure::subjects(scene).empty()) return false;
    if (figure.ribbon && figure.ribbon->lineIndexCount() > 0) return false;
    const bool layered = figure.transparentSurfaceBuffers && figure.surfaceAlpha > 0 && figure.surfaceAlpha < 1;
    return !layered;
}

bool BatchRun::inPlainMemory(const SceneGPUState& figure) {
    return figure.geometry && std::dynamic_pointer_cast<CPUDevice>(figure.geometry->device());
}

bool BatchRun::drawsOnCPU(const SceneState& scene, const SceneGPUState& figure) {
    return inPlainMemory(figure) && drawnWithoutGL(scene, figure);
}

SceneGPUState BatchRun::figureSceneFor(const ShellView& view) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    const SceneState& scene = view.scene.scene();
    if (TransparentFigure::subjects(scene).empty()) {
        SceneGPUState figure = figureScene(view, CPUDevice::make());
        if (drawnWithoutGL(scene, figure)) return figure;
    }
    return figureScene(view, figureDevice());
}

ScriptReport::Geometry BatchRun::scriptGeometry(const ShellView& view) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    return scriptGeometry(view, figureScene(view, CPUDevice::make()));
}

ScriptReport::Geometry BatchRun::scriptGeometry(const ShellView& view, const SceneGPUState& figure) {
    // Only counted, so plain memory serves.
    const auto device = CPUDevice::make();
    ScriptReport::Geometry geometry;
    std::set<std::uint8_t> palette;
    const auto countVisible = [&geometry, &palette](const GPUGeometry& atoms) {
        for (std::int64_t atom = 0; atom < atoms.atomCount(); ++atom) {
            if (!atoms.isVisible(atom)) continue;
            ++geometry.visible;
            palette.insert(atoms.colour(atom));
        }
    };
    const auto triangles = [](const SceneGPUState& state) {
        return state.ribbonBuffers ? state.ribbonBuffers->indexCount() / 3 : 0;
    };
    geometry.atoms = figure.geometry->atomCount();
    countVisible(*figure.geometry);
    geometry.ribbonTriangles = triangles(figure);

    const std::string self = text::lowercased(view.structureName.value_or(""));
    for (const std::string& name : view.memberOrder) {
        if (text::lowercased(name) == self) continue;
        const PlacedStructure* member = view.structures.structure(name);
        if (!member) continue;
        try {
            SceneRenderer::Options options;
            options.selfName = name;
            const SceneGPUState built =
                SceneRenderer::build(view.scene.scene(), member->structure, device, options, [](const std::string&) {});
            geometry.composedAtoms += built.geometry->atomCount();
            geometry.ribbonTriangles += triangles(built);
            countVisible(*built.geometry);
        } catch (const std::exception&) {
            // A member that cannot be built is left out of the count.
        }
    }
    geometry.colours = std::int64_t(palette.size());
    return geometry;
}

Frame BatchRun::renderScriptFigure(const ShellView& view) {
    return renderScriptFigure(view, figureWidth, figureHeight);
}

Frame BatchRun::renderScriptFigure(const ShellView& view, int width, int height) {
    return drawScriptFigure(view, width, height).frame;
}

bool BatchRun::nothingDrawn(const SceneGPUState& figure) {
    if (figure.ribbon && figure.ribbon->indexCount() > 0) return false;
    if (figure.transparentSurface || figure.mapMesh || figure.surfaceMesh) return false;
    if (!figure.geometry) return true;
    for (std::int64_t atom = 0; atom < figure.geometry->atomCount(); ++atom)
        if (figure.geometry->isVisible(atom)) return false;
    return true;
}

std::string BatchRun::tracedNote(const TracedFigure::Rendered& traced, Lighting lighting) {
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

BatchRun::ScriptFigure BatchRun::drawScriptFigure(const ShellView& view, int width, int height) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    return drawScriptFigure(view, figureSceneFor(view), width, height);
}

BatchRun::ScriptFigure BatchRun::drawScriptFigure(const ShellView& view, const SceneGPUState& figure, int width,
                                                  int height) {
    return drawScriptFigure(view, figure, width, height, std::nullopt);
}

BatchRun::ScriptFigure BatchRun::drawScriptFigure(const ShellView& view, const SceneGPUState& figure, int width,
                                                  int height, const std::optional<Camera>& camera, bool withDepth) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    const SceneState& scene = view.scene.scene();
    // A figure of the ground alone is no figure: say so rather than write it.
    if (nothingDrawn(figure)) throw FigureFileRefusal("There is no scene to export yet.");
    const bool onCPU = drawsOnCPU(scene, figure);
    // A figure in plain memory that needs GL after all is built again on the device.
    if (!onCPU && inPlainMemory(figure))
        return drawScriptFigure(view, figureScene(view, figureDevice()), width, height, camera, withDepth);
    std::optional<ImpostorRenderer> renderer;
    if (!onCPU) renderer.emplace(figureDevice());
    // The still and the tracer's pick read the scene's own CPU copies.
    std::optional<CPUFigure> still;
    if (onCPU) still.emplace(figure);
    const float aspect = float(width) / float(height);
    ScriptFigure drawn{Frame{}, camera ? *camera : figureCamera(view, figure, aspect), figure.legend, figure.notes, {}};
    const ImpostorRenderer::ClearColour ground = figureGround(scene);
    // The raster still is drawn only where the traced one is not taken: it
    // would be thrown away, and it costs a third of a traced figure.
    bool drawnTraced = false;
    if (TracedFigure::wanted(scene)) {
        TracedStill::Request request{drawn.camera,
                                     width,
                                     height,
                                     tracedSamples,
                                     tracedBounces,
                                     true,
                                     TracedFigure::lighting(scene),
                                     Vec3{ground[0], ground[1], ground[2]}};
        request.edgeSamples = tracedEdgeSamples;
        try {
            TracedFigure::Rendered traced =
                onCPU
                    ? TracedFigure::render(
                          scene, TracedFigure::arrays(figure), figure.geometry->device()->caps(), drawn.camera, false,
                          request,
                          [&still, withDepth](const TracedFigure::GPUScene&, const Camera& at, int w, int h) {
                              if (!withDepth) return TracedStill::Frame{w, h, {}, {}, {}};
                              // The pick and depth pictures of one unjittered sample, as the raster's pick pass.
                              Frame sample =
                                  still->sample(at, w, h, {{0, 0, 0, 1}, Material::matte, Lighting::threePoint, true});
                              return TracedStill::Frame{
                                  sample.width, sample.height, {}, std::move(sample.ids), std::move(sample.depth)};
                          })
                    : TracedFigure::render(scene, figure, *renderer, drawn.camera, false, request);
            drawn.notes.push_back(tracedNote(traced, request.lighting));
            drawn.frame.width = traced.frame.width;
            drawn.frame.height = traced.frame.height;
            drawn.frame.colour = std::move(traced.frame.colour);
            drawn.frame.ids = std::move(traced.frame.ids);
            drawn.frame.depth = std::move(traced.frame.depth);
            // A traced still may back its eye out of the structure: the ink goes on the camera it used.
            if (traced.camera) drawn.camera = *traced.camera;
            drawnTraced = true;
        } catch (const std::exception& error) {
            const auto* typed = dynamic_cast<const Error*>(&error);
            drawn.notes.push_back("Shadows not applied: " + (typed ? typed->description() : std::string(error.what())));
        }
    }
    // Drawn without tracing, the figure is still lit as the script says.
    const Lighting lighting = TracedFigure::rasterLighting(scene);
    if (!drawnTraced && TracedFigure::lighting(scene) == Lighting::ambientOnly)
        drawn.notes.push_back(occlusionNotDrawn);
    // A material said for a subject is that subject's; the rest stays matte.
    const std::vector<Material> materials =
        drawnTraced ? std::vector<Material>()
                    : SubjectMaterials::perAtom(scene, *view.structure, view.structureName, view.structures);
    // A surface's pixels name no atom: they take the material of the atoms it covers.
    const std::optional<Material> surfaceMaterial = SubjectMaterials::commonest(materials, figure.surfacedAtoms);
    if (!drawnTraced && onCPU)
        drawn.frame = SubjectMaterials::render(
            materials,
            [&](Material material) {
                return still->render(drawn.camera, width, height, figureSamples, {ground, material, lighting, true});
            },
            surfaceMaterial);
    else if (!drawnTraced)
        drawn.frame = SubjectMaterials::render(
            materials,
            [&](Material material) {
                return renderFigure(*renderer, figure, drawn.camera, width, height, ground, material, lighting);
            },
            surfaceMaterial);
    // Each transparent subject blended over the rest, in script order.
    if (!onCPU && !TransparentFigure::subjects(scene).empty()) {
        TransparentFigure::Composed composed = TransparentFigure::compose(
            drawn.frame, scene, *view.structure, renderer->device(), *renderer, drawn.camera, width, height, ground,
            figureSamples, Material::matte, materials, drawnTraced ? Lighting(Lighting::threePoint) : lighting,
            SceneSurfaceMode::mesh,
            view.structureName, view.structures);
        drawn.frame = std::move(composed.frame);
        drawn.layerNotes = TransparentFigure::notes(composed.layers);
    }
    return drawn;
}

Camera BatchRun::figureCamera(const ShellView& view, const SceneGPUState& figure, float aspect) {
    const std::vector<Vec4> points = framingPoints(figure);
    // Turned and framed as the window first shows a newly loaded structure,
    // so the still below refits it exactly as an export refits the window's
    // view. The up direction is the one the file's own motifs give: a batch
    // run does not wait for lookups that might place them.
    Camera camera = CanvasWorkspace::defaultExportCamera();
    if (view.structure) CanvasWorkspace::orientAsLoaded(camera, *view.structure);
    camera.frame(points, aspect, framingPadding, 0, Camera::Fit::sphereAboutPivot);
    const auto spheres = [&view](const ObjectPhrase& object) -> std::optional<std::vector<Vec4>> {
        if (!view.structure) return std::nullopt;
        try {
            const std::vector<std::int64_t> atoms = SelectionEngine(*view.structure).resolve(object).atomIndices();
            if (atoms.empty()) return std::nullopt;
            return Camera::spheres(atoms, *view.structure);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // The script's camera lines move the view the figure is taken from.
    ViewStatements::apply(view.scene.scene().statementsAsActed(), camera, aspect, framingPadding,
                          Camera::Fit::sphereAboutPivot, spheres);
    return CanvasWorkspace::still(camera, points, aspect, framingPadding);
}

Camera BatchRun::figureCamera(const ShellView& view, const SceneGPUState& figure, int width, int height, int dpi) {
    const Camera camera = figureCamera(view, figure, float(width) / float(std::max(height, 1)));
    // A script that frames the view itself keeps its framing; the legend still takes a free corner.
    for (const Statement& statement : view.scene.scene().statements)
        if (statement.verb == Verb::lookAt || statement.verb == Verb::pan || statement.verb == Verb::zoom ||
            (statement.verb == Verb::use && ViewStatements::viewName(statement)))
            return camera;
    return CanvasWorkspace::roomForInk(camera, framingPoints(figure), figure.legend, width, height, dpi,
                                       framingPadding);
}

Colour BatchRun::figureGroundColour(const SceneState& scene) {
    FigureAppearance appearance;
    appearance.background = scene.ground.value_or("white");
    return appearance.groundColour();
}

ImpostorRenderer::ClearColour BatchRun::figureGround(const SceneState& scene) {
    const Colour ground = figureGroundColour(scene);
    return {ground.r, ground.g, ground.b, 1};
}

std::vector<Vec4> BatchRun::framingPoints(const SceneGPUState& figure) {
    std::vector<Vec4> points;
    points.reserve(figure.framingPoints.size());
    for (const auto& p : figure.framingPoints) points.push_back({p[0], p[1], p[2], p[3]});
    return points;
}

Frame BatchRun::renderFigure(ImpostorRenderer& renderer, const SceneGPUState& figure, int width, int height,
                             ImpostorRenderer::ClearColour clear) {
    // A fresh camera framed on the figure as it is seen from the front.
    Camera camera = CanvasWorkspace::defaultExportCamera();
    camera.frame(framingPoints(figure), float(width) / float(height), framingPadding, 0, Camera::Fit::thisOrientation);
    return renderFigure(renderer, figure, camera, width, height, clear, Material::matte);
}

Frame BatchRun::renderFigure(ImpostorRenderer& renderer, const SceneGPUState& figure, const Camera& camera, int width,
                             int height, ImpostorRenderer::ClearColour clear, Material material, Lighting lighting) {
    // The palette's scale slots take the figure's own ramp (charge, RMSF, …), not the B-factor ramp.
    renderer.useScale(figure.scale);
    std::optional<ImpostorRenderer::Transparent> transparent;
    if (figure.transparentSurfaceBuffers)
        transparent = ImpostorRenderer::Transparent{figure.transparentSurfaceBuffers.get(), figure.surfaceAlpha};
    return renderer.render(*figure.geometry, figure.bonds.get(), figure.ribbonBuffers.get(), figure.instances.get(),
                           camera, width, height, clear, figureSamples, material, lighting, transparent);
}

std::vector<std::string> BatchRun::writeScriptFigure(const ShellView& view, const std::string& path) {
    return writeScriptFigure(view, path, nullptr);
}

std::vector<std::string> BatchRun::writeScriptFigure(const ShellView& view, const std::string& path,
                                                     const SceneGPUState* built) {
    // Settled, and refused, before anything is drawn or written.
    return writeScriptFigure(view, path, built, FigureFile::choose(view.scene.scene().statements, path), std::nullopt);
}

std::vector<std::string> BatchRun::writeScriptFigure(const ShellView& view, const std::string& path,
                                                     const SceneGPUState* built, const FigureFile& file,
                                                     const std::optional<Camera>& camera) {
    if (file.container == "svg" || file.container == "pdf") return writeVectorFigure(view, path, file, built, camera);
    if (file.container != "png" && file.container != "tiff")
        throw FigureFileRefusal(text::uppercased(file.container) +
                                " is not written by a batch run yet: it writes PNG, TIFF, SVG and PDF figures");
    if (!view.structure) throw FigureWriteFailure::cannotRender();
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
    const auto counts =
        CanvasWorkspace::applyPenPasses(frame.colour, frame.depth, frame.width, frame.height, dpi, words);
    // Then the 2-D ink, on the camera the picture was taken with.
    CanvasWorkspace::drawInk({&*view.structure, view.measurements,
                              CanvasWorkspace::labelledResidues(view.scene.scene(), &*view.structure), drawn.legend},
                             frame.colour, frame.width, frame.height, dpi, drawn.camera,
                             figureGroundColour(view.scene.scene()));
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

std::string BatchRun::writtenLines(const std::string& path, const std::vector<std::string>& notes) {
    std::string lines = "figure    wrote " + path + "\n";
    for (const std::string& note : notes) lines += "figure    " + note + "\n";
    return lines;
}

std::string BatchRun::failureLine(const std::string& path, const std::exception& error) {
    if (const auto* refused = dynamic_cast<const FigureFileRefusal*>(&error))
        return "figure    NOT WRITTEN \u2014 " + refused->description();
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return "figure    could not write " + path + ": " +
               (file->reason().empty() ? file->description() : file->reason());
    const auto* typed = dynamic_cast<const Error*>(&error);
    return "figure    could not render: " + (typed ? typed->description() : std::string(error.what()));
}

int BatchRun::writeFigureFile(ShellView& view, const std::string& path, std::ostream& out, std::ostream& err) {
    // A structure fetched at launch is drawn once it has landed.
    double lookupTimeLeft = view.lookupPatience;
    awaitLanding(view, lookupTimeLeft);
    if (auto unanswered = unansweredLine(view)) out << *unanswered << "\n";
    std::vector<std::string> notes;
    try {
        notes = writeScriptFigure(view, path);
    } catch (const std::exception& error) {
        err << failureLine(path, error) << "\n";
        err.flush();
        return 2;
    }
    out << writtenLines(path, notes);
    out.flush();
    return 0;
}

LaunchBatch BatchRun::launchBatch() {
    return LaunchBatch{[](ShellView& view, const std::string& path, std::ostream& out, std::ostream& err) {
                           return writeFigureFile(view, path, out, err);
                       },
                       [](ShellView& view, const std::filesystem::path& file, const std::vector<std::string>& arguments,
                          std::ostream& out,
                          std::ostream& err) { return runScriptFile(view, file, arguments, out, err); }};
}

} // namespace quib
