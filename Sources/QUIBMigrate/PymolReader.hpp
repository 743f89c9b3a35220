#pragma once

// The PyMOL command-script reader: a .pml text becomes a statement script and the list of what it left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBMigrate/PymolSelection.hpp"

namespace quib {

// A pure function of the text: it opens no file and runs nothing. Throws
// MigrateError for a selection it cannot translate or a statement the parser refuses.
struct PymolReader {
    static const std::vector<std::string>& readableExtensions(); // {"pml"}

    struct Result {
        std::string script;               // stamp, comments, statements; no line feed after the last
        std::vector<std::string> skipped; // input lines not translated, trimmed, in input order
        std::int64_t statementCount = 0;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // One statement under construction: later colour and transparency
    // commands may change an earlier show statement in place.
    struct Emitted {
        std::string verb;
        std::optional<std::string> noun;
        std::optional<std::string> style;
        std::optional<std::string> colour;
        std::optional<std::string> carbonColour;
        std::optional<std::int64_t> transparency;
        std::vector<std::string> tail;
        std::optional<std::string> selectionKey; // show statements only

        std::string render() const;
    };

    Result convert(std::string_view text) const;

    // Command word (lower case) and its comma-separated arguments.
    static std::pair<std::string, std::vector<std::string>> split(std::string_view line);
    static std::string pymolRep(std::string_view representation);
    static std::string pymolColour(std::string_view colour);
    static std::string key(std::string_view selection, const PymolSelection::Translated& translated);
};

} // namespace quib
