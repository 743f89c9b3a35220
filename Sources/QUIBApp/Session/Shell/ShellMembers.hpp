#pragma once

// The structures a session has loaded side by side: the set, the order they came in, and the alignments kept.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Analysis/Alignment.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Selection/StructureSet.hpp"

namespace quib {

// What a session holds of every structure loaded, not only the one shown.
// The canvas, the export and the batch run read it; it changes only as a
// structure is adopted or lands late, and as `align` and `unalign` lines run.
class ShellMembers {
public:
    using Alignments = std::map<std::string, Alignment, std::less<>>;

    const StructureSet& set() const noexcept { return set_; }
    // The names in the order they were first loaded; a name loaded again keeps its place.
    const std::vector<std::string>& order() const noexcept { return order_; }
    // The alignments an `align` line kept, by the mobile structure's name lower-cased.
    const Alignments& alignments() const noexcept { return alignments_; }

    // A structure joins the set under its name, in place of one of the same name.
    void add(const Structure& structure, const std::string& name);
    // Aligns the mobile structure onto the reference and keeps the alignment. Throws as the set's alignment does.
    Alignment align(std::string_view mobile, std::string_view reference, AtomSelector by, const std::string& frozen);
    // The same alignment measured and undone at once: a comparison never leaves the mobile structure moved.
    Alignment measure(std::string_view mobile, std::string_view reference, AtomSelector by, const std::string& frozen);
    // Undoes a kept alignment; false, and nothing changed, when the structure is not aligned.
    bool unalign(std::string_view name);
    // The kept alignments forgotten, for a rebuild that runs its `align` lines again.
    void forgetAlignments() { alignments_.clear(); }
    void reset() { *this = ShellMembers{}; }

private:
    StructureSet set_;
    std::vector<std::string> order_;
    Alignments alignments_;
};

} // namespace quib
