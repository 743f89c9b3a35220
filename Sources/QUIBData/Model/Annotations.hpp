#pragma once

// A user's own claims about residues and a kinase's KLIFS pocket positions.

#include <cstdint>
#include <optional>
#include <string>

namespace quib {

// A user's own claim about residues, held with its versions. Only the date
// stamp of frozen records is here so far.
struct AssertedAnnotation {
    // Today's UTC calendar day, "yyyy-MM-dd".
    static std::string stampToday();
};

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
