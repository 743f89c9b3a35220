/*
 * Turns a raised export request into a written file, or into a sentence saying why there is none.
 * The request flag is lowered first, then the script's export clause decides between coordinates
 * and a picture. Both routes settle on a destination the same way, from the harness path or the
 * save panel, before anything is written. Refusals and write failures end as notes through one
 * callback, while a cancelled panel ends the export silently.
 */
#include "QUIBApp/Canvas/CanvasExport.hpp"

#include <cmath>

#include "QUIBApp/Canvas/CoordinateExport.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"

namespace quib {

namespace {

// The callback is optional; without one the note is dropped and the export goes on as before.
void sayExportNote(const CanvasExport::Inputs& inputs, const std::string& note) {
    if (inputs.onNote) inputs.onNote(note);
}

// A harness path wins and the panel is never asked. Nothing comes back when there is no chooser or
// when the chooser returns none.
std::optional<std::filesystem::path> exportDestination(const CanvasExport::Inputs& inputs,
                                                       const CanvasExport::Panel& panel) {
    if (inputs.harness) return inputs.harness;
    if (!inputs.choose) return std::nullopt;
    return inputs.choose(panel);
}

// Dereferences the view unchecked, so it may be called only after perform has tested the pointer.
void exportCoordinatesFrom(const CanvasExport::Inputs& inputs, const std::string& format) {
    ShellView& view = *inputs.view;
    const CoordinateExport::Outcome outcome =
        CoordinateExport::prepare(format, view.shown.get(), view.scene.scene(), view.shown.name());
    // The outcome holds either a sentence of refusal or the prepared file. The refusal is said
    // before any panel opens, so nobody picks a name for a file that cannot be made.
    if (const auto* note = std::get_if<std::string>(&outcome)) return sayExportNote(inputs, *note);
    const auto& prepared = std::get<CoordinateExport::Prepared>(outcome);
    const auto destination = exportDestination(
        inputs, CanvasExport::Panel{prepared.proposedName, prepared.extension, prepared.panelMessage});
    if (!destination) return;
    sayExportNote(inputs, CoordinateExport::write(prepared, *destination));
}

} // namespace

// Width comes from the preset and height follows the drawable's shape: a preset 1000 px wide with
// a 1600x900 drawable gives 562.5, rounded to 563. The inner max prevents division by zero, the
// outer one keeps a very flat drawable from giving a height of zero.
FigureFile CanvasExport::file(const ExportClause& clause, LayerHost::Size drawable) {
    FigureFile file;
    file.container = clause.format;
    file.width = clause.preset.pixelWidth();
    file.height = std::max(
        1, int(std::lround(double(file.width) * double(drawable.height) / double(std::max(drawable.width, 1)))));
    // The resolution does not alter the pixel size worked out above.
    file.dpi = clause.preset == JournalPreset::slide || clause.preset == JournalPreset::poster ? 150 : 300;
    return file;
}

std::string CanvasExport::proposedName(const Structure* structure, const std::string& extension) {
    std::string base = structure ? CoordinateExport::plainBaseName(structure->id) : std::string();
    // Covers both a missing structure and an id whose plain base name comes out empty, so the name
    // never starts with the dot.
    if (base.empty()) base = "figure";
    return base + "." + extension;
}

void CanvasExport::perform(bool requested, const Inputs& inputs) {
    if (!requested || !inputs.view) return;
    ShellView& view = *inputs.view;
    // Lowered whatever follows: a request that cannot be met is said, not left hanging.
    view.requests.exportRequested = false;
    if (!inputs.engine) return sayExportNote(inputs, noEngineNote);
    const SceneState& scene = view.scene.scene();
    const ExportClause clause = ExportClause::read(scene.statements);
    // Coordinates leave here, ahead of the size and drawable checks, which matter only to a
    // picture.
    if (CoordinateExport::format(clause.format)) return exportCoordinatesFrom(inputs, clause.format);

    // This is a notice, not a refusal: the export carries on at the preset's size.
    if (clause.sizeDiffersFromPreset() && clause.askedSize)
        sayExportNote(inputs, "The script asks for " + *clause.askedSize + "; " +
                                  std::string(clause.preset.rawValue()) +
                                  " wins, because it is what the journal requires.");
    // Must come before the file is sized, since the clamps there would turn a 0x0 drawable into a
    // picture one pixel high instead of failing.
    if (inputs.drawable.width < 1 || inputs.drawable.height < 1)
        return sayExportNote(inputs, "The figure was not exported: the canvas has no picture to take its shape from "
                                     "yet (its drawable is " +
                                         numbers::integer(inputs.drawable.width) + "x" +
                                         numbers::integer(inputs.drawable.height) + " pixels).");
    const FigureFile file = CanvasExport::file(clause, inputs.drawable);
    const std::string extension = file.container;
    const Panel panel{proposedName(view.shown.get(), extension), extension,
                      "Export at " + numbers::integer(file.width) + " px, " + numbers::integer(file.dpi) +
                          " dpi \u2014 " + std::string(clause.preset.rawValue())};
    const auto destination = exportDestination(inputs, panel);
    if (!destination) return;
    // The container is the script's; a file named for another would carry the wrong bytes under its name.
    if (const auto named = FigureFile::containerOf(*destination); named && *named != file.container)
        return sayExportNote(inputs, "The figure was not exported: the script exports " + file.container + " but " +
                                         (inputs.harness ? "--exportto names" : "the file chosen is") + " a ." +
                                         files::lowerExtension(*destination) + " file.");
    // Only the vector containers are handed the live scene; the others pass null.
    const bool vector = file.container == "pdf" || file.container == "svg";
    // The handlers run from the particular to the general, so a failure gets the most exact
    // sentence available and no standard exception reaches the caller.
    try {
        const std::vector<std::string> notes = FigureExport::writeScriptFigure(
            view, destination->string(), vector ? inputs.built : nullptr, file, inputs.camera);
        for (const std::string& note : notes) sayExportNote(inputs, note);
    } catch (const FigureFileRefusal& refusal) {
        sayExportNote(inputs, refusal.description());
    } catch (const FileError& error) {
        // The bare reason reads better after the file name; the full description stands in when
        // the reason is empty.
        sayExportNote(inputs, destination->filename().string() + " could not be written: " +
                                  (error.reason().empty() ? error.description() : error.reason()));
    } catch (const Error& error) {
        sayExportNote(inputs, "The figure could not be rendered: " + error.description());
    } catch (const std::exception& error) {
        sayExportNote(inputs, std::string("The figure could not be rendered: ") + error.what());
    }
}

} // namespace quib
