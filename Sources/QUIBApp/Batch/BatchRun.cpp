#include "QUIBApp/Batch/BatchRun.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <sstream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Session/OverlayLineSource.hpp"
#include "QUIBApp/Session/ScriptText.hpp"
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
void awaitLanding(ScriptSession& view, double& lookupTimeLeft) {
    view.awaitLoads(fetchWait);
    const auto start = std::chrono::steady_clock::now();
    view.awaitFetches(std::max(0.0, lookupTimeLeft));
    lookupTimeLeft -= std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether the statement's subject is one the selection language refuses
// ("the surface": a way of drawing, not a set of atoms), so that it acted on
// no atom whatever the scene recorded.
bool refusesItsSubject(const ScriptSession& view, const std::optional<Statement>& acting) {
    if (!acting || !acting->object || !view.shown.structure() || acting->verb.objectIsNotAnAtomSelection() ||
        UnappliedStatements::actsOnNoAtoms(*acting))
        return false;
    try {
        SelectionEngine(*view.shown.structure()).resolve(view.namedOrOwn(*acting->object));
        return false;
    } catch (const SelectionError&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The lookups still asking when the figure is written, said as its report's line.
std::optional<std::string> unansweredLine(const ScriptSession& view) {
    const std::vector<std::string> asked = view.lookupsUnanswered();
    if (asked.empty()) return std::nullopt;
    return "lookups   no answer in " + numbers::shortest(view.fetches.lookupPatience()) + " s from " +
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

std::string overlayText(const ScriptSession& view) {
    const auto line = overlayLine(view);
    if (!line) return "(the line says nothing)";
    static constexpr std::array<std::string_view, 6> names = {"structure", "selection", "result",
                                                              "pointer",   "tool",      "problem"};
    std::string text = std::string(names[std::size_t(line->level)]) + " \u00b7 " + line->subject;
    if (!line->detail.empty()) text += " \u00b7 " + line->detail;
    return text;
}

// What the scene builder says of a line that asks for density while no map is
// open: the map is no atom selection, so that, not an empty selection, is the news.
std::optional<std::string> densityNotOpen(const ScriptSession& view, const std::optional<Statement>& statement) {
    if (view.map.volume()) return std::nullopt;
    if (!statement || !statement->object || !SceneState::namesTheMap(statement->object->text())) return std::nullopt;
    if (statement->verb == Verb::show) return SceneRenderer::noMapToContour();
    if (statement->verb == Verb::slice) return SceneRenderer::noMapToSlice();
    return std::nullopt;
}

} // namespace

std::optional<std::string> BatchRun::scriptPath(const std::vector<std::string>& arguments) {
    return LaunchArguments::value(arguments, "--script");
}

bool BatchRun::sameFigure(const SceneState& a, const SceneState& b) { return SceneState::drawsSameFigure(a, b); }

std::string BatchRun::sceneFingerprint(const ScriptSession& view) {
    std::ostringstream s;
    s << "|mapdata";
    if (view.map.volume()) {
        floats(s, view.map.volume()->sigma());
        s << ',' << view.map.volume()->columns();
    } else {
        s << "-1,0";
    }
    s << "|mapkind";
    if (view.map.fetchedKind())
        s << view.map.fetchedKind()->rawValue();
    else
        s << "none";
    s << "|meas" << view.measurements.all().size();
    s << "|spin";
    if (view.spinAxis()) {
        for (float c : *view.spinAxis()) {
            floats(s, c);
            s << ',';
        }
    } else {
        s << "none";
    }
    s << "|align";
    std::vector<std::string> aligned;
    for (const auto& [key, alignment] : view.members.alignments()) aligned.push_back(key);
    list(s, aligned);
    s << "|members";
    list(s, view.members.order());
    s << '|';
    optional(s, view.shown.name());
    return s.str();
}

int BatchRun::runScriptFile(ScriptSession& view, const std::filesystem::path& path,
                            const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::optional<std::vector<std::string>> lines;
    // Read once, here, for either kind of script. A device or FIFO named as
    // the script is refused unopened, and says so, as text that is not UTF-8 does.
    ScriptText file = ScriptText::read(path);
    std::optional<std::string>& text = file.text;
    if (const auto dialect = ForeignScriptImporter::dialectOf(path); text && dialect) {
        // Converted as the window's opener converts it; run at once, since the
        // user asked for it on the command line.
        const ForeignScriptImporter& importer = view.importer(*dialect);
        ForeignScriptImporter::Converted converted;
        try {
            converted = importer.convert(*text);
        } catch (const Error& error) {
            out.flush();
            err << text::escapedControls(error.description()) << "\n";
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
        err << text::escapedControls("cannot read " + path.string() + file.refusal) << "\n";
        err.flush();
        return 2;
    }
    // The whole script counts as said, as when a script file is opened, so
    // the opening look of a `load` holds back lines the script says later:
    // running the script a figure carries gives the same script again.
    view.replay.stop();
    view.launch.runUnattended(ScriptSession::Unattended{LaunchArguments::value(arguments, "--out"), path.string()});
    // Each line is read once, here, where the file's text enters. A blank
    // line, a comment or a frozen record reads as no statement, so none is
    // read as one.
    std::vector<std::optional<Statement>> read(lines->size());
    std::vector<std::optional<FreezeBinding>> records(lines->size());
    for (std::size_t k = 0; k < lines->size(); ++k) {
        const std::string_view line = text::trimmedSpacesAndTabs((*lines)[k]);
        if (line.empty() || line.front() == '#') continue;
        if (k > 0 && (records[k] = Script::bindingOf((*lines)[k]))) continue;
        read[k] = parsedOrNone(line);
    }
    // An indented "->" line under a statement is that statement's frozen
    // record, as the window reads a script file: it is replayed with the
    // statement, not run as a line of its own.
    std::vector<bool> bindingLine(lines->size(), false);
    ReplayBindings bindings;
    for (std::size_t k = 1; k < lines->size(); ++k) {
        std::optional<FreezeBinding>& binding = records[k];
        if (!binding) continue;
        std::size_t above = k - 1;
        while (above > 0 && bindingLine[above]) --above;
        if (bindingLine[above] || !read[above]) continue;
        bindingLine[k] = true;
        if (read[above]->bindings.empty()) bindings.insert_or_assign(*read[above], *binding);
        read[above]->bindings.push_back(std::move(*binding));
    }
    std::vector<Statement> replayed;
    for (const std::optional<Statement>& statement : read)
        if (statement) replayed.push_back(*statement);
    view.replay.play(std::move(replayed), std::move(bindings));
    std::vector<std::string> silent;
    double lookupTimeLeft = view.fetches.lookupPatience();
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

        const CommandLayer::Names known = view.knownNames();
        const std::optional<double> cameraDistance = FrameCounter::shared().cameraDistance;

        // The echo the window compiles of this line, made from the same
        // names and camera distance before it runs, and the line's statement
        // as it acts on the scene as it stands before it. The statement read
        // above goes with it, so the line is not read again.
        const CommandLayer::Echo echo =
            lineStatement ? CommandLayer::compile(line, *lineStatement, known, {}, std::nullopt, cameraDistance)
                          : CommandLayer::compile(line, known, {}, std::nullopt, cameraDistance);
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
            if (auto count = effects.back().atomsAffected())
                affectedNoAtoms = *count == 0;
            else
                affectedNoAtoms = refusesItsSubject(view, acting);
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
            outcome = affectedNoAtoms || !view.shown.structure() ? ScriptReport::Outcome::recorded
                                                                 : ScriptReport::Outcome::applied;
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

    view.replay.stop();
    view.launch.endUnattended();
    out << "script    " << silent.size() << " statement(s) changed nothing and said nothing\n";
    if (auto unanswered = unansweredLine(view)) out << *unanswered << "\n";
    // Built once: the geometry line counts the scene the figure is drawn from.
    std::optional<SceneGPUState> figure;
    std::exception_ptr buildFailure;
    const auto target = LaunchArguments::value(arguments, "--out");
    if (view.shown.structure()) {
        try {
            figure = FigureExport::figureSceneFor(view);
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
            notes = FigureExport::writeScriptFigure(view, *target, figure ? &*figure : nullptr);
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

ScriptReport::Geometry BatchRun::scriptGeometry(const ScriptSession& view) {
    if (!view.shown.structure()) throw FigureWriteFailure::cannotRender();
    return scriptGeometry(view, FigureExport::figureScene(view, CPUDevice::make()));
}

ScriptReport::Geometry BatchRun::scriptGeometry(const ScriptSession& view, const SceneGPUState& figure) {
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

    const std::string self = text::lowercased(view.shown.name().value_or(""));
    for (const std::string& name : view.members.order()) {
        if (text::lowercased(name) == self) continue;
        const PlacedStructure* member = view.members.set().structure(name);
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

std::string BatchRun::writtenLines(const std::string& path, const std::vector<std::string>& notes) {
    std::string lines = "figure    wrote " + text::escapedControls(path) + "\n";
    for (const std::string& note : notes) lines += "figure    " + text::escapedControls(note) + "\n";
    return lines;
}

std::string BatchRun::failureLine(const std::string& path, const std::exception& error) {
    std::string line;
    if (const auto* refused = dynamic_cast<const FigureFileRefusal*>(&error))
        line = "figure    NOT WRITTEN \u2014 " + refused->description();
    else if (const auto* file = dynamic_cast<const FileError*>(&error))
        line = "figure    could not write " + path + ": " +
               (file->reason().empty() ? file->description() : file->reason());
    else if (const auto* typed = dynamic_cast<const Error*>(&error))
        line = "figure    could not render: " + typed->description();
    else
        line = "figure    could not render: " + std::string(error.what());
    return text::escapedControls(line);
}

int BatchRun::writeFigureFile(ScriptSession& view, const std::string& path, std::ostream& out, std::ostream& err) {
    // A structure fetched at launch is drawn once it has landed.
    double lookupTimeLeft = view.fetches.lookupPatience();
    awaitLanding(view, lookupTimeLeft);
    if (auto unanswered = unansweredLine(view)) out << *unanswered << "\n";
    std::vector<std::string> notes;
    try {
        notes = FigureExport::writeScriptFigure(view, path);
    } catch (const std::exception& error) {
        err << failureLine(path, error) << "\n";
        err.flush();
        return 2;
    }
    out << writtenLines(path, notes);
    out.flush();
    return 0;
}

UnattendedRuns BatchRun::unattendedRuns() {
    return UnattendedRuns{[](ScriptSession& view, const std::string& path, std::ostream& out, std::ostream& err) {
                              return writeFigureFile(view, path, out, err);
                          },
                          [](ScriptSession& view, const std::filesystem::path& file,
                             const std::vector<std::string>& arguments, std::ostream& out,
                             std::ostream& err) { return runScriptFile(view, file, arguments, out, err); }};
}

} // namespace quib
