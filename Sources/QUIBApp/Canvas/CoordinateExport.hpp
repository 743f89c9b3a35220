#pragma once

// The canvas's export of coordinates: the subject, the text, the save panel's proposal and the notes it says.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "QUIBData/Files/CoordinateWriter.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

// Writes the atoms of the figure's subject as PDB or mmCIF text: the export
// statement's object, else the scene's selection, else every atom. Every
// outcome is one sentence for the canvas's "Export" card; the script, the
// scene and the selection are never changed. The save panel is the caller's:
// `prepare` gives what it proposes, `write` writes where it was pointed.
struct CoordinateExport {
    CoordinateExport() = delete;

    // Ready to write: the file text and what the save panel shows.
    struct Prepared {
        std::string formatWord;
        CoordinateWriter::Format format = CoordinateWriter::Format::pdb;
        std::string extension;
        std::string text;
        std::int64_t count = 0;
        std::int64_t total = 0;
        // A plain base name, never a path.
        std::string proposedName;
        std::string panelMessage;
    };
    using Outcome = std::variant<Prepared, std::string>;

    // "pdb" writes PDB; "cif" and "mmcif" write mmCIF; other words are no coordinate format.
    static std::optional<CoordinateWriter::Format> format(std::string_view word);
    // The text to write, or the note saying why nothing will be.
    static Outcome prepare(std::string_view formatWord, const Structure* structure, const SceneState& scene,
                           const std::optional<std::string>& structureName);
    // Writes atomically in UTF-8; the success or failure note.
    static std::string write(const Prepared& prepared, const std::filesystem::path& destination);

    // The name a title proposes for a file: lower-cased, with no folder
    // separator, no "..", no control character and no leading dot or blank,
    // so it can only name a file in the folder the panel shows. Empty when
    // nothing of the title is left.
    static std::string plainBaseName(std::string_view title);
};

} // namespace quib
