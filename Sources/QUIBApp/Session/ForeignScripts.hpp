#pragma once

// The PyMOL and ChimeraX importers as the window and the batch run call them, and the plan an opened one waits as.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// Translates a foreign command script into statement lines. The window and
// the batch run both convert through the window's two importers; tests put
// their own translation in.
struct ForeignScriptImporter {
    struct Converted {
        std::string script;               // one statement a line; "#" lines are stamps and comments
        std::vector<std::string> skipped; // the commands left untranslated, in file order
        std::int64_t statementCount = 0;
    };
    std::function<Converted(const std::string&)> translate;

    // Throws the translator's MigrateError.
    Converted convert(const std::string& text) const { return translate(text); }

    static ForeignScriptImporter pymol();
    static ForeignScriptImporter chimeraX();
    // "PyMOL" or "ChimeraX" for a file the readers take, by its extension.
    static std::optional<std::string> dialectOf(const std::filesystem::path& file);
    // The lines to run: trimmed, without blank, stamp and comment lines.
    static std::vector<std::string> statementLines(const Converted& converted);
    // "import    x.pml · PyMOL · 3 statements, 1 skipped", then one
    // "skipped   <command>" line per command left out, control characters escaped.
    static std::string importLines(const std::string& file, const std::string& dialect, const Converted& converted);
};

// An opened foreign script waiting for the user's Run: its load lines read
// files and start fetches, and nothing here fences in what they reach, so
// nothing of it runs on opening.
struct ForeignPlan {
    std::string file;    // the file's name
    std::string dialect; // "PyMOL" or "ChimeraX"
    std::vector<std::string> lines;

    // The plan card's text: why it waits, then its statements.
    std::string cardText() const;
    // Why it waits, as the card above the command bar says it under the statements.
    std::string waiting() const;
    // What the overlay line says while the plan waits: how to run it.
    std::string prompt() const;
    static constexpr const char* cardTitle = "Plan";
    // The card's chip names the file after this source label.
    static constexpr const char* chipLabel = "file";
};

} // namespace quib
