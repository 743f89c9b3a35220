#pragma once

// Services the window calls whose real code lives elsewhere or lands later.
// Each is a value holding its calls; the defaults are what a build without
// that service does, and tests put their own in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/NotBuiltYet.hpp"

namespace quib {

// Translates a foreign command script into statement lines.
struct ForeignScriptImporter {
    struct Converted {
        std::string script;               // one statement a line; "#" lines are stamps and comments
        std::vector<std::string> skipped; // the commands left untranslated, in file order
        std::int64_t statementCount = 0;
    };
    // The capability named in the refusal when no translator is installed.
    std::string capability;
    std::function<Converted(const std::string&)> translate;

    // Throws the translator's own error, or NotBuiltYet without one.
    Converted convert(const std::string& text) const {
        if (!translate) throw NotBuiltYet::notBuilt(capability);
        return translate(text);
    }
};

// The save panel: given the proposed name and the panel's message, the
// chosen file, or none when the user cancelled.
using SaveChooser =
    std::function<std::optional<std::filesystem::path>(const std::string& name, const std::string& message)>;

} // namespace quib
