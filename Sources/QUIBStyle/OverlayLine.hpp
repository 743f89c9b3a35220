#pragma once

#include <string>
#include <string_view>

#include "QUIBCore/Text.hpp"

namespace quib {

// The one-line overlay over the canvas.
struct OverlayLine {
    OverlayLine() = delete;

    // The result of the latest action: its value, the criteria behind it,
    // and whether it is frozen into the script.
    struct Answered {
        std::string value;
        std::string criteria;
        bool isFrozen = false;

        // Cuts a reported sentence at its first ": " or ". ", whichever comes
        // first, when at most 70 user-perceived characters precede it; the
        // whole sentence is the value otherwise. Never frozen: a frozen result
        // is made member by member.
        static Answered said(std::string_view sentence) {
            constexpr std::size_t longestValue = 70;
            const std::size_t colon = sentence.find(": ");
            const std::size_t stop = sentence.find(". ");
            const std::size_t cut = colon < stop ? colon : stop;
            if (cut == std::string_view::npos || text::graphemeCount(sentence.substr(0, cut)) > longestValue)
                return {std::string(sentence), "", false};
            return {std::string(sentence.substr(0, cut)), std::string(sentence.substr(cut + 2)), false};
        }

        friend bool operator==(const Answered&, const Answered&) = default;
    };
};

} // namespace quib
