#pragma once

// The export wishes of a script, read from its `export` statements.

#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Look/JournalPreset.hpp"

namespace quib {

// The export wishes of a script, read from its `export` statements. A later
// statement overrides an earlier one field by field.
struct ExportClause {
    JournalPreset preset = JournalPreset::natureSingle;
    // The size operand as written, for example "1200x900".
    std::optional<std::string> askedSize;
    // Lower case; "png" until a statement names a format.
    std::string format = "png";
    // Whether some statement named the format, and the preset: a size or a
    // preset alone names no format.
    bool formatNamed = false, presetNamed = false;

    ExportClause() = default;
    ExportClause(JournalPreset preset, std::string format, std::optional<std::string> askedSize = std::nullopt)
        : preset(preset), askedSize(std::move(askedSize)), format(std::move(format)) {}

    // Statements with other verbs are passed over.
    static ExportClause read(const std::vector<Statement>& statements);
    // The object text of the last `export` statement that has a non-empty one.
    static std::optional<std::string> objectOf(const std::vector<Statement>& statements);
    // The same object as the grammar read it.
    static std::optional<ObjectPhrase> objectPhraseOf(const std::vector<Statement>& statements);

    // Whether the asked size is something other than "<preset width>x…".
    bool sizeDiffersFromPreset() const;

    // The wishes alone: which line named them is not part of the value.
    friend bool operator==(const ExportClause& a, const ExportClause& b) {
        return a.preset == b.preset && a.askedSize == b.askedSize && a.format == b.format;
    }
};

} // namespace quib
