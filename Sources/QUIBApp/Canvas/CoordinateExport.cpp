/*
 * Prepares a coordinate file in memory and writes it in a second step, so the destination can be
 * chosen in between. prepare() checks the structure and the format word, settles which atoms are
 * meant, renders the text and proposes a file name; the first check that fails ends it with a note
 * instead. write() takes that result and reports success or failure as a sentence, so the caller
 * has text to show either way.
 */
#include "QUIBApp/Canvas/CoordinateExport.hpp"

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"

namespace quib {

namespace {

std::string notWrittenAs(std::string_view word) { return "`export as " + std::string(word) + "` NOT WRITTEN \u2014 "; }

// The title's characters a file name may keep, lower-cased; control
// characters (C0, DEL and C1) go, folder separators become dashes.
std::string keptCharacters(std::string_view title) {
    const std::string lower = text::lowercased(title);
    std::string kept;
    for (std::size_t k = 0; k < lower.size();) {
        const auto [cp, len] = text::decodeAt(lower, k);
        const std::string_view piece = std::string_view(lower).substr(k, len);
        // Advanced before the skip below; otherwise a control character would be decoded again
        // forever.
        k += len;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
        // Replacing separators leaves one plain name: "a/b" becomes "a-b".
        if (cp == '/' || cp == '\\')
            kept += '-';
        else
            kept += piece;
    }
    return kept;
}

} // namespace

std::optional<CoordinateWriter::Format> CoordinateExport::format(std::string_view word) {
    if (word == "pdb") return CoordinateWriter::Format::pdb;
    if (word == "cif" || word == "mmcif") return CoordinateWriter::Format::cif;
    return std::nullopt;
}

std::string CoordinateExport::plainBaseName(std::string_view title) {
    std::string name = keptCharacters(title);
    // "..." holds ".." again once one dot goes, so dots are squeezed until none pair up.
    for (std::size_t at = name.find(".."); at != std::string::npos; at = name.find("..")) name.erase(at, 1);
    // Trimming comes after the squeeze, so "../Etc" goes from "..-etc" to ".-etc" and ends as
    // "-etc".
    const std::string_view plain = text::trimmedOf(name, ". ");
    return std::string(plain);
}

CoordinateExport::Outcome CoordinateExport::prepare(std::string_view formatWord, const Structure* structure,
                                                    const SceneState& scene,
                                                    const std::optional<std::string>& structureName) {
    const std::string word(formatWord);
    if (!structure) return notWrittenAs(word) + "nothing is loaded, so there are no coordinates to write.";
    const std::optional<CoordinateWriter::Format> writerFormat = format(word);
    if (!writerFormat)
        return notWrittenAs(word) + "`" + word + "` is not a coordinate format; write it `as pdb` or `as cif`.";

    // The subject as the grammar read it when it was said: the last export
    // line's object, else the selection's subject.
    std::optional<ObjectPhrase> object = ExportClause::objectPhraseOf(scene.statements);
    // The phrase is the text shown in notes, the object is what gets resolved. Both come from the
    // export line if it has an object; the selection is consulted only when it does not.
    std::optional<std::string> phrase;
    if (object) phrase = object->text();
    if (!phrase && scene.selected) {
        phrase = scene.selected;
        // A selection is known here by its text alone, so its parsed form is looked up under that
        // text. If none was kept, object stays empty and the unresolved note is returned below.
        if (const auto kept = scene.subjects.find(*phrase); kept != scene.subjects.end()) object = kept->second;
    }

    // Stands as it is when neither an export object nor a selection names a subject.
    Selection selection = Selection::all(structure->atomCount());
    if (phrase) {
        const std::string name = structureName ? *structureName : "this structure";
        const std::string unresolved = "`export " + *phrase + " as " + word + "` NOT WRITTEN \u2014 `" + *phrase +
                                       "` does not resolve to any atoms in " + name + ".";
        if (!object) return unresolved;
        try {
            selection = SelectionEngine(*structure).resolve(*object);
        } catch (const Error&) {
            return unresolved;
        }
    }
    // Also catches a structure with no atoms when no subject was named.
    if (selection.count() < 1) {
        const std::string what = phrase ? "`" + *phrase + "`" : "the selection";
        return notWrittenAs(word) + what + " is empty, and an empty coordinate file is not a file anybody wants.";
    }

    const std::string title = structureName ? *structureName : structure->id;
    Prepared prepared;
    prepared.formatWord = word;
    prepared.format = *writerFormat;
    // Follows the format, not the word typed, so "mmcif" also gets the extension "cif".
    prepared.extension = *writerFormat == CoordinateWriter::Format::pdb ? "pdb" : "cif";
    try {
        // Handlers are tried in order, so a refusal gives its own reason before the general
        // handler is considered.
        prepared.text = CoordinateWriter::text(*structure, selection, *writerFormat, title);
    } catch (const CoordinateWriter::Refusal& refusal) {
        return notWrittenAs(word) + refusal.reason();
    } catch (const std::exception& error) {
        return notWrittenAs(word) + error.what();
    }
    prepared.count = selection.count();
    prepared.total = structure->atomCount();
    std::string base = plainBaseName(title);
    // A title of "..." squeezes to "." and trims to nothing, which would leave a name of just an
    // extension; it becomes "coordinates.pdb" or "coordinates.cif".
    if (base.empty()) base = "coordinates";
    prepared.proposedName = base + "." + prepared.extension;
    prepared.panelMessage = numbers::integer(prepared.count) + " atom(s) of " + numbers::integer(prepared.total) +
                            " \u2014 serials renumbered, author residue numbering kept.";
    return prepared;
}

std::string CoordinateExport::write(const Prepared& prepared, const std::filesystem::path& destination) {
    // Notes name the file alone, without its folder.
    const std::string fileName = destination.filename().string();
    try {
        files::writeAtomically(destination, prepared.text);
    } catch (const FileError& error) {
        // The error's description stands in when it carries no reason, so the sentence never ends
        // at the colon for want of one.
        return fileName + " could not be written: " + (error.reason().empty() ? error.description() : error.reason());
    }
    return "Wrote " + numbers::integer(prepared.count) + " atom(s) to " + fileName +
           ". Serials are renumbered from 1; the author's residue numbering is unchanged.";
}

} // namespace quib
