// Opening statement scripts and foreign command scripts in the window.

#include <iostream>

#include "QUIBApp/Core/ShellView.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

namespace quib {

namespace {

namespace fs = std::filesystem;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUTF8(std::string_view bytes) {
    // Walks one character at a time: the lead byte gives the number of continuation bytes and the
    // first bits of the value, and `least` is the smallest value that needs that length. Empty
    // text passes.
    std::size_t k = 0;
    while (k < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[k]);
        std::size_t extra = 0;
        char32_t value = 0, least = 0;
        if (lead < 0x80) {
            k += 1;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, value = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, value = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, value = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // k + extra is the index of the last byte needed. For E2 82 at the very end, 0 + 2 >= 2,
        // so the cut-off character is refused before the loop reads past the text.
        if (k + extra >= bytes.size()) return false;
        for (std::size_t j = 1; j <= extra; ++j) {
            const auto next = static_cast<unsigned char>(bytes[k + j]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 130 to 8364, which is
            // U+20AC.
            value = (value << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below its least of 0x80, and is refused as overlong; ED A0 80 gives
        // 0xD800, a surrogate.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        k += extra + 1;
    }
    return true;
}

// The file's text, or none when it cannot be read or is not UTF-8.
std::optional<std::string> readText(const fs::path& url) {
    std::string bytes;
    try {
        bytes = files::readWhole(url);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!isUTF8(bytes)) return std::nullopt;
    return bytes;
}

} // namespace

// There is no sandbox here, so an unreadable file is simply unreadable: no
// access scope is begun or ended.
void ShellView::openScript(const fs::path& url) {
    const std::string file = url.filename().string();
    const auto text = readText(url);
    if (!text) {
        std::cerr << "script    " << file << " could not be read\n";
        problem(file + " could not be read.", "Not run");
        return;
    }
    Script parsedScript;
    try {
        // The whole text is parsed before any session state changes, so an invalid script leaves
        // only a note behind.
        parsedScript = Script::parse(*text);
    } catch (const std::exception&) {
        note(file + " is not a valid QUIB script.");
        return;
    }
    const std::vector<Statement> all = parsedScript.statements();
    reResolved.clear();
    for (const std::string& subject : FrozenRecords::reResolved(all)) reResolved.insert(subject);
    std::cerr << "script    " << file << " · " << all.size() << " statements\n";

    // Filled before the first statement runs, so the replay can consult the recorded bindings.
    // Only a statement's first binding is kept, and a later statement with the same key replaces
    // the earlier one.
    replayBindings.clear();
    for (const Statement& statement : all)
        if (!statement.bindings.empty()) replayBindings.insert_or_assign(statement, statement.bindings.front());
    // Holds the full list from the start, so a step run for an early line can also see what later
    // lines say.
    replayStatements = all;

    for (const Statement& statement : all) {
        // Each statement goes back to text because compile() works from `utterance`; scripts thus
        // take the same road as typed lines, in script order.
        utterance = statement.render(ScriptLocale::enGB);
        compile();
        run();
    }
    // The replay state belongs to this script alone; left in place, it would still be there for
    // statements typed afterwards.
    replayBindings.clear();
    replayStatements.clear();
}

void ShellView::openForeignScript(const fs::path& url, const ForeignScriptImporter& importer, const std::string& from,
                                  const std::string& refusal) {
    const std::string file = url.filename().string();
    const auto text = readText(url);
    if (!text) {
        problem(file + " could not be read.", "Not run");
        return;
    }
    ForeignScriptImporter::Converted converted;
    try {
        // Conversion finishes before any line runs, so a script that cannot be translated executes
        // nothing.
        converted = importer.convert(*text);
    } catch (const Error& error) {
        note(file + " is not a " + refusal + " this can translate: " + error.description());
        return;
    } catch (const std::exception& error) {
        note(file + " is not a " + refusal + " this can translate: " + error.what());
        return;
    }
    note(file + ": " + std::to_string(converted.statementCount) + " statement(s) translated from " + from + ".");
    // Parts left untranslated are noted one by one, and the rest still runs.
    for (const std::string& skipped : converted.skipped) note("not translated: " + skipped);
    for (std::string_view piece : text::splitWords(converted.script, "\n")) {
        const std::string line = text::trimmed(piece);
        // Blank lines and those starting with # after trimming are passed over, so they never
        // replace `utterance`.
        if (line.empty() || line.front() == '#') continue;
        utterance = line;
        compile();
        run();
    }
}

void ShellView::openPymolScript(const fs::path& url) { openForeignScript(url, pymolImporter, "PyMOL", "PyMOL script"); }

void ShellView::openChimeraXScript(const fs::path& url) {
    openForeignScript(url, chimeraXImporter, "ChimeraX", "ChimeraX file");
}

} // namespace quib
