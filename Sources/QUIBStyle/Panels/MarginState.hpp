#pragma once

// What the margin says is in force, and the subjects the script's lines talk about.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

// What the margin says is in force, and the subjects the script's lines talk about.
struct MarginState {
    MarginState() = delete;

    struct Row {
        std::string label; // "shown", "colour", "hidden", "selected" or "map"
        std::string detail;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Whether a colour-by scheme can colour the structure, by the scheme's
    // words; it holds for one structure only.
    using SchemeMemo = std::map<std::string, bool, std::less<>>;
    // With a memo, each scheme is tried on the structure once.
    static std::vector<Row> rows(const SceneState& state, const Structure* structure, SchemeMemo* schemes = nullptr);
    // Distinct subjects by their first appearance.
    static std::vector<std::string> subjects(const std::vector<std::string>& lines);
    // By the line's words alone, without parsing it.
    static std::optional<std::string> subject(std::string_view line);
    // Case-insensitive containment in the user's locale.
    static bool line(std::string_view line, std::string_view mentions);
    static std::string filterNote(std::int64_t showing, std::int64_t of, std::string_view subject);
};

// Tokens of one script statement, read from the statement the scene holds
// for its line; a line without one (a continuation, a comment, a line that
// does not read) has none.
struct MarginTokens {
    MarginTokens() = delete;
    // The first colour the statement sets.
    static std::optional<Colour> swatch(const Statement& statement);
    static std::optional<std::string> subject(const Statement& statement);
    // The style and colour words, in order.
    static std::vector<std::string> emphasised(const Statement& statement);
};

} // namespace quib
