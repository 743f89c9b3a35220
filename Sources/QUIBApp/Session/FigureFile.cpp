/*
 * Settles a batch figure's container, pixel size, resolution and notes from two sources: the
 * script's export clause and the output path. The path's extension is first reduced to a container
 * name. With no export statement it picks the container and the default size stays. With one, the
 * clause's preset fixes the size, and the extension either fills in a format the clause did not
 * name or must agree with it, else the choice ends in a throw.
 */
#include "QUIBApp/Session/FigureFile.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Files.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"

namespace quib {

std::optional<std::string> FigureFile::containerOf(const std::filesystem::path& path) {
    const std::string extension = files::lowerExtension(path);
    if (extension == "png" || extension == "svg" || extension == "pdf") return extension;
    // Both spellings fold into one name, so the later test for "tiff" covers fig.tif and fig.TIFF
    // alike.
    if (extension == "tif" || extension == "tiff") return std::string("tiff");
    return std::nullopt;
}

FigureFile FigureFile::choose(const std::vector<Statement>& statements, const std::filesystem::path& path) {
    FigureFile file;
    const auto named = containerOf(path);
    const bool exports = std::any_of(statements.begin(), statements.end(),
                                     [](const Statement& statement) { return statement.verb == Verb::export_; });
    if (!exports) {
        file.container = named.value_or("png");
        if (file.container == "tiff") file.dpi = printDPI;
        return file;
    }
    const ExportClause clause = ExportClause::read(statements);
    // A size or a preset names no format: --out's extension decides, as with no export line.
    file.container = clause.formatNamed ? clause.format : named.value_or(clause.format);
    // An extension that names no container leaves `named` empty and passes this check.
    if (named && *named != file.container)
        throw FigureFileRefusal("the script exports " + file.container + " but --out names a ." +
                                files::lowerExtension(path) + " file");
    const JournalPreset preset = clause.preset;
    if (clause.sizeDiffersFromPreset() && clause.askedSize)
        file.notes.push_back("The script asks for " + *clause.askedSize + "; " + std::string(preset.rawValue()) +
                             " wins, because it is what the journal requires.");
    file.width = preset.pixelWidth();
    // No drawable to take an aspect from: the batch figure's 4:3, or the slide's own.
    const double aspect = preset.aspectRatio().value_or(double(defaultWidth) / defaultHeight);
    // At the 4:3 fallback a width of 1800 gives a height of 1350; the floor of 1 keeps a row of
    // pixels for very wide aspects.
    file.height = std::max(1, int(std::lround(double(file.width) / aspect)));
    file.dpi = preset == JournalPreset::slide || preset == JournalPreset::poster ? 150 : 300;
    return file;
}

} // namespace quib
