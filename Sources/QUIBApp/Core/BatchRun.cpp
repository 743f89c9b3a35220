/*
 * Runs a script line by line with no window, reports what each line did, and can end by writing a
 * PNG or TIFF figure. Each line goes through the view's own submit, and its outcome is found by
 * comparing readings of the view taken before and after. The geometry summary and the figure both
 * build their scene through figureScene, on the shared device. A figure is then framed by
 * figureCamera, drawn by renderFigure, marked by the pen passes, encoded, and checked before it
 * replaces the target. Helpers deeper down throw, and runScriptFile turns those exceptions into
 * report lines and an exit code.
 */
#include "QUIBApp/Core/BatchRun.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>

#include "QUIBApp/Core/CanvasWorkspace.hpp"
#include "QUIBApp/Core/LaunchArguments.hpp"
#include "QUIBApp/Core/OverlayLineSource.hpp"
#include "QUIBApp/Core/Snapshot.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Camera.hpp"
#include "QUIBRender/ImpostorRenderer.hpp"
#include "QUIBRender/MapIsosurface.hpp"
#include "QUIBRender/PNGTextChunks.hpp"
#include "QUIBRender/RasterExport.hpp"
#include "QUIBRender/SceneRenderer.hpp"
#include "QUIBRender/ViewStatements.hpp"
#include "QUIBStyle/ExportClause.hpp"
#include "QUIBStyle/FigureAppearance.hpp"
#include "QUIBStyle/FigureProvenance.hpp"
#include "QUIBStyle/UnappliedStatements.hpp"

namespace quib {

namespace {

// Writes every element, in order, so two different values never read alike.
template <class Range>
void list(std::ostringstream& s, const Range& range) {
    // A semicolon closes each item, so 1 and 2 give [1;2;] while 12 gives [12;]. An empty range
    // still writes its brackets.
    s << '[';
    for (const auto& item : range) s << item << ';';
    s << ']';
}

// Writes {key=value;…} in the map's own iteration order. The caller supplies the writer for the
// value, which lets floats, ranges and nested sets each keep an exact form.
template <class Map, class Write>
void keyed(std::ostringstream& s, const Map& map, Write write) {
    s << '{';
    for (const auto& [key, value] : map) {
        s << key << '=';
        write(value);
        s << ';';
    }
    s << '}';
}

template <class T>
void optional(std::ostringstream& s, const std::optional<T>& value) {
    if (value) s << '<' << *value << '>';
    else s << "none";
}

// Goes through numbers::shortest because a stream's default six significant digits would merge
// close values: 0.1234567 and 0.1234568 would both come out as 0.123457, and a small change would
// look like none.
void floats(std::ostringstream& s, float value) { s << numbers::shortest(double(value)); }

// Turns a parse failure into an empty result, since a script line may be something other than a
// statement. Callers then fall back to the raw line or leave the line out.
std::optional<Statement> parsedOrNone(std::string_view line) {
    try {
        return Canon::parse(line);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Says why a line was not carried out, or gives an empty string. runScriptFile takes a non-empty
// text as a refusal, unless the line changed the scene's mutation count, so a kind that is no
// refusal has to return empty here.
std::string problemText(const CommandLayer::Echo& echo, std::string_view trimmedLine) {
    // A typed action is no grammar statement, so a problem that compile reports for it is not
    // passed on.
    if (CommandLayer::typedAction(trimmedLine)) return {};
    if (!echo.problem) return {};
    using Kind = CommandLayer::Echo::Problem::Kind;
    const std::string& text = echo.problem->text;
    switch (echo.problem->kind) {
    case Kind::notUnderstood: {
        std::string said = "not understood: " + text;
        try {
            // Parsed again for the exception alone, because the echo carries the text but not the
            // grammar's reason. If the text does parse this time, the message ends after the text.
            Canon::parse(text);
        } catch (const Error& error) {
            said += " \u2014 " + error.description();
        } catch (const std::exception& error) {
            said += std::string(" \u2014 ") + error.what();
        }
        return said;
    }
    case Kind::question: return "asked: " + text;
    case Kind::refused: return "refused: " + text;
    case Kind::answered: return {};
    }
    return {};
}

// Leaves out empty pieces so that no separator dangles: "a", "" and "b" joined with " / " give "a
// / b", and all-empty input gives "".
std::string joined(const std::vector<std::string>& pieces, std::string_view with) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        if (!out.empty()) out += with;
        out += piece;
    }
    return out;
}

// Gives the overlay line of the canvas as plain text, in the form level · subject · detail, with
// the detail and its dot dropped when empty.
std::string overlayText(const ShellView& view) {
    const auto line = overlayLine(view);
    if (!line) return "(the line says nothing)";
    // The level's numeric value indexes this list, so the names must stand in the enum's order and
    // a new level needs its own entry.
    static constexpr std::array<std::string_view, 6> names = {"structure", "selection", "result",
                                                              "pointer",   "tool",      "problem"};
    std::string text = std::string(names[std::size_t(line->level)]) + " \u00b7 " + line->subject;
    if (!line->detail.empty()) text += " \u00b7 " + line->detail;
    return text;
}

std::shared_ptr<GLDevice> figureDevice() { return GLDevice::shared(); }

// What the scene builder says of a line that asks for density while no map is
// open: the map is no atom selection, so that, not an empty selection, is the news.
std::optional<std::string> densityNotOpen(const ShellView& view, std::string_view line) {
    // With a map open the ordinary report already fits, so there is nothing to add.
    if (view.volumeMap) return std::nullopt;
    const auto statement = parsedOrNone(line);
    // The tests run left to right: the statement and its object must be known to exist before the
    // object's text is read.
    if (!statement || !statement->object || !SceneState::namesTheMap(statement->object->text())) return std::nullopt;
    if (statement->verb == Verb::show) return SceneRenderer::noMapToContour();
    if (statement->verb == Verb::slice) return SceneRenderer::noMapToSlice();
    return std::nullopt;
}

// The write error of a temporary whose contents differ from what was written.
FileError notReadBack(const std::string& path) {
    // The reason is passed on its own as well as inside the message. failureLine prints the bare
    // reason after the path, so the path is not said twice.
    const std::string reason = "the file read back is not the figure written";
    return FileError(path, "Could not write " + path + ": " + reason + ".", reason);
}


} // namespace

std::optional<std::string> BatchRun::scriptPath(const std::vector<std::string>& arguments) {
    return LaunchArguments::value(arguments, "--script");
}

// Writes the view's visible state as one string, which runScriptFile compares before and after a
// line. The text is meant for equality tests within a run, not for reading back. State that a
// script line can change needs a section here, or a line that changes nothing else may be reported
// as silent.
std::string BatchRun::sceneFingerprint(const ShellView& view) {
    const SceneState& scene = view.scene.scene();
    std::ostringstream s;
    const auto plain = [&s](const auto& value) { s << value; };
    keyed(s, scene.styles, plain);
    s << '|';
    keyed(s, scene.colours, plain);
    s << '|';
    list(s, scene.hidden);
    s << '|';
    list(s, scene.labelled);
    s << '|';
    list(s, scene.labelEachResidue);
    s << '|';
    keyed(s, scene.carbonColour, plain);
    s << '|';
    keyed(s, scene.rankingBy, plain);
    s << '|';
    // The values are sets, so each is written as a nested list, such as {chain A=[x;y;];}.
    keyed(s, scene.decorations, [&s](const auto& set) { list(s, set); });
    s << '|';
    keyed(s, scene.transparency, [&s](float value) { floats(s, value); });
    s << '|';
    keyed(s, scene.materials, plain);
    s << '|';
    keyed(s, scene.colourSchemes, plain);
    s << '|';
    keyed(s, scene.colourRanges, [&s](const ClosedFloatRange& r) {
        floats(s, r.lower);
        s << ',';
        floats(s, r.upper);
    });
    s << '|';
    // Sorted so that the text depends on which subjects are carved and not on the order in which
    // the container yields them.
    std::vector<std::string> carved;
    for (const auto& [subject, setting] : scene.carve) carved.push_back(subject);
    std::sort(carved.begin(), carved.end());
    list(s, carved);
    s << '|';
    optional(s, scene.selected);
    s << '|';
    optional(s, scene.lastSelection);
    s << '|';
    std::vector<std::string> names;
    for (const auto& [name, subject] : scene.names) names.push_back(name);
    list(s, names);
    s << "|map" << scene.mapShown << ',';
    floats(s, scene.mapSigma);
    s << ',';
    floats(s, scene.mapSharpenB);
    s << "|mapdata";
    // The open map enters by its sigma and column count, which spares writing out the whole grid
    // for each line. With no map the section reads -1,0.
    if (view.volumeMap) {
        floats(s, view.volumeMap->sigma());
        s << ',' << view.volumeMap->columns();
    } else {
        s << "-1,0";
    }
    s << "|mapkind";
    if (view.fetchedMapKind) s << view.fetchedMapKind->rawValue();
    else s << "none";
    s << "|slice";
    optional(s, scene.mapSliceThrough);
    s << "|rama" << scene.ramachandranShown;
    // Measurements enter as a count, so adding or removing one changes the text.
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
    // Written in its own order, unsorted, so putting the same members in another order counts as a
    // change.
    list(s, view.memberOrder);
    s << '|';
    optional(s, view.structureName);
    return s.str();
}

// Returns 2 when the script cannot be read or the figure asked for cannot be written, 1 when at
// least one line changed nothing and said nothing, and 0 otherwise. A refused line has said
// something, so it does not raise the code by itself.
int BatchRun::runScriptFile(ShellView& view, const std::filesystem::path& path,
                            const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const auto lines = Snapshot::scriptLines(path);
    if (!lines) {
        err << "cannot read " << path.string() << "\n";
        err.flush();
        return 2;
    }
    // The whole script counts as said, as when a script file is opened, so
    // the opening look of a `load` holds back lines the script says later:
    // running the script a figure carries gives the same script again.
    view.replayStatements.clear();
    // Lines that do not parse are left out of this list, but they are still submitted in the loop
    // below.
    for (const std::string& raw : *lines)
        if (auto statement = parsedOrNone(text::trimmedSpacesAndTabs(raw))) view.replayStatements.push_back(*statement);
    std::vector<std::string> silent;
    for (const std::string& raw : *lines) {
        const std::string line(text::trimmedSpacesAndTabs(raw));
        // Tested after trimming, so an indented # line is skipped too. Skipped lines get no report
        // and cannot count as silent.
        if (line.empty() || line.front() == '#') continue;

        // These readings must be taken before submit, because everything below judges the line by
        // the difference from them.
        const std::string fingerprintBefore = sceneFingerprint(view);
        const std::size_t effectsBefore = view.scene.scene().effects.size();
        const std::size_t cardsBefore = view.cards.size();
        const std::int64_t mutationsBefore = view.scene.mutations();

        // Compiled before submit, against the names known so far. Read afterwards, a line that
        // defines a name would be judged with that name already in place.
        CommandLayer::Names known;
        for (const auto& [name, subject] : view.scene.scene().names) known.insert(name);
        const CommandLayer::Echo echo =
            CommandLayer::compile(line, known, {}, std::nullopt, FrameCounter::shared().cameraDistance);

        view.submit(line);
        // A load from the network lands, or fails, before the next line.
        MainActor::scheduler().runReady();

        const bool changed = sceneFingerprint(view) != fingerprintBefore;
        const auto& effects = view.scene.scene().effects;

        // A new effect decides by its own count: when the list grows from 3 to 4 and the last
        // effect reports 0 atoms, the flag is set. An effect that gives no count leaves it false,
        // and so does a list that became shorter.
        bool affectedNoAtoms = false;
        if (effects.size() > effectsBefore) {
            if (auto count = effects.back().atomsAffected()) affectedNoAtoms = *count == 0;
        } else if (effects.size() == effectsBefore) {
            // With no new effect the statement itself decides. It counts as having reached no
            // atoms when its verb takes an atom selection, unless UnappliedStatements lists it
            // among those that act on none.
            if (auto statement = parsedOrNone(line))
                affectedNoAtoms = !statement->verb.objectIsNotAnAtomSelection() &&
                                  !UnappliedStatements::actsOnNoAtoms(*statement);
        }

        std::vector<std::string> cardTexts;
        // Reads just the cards this line added. If the line left fewer cards than there were, the
        // loop has nothing to read.
        for (std::size_t k = std::min(cardsBefore, view.cards.size()); k < view.cards.size(); ++k) {
            const auto& body = view.cards[k].body;
            using Kind = CommandLayer::Card::Body::Kind;
            // The plain "Applied" note is passed over because the outcome already says as much;
            // other notes and errors carry news.
            if (body.kind() == Kind::error || (body.kind() == Kind::note && body.text() != "Applied"))
                cardTexts.push_back(body.text());
        }
        // Added to the card texts so that a request for density without a map is reported with its
        // cause and does not end up as silent.
        if (auto note = densityNotOpen(view, line)) cardTexts.push_back(*note);
        const std::string cardText = joined(cardTexts, " / ");
        const std::string problem = problemText(echo, line);

        // The order sets the precedence: a mutation outranks a problem, and a problem outranks
        // card text. A line that raised the mutation count but reached no atoms, or had no
        // structure to act on, is recorded and not applied. A line with both a problem and a card
        // is refused, and the detail line still shows both texts.
        ScriptReport::Outcome outcome = changed ? ScriptReport::Outcome::said : ScriptReport::Outcome::silent;
        if (view.scene.mutations() > mutationsBefore) {
            outcome = affectedNoAtoms || !view.structure ? ScriptReport::Outcome::recorded
                                                         : ScriptReport::Outcome::applied;
        } else if (!problem.empty()) {
            outcome = ScriptReport::Outcome::refused;
        } else if (!cardText.empty()) {
            outcome = ScriptReport::Outcome::said;
        }

        // The first compiled line is preferred to what was typed, so the report shows the
        // statement as the shell understood it. If neither parses, the raw line is printed.
        std::optional<Statement> statement;
        if (!echo.lines.empty()) statement = parsedOrNone(echo.lines.front());
        if (!statement) statement = parsedOrNone(line);
        ScriptReport::Line report;
        report.outcome = outcome;
        report.statement = statement ? statement->render(ScriptLocale::enGB) : line;
        if (statement) report.atoms = view.atomsAffected(statement);
        out << report.rendered() << "\n";

        const std::string detail =
            joined({cardText, problem, affectedNoAtoms ? "AFFECTED NO ATOMS" : ""}, " / ");
        if (!detail.empty()) out << std::string(11, ' ') << detail << "\n";
        out << std::string(11, ' ') << "line: " << overlayText(view) << "\n";
        if (outcome == ScriptReport::Outcome::silent) silent.push_back(line);
    }

    // Emptied again so that a later load in this view does not hold back its opening look for a
    // script that is over.
    view.replayStatements.clear();
    out << "script    " << silent.size() << " statement(s) changed nothing and said nothing\n";
    try {
        out << scriptGeometry(view).rendered() << "\n";
    } catch (const std::exception&) {
        // A geometry that cannot be counted leaves out its line only.
    }
    if (auto target = LaunchArguments::value(arguments, "--out")) {
        std::vector<std::string> notes;
        try {
            notes = writeScriptFigure(view, *target);
        } catch (const std::exception& error) {
            // The report is flushed before the error is written, so the two keep their order when
            // both streams go to one place.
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
void drawDensity(SceneGPUState& figure, const std::shared_ptr<GLDevice>& device) {
    // An existing ribbon is the sign that the wire frame was already taken in, and adding it here
    // would draw it twice. The slice plane is added in either case.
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
        // The new buffers are filled before either member is replaced. A failed upload therefore
        // leaves the earlier mesh and its buffers as a matching pair.
        auto buffers = std::make_shared<RibbonMeshBuffers>(device);
        if (!buffers->upload(*mesh)) return;
        figure.ribbon = std::move(mesh);
        figure.ribbonBuffers = std::move(buffers);
    } catch (const Error&) {
        // The figure is drawn as built, without what could not be uploaded.
    }
}

} // namespace

// Needs an open structure and throws without one. The map is passed by address, so the view must
// stay alive during the build.
SceneGPUState BatchRun::figureScene(const ShellView& view, std::shared_ptr<GLDevice> device) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    const SceneState& scene = view.scene.scene();
    return figureScene(scene, *view.structure, std::move(device), view.structureName, view.structures,
                       view.volumeMap ? &*view.volumeMap : nullptr, scene.mapSigma);
}

// Builds surfaces as meshes and takes the map and the peers from the caller. The density is merged
// after the build, so the ribbon that comes back may hold the wire frame and the slice as well.
SceneGPUState BatchRun::figureScene(const SceneState& scene, const Structure& structure,
                                    std::shared_ptr<GLDevice> device, std::optional<std::string> selfName,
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

// Counts what the figure would draw. The atoms field covers the view's own structure and
// composedAtoms the other members, while visible atoms, triangles and colours run over both.
// Throws without a structure, and runScriptFile then leaves the line out.
ScriptReport::Geometry BatchRun::scriptGeometry(const ShellView& view) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    auto device = figureDevice();
    const SceneGPUState figure = figureScene(view, device);
    ScriptReport::Geometry geometry;
    // A set of palette indices shared by the structure and the members, so a colour used by
    // several of them counts once.
    std::set<std::uint8_t> palette;
    const auto countVisible = [&geometry, &palette](const GPUGeometry& atoms) {
        for (std::int64_t atom = 0; atom < atoms.atomCount(); ++atom) {
            if (!atoms.isVisible(atom)) continue;
            ++geometry.visible;
            palette.insert(atoms.colour(atom));
        }
    };
    const auto triangles = [](const SceneGPUState& state) {
        // Three indices make one triangle: 300 indices give 100. A scene without ribbon buffers
        // counts as 0.
        return state.ribbonBuffers ? state.ribbonBuffers->indexCount() / 3 : 0;
    };
    geometry.atoms = figure.geometry->atomCount();
    countVisible(*figure.geometry);
    geometry.ribbonTriangles = triangles(figure);

    // Compared in lower case, so the view's own structure, already counted above, is not counted
    // again when the member list spells its name differently.
    const std::string self = text::lowercased(view.structureName.value_or(""));
    for (const std::string& name : view.memberOrder) {
        if (text::lowercased(name) == self) continue;
        const PlacedStructure* member = view.structures.structure(name);
        if (!member) continue;
        try {
            SceneRenderer::Options options;
            options.selfName = name;
            const SceneGPUState built = SceneRenderer::build(view.scene.scene(), member->structure, device, options,
                                                             [](const std::string&) {});
            // The totals are touched after the build has succeeded, so a member whose build throws
            // adds nothing to them.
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

Frame BatchRun::renderScriptFigure(const ShellView& view) { return renderScriptFigure(view, figureWidth, figureHeight); }

Frame BatchRun::renderScriptFigure(const ShellView& view, int width, int height) {
    if (!view.structure) throw FigureWriteFailure::cannotRender();
    ImpostorRenderer renderer(figureDevice());
    // Built on the renderer's own device, so the buffers belong to the device that will draw them.
    const SceneGPUState figure = figureScene(view, renderer.device());
    // Converted before dividing, since whole-number division would turn 4 by 3 into 1. The camera
    // is framed with the same ratio as the picture, which keeps it undistorted.
    const float aspect = float(width) / float(height);
    return renderFigure(renderer, figure, figureCamera(view, figure, aspect), width, height,
                        figureGround(view.scene.scene()), CanvasWorkspace::figureMaterial(view.scene.scene()));
}

// Maps a file name to its container, with tif and tiff both giving "tiff". Another extension, or
// none, gives no answer instead of an error, and choose then takes the container from elsewhere.
std::optional<std::string> FigureFile::containerOf(const std::filesystem::path& path) {
    const std::string extension = files::lowerExtension(path);
    if (extension == "png" || extension == "svg" || extension == "pdf") return extension;
    if (extension == "tif" || extension == "tiff") return std::string("tiff");
    return std::nullopt;
}

FigureFile FigureFile::choose(const std::vector<std::string>& script, const std::filesystem::path& path) {
    FigureFile file;
    const auto named = containerOf(path);
    bool exports = false;
    for (const std::string& line : script)
        if (const auto statement = Canon::tryParse(line); statement && statement->verb == Verb::export_) exports = true;
    if (!exports) {
        file.container = named.value_or("png");
        if (file.container == "tiff") file.dpi = BatchRun::figureDPI;
        return file;
    }
    const ExportClause clause = ExportClause::read(script);
    file.container = clause.format;
    if (named && *named != file.container)
        throw FigureFileRefusal("the script exports " + file.container + " but --out names a ." +
                                files::lowerExtension(path) + " file");
    const JournalPreset preset = clause.preset;
    if (clause.sizeDiffersFromPreset() && clause.askedSize)
        file.notes.push_back("The script asks for " + *clause.askedSize + "; " + std::string(preset.rawValue()) +
                             " wins, because it is what the journal requires.");
    file.width = preset.pixelWidth();
    // No drawable to take an aspect from: the batch figure's 4:3, or the slide's own.
    const double aspect = preset.aspectRatio().value_or(double(BatchRun::figureWidth) / BatchRun::figureHeight);
    // For example, 1000 pixels across at 4:3 gives 750 down. The floor of 1 keeps the height
    // usable as a divisor when the aspect is worked out again for drawing.
    file.height = std::max(1, int(std::lround(double(file.width) / aspect)));
    file.dpi = preset == JournalPreset::slide || preset == JournalPreset::poster ? 150 : 300;
    return file;
}

// The order matters: the camera is framed on the whole figure, then moved by the script's view
// lines, then refitted by still with the same points, aspect and padding.
Camera BatchRun::figureCamera(const ShellView& view, const SceneGPUState& figure, float aspect) {
    const std::vector<Vec4> points = framingPoints(figure);
    // Framed as a view opens on a structure, so the still below refits it
    // exactly as an export refits the window's view.
    Camera camera = CanvasWorkspace::defaultExportCamera();
    camera.frame(points, aspect, framingPadding, 0, Camera::Fit::sphereAboutPivot);
    // Resolves the object of a view line to atom spheres in the view's own structure. A missing
    // structure, an empty selection and a failed lookup all give no spheres, so a bad phrase does
    // not stop the figure.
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
    ViewStatements::apply(view.scene.scene().script, camera, aspect, framingPadding, Camera::Fit::sphereAboutPivot,
                          spheres);
    return CanvasWorkspace::still(camera, points, aspect, framingPadding);
}

// Opaque white unless the scene sets a ground; alpha is 1 either way.
ImpostorRenderer::ClearColour BatchRun::figureGround(const SceneState& scene) {
    if (!scene.ground) return {1, 1, 1, 1};
    FigureAppearance appearance;
    appearance.background = *scene.ground;
    const Colour ground = appearance.groundColour();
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
    camera.frame(framingPoints(figure), float(width) / float(height), framingPadding, 0,
                 Camera::Fit::thisOrientation);
    // This overload knows no script, so it applies no view lines and uses the matte material.
    return renderFigure(renderer, figure, camera, width, height, clear, Material::matte);
}

Frame BatchRun::renderFigure(ImpostorRenderer& renderer, const SceneGPUState& figure, const Camera& camera, int width,
                             int height, ImpostorRenderer::ClearColour clear, Material material) {
    // The palette's scale slots take the figure's own ramp (charge, RMSF, …), not the B-factor ramp.
    renderer.useScale(figure.scale);
    // Holds a plain pointer to buffers the figure owns, as do the arguments below, so the figure
    // must outlive the call. The geometry is dereferenced without a test and has to be present;
    // the bond, ribbon and instance pointers are passed as they are, null included.
    std::optional<ImpostorRenderer::Transparent> transparent;
    if (figure.transparentSurfaceBuffers)
        transparent = ImpostorRenderer::Transparent{figure.transparentSurfaceBuffers.get(), figure.surfaceAlpha};
    return renderer.render(*figure.geometry, figure.bonds.get(), figure.ribbonBuffers.get(), figure.instances.get(),
                           camera, width, height, clear, figureSamples, material, Lighting::threePoint, transparent);
}

// Draws, encodes, checks and writes the figure, and returns the notes to print below its path.
// Failures leave as exceptions, which runScriptFile words through failureLine.
std::vector<std::string> BatchRun::writeScriptFigure(const ShellView& view, const std::string& path) {
    // Settled, and refused, before anything is drawn or written.
    const FigureFile file = FigureFile::choose(view.scene.scene().script, path);
    // SVG and PDF are containers that choose can return, from the path or from the script, so they
    // are turned away here.
    if (file.container != "png" && file.container != "tiff")
        throw FigureFileRefusal(text::uppercased(file.container) +
                                " is not written by a batch run yet: it writes PNG and TIFF figures");
    // Kept changeable because the pen passes work on its colour, using its depth. The image is
    // made after them so that it includes their marks.
    Frame frame = renderScriptFigure(view, file.width, file.height);
    std::vector<std::string> notes = file.notes;
    // The pen passes the script's decorations ask for, as an export runs them.
    const auto counts = CanvasWorkspace::applyPenPasses(frame.colour, frame.depth, frame.width, frame.height,
                                                        file.dpi > 0 ? file.dpi : figureDPI,
                                                        CanvasWorkspace::decorationWords(view.scene.scene().script));
    if (auto note = CanvasWorkspace::penPassNote(counts)) notes.push_back(*note);
    const FigureImage image =
        FigureImage::make(frame.colour, frame.width, frame.height, RasterExport::ByteOrder::bgra);
    if (file.container == "tiff") {
        // A TIFF carries no provenance; its header is checked before it replaces the target.
        const std::string bytes =
            RasterExport::encodeTIFF(image.bgra->data(), image.width, image.height, file.dpi, RasterExport::ByteOrder::bgra);
        // The temporary is compared byte for byte with what was encoded, as a TIFF here has no
        // text entries to look up.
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
    // Each entry must be stored with the same value; further chunks in the file are ignored. The
    // test runs twice, on the bytes in memory and on the temporary file.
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

// Tests the narrower types first, because each has its own wording. A file error prints its bare
// reason, or its description when the reason is empty. Other exceptions count as a failure to
// render, worded by description() for an Error and by what() otherwise.
std::string BatchRun::failureLine(const std::string& path, const std::exception& error) {
    if (const auto* refused = dynamic_cast<const FigureFileRefusal*>(&error))
        return "figure    NOT WRITTEN \u2014 " + refused->description();
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return "figure    could not write " + path + ": " + (file->reason().empty() ? file->description() : file->reason());
    const auto* typed = dynamic_cast<const Error*>(&error);
    return "figure    could not render: " + (typed ? typed->description() : std::string(error.what()));
}

} // namespace quib
