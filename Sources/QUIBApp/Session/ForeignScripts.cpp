/*
 * Turns a foreign command script into statements and words the messages shown about it. The file's
 * extension picks the dialect, the matching importer translates the text into a Converted, and
 * statementLines reduces that to what can be run. importLines reports the outcome for a terminal,
 * while ForeignPlan words the wait for the user's Run. Nothing here runs a statement.
 */
#include "QUIBApp/Session/ForeignScripts.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBMigrate/QUIBMigrate.hpp"

namespace quib {

namespace {

// Gives the extension without its dot and in lower case, so "fig.PML" yields "pml"; a name without
// an extension yields an empty string.
std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) c = text::asciiLower(c);
    return extension;
}

bool listedIn(const std::vector<std::string>& extensions, const std::string& extension) {
    for (const std::string& listed : extensions)
        if (listed == extension) return true;
    return false;
}

} // namespace

ForeignScriptImporter ForeignScriptImporter::pymol() {
    // Each reader has a result type of its own; copying it into Converted here lets callers handle
    // both dialects alike.
    return {[](const std::string& text) {
        PymolReader::Result result = QUIBMigrate::fromPymol(text);
        return Converted{std::move(result.script), std::move(result.skipped), result.statementCount};
    }};
}

ForeignScriptImporter ForeignScriptImporter::chimeraX() {
    return {[](const std::string& text) {
        ChimeraXReader::Result result = QUIBMigrate::fromChimeraX(text);
        return Converted{std::move(result.script), std::move(result.skipped), result.statementCount};
    }};
}

std::optional<std::string> ForeignScriptImporter::dialectOf(const std::filesystem::path& file) {
    const std::string extension = lowerExtension(file);
    // PyMOL's list is asked first, so it would win an extension that both readers list.
    if (listedIn(PymolReader::readableExtensions(), extension)) return "PyMOL";
    if (listedIn(ChimeraXReader::readableExtensions(), extension)) return "ChimeraX";
    return std::nullopt;
}

std::vector<std::string> ForeignScriptImporter::statementLines(const Converted& converted) {
    std::vector<std::string> lines;
    for (std::string_view piece : text::splitWords(converted.script, "\n")) {
        const std::string line = text::trimmed(piece);
        // The test runs on the trimmed text, so an indented "# note" is dropped too. A script of
        // "a", a blank line, "# b" and "c" leaves "a" and "c".
        if (!line.empty() && line.front() != '#') lines.push_back(line);
    }
    return lines;
}

std::string ForeignScriptImporter::importLines(const std::string& file, const std::string& dialect,
                                               const Converted& converted) {
    // The name and the commands are the file's own text: a carriage return or
    // an escape sequence in them would rewrite the terminal's line.
    std::string lines = "import    " + text::escapedControls(file) + " \u00b7 " + dialect + " \u00b7 " +
                        std::to_string(converted.statementCount) + " statements, " +
                        std::to_string(converted.skipped.size()) + " skipped\n";
    // Every line ends in a newline, the heading included, so two skipped commands make three
    // complete lines.
    for (const std::string& skipped : converted.skipped) lines += "skipped   " + text::escapedControls(skipped) + "\n";
    return lines;
}

std::string ForeignPlan::waiting() const {
    return "Translated from " + dialect + " and not run: its load lines would read files and start fetches, and " +
           "nothing here limits what a script from elsewhere reaches.";
}

// The count is taken from `lines`, the same list printed below it, so the number the user agrees
// to matches the statements shown.
std::string ForeignPlan::cardText() const {
    std::string card = file + " is translated from " + dialect + " and has not run: its load lines would read files " +
                       "and start fetches, and nothing here limits what a script from elsewhere reaches. Press Run " +
                       "(Ctrl+Return) or Return in the empty command bar to run these " + std::to_string(lines.size()) +
                       " statement(s).";
    // The break goes before each statement, so the card does not end in an empty line.
    for (const std::string& line : lines) card += "\n" + line;
    return card;
}

// Names the file and the count but not the statements, which keeps it to a single line; the reason
// for waiting is left to the other two texts.
std::string ForeignPlan::prompt() const {
    return file + " has not run: press Run (Ctrl+Return) or Return in the empty command bar to run its " +
           std::to_string(lines.size()) + " statement(s).";
}

} // namespace quib
