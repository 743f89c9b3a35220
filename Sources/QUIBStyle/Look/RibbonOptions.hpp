#pragma once

// The two cartoon options that decorations switch.

#include <set>
#include <string>
#include <vector>

#include "QUIBStyle/Look/BaseStyle.hpp"
#include "QUIBStyle/Look/Decoration.hpp"

namespace quib {

// The two cartoon options that decorations switch.
struct RibbonOptions {
    bool arrows = true;
    BaseStyle bases = BaseStyle::filled;

    RibbonOptions() = default;
    RibbonOptions(bool arrows, BaseStyle bases) : arrows(arrows), bases(bases) {}

    // Walks the list in order from `start`: "without arrows" turns arrows
    // off for good, and the last base decoration sets the bases; the rest are
    // ignored.
    static RibbonOptions fromDecorations(const std::vector<Decoration>& decorations);
    static RibbonOptions fromDecorations(const std::vector<Decoration>& decorations, RibbonOptions start);
    // The words that name decorations, applied in the set's order. The set is
    // ordered so that words naming two base styles give the same winner in
    // every run (the last in byte order), never one picked by hashing.
    static RibbonOptions fromDecorationWords(const std::set<std::string, std::less<>>& words);

    friend bool operator==(const RibbonOptions&, const RibbonOptions&) = default;
};

} // namespace quib
