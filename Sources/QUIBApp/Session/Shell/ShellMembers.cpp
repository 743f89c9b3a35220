// The loaded structures' own steps.

#include "QUIBApp/Session/Shell/ShellMembers.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"

namespace quib {

void ShellMembers::add(const Structure& structure, const std::string& name) {
    set_.add(structure, name);
    const std::string key = text::lowercased(name);
    // Names are compared lower-cased, but the first spelling is kept: after "1ABC", adding "1abc"
    // leaves the single entry "1ABC" in its old place, while the set still takes the new
    // structure.
    if (std::none_of(order_.begin(), order_.end(),
                     [&](const std::string& member) { return text::lowercased(member) == key; }))
        order_.push_back(name);
}

Alignment ShellMembers::align(std::string_view mobile, std::string_view reference, AtomSelector by,
                              const std::string& frozen) {
    Alignment alignment = set_.align(mobile, reference, by, frozen);
    // Stored only once the set's call has returned, so a throw leaves the earlier record standing.
    // Aligning the same structure again overwrites its record, whatever the case of the name.
    alignments_[text::lowercased(mobile)] = alignment;
    return alignment;
}

Alignment ShellMembers::measure(std::string_view mobile, std::string_view reference, AtomSelector by,
                                const std::string& frozen) {
    Alignment alignment = set_.align(mobile, reference, by, frozen);
    set_.unalign(mobile);
    return alignment;
}

bool ShellMembers::unalign(std::string_view name) {
    const auto entry = alignments_.find(text::lowercased(name));
    // The kept record decides: without one the set is not touched.
    if (entry == alignments_.end()) return false;
    set_.unalign(name);
    alignments_.erase(entry);
    return true;
}

} // namespace quib
