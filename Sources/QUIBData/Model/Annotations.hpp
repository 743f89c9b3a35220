#pragma once

// A kinase's KLIFS pocket positions.

#include <cstdint>
#include <optional>
#include <string>

namespace quib {

// One position of a kinase's KLIFS pocket.
struct KlifsPosition {
    std::string label;                   // region name, ".", position number
    std::optional<std::int64_t> residue; // author number in the structure; none when not modelled
    // The label without its last "."-separated piece ("g.l" of "g.l.3"); the
    // label itself when it has fewer than two pieces.
    std::string region() const;
    friend bool operator==(const KlifsPosition&, const KlifsPosition&) = default;
};

} // namespace quib
