#pragma once

// The texts of the full-window help page and its grammar table.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// The texts of the full-window help page, and its grammar table drawn from
// the menus, so each verb's example is a sentence the program itself types.
struct HelpContent {
    HelpContent() = delete;

    struct Row {
        std::string verb;                   // the verb's canonical word
        std::optional<std::string> example; // none when no sentence has this verb
        friend bool operator==(const Row&, const Row&) = default;
    };

    struct Panel {
        std::string_view title;
        std::string_view says;
        friend bool operator==(const Panel&, const Panel&) = default;
    };

    static const std::string_view introduction;
    static const std::string_view molecules;
    static const std::string_view chat;
    // One per feature tab of the right margin, in tab order.
    static std::vector<Panel> panels();

    // The same sentences as Help::everySentence().
    static std::vector<std::string> catalogue();
    // One row per verb, sorted by verb.
    static std::vector<Row> grammar();
    // The table drawn from the given sentences; those that do not parse are passed over.
    static std::vector<Row> grammar(const std::vector<std::string>& sentences);
};

} // namespace quib

template <>
struct std::hash<quib::HelpContent::Row> {
    std::size_t operator()(const quib::HelpContent::Row& r) const noexcept;
};
