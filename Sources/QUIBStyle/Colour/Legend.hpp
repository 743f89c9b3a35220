#pragma once

// What a figure's key shows: a title, coloured labelled entries and a note.

#include <optional>
#include <string>
#include <vector>

#include "QUIBStyle/Colour/Colour.hpp"

namespace quib {

// What a figure's key shows: a title, coloured labelled entries and an
// optional note under them.
struct Legend {
    struct Entry {
        std::string label;
        Colour colour;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::string title;
    std::vector<Entry> entries;
    std::optional<std::string> note;
    // The colouring explains itself without a key.
    bool isSelfEvident = false;

    // The title, then "  #RRGGBB  label" per entry, then "  (note)"; lines
    // joined by a line feed.
    std::string text() const;

    friend bool operator==(const Legend&, const Legend&) = default;
};

} // namespace quib
