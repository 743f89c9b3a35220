// The SVG and PDF figures, written atomically.

#include <chrono>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBRender/Export/VectorExport.hpp"
#include "QUIBRender/Figure/VectorFigure.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"

namespace quib {

namespace {

// "Wrote <n> cartoon facets[, <m> surface facets][, <k> line segments][, legend text] · …"
std::string layersNote(const VectorFigure::Layers& layers) {
    // The cartoon count is named even when it is zero, while the surface, line and legend parts
    // appear only when there is something to count. With 840 cartoon facets, no surface, 12
    // segments and 96 raster atoms the note reads "Wrote 840 cartoon facets, 12 line segments ·
    // raster layer: 96 atoms".
    std::string note = "Wrote " + std::to_string(layers.cartoonFacets) + " cartoon facets";
    if (layers.surfaceFacets > 0) note += ", " + std::to_string(layers.surfaceFacets) + " surface facets";
    if (layers.lineSegments > 0) note += ", " + std::to_string(layers.lineSegments) + " line segments";
    if (layers.legendText) note += ", legend text";
    if (layers.rasterAtoms)
        note += " \u00b7 raster layer: " + std::to_string(*layers.rasterAtoms) + " atoms";
    else
        note += " \u00b7 no raster layer: this figure is entirely vector";
    return note;
}

// The pen passes the script asks for, which a vector file cannot carry.
std::optional<std::string> penPassesNotApplied(const std::vector<Statement>& statements, const std::string& word) {
    // The words are collected once and each entry of penPasses is tested against them, so the
    // names in the note follow the order of penPasses and not the order of the script.
    const std::set<std::string> words = CanvasWorkspace::decorationWords(statements);
    std::vector<std::string> asked;
    for (std::string_view pass : CanvasWorkspace::penPasses)
        if (CanvasWorkspace::asked(pass, words)) asked.emplace_back(pass);
    // An empty optional lets the caller leave the note out altogether when no pen pass was asked
    // for.
    if (asked.empty()) return std::nullopt;
    return text::join(asked, ", ") + " not applied: " + word +
           " carries vector paths and a screen-space pass has none. Export to .png for it.";
}

} // namespace

std::vector<std::string> FigureExport::writeVectorFigure(const ScriptSession& view, const std::string& path,
                                                         const FigureFile& file, const SceneGPUState* built,
                                                         const std::optional<Camera>& given) {
    // Refused before anything is built or written. The measurement and label placement further
    // down dereference the structure without a test of their own and rely on this line.
    if (!view.shown.structure()) throw FigureFileRefusal("There is no scene to export yet.");
    const SceneState& scene = view.scene.scene();
    const FigureContainer container = file.container == "pdf" ? FigureContainer::pdf : FigureContainer::svg;
    const std::string word = text::uppercased(file.container);

    // The atoms' raster layers are drawn on the CPU where the still draws
    // them whole, as a software GL device would; otherwise through GL.
    std::optional<SceneGPUState> made;
    // Filled when the caller brought no scene, and again below when the caller's scene lies on the
    // wrong device. Otherwise it stays empty and the caller's scene is used without being copied
    // here.
    if (!built) made = figureSceneFor(view);
    std::optional<ImpostorRenderer> renderer;
    // The renderer stays empty on the CPU path. Its presence is what later picks between the two
    // ways of drawing the raster.
    if (!FigureRecipe::vector(scene, made ? *made : *built).onCPU()) {
        renderer.emplace(GLDevice::shared());
        const SceneGPUState& was = made ? *made : *built;
        // A GL renderer draws only from its own device's buffers.
        if (!was.geometry || was.geometry->device() != renderer->device()) made = figureScene(view, renderer->device());
    }
    // Bound only after the device check, because that step may replace the scene. The camera, the
    // raster and the writer must all see the same one.
    const SceneGPUState& figure = made ? *made : *built;
    // A loaded structure can still leave nothing to draw, and that is known only once the scene is
    // built. Refusing here leaves the target file untouched.
    if (nothingDrawn(figure)) throw FigureFileRefusal("There is no scene to export yet.");
    const float aspect = float(file.width) / float(std::max(file.height, 1));
    // The PNG's camera: one framing, with the legend's corner and the scale
    // bar's kept free of the molecule, whatever the format.
    const Camera camera =
        given ? *given : figureCamera(view, figure, file.width, file.height, file.dpi > 0 ? file.dpi : figureDPI);

    VectorFigure::Arguments arguments;
    arguments.pixelWidth = file.width;
    arguments.pixelHeight = file.height;
    // The printed width comes from the script's export clause, while the pixel size above comes
    // from the settled file.
    arguments.widthMillimetres = ExportClause::read(scene.statements).preset.widthMillimetres();
    arguments.ground = figureGroundColour(scene);
    arguments.samples = figureSamples;
    // A scene without a script carries no provenance, so the entry list below stays empty and the
    // check then expects an SVG with no stored entries.
    if (!scene.script.empty())
        arguments.provenance = FigureProvenance(scene.scriptText(std::nullopt, ScriptLocale::enGB),
                                                ScriptStamp(ScriptStamp::currentVersion, ScriptLocale::enGB), "QUIB",
                                                std::chrono::system_clock::now());
    if (!view.measurements.all().empty())
        arguments.measurements =
            MeasurementLines::place(view.measurements.all(), *view.shown.structure(), camera, aspect);
    arguments.labels = ViewportLabels::place(CanvasWorkspace::labelledResidues(scene, &*view.shown.structure()),
                                             *view.shown.structure(), camera, aspect);

    std::vector<FigureProvenance::Entry> entries;
    if (arguments.provenance) entries = arguments.provenance->entries();
    // Checked on the temporary before it replaces the target: the SVG's
    // provenance reads back whole, the PDF is a PDF.
    const auto check = [&](const std::filesystem::path& temporary) {
        // The sizes are compared first so that an extra stored entry is caught too; the loop alone
        // would notice only missing or altered ones.
        if (container == FigureContainer::svg) {
            const auto stored = VectorExport::readSVGProvenance(temporary.string());
            if (stored.size() != entries.size()) throw notReadBack(path);
            for (const auto& entry : entries) {
                const auto found = stored.find(entry.key);
                if (found == stored.end() || found->second != entry.value) throw notReadBack(path);
            }
        } else if (!files::readWhole(temporary).starts_with("%PDF-")) {
            throw notReadBack(path);
        }
    };

    // Declared outside the try block because the note after it needs the counts that the writer
    // returns.
    VectorFigure::Layers layers;
    try {
        const VectorFigure::Raster raster = renderer ? VectorFigure::Raster::of(*renderer, figure, camera)
                                                     : VectorFigure::Raster::onCPU(figure, camera);
        layers = VectorFigure::write(figure, camera, raster, arguments, container, path, check);
    } catch (const VectorExport::Failure& failure) {
        throw FileError(path, "The " + word + " could not be written: " + failure.description(), failure.description());
    }
    // The notes keep a fixed order: those settled with the file, then the layer counts, then the
    // pen passes left out. They are gathered after the write, so a failed one throws before any
    // "Wrote" note exists.
    std::vector<std::string> notes = file.notes;
    notes.push_back(layersNote(layers));
    if (auto note = penPassesNotApplied(scene.statements, word)) notes.push_back(*note);
    return notes;
}

} // namespace quib
