#pragma once

// Which residues are open after a click, drag or chip, and the statements that open them.

#include <optional>
#include <string>
#include <vector>

namespace quib {

// Which residues are open (selected and looked at) after a click, a drag or a
// chip, as residue phrases in the order they were opened, and the statements
// that make it so: the select statement, then the look statement if any.
struct ResidueOpening {
    ResidueOpening() = delete;
    using Open = std::vector<std::string>;
    static Open afterClick(const std::string& click, const Open& open, bool adding);
    static Open afterDrag(const std::vector<std::string>& drag, const Open& open, bool adding);
    // A chip opens as a group, or closes as one once all of it is open.
    static Open afterChip(const std::vector<std::string>& chip, const Open& open);
    static std::string selectStatement(const Open& open);
    static std::optional<std::string> lookStatement(const Open& open);
};

} // namespace quib
